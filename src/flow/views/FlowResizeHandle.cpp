#include "flow/views/FlowResizeHandle.h"

#include <QMouseEvent>

#include <cmath>

namespace qs {

FlowResizeHandle::FlowResizeHandle(Qt::Orientation axis, QWidget *parent)
    : QWidget(parent)
    , m_axis(axis)
{
}

double FlowResizeHandle::along(QMouseEvent *event) const
{
    return m_axis == Qt::Horizontal ? event->globalPosition().x() : event->globalPosition().y();
}

void FlowResizeHandle::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    update(); // motion: handle highlight fades in
}

void FlowResizeHandle::leaveEvent(QEvent *)
{
    m_hovered = false;
    update();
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
        update();
    }
}

void FlowResizeHandle::mouseDoubleClickEvent(QMouseEvent *)
{
    fitRequestedAlongAxis();
}

} // namespace qs
