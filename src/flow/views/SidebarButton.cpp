#include "flow/views/SidebarButton.h"

#include "platform/views/Motion.h"

#include <QPainter>

namespace qs {

SidebarButton::SidebarButton(Painter painter, QWidget *parent) : QAbstractButton(parent), m_painter(std::move(painter))
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    m_hoverTween = new motion::Tween(this, motion::Curve::easeInOut(0.15), 0.0, [this](qreal) { update(); });
    setPressScale(m_pressScale);
}

void SidebarButton::setPressScale(qreal scale)
{
    m_pressScale = scale;
    if (m_press) {
        delete m_press->tween();
        delete m_press;
    }
    // Drawn scaled through the button's effect; its geometry stays put.
    m_press = new motion::PressScale(this, scale, motion::Curve::spring(0.26, 0.55));
}

qreal SidebarButton::hoverProgress() const
{
    return m_hoverTween->value();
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
    if (!m_painter)
        return;
    const qreal hover = isEnabled() ? hoverProgress() : 0.0;
    if (hover <= 0.0 || hover >= 1.0) {
        m_painter(p, r, State{hover >= 1.0, pressed, isEnabled()});
        return;
    }
    // Between the two looks: the hovered one drawn over the resting one at
    // the hover's progress.
    const qreal opacity = p.opacity();
    m_painter(p, r, State{false, pressed, isEnabled()});
    p.save();
    p.setOpacity(opacity * hover);
    m_painter(p, r, State{true, pressed, isEnabled()});
    p.restore();
}

void SidebarButton::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    m_hoverTween->animateTo(1.0);
    emit hoverChanged(true);
    update();
}

void SidebarButton::leaveEvent(QEvent *)
{
    m_hovered = false;
    m_hoverTween->animateTo(0.0);
    emit hoverChanged(false);
    update();
}

} // namespace qs
