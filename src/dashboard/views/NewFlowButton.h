#pragma once

#include <QAbstractButton>

namespace qs {

// The header's "New Ziri" button; drawn on the accent gradient.
class NewFlowButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit NewFlowButton(QWidget *parent = nullptr);
    void setMenuOpen(bool open);
    bool isMenuOpen() const { return m_menuOpen; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_menuOpen = false;
};

} // namespace qs
