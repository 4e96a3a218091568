#pragma once

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

namespace qs {

namespace motion {
class Tween;
}

// The 11-point strip between the flow pane and the documents pane: drag to
// resize, double-click to reset to 0.55. The fraction belongs to the main
// content; the divider is the only writer of the saved value.
class SplitDividerHandle : public QWidget {
    Q_OBJECT
public:
    explicit SplitDividerHandle(QWidget *parent = nullptr);

    void setFraction(double fraction) { m_fraction = fraction; }
    double fraction() const { return m_fraction; }
    // The width shared by flow pane, divider and documents pane.
    void setContainerWidth(double width) { m_containerWidth = width; }
    void setAccent(const QColor &accent) { m_accent = accent; update(); }

    bool isActive() const { return m_isDragging || m_isHovered; }
    // How far the active look is drawn, 0 to 1.
    qreal activeProgress() const;

signals:
    void fractionChanged(double fraction);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void followState();

    double m_fraction = 0.55;
    double m_containerWidth = 0;
    QColor m_accent = QColor(0x2F, 0x6D, 0xF6);
    std::optional<double> m_dragStartLeftWidth;
    double m_pressGlobalX = 0;
    bool m_isDragging = false;
    bool m_isHovered = false;
    motion::Tween *m_activeTween = nullptr;
    motion::Tween *m_fractionTween = nullptr;
};

} // namespace qs
