#include "RideVodPaperMotif.h"

#include <QPainter>
#include <QPainterPath>

namespace qs {

const RideVodPaperMotif::Placement RideVodPaperMotif::placements[7] = {
    {0.08, 0.18, 88, 112, -8, 10}, {0.92, 0.12, 116, 148, 7, 12}, {0.18, 0.84, 104, 132, 5, 12},
    {0.78, 0.82, 78, 104, -6, 10}, {0.48, 0.10, 72, 96, 4, 9},    {0.96, 0.54, 92, 120, -10, 10},
    {0.36, 0.92, 70, 92, 8, 9},
};

RideVodPaperMotif::RideVodPaperMotif(const QColor &tint, int density, qreal opacity, QWidget *parent)
    : QWidget(parent)
    , m_tint(tint)
    , m_density(density)
    , m_opacity(opacity)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void RideVodPaperMotif::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    auto tinted = [this](qreal factor) {
        QColor colour = m_tint;
        colour.setAlphaF(float(qBound<qreal>(0, m_opacity * factor, 1)));
        return colour;
    };
    for (int i = 0; i < m_density; ++i) {
        const Placement &card = placements[i % 7];
        painter.save();
        painter.translate(card.x * width(), card.y * height());
        painter.rotate(card.rotation);
        const QRectF frame(-card.width / 2, -card.height / 2, card.width, card.height);
        QPainterPath shape;
        shape.addRoundedRect(frame, card.radius, card.radius);
        painter.fillPath(shape, tinted(1));
        painter.setPen(QPen(tinted(1.6), 1));
        painter.drawPath(shape);
        const qreal ruleFactors[3][2] = {{2.2, 0.48}, {1.2, 0.68}, {1.2, 0.55}};
        qreal y = frame.top() + 9;
        for (const auto &rule : ruleFactors) {
            QPainterPath bar;
            bar.addRoundedRect(QRectF(frame.left() + 9, y, rule[1] * card.width, 2), 1.5, 1.5);
            painter.fillPath(bar, tinted(rule[0]));
            y += 2 + 4;
        }
        painter.restore();
    }
}

} // namespace qs
