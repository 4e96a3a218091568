#include "SidebarButton.h"

#include "DashboardStyle.h"
#include "dashboard/BrandGlyphs.h"
#include "dashboard/DashboardPalette.h"
#include "platform/Icons.h"
#include "platform/views/Motion.h"

#include <QPainter>

namespace qs::dashboard {

using namespace qs::dashboardstyle;

namespace {

// Symbols the desktop's icon theme lacks get a near one rather than the
// placeholder; the connector marks stand in as a globe.
QString drawableIcon(const QString &name)
{
    if (Icons::hasIcon(name))
        return name;
    if (name.startsWith(QLatin1String("brand.")))
        return QStringLiteral("globe");
    if (name.startsWith(QLatin1String("binoculars")))
        return QStringLiteral("eye");
    if (name == QLatin1String("highlighter"))
        return QStringLiteral("pencil");
    return name;
}

} // namespace

SidebarButton::SidebarButton(const SidebarEntry &entry, QWidget *parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(42);
    m_hover = new motion::HoverProgress(this, motion::Curve::easeInOut(0.12));
    setEntry(entry);
}

void SidebarButton::setEntry(const SidebarEntry &entry)
{
    m_entry = entry;
    setToolTip(entry.tooltip);
    setEnabled(entry.enabled);
    setAccessibleName(entry.title);
    update();
}

void SidebarButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    m_hovered = true;
    update();
}

void SidebarButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    m_hovered = false;
    update();
}

void SidebarButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!m_entry.enabled)
        p.setOpacity(0.4);
    const ThemeManager::UserAccent accent = ThemeManager::userAccent();
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_entry.isActive) {
        p.fillPath(rounded(frame, 10), accent.soft);
        p.setPen(QPen(withAlpha(accent.accent, 0.14), 1));
        p.drawPath(rounded(frame, 10));
    } else if (m_hover->value() > 0) {
        // The hover fill fades in and out over 0.12 s.
        p.fillPath(rounded(frame, 10), withAlpha(accent.accent, 0.05 * m_hover->value()));
    }

    int x = 11;
    const int mid = height() / 2;
    const QColor iconColour = m_entry.isActive ? accent.accent : DashboardPalette::secondary();
    if (brand::brandForIcon(m_entry.icon) != brand::Brand::none) {
        // The connectors' own marks, in the entry's colour.
        brand::paintBrandGlyph(p, QPointF(x + 10, mid), m_entry.icon, 16, iconColour, true);
    } else {
        const QPixmap icon = Icons::pixmap(drawableIcon(m_entry.icon), 16, iconColour, devicePixelRatioF());
        p.drawPixmap(QRect(x + 2, mid - 8, 16, 16), icon);
    }
    x += 20 + 14;

    // Trailing element first, so the title knows how much room it has.
    int right = width() - 11;
    QString trailing;
    if (m_entry.count && *m_entry.count >= 1) {
        trailing = QString::number(*m_entry.count);
        p.setFont(system(12, QFont::Medium));
        const int w = p.fontMetrics().horizontalAdvance(trailing);
        p.setPen(m_entry.isActive ? withAlpha(DashboardPalette::sidebarActiveText(), 0.72) : DashboardPalette::tertiary());
        p.drawText(QRect(right - w, 0, w, height()), Qt::AlignVCenter | Qt::AlignRight, trailing);
        right -= w + 8;
    } else {
        right -= 8;
    }

    QFont titleFont = avenir(14.5, m_entry.isActive ? QFont::DemiBold : QFont::Medium);
    p.setFont(titleFont);
    p.setPen(m_entry.isActive ? DashboardPalette::sidebarActiveText() : DashboardPalette::secondary());
    int titleRoom = right - x;
    int badgeWidth = 0;
    if (m_entry.showsBeta)
        badgeWidth = 30;
    const QString title = p.fontMetrics().elidedText(m_entry.title, Qt::ElideRight, std::max(0, titleRoom - badgeWidth));
    const int titleWidth = p.fontMetrics().horizontalAdvance(title);
    p.drawText(QRect(x, 0, titleWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, title);
    if (m_entry.showsBeta) {
        const QColor plum(136, 79, 194);
        const QRectF badge(x + titleWidth + 6, mid - 7.5, 24, 15);
        p.fillPath(rounded(badge, 7.5), QColor(244, 236, 251));
        p.setPen(plum);
        p.setFont(system(9.5, QFont::DemiBold));
        p.drawText(badge, Qt::AlignCenter, QStringLiteral("2.1"));
    }
}

} // namespace qs::dashboard
