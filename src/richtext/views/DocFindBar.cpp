#include "richtext/views/DocFindBar.h"

#include "platform/DesignTokens.h"
#include "platform/Fonts.h"
#include "platform/Icons.h"
#include "richtext/DocFind.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>

namespace qs {

DocFindBar::DocFindBar(const QString &placeholder, QWidget *parent) : QWidget(parent)
{
    const FormatBarTheme theme = FormatBarTheme::standard();
    setFixedHeight(32);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(8);
    auto *symbol = new QLabel(this);
    symbol->setPixmap(Icons::pixmap(QStringLiteral("magnifyingglass"), 14, theme.textTertiary, devicePixelRatioF()));
    row->addWidget(symbol);
    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(placeholder);
    m_field->setFrame(false);
    m_field->setFont(Fonts::system(12.5));
    m_field->setMinimumWidth(110);
    m_field->setMaximumWidth(190);
    m_field->setFixedWidth(170);
    row->addWidget(m_field);
    m_count = new QLabel(this);
    m_count->setTextFormat(Qt::PlainText);
    QFont countFont = Fonts::system(11, QFont::Medium);
    countFont.setStyleHint(QFont::TypeWriter); // steady digits while counting
    m_count->setFont(countFont);
    row->addWidget(m_count);
    auto *rule = new QWidget(this);
    rule->setFixedSize(1, 16);
    rule->setAutoFillBackground(true);
    QPalette rulePalette = rule->palette();
    rulePalette.setColor(QPalette::Window, theme.border);
    rule->setPalette(rulePalette);
    row->addWidget(rule);
    m_previous = new FormatBarChip(QStringLiteral("chevron.up"), 10.5, QStringLiteral("Previous match (⇧⌘G)"), theme, this);
    m_next = new FormatBarChip(QStringLiteral("chevron.down"), 10.5, QStringLiteral("Next match (⌘G)"), theme, this);
    m_close = new FormatBarChip(QStringLiteral("xmark"), 10, QStringLiteral("Close (Esc)"), theme, this);
    for (FormatBarChip *chip : {m_previous, m_next, m_close}) {
        chip->setFixedSize(22, 22);
        row->addWidget(chip);
    }
    connect(m_previous, &QAbstractButton::clicked, this, [this] { if (onPrevious) onPrevious(); });
    connect(m_next, &QAbstractButton::clicked, this, [this] { if (onNext) onNext(); });
    connect(m_close, &QAbstractButton::clicked, this, [this] { if (onClose) onClose(); });
    connect(m_field, &QLineEdit::returnPressed, this, [this] { if (onNext) onNext(); });
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString &text) {
        sync();
        emit queryChanged(text);
    });
    auto *next = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_G), this, [this] { if (m_matchCount > 0 && onNext) onNext(); });
    next->setContext(Qt::WidgetWithChildrenShortcut);
    auto *previous = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G), this,
                                   [this] { if (m_matchCount > 0 && onPrevious) onPrevious(); });
    previous->setContext(Qt::WidgetWithChildrenShortcut);
    sync();
}

QString DocFindBar::query() const { return m_field->text(); }
void DocFindBar::setQuery(const QString &query) { m_field->setText(query); }
QString DocFindBar::countText() const { return m_count->isVisible() || !query().isEmpty() ? m_count->text() : QString(); }

void DocFindBar::setMatches(int matchCount, int currentIndex)
{
    m_matchCount = matchCount;
    m_currentIndex = currentIndex;
    sync();
}

void DocFindBar::requestFocus()
{
    m_field->setFocus(Qt::OtherFocusReason);
}

void DocFindBar::sync()
{
    const FormatBarTheme theme = FormatBarTheme::standard();
    m_count->setText(SpeechDocFind::countLabel(query(), m_matchCount, m_currentIndex));
    m_count->setVisible(!query().isEmpty());
    QPalette pal = m_count->palette();
    pal.setColor(QPalette::WindowText, m_matchCount == 0 ? Color::hex(0xB54708) : theme.textSecondary);
    m_count->setPalette(pal);
    m_previous->setEnabled(m_matchCount >= 1);
    m_next->setEnabled(m_matchCount >= 1);
}

void DocFindBar::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        if (onClose)
            onClose();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void DocFindBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    requestFocus();
}

void DocFindBar::paintEvent(QPaintEvent *)
{
    const FormatBarTheme theme = FormatBarTheme::standard();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.fillPath(shape, theme.background);
    p.setPen(QPen(theme.border, 1));
    p.drawPath(shape);
}

} // namespace qs
