#include "FramedPanel.h"

#include <QPainter>
#include <QPainterPath>

namespace qs {

FramedPanel::FramedPanel(qreal radius, QColor fill, QColor line, QWidget *parent)
    : QWidget(parent)
    , m_radius(radius)
    , m_fill(std::move(fill))
    , m_line(std::move(line))
{
}

void FramedPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, so the hairline is drawn whole.
    const QRectF frame = m_line.isValid() ? QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5) : QRectF(rect());
    QPainterPath path;
    path.addRoundedRect(frame, m_radius, m_radius);
    p.fillPath(path, m_fill);
    if (m_line.isValid()) {
        p.setPen(QPen(m_line, 1));
        p.drawPath(path);
    }
}

} // namespace qs
