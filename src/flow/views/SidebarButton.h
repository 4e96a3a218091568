#pragma once

#include <QAbstractButton>

#include <functional>

namespace qs {

// A drawn button of the sidebar: the owner paints its label through
// `painter` with the hover and press state; while held it draws scaled to
// `pressScale`.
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

    void setPressScale(qreal scale) { m_pressScale = scale; }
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
};

} // namespace qs
