#include "flow/views/SidebarButton.h"

#include <QPainter>

namespace qs {

SidebarButton::SidebarButton(Painter painter, QWidget *parent) : QAbstractButton(parent), m_painter(std::move(painter))
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
}

void SidebarButton::setPreferredSize(QSize size)
{
    m_preferred = size;
    updateGeometry();
}

QSize SidebarButton::sizeHint() const
{
    return m_preferred;
}

void SidebarButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    const bool pressed = isDown();
    if (!isEnabled())
        p.setOpacity(m_disabledOpacity);
    if (pressed) {
        // motion: press spring (scale to m_pressScale and back).
        p.translate(r.center());
        p.scale(m_pressScale, m_pressScale);
        p.translate(-r.center());
    }
    if (m_painter)
        m_painter(p, r, State{m_hovered && isEnabled(), pressed, isEnabled()});
}

void SidebarButton::enterEvent(QEnterEvent *)
{
    // motion: fast ease (0.15 s) of the hover fill.
    m_hovered = true;
    emit hoverChanged(true);
    update();
}

void SidebarButton::leaveEvent(QEvent *)
{
    m_hovered = false;
    emit hoverChanged(false);
    update();
}

} // namespace qs
