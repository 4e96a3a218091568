#include "formats/views/TemplateSpeechColumn.h"

#include "formats/CustomTemplateEditorState.h"
#include "formats/views/TemplateEditorPalette.h"

#include <QDropEvent>
#include <QEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>

#include <cmath>

namespace qs {

using namespace editorpalette;

namespace {

QColor mix(const QColor &from, const QColor &to, qreal t)
{
    t = qBound(0.0, t, 1.0);
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t),
                            float(from.alphaF() + (to.alphaF() - from.alphaF()) * t));
}

QColor selectedCellBorder()
{
    QColor c = accent;
    c.setAlphaF(0.28f);
    return c;
}

} // namespace

TemplateSpeechColumn::TemplateSpeechColumn(CustomTemplateEditorState &state, const QUuid &id, QWidget *parent)
    : QWidget(parent), m_state(state), m_id(id)
{
    setAcceptDrops(true);
    m_title = new QLineEdit(this);
    m_title->setObjectName(QStringLiteral("speechTitle"));
    m_title->setGeometry(0, 0, kColumnWidth, kHeaderHeight);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setFont(uiFont(11, QFont::Bold));
    m_title->setFrame(false);
    m_title->setToolTip(QStringLiteral("Rename this speech — the colour follows the name"));
    m_title->installEventFilter(this);
    connect(m_title, &QLineEdit::textEdited, this, [this](const QString &text) { m_state.setTitle(m_id, text); });
    connect(m_title, &QLineEdit::returnPressed, this, [this] {
        m_state.submitTitle();
        m_title->clearFocus();
    });
    // The header fill fades between the sides over 0.2 s as a typed title
    // changes its side; the cells' border follows the selection over 0.18 s.
    m_fillTween = new motion::Tween(this, motion::Curve::easeOut(0.2), 1, [this](qreal t) {
        m_fill = mix(m_fillFrom, m_fillTo, t);
        update();
    });
    m_selectedTween = new motion::Tween(this, motion::Curve::easeOut(0.18), 0, [this](qreal) { update(); });
    m_revealTween = new motion::Tween(this, motion::Curve::linear(0), 1, [this](qreal t) {
        m_reveal = qBound(0.0, t, 1.0);
        motion::ControlEffect::of(this)->setOpacity(m_reveal);
        setFixedWidth(qMax(0, int(std::lround(kColumnWidth * m_reveal))));
    });
}

void TemplateSpeechColumn::setShownRows(qreal rows)
{
    m_shownRows = qMax(0.0, rows);
    setFixedSize(qMax(0, int(std::lround(kColumnWidth * m_reveal))), heightFor(qint64(std::ceil(m_shownRows - 0.001))));
    update();
}

void TemplateSpeechColumn::reveal(const motion::Curve &curve)
{
    m_revealTween->jumpTo(0);
    m_revealTween->animateTo(1, curve);
}

int TemplateSpeechColumn::heightFor(qint64 visibleRows)
{
    return kHeaderHeight + int(visibleRows) * (kGridGap + kCellHeight);
}

void TemplateSpeechColumn::refresh(qsizetype index)
{
    m_index = index;
    m_cells = int(m_state.visibleRows());
    const QString title = m_state.title(m_id);
    if (m_title->text() != title)
        m_title->setText(title);
    m_title->setPlaceholderText(QStringLiteral("SPEECH %1").arg(index + 1));

    const Tone &tone = toneFor(m_state.tone(index));
    QPalette palette = m_title->palette();
    QColor placeholder = tone.text;
    placeholder.setAlphaF(0.4);
    palette.setColor(QPalette::PlaceholderText, placeholder);
    m_title->setPalette(palette);
    // The field only holds the text; the column paints its fill and border.
    m_title->setStyleSheet(QStringLiteral("QLineEdit { color: %1; background: transparent; border: none; "
                                          "padding: 0 8px; }")
                               .arg(css(tone.text)));
    m_tone = &tone;
    if (!m_fill.isValid()) {
        m_fillFrom = m_fillTo = m_fill = tone.fill;
    } else if (tone.fill != m_fillTo) {
        m_fillFrom = m_fill;
        m_fillTo = tone.fill;
        m_fillTween->jumpTo(0);
        m_fillTween->animateTo(1);
    }
    m_selectedTween->animateTo(m_state.selected() == m_id ? 1 : 0);
    if (m_shownRows <= 0)
        setShownRows(m_cells);
    update();
}

void TemplateSpeechColumn::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Header: the side's fill, and its border (the side's text colour,
    // stronger, while the field has the focus).
    if (m_tone) {
        const bool focused = m_title->hasFocus();
        p.setPen(QPen(m_tone->border, 1));
        if (focused) {
            QColor ring = m_tone->text;
            ring.setAlphaF(0.8f);
            p.setPen(QPen(ring, 1.5));
        }
        p.setBrush(m_fill);
        const qreal inset = focused ? 0.75 : 0.5;
        p.drawRoundedRect(QRectF(0, 0, kColumnWidth, kHeaderHeight).adjusted(inset, inset, -inset, -inset), 4, 4);
    }
    const QColor border = mix(cellBorder, selectedCellBorder(), m_selectedTween->value());
    p.setPen(QPen(border, 1));
    for (int row = 0; row < int(std::ceil(m_shownRows - 0.001)); ++row) {
        const qreal top = kHeaderHeight + kGridGap + row * (kCellHeight + kGridGap);
        p.setOpacity(qBound(0.0, m_shownRows - row, 1.0));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(0.5, top + 0.5, kColumnWidth - 1, kCellHeight - 1), 5, 5);
    }
}

bool TemplateSpeechColumn::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_title) {
        if (event->type() == QEvent::FocusIn) {
            m_state.focusGained(m_id);
            update(); // the focus border
        } else if (event->type() == QEvent::FocusOut) {
            m_state.focusLost(m_id);
            update();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TemplateSpeechColumn::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
}

void TemplateSpeechColumn::dropEvent(QDropEvent *event)
{
    if (m_state.drop({event->mimeData()->text()}, m_index))
        event->acceptProposedAction();
    else
        event->ignore();
}

} // namespace qs
