#pragma once

#include <QWidget>

namespace qs {

namespace motion {
class Tween;
}

// A grid edge that resizes by dragging along one axis: hover and drag state,
// a drag that starts once the pointer has moved a point from where the left
// button went down, and a double-click that asks for a fit. Subclasses paint
// themselves and say what each step means by emitting their own signals.
class FlowResizeHandle : public QWidget {
    Q_OBJECT
public:
    FlowResizeHandle(Qt::Orientation axis, QWidget *parent = nullptr);
    bool isDragging() const { return m_dragging; }

protected:
    bool isHovered() const { return m_hovered; }
    // 0 at rest, 1 while hovered or dragged; the highlight eases between.
    double activeProgress() const;

    // The steps of a drag; `delta` is measured along the axis from the press.
    virtual void dragStartedAlongAxis() = 0;
    virtual void draggedAlongAxis(double delta) = 0;
    virtual void dragEndedAlongAxis() = 0;
    virtual void fitRequestedAlongAxis() = 0;

    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    double along(QMouseEvent *event) const;
    void refreshActive();

    Qt::Orientation m_axis;
    bool m_hovered = false;
    bool m_pressed = false;
    bool m_dragging = false;
    double m_start = 0;
    motion::Tween *m_active = nullptr;
};

} // namespace qs
