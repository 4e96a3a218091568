#pragma once

#include <QGraphicsView>
#include <QSizeF>
#include <QTimer>

#include <functional>

namespace qs {

// The scrolling, zooming surface of the paged canvas. Its items (the page
// sheets) keep their size; zoom is the view's transform, so text never lays
// out again when the zoom changes. A document narrower than the view is
// centred; a wider one starts at the left edge and scrolls. Ctrl + wheel
// (and a touchpad pinch) zooms on the view itself and reports the result.
class ZoomableScrollView : public QGraphicsView {
    Q_OBJECT
public:
    explicit ZoomableScrollView(QWidget *parent = nullptr);

    double magnification() const { return m_magnification; }
    // Applies a requested magnification: clamped to 0.4 … 3.0, 1.0 when not
    // finite, and only when it moves by more than 0.001.
    void setMagnification(double requested);

    // Lays out the document and answers its size; run by every fit.
    void setContentLayout(std::function<QSizeF()> layout) { m_layout = std::move(layout); }
    // Asks for a fit on the next turn of the event loop; requests made while
    // one is pending or running lead to exactly one more fit.
    void scheduleFit();
    // Fits at once; true when the document's size changed by more than 0.5.
    bool applyFitNow();
    int fitsRun() const { return m_fitsRun; }
    bool fitPending() const { return m_fitTimer.isActive(); }

signals:
    // The user changed the zoom on the view itself.
    void magnificationChangedByUser(double magnification);

protected:
    void wheelEvent(QWheelEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    void runScheduledFit();
    void applyTransform();

    double m_magnification = 1.0;
    std::function<QSizeF()> m_layout;
    QTimer m_fitTimer;
    bool m_fitRequestedWhileScheduled = false;
    bool m_applyingFit = false;
    int m_fitsRun = 0;
    double m_gestureStart = 1.0;
};

} // namespace qs
