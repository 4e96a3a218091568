#pragma once

#include <QAbstractButton>

namespace qs::motion {
class Tween;
}

namespace qs {

// The header's "New Ziri" button; drawn on the accent gradient.
class NewFlowButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit NewFlowButton(QWidget *parent = nullptr);
    void setMenuOpen(bool open);
    bool isMenuOpen() const { return m_menuOpen; }
    qreal turn() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_menuOpen = false;
    // 0 closed, 1 open: how far the plus and the chevron have turned.
    motion::Tween *m_turn = nullptr;
};

} // namespace qs
