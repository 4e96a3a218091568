#pragma once

#include <QFrame>

namespace qs {

// A popover: a rounded white panel with an arrow pointing at its anchor,
// opening below the anchor, or above it when the screen has no room below.
// It closes on a click outside or Escape (it is a Qt::Popup). Put the
// content into its layout; the margins leave room for the arrow and border.
class Popover : public QFrame {
    Q_OBJECT
public:
    static constexpr int kArrowHeight = 8;
    static constexpr int kArrowWidth = 18;
    static constexpr int kRadius = 12;

    explicit Popover(QWidget *parent);

    // Sizes the popover to its content and opens it at `anchorRect` of
    // `anchor` (the anchor's own coordinates), `gap` pixels away.
    void openAt(QWidget *anchor, const QRect &anchorRect, int gap = 2);
    bool opensAbove() const { return m_above; }
    // The arrow's tip, in the popover's coordinates.
    QPoint arrowTip() const;

signals:
    void closed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void setAbove(bool above);

    bool m_above = false;
    int m_arrowX = 0;
};

} // namespace qs
