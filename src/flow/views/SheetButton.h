#pragma once

#include <QAbstractButton>

namespace qs {

namespace motion {
class Tween;
}

// A plain button of the flow's sheets: text (and a leading spinner while
// busy), on the primary fill when prominent, a soft fill under the pointer
// otherwise.
class SheetButton : public QAbstractButton {
public:
    SheetButton(const QString &text, bool prominent, QWidget *parent = nullptr);
    void setBusy(bool busy);
    bool isBusy() const { return m_spinTimer != 0; }
    void setSelected(bool selected);
    QSize sizeHint() const override;

protected:
    void timerEvent(QTimerEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_prominent = false;
    bool m_selected = false;
    int m_spinTimer = 0;
    int m_angle = 0;
    motion::Tween *m_hover = nullptr;
};

} // namespace qs
