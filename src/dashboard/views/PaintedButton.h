#pragma once

#include <QAbstractButton>

#include <functional>

namespace qs {

// A button whose look is one paint function over its state; the home page's
// chips, pills and small actions share it so none needs a stock bezel.
class PaintedButton : public QAbstractButton {
    Q_OBJECT
public:
    using Painter = std::function<void(QPainter &, const PaintedButton &)>;

    PaintedButton(QSize hint, Painter painter, QWidget *parent = nullptr);

    bool hovered() const { return m_hovered; }
    void setPainter(Painter painter);
    void setHint(QSize hint);
    QSize sizeHint() const override { return m_hint; }

signals:
    void hoverChanged(bool hovered);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QSize m_hint;
    Painter m_painter;
    bool m_hovered = false;
};

} // namespace qs
