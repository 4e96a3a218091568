#include "flow/views/FlowNavigationControls.h"

#include "flow/FlowNoteStyle.h"
#include "platform/Fonts.h"
#include "platform/Icons.h"
#include "platform/ThemeManager.h"
#include "platform/views/Motion.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace qs {

namespace {

constexpr int kTrayInset = 4;
constexpr int kButtonGap = 4;
constexpr int kButtonHeight = 30;

int buttonWidth(bool compact)
{
    return compact ? 68 : 86;
}

QPainterPath rounded(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace

// MARK: TabSelector

TabSelector::TabSelector(QStringList tabs, QWidget *parent) : QWidget(parent), m_tabs(std::move(tabs))
{
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_card = new motion::Tween(this, motion::Curve::spring(0.34, 0.82), 0, [this](qreal value) {
        m_cardPosition = value;
        update();
    });
}

void TabSelector::setActiveTab(const QString &tab)
{
    if (tab == m_activeTab)
        return;
    m_activeTab = tab;
    moveCard(true);
}

void TabSelector::setSplitActive(bool on)
{
    if (on == m_splitActive)
        return;
    m_splitActive = on;
    // The card appears at the chosen tab when split view ends; no slide.
    moveCard(false);
}

void TabSelector::setCompact(bool compact)
{
    if (compact == m_compact)
        return;
    m_compact = compact;
    updateGeometry();
    update();
}

std::optional<int> TabSelector::activeIndex() const
{
    if (m_splitActive)
        return std::nullopt;
    const int index = int(m_tabs.indexOf(m_activeTab));
    return index < 0 ? std::nullopt : std::optional<int>(index);
}

QRect TabSelector::buttonRect(int index) const
{
    const int w = buttonWidth(m_compact);
    return QRect(kTrayInset + index * (w + kButtonGap), kTrayInset, w, kButtonHeight);
}

int TabSelector::underlineWidth(int index) const
{
    const bool docs = index >= 0 && index < m_tabs.size() && m_tabs[index] == QLatin1String("Docs");
    if (m_compact)
        return docs ? 34 : 30;
    return docs ? 38 : 34;
}

QSize TabSelector::sizeHint() const
{
    const int n = int(m_tabs.size());
    const int w = n * buttonWidth(m_compact) + std::max(0, n - 1) * kButtonGap + 2 * kTrayInset;
    return {w, kButtonHeight + 2 * kTrayInset};
}

void TabSelector::moveCard(bool animated)
{
    if (const auto index = activeIndex()) {
        if (animated)
            m_card->animateTo(*index);
        else
            m_card->jumpTo(*index);
    }
    update();
}

void TabSelector::press(int index)
{
    if (index < 0 || index >= m_tabs.size())
        return;
    const QString &label = m_tabs[index];
    if (m_splitActive) {
        // Choosing any tab leaves split view, also the one shown before it.
        if (onExitSplit)
            onExitSplit();
        emit activeTabChosen(label);
        return;
    }
    if (m_activeTab == label)
        return;
    emit activeTabChosen(label);
}

void TabSelector::mousePressEvent(QMouseEvent *event)
{
    for (int i = 0; i < m_tabs.size(); ++i) {
        if (buttonRect(i).contains(event->position().toPoint())) {
            press(i);
            return;
        }
    }
    QWidget::mousePressEvent(event);
}

void TabSelector::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF tray = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.fillPath(rounded(tray, 10), FlowNoteStyle::softFill());

    const std::optional<int> active = activeIndex();
    if (active) {
        const int w = buttonWidth(m_compact);
        const QRectF card(kTrayInset + m_cardPosition * (w + kButtonGap), kTrayInset, w, kButtonHeight);
        motion::paintShadow(p, card, {QColor(0, 0, 0, int(0.08 * 255)), 3, QPointF(0, 1), 8});
        p.fillPath(rounded(card, 8), FlowNoteStyle::panelBackground());
    }
    for (int i = 0; i < m_tabs.size(); ++i) {
        const bool isActive = active && *active == i;
        const QRect frame = buttonRect(i);
        QFont font = Fonts::system(14, isActive ? QFont::Medium : QFont::Normal);
        p.setFont(font);
        p.setPen(isActive ? FlowNoteStyle::textPrimary() : FlowNoteStyle::textSecondary());
        p.drawText(frame, Qt::AlignCenter, m_tabs[i]);
        if (isActive) {
            const QFontMetricsF metrics(font);
            const qreal textBottom = frame.center().y() + metrics.height() / 2;
            const int uw = underlineWidth(i);
            const qreal cardX = kTrayInset + m_cardPosition * (frame.width() + kButtonGap);
            const QRectF underline(cardX + (frame.width() - uw) / 2.0, textBottom + 4 - 2, uw, 2);
            p.fillPath(rounded(underline, 1), FlowNoteStyle::textPrimary());
        }
    }
    p.setPen(QPen(FlowNoteStyle::gridLine(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(rounded(tray, 10));
}

// MARK: SplitToggleButton

SplitToggleButton::SplitToggleButton(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setToolTip(helpText(false));
    m_hover = new motion::Tween(this, motion::Curve::easeInOut(0.15), 0, [this](qreal value) {
        m_hoverProgress = value;
        update();
    });
}

QString SplitToggleButton::helpText(bool splitOn)
{
    return splitOn ? QStringLiteral("Exit split view (Ctrl+Shift+S)")
                   : QStringLiteral("Ziri + documents side-by-side (Ctrl+Shift+S)");
}

void SplitToggleButton::setSplitOn(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    setToolTip(helpText(on));
    update();
}

void SplitToggleButton::setShowsText(bool shows)
{
    if (shows == m_showsText)
        return;
    m_showsText = shows;
    updateGeometry();
    update();
}

QSize SplitToggleButton::sizeHint() const
{
    const int inset = m_showsText ? 12 : 9;
    int content = 14; // the symbol
    if (m_showsText) {
        const QFontMetrics metrics(Fonts::system(13, QFont::DemiBold));
        content += 6 + metrics.horizontalAdvance(QStringLiteral("Split"));
    }
    return {content + 2 * inset, 30};
}

void SplitToggleButton::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    if (hovered)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    m_hover->animateTo(hovered ? 1 : 0);
}

void SplitToggleButton::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    setHovered(true);
}

void SplitToggleButton::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    setHovered(false);
}

void SplitToggleButton::hideEvent(QHideEvent *event)
{
    // A hidden button never keeps the pointing hand or its hover.
    QWidget::hideEvent(event);
    if (m_hovered) {
        m_hovered = false;
        unsetCursor();
        m_hover->jumpTo(0);
    }
}

void SplitToggleButton::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
}

void SplitToggleButton::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click = m_pressed && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click)
        emit toggled();
}

void SplitToggleButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = ThemeManager::userAccent().accent;
    const QColor soft = ThemeManager::userAccent().soft;
    // Hover lifts the control only while split view is off.
    const qreal hover = m_on ? 0 : m_hoverProgress;
    const qreal scale = 1 + 0.03 * hover;
    p.translate(width() / 2.0, height() / 2.0);
    p.scale(scale, scale);
    p.translate(-width() / 2.0, -height() / 2.0);

    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = soft;
    if (!m_on) {
        const QColor a = FlowNoteStyle::softFill(), b = FlowNoteStyle::softFillHover();
        fill = QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * hover, a.greenF() + (b.greenF() - a.greenF()) * hover,
                                a.blueF() + (b.blueF() - a.blueF()) * hover);
    }
    p.fillPath(rounded(box, 8), fill);
    QColor stroke = accent;
    stroke.setAlphaF(0.45);
    p.setPen(QPen(m_on ? stroke : FlowNoteStyle::gridLine(), 1));
    p.drawPath(rounded(box, 8));

    const QColor fg = m_on ? accent : FlowNoteStyle::textSecondary();
    const int inset = m_showsText ? 12 : 9;
    const QPixmap symbol = Icons::pixmap(QStringLiteral("rectangle.split.2x1"), 14, fg);
    p.drawPixmap(QPointF(inset, (height() - 14) / 2.0), symbol);
    if (m_showsText) {
        p.setFont(Fonts::system(13, m_on ? QFont::DemiBold : QFont::Medium));
        p.setPen(fg);
        p.drawText(QRect(inset + 14 + 6, 0, width() - inset - 20, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   QStringLiteral("Split"));
    }
}

// MARK: CompactNavigationRow

CompactNavigationRow::CompactNavigationRow(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(kHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    m_tabs = new TabSelector({QStringLiteral("Ziri"), QStringLiteral("Docs")}, this);
    m_tabs->setCompact(true);
    m_split = new SplitToggleButton(this);
    m_split->setShowsText(false);
    row->addWidget(m_tabs, 0, Qt::AlignVCenter);
    row->addWidget(m_split, 0, Qt::AlignVCenter);
    row->addStretch(1);
}

} // namespace qs
