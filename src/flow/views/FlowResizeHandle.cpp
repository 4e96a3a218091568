#include "flow/views/FlowResizeHandle.h"

#include "platform/views/Motion.h"

#include <QMouseEvent>

#include <cmath>

namespace qs {

FlowResizeHandle::FlowResizeHandle(Qt::Orientation axis, QWidget *parent)
    : QWidget(parent)
    , m_axis(axis)
{
    m_active = new motion::Tween(this, motion::Curve::easeOut(0.12), 0.0, [this](qreal) { update(); });
}

double FlowResizeHandle::activeProgress() const
{
    return m_active->value();
}

void FlowResizeHandle::refreshActive()
{
    m_active->animateTo(m_hovered || m_dragging ? 1.0 : 0.0);
    update();
}

double FlowResizeHandle::along(QMouseEvent *event) const
{
    return m_axis == Qt::Horizontal ? event->globalPosition().x() : event->globalPosition().y();
}

void FlowResizeHandle::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    refreshActive();
}

void FlowResizeHandle::leaveEvent(QEvent *)
{
    m_hovered = false;
    refreshActive();
}

void FlowResizeHandle::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    m_start = along(event);
}

void FlowResizeHandle::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    const double delta = along(event) - m_start;
    if (!m_dragging && std::abs(delta) < 1)
        return;
    if (!m_dragging) {
        m_dragging = true;
        dragStartedAlongAxis();
        refreshActive();
    }
    draggedAlongAxis(delta);
    update();
}

void FlowResizeHandle::mouseReleaseEvent(QMouseEvent *)
{
    m_pressed = false;
    if (m_dragging) {
        m_dragging = false;
        dragEndedAlongAxis();
        refreshActive();
    }
}

void FlowResizeHandle::mouseDoubleClickEvent(QMouseEvent *)
{
    fitRequestedAlongAxis();
}

} // namespace qs
