#include "flow/views/ZoomableScrollView.h"

#include "flow/SpeechCanvasModel.h"
#include "platform/ThemeManager.h"

#include <QGestureEvent>
#include <QNativeGestureEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

namespace qs {

ZoomableScrollView::ZoomableScrollView(QWidget *parent) : QGraphicsView(parent)
{
    setScene(new QGraphicsScene(this));
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setBackgroundBrush(DezoDuduvo::background());
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    setViewportUpdateMode(QGraphicsView::SmartViewportUpdate);
    setTransformationAnchor(QGraphicsView::AnchorViewCenter);
    m_fitTimer.setSingleShot(true);
    m_fitTimer.setInterval(0);
    connect(&m_fitTimer, &QTimer::timeout, this, &ZoomableScrollView::runScheduledFit);
}

void ZoomableScrollView::setMagnification(double requested)
{
    const double target = SpeechCanvasZoom::clampedMagnification(requested);
    if (std::abs(target - m_magnification) <= SpeechCanvasZoom::kApplyThreshold)
        return;
    m_magnification = target;
    applyTransform();
}

void ZoomableScrollView::applyTransform()
{
    setTransform(QTransform::fromScale(m_magnification, m_magnification));
}

void ZoomableScrollView::scheduleFit()
{
    if (m_fitTimer.isActive() || m_applyingFit) {
        m_fitRequestedWhileScheduled = true;
        return;
    }
    m_fitTimer.start();
}

void ZoomableScrollView::runScheduledFit()
{
    const bool absorbed = m_fitRequestedWhileScheduled;
    m_fitRequestedWhileScheduled = false;
    const bool changed = applyFitNow();
    if (changed || absorbed || m_fitRequestedWhileScheduled) {
        m_fitRequestedWhileScheduled = false;
        m_fitTimer.start();
    }
}

bool ZoomableScrollView::applyFitNow()
{
    if (m_applyingFit) {
        m_fitRequestedWhileScheduled = true;
        return false;
    }
    if (!m_layout)
        return false;
    m_applyingFit = true;
    ++m_fitsRun;
    const QSizeF size = m_layout();
    const QRectF current = sceneRect();
    bool changed = false;
    if (std::isfinite(size.width()) && std::isfinite(size.height()) && size.width() > 0 && size.height() > 0
        && (std::abs(current.width() - size.width()) > 0.5 || std::abs(current.height() - size.height()) > 0.5)) {
        setSceneRect(QRectF(QPointF(0, 0), size));
        changed = true;
    }
    m_applyingFit = false;
    return changed;
}

void ZoomableScrollView::wheelEvent(QWheelEvent *event)
{
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QGraphicsView::wheelEvent(event);
        return;
    }
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0) {
        event->accept();
        return;
    }
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    setMagnification(m_magnification * std::pow(1.1, steps));
    setTransformationAnchor(QGraphicsView::AnchorViewCenter);
    emit magnificationChangedByUser(m_magnification);
    event->accept();
}

bool ZoomableScrollView::viewportEvent(QEvent *event)
{
    // A touchpad pinch zooms live; the result is reported once it ends.
    if (event->type() == QEvent::NativeGesture) {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        switch (gesture->gestureType()) {
        case Qt::BeginNativeGesture:
            m_gestureStart = m_magnification;
            return true;
        case Qt::ZoomNativeGesture:
            setMagnification(m_magnification * (1.0 + gesture->value()));
            return true;
        case Qt::EndNativeGesture:
            if (std::abs(m_magnification - m_gestureStart) > SpeechCanvasZoom::kApplyThreshold)
                emit magnificationChangedByUser(m_magnification);
            return true;
        default:
            break;
        }
    }
    return QGraphicsView::viewportEvent(event);
}

} // namespace qs
