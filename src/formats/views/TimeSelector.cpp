#include "formats/views/TimeSelector.h"

#include "formats/views/TemplateEditorPalette.h"
#include "platform/Icons.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace qs {

using namespace editorpalette;
using Field = TimeSelectorState::Field;

namespace {

QLabel *caption(const QString &text, qreal size, qreal spacing, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = uiFont(size, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(css(inkTertiary)));
    return label;
}

} // namespace

TimeSelector::TimeSelector(QString title, std::function<qint64()> read, std::function<void(qint64)> write,
                           qint64 lowerBound, qint64 upperBound, QList<qint64> presets,
                           std::optional<QString> zeroLabel, QWidget *parent)
    : QWidget(parent),
      m_state(std::move(title), std::move(read), std::move(write), lowerBound, upperBound, std::move(presets),
              std::move(zeroLabel))
{
    setFixedWidth(268);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    column->addWidget(caption(m_state.title(), 10, 0.9, this));

    auto *entry = new QHBoxLayout;
    entry->setSpacing(8);
    entry->addWidget(makeFieldColumn(Field::minutes));
    auto *colon = new QLabel(QStringLiteral(":"), this);
    QFont colonFont = uiFont(24, QFont::Bold);
    colonFont.setStyleHint(QFont::Monospace);
    colon->setFont(colonFont);
    colon->setStyleSheet(QStringLiteral("color: %1;").arg(css(inkTertiary)));
    entry->addWidget(colon);
    entry->addWidget(makeFieldColumn(Field::seconds));
    m_zeroHint = new QLabel(m_state.zeroLabel().value_or(QString()), this);
    m_zeroHint->setFont(uiFont(11, QFont::Medium));
    m_zeroHint->setStyleSheet(QStringLiteral("color: %1; padding-left: 4px;").arg(css(inkTertiary)));
    entry->addWidget(m_zeroHint);
    entry->addStretch(1);
    column->addLayout(entry);

    auto *rule = new QWidget(this);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: %1;").arg(css(line)));
    column->addWidget(rule);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);
    grid->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    for (qsizetype i = 0; i < m_state.presets().size(); ++i) {
        const qint64 preset = m_state.presets()[i];
        auto *chip = new QPushButton(m_state.chipText(preset), this);
        chip->setFixedSize(52, 26);
        chip->setFlat(true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setToolTip(m_state.chipToolTip(preset));
        connect(chip, &QPushButton::clicked, this, [this, preset] {
            m_state.commit(preset);
            redraw();
        });
        grid->addWidget(chip, int(i / 4), int(i % 4));
        m_chips.append({preset, chip});
    }
    column->addLayout(grid);
    m_state.syncText();
    m_lastValue = m_state.value();
    redraw();
}

QWidget *TimeSelector::makeFieldColumn(Field f)
{
    auto *box = new QWidget(this);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->setAlignment(Qt::AlignHCenter);
    const auto stepButton = [&](const QString &symbol, int steps) {
        auto *button = new QToolButton(box);
        button->setAutoRaise(true);
        button->setFixedSize(62, 16);
        button->setIcon(Icons::icon(symbol, accent));
        button->setIconSize(QSize(9, 9));
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &QToolButton::clicked, this, [this, f, steps] {
            m_state.step(f, steps);
            redraw();
        });
        return button;
    };
    layout->addWidget(stepButton(QStringLiteral("chevron.up"), 1), 0, Qt::AlignHCenter);
    auto *edit = new QLineEdit(box);
    edit->setObjectName(f == Field::minutes ? QStringLiteral("minutesField") : QStringLiteral("secondsField"));
    edit->setFixedSize(62, 44);
    edit->setAlignment(Qt::AlignCenter);
    QFont digits = uiFont(26, QFont::DemiBold);
    digits.setStyleHint(QFont::Monospace);
    edit->setFont(digits);
    edit->installEventFilter(this);
    connect(edit, &QLineEdit::textEdited, this, [this, f](const QString &text) { m_state.setText(f, text); });
    connect(edit, &QLineEdit::returnPressed, this, [this] {
        m_state.commitText();
        redraw();
    });
    layout->addWidget(edit, 0, Qt::AlignHCenter);
    layout->addWidget(stepButton(QStringLiteral("chevron.down"), -1), 0, Qt::AlignHCenter);
    layout->addWidget(caption(f == Field::minutes ? QStringLiteral("MIN") : QStringLiteral("SEC"), 8, 0.8, box), 0,
                      Qt::AlignHCenter);
    (f == Field::minutes ? m_minutes : m_seconds) = edit;
    return box;
}

QLineEdit *TimeSelector::field(Field f) const
{
    return f == Field::minutes ? m_minutes : m_seconds;
}

void TimeSelector::valueMayHaveChanged()
{
    if (m_state.value() == m_lastValue)
        return;
    m_state.syncText();
    redraw();
}

bool TimeSelector::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        std::optional<Field> focus;
        if (m_minutes->hasFocus())
            focus = Field::minutes;
        else if (m_seconds->hasFocus())
            focus = Field::seconds;
        if (focus != m_state.focusedField()) {
            // Leaving a field commits both texts.
            m_state.setFocusedField(focus);
            redraw();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TimeSelector::showEvent(QShowEvent *event)
{
    m_state.syncText();
    redraw();
    QWidget::showEvent(event);
}

void TimeSelector::redraw()
{
    m_lastValue = m_state.value();
    for (QLineEdit *edit : {m_minutes, m_seconds}) {
        const Field f = edit == m_minutes ? Field::minutes : Field::seconds;
        const QString &text = f == Field::minutes ? m_state.minutesText() : m_state.secondsText();
        if (edit->text() != text)
            edit->setText(text);
        const bool focused = m_state.focusedField() == f;
        edit->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: %3px solid %4; "
                                           "border-radius: 9px; }")
                                .arg(css(paper), css(inkPrimary), focused ? QStringLiteral("1.5") : QStringLiteral("1"),
                                     css(focused ? accent : line)));
    }
    m_zeroHint->setVisible(m_state.showsZeroHint());
    for (const auto &[preset, chip] : m_chips) {
        const bool selected = m_state.isChipSelected(preset);
        chip->setFont(uiFont(11.5, selected ? QFont::Bold : QFont::Medium));
        chip->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: %3; border-radius: 7px; }")
                                .arg(css(selected ? accent : QColor(Qt::white)),
                                     css(selected ? QColor(Qt::white) : inkSecondary),
                                     selected ? QStringLiteral("none")
                                              : QStringLiteral("1px solid %1").arg(css(line))));
    }
}

} // namespace qs
