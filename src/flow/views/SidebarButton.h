#pragma once

#include <QAbstractButton>

#include <functional>

namespace qs {

namespace motion {
class PressScale;
class Tween;
} // namespace motion

// A drawn button of the sidebar: the owner paints its label through
// `painter` with the hover and press state (the hover look fades in and
// out); while held it draws scaled to `pressScale`.
class SidebarButton : public QAbstractButton {
    Q_OBJECT
public:
    struct State {
        bool hovered = false;
        bool pressed = false;
        bool enabled = true;
    };
    using Painter = std::function<void(QPainter &, const QRectF &, const State &)>;

    explicit SidebarButton(Painter painter, QWidget *parent = nullptr);

    void setPressScale(qreal scale);
    qreal pressScale() const { return m_pressScale; }
    const motion::PressScale *pressScaling() const { return m_press; }
    // How far the hovered look is drawn, 0 to 1.
    qreal hoverProgress() const;
    // Opacity of the whole button while disabled (1 by default: the owner
    // draws the disabled look itself).
    void setDisabledOpacity(qreal opacity) { m_disabledOpacity = opacity; }
    void setPreferredSize(QSize size);
    bool isHovered() const { return m_hovered; }
    QSize sizeHint() const override;

signals:
    void hoverChanged(bool hovered);

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;

private:
    Painter m_painter;
    qreal m_pressScale = 0.96;
    qreal m_disabledOpacity = 1.0;
    bool m_hovered = false;
    QSize m_preferred{24, 24};
    motion::Tween *m_hoverTween = nullptr;
    motion::PressScale *m_press = nullptr;
};

} // namespace qs
