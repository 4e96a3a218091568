#include "flow/views/SplitDividerHandle.h"

#include "flow/FlowNoteStyle.h"
#include "flow/FlowWorkspaceLayout.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace qs {

SplitDividerHandle::SplitDividerHandle(QWidget *parent) : QWidget(parent)
{
    setFixedWidth(int(FlowWorkspaceLayout::kDividerWidth));
    setMouseTracking(true);
    setCursor(Qt::SplitHCursor);
    setToolTip(QStringLiteral("Drag to resize · Double-click to reset"));
}

void SplitDividerHandle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), FlowNoteStyle::gridBackground());
    // motion: fast fade between idle and active
    const bool active = isActive();
    QColor line = FlowNoteStyle::gridLine();
    if (m_isDragging) {
        line = m_accent;
        line.setAlphaF(0.6);
    } else if (m_isHovered) {
        line = m_accent;
        line.setAlphaF(0.4);
    }
    const qreal lineWidth = active ? 2 : 1;
    painter.fillRect(QRectF(width() / 2.0 - lineWidth / 2, 0, lineWidth, height()), line);

    const QSizeF grip = active ? QSizeF(5, 52) : QSizeF(4, 36);
    const QRectF gripRect(width() / 2.0 - grip.width() / 2, height() / 2.0 - grip.height() / 2, grip.width(),
                          grip.height());
    QColor fill = FlowNoteStyle::textTertiary();
    fill.setAlphaF(0.55);
    if (active)
        fill = m_accent;
    QPainterPath path;
    path.addRoundedRect(gripRect, grip.width() / 2, grip.width() / 2);
    painter.fillPath(path, fill);
}

void SplitDividerHandle::enterEvent(QEnterEvent *)
{
    m_isHovered = true;
    update();
}

void SplitDividerHandle::leaveEvent(QEvent *)
{
    m_isHovered = false;
    update();
}

void SplitDividerHandle::hideEvent(QHideEvent *)
{
    // The resize cursor is this widget's own, so nothing stays pushed.
    m_isHovered = false;
}

void SplitDividerHandle::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressGlobalX = event->globalPosition().x();
}

void SplitDividerHandle::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const double translation = event->globalPosition().x() - m_pressGlobalX;
    if (!m_dragStartLeftWidth) {
        if (std::abs(translation) < 1)
            return;
        m_dragStartLeftWidth = FlowWorkspaceLayout::flowPaneWidth(m_fraction, m_containerWidth);
        m_isDragging = true;
        update();
    }
    const auto drag =
        FlowWorkspaceLayout::dragFraction(m_fraction, m_containerWidth, *m_dragStartLeftWidth, translation);
    if (drag.changed) {
        m_fraction = drag.fraction;
        emit fractionChanged(m_fraction);
    }
}

void SplitDividerHandle::mouseReleaseEvent(QMouseEvent *)
{
    if (!m_dragStartLeftWidth)
        return;
    m_dragStartLeftWidth.reset();
    m_isDragging = false;
    FlowWorkspaceLayout::persistFraction(m_fraction);
    update();
}

void SplitDividerHandle::mouseDoubleClickEvent(QMouseEvent *)
{
    // motion: spring back to the default split
    m_fraction = FlowWorkspaceLayout::kDefaultSplitFraction;
    FlowWorkspaceLayout::persistFraction(m_fraction);
    emit fractionChanged(m_fraction);
}

} // namespace qs
