#pragma once

#include <QColor>
#include <QWidget>

namespace qs {

// A rounded panel: its fill, and a hairline border when `line` is valid,
// painted inside its own rectangle. Cards, boxes and list surfaces of the
// dashboard are this with their radius and colours.
class FramedPanel : public QWidget {
public:
    FramedPanel(qreal radius, QColor fill, QColor line = QColor(), QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_radius;
    QColor m_fill;
    QColor m_line;
};

} // namespace qs
