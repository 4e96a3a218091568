#include "flow/views/CommentBadgeView.h"

#include "platform/Fonts.h"
#include "platform/Icons.h"
#include "platform/RideVod.h"
#include "platform/views/Motion.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace qs {

namespace {
constexpr qreal kSymbol = 8.0; // the 7 pt symbol's drawn box
constexpr qreal kSpacing = 3.0;
constexpr qreal kPadX = 6.0;
constexpr qreal kPadY = 3.5;
// Room around the pill for its shadow (radius 3, one down).
constexpr int kShadowRoom = 4;

QFont countFont() { return Fonts::system(8.5, QFont::Bold); }

QSizeF pillSize(int count)
{
    qreal width = kSymbol;
    qreal height = kSymbol;
    const QString text = CommentBadgeView::countText(count);
    if (!text.isEmpty()) {
        const QFontMetricsF metrics(countFont());
        width += kSpacing + metrics.horizontalAdvance(text);
        height = std::max(height, metrics.height());
    }
    return QSizeF(width + 2 * kPadX, height + 2 * kPadY);
}
} // namespace

CommentBadgeView::CommentBadgeView(int count, QWidget *parent) : QWidget(parent), m_count(std::max(0, count))
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_presence = new motion::Tween(this, motion::Curve::spring(0.35, 0.8), m_count >= 1 ? 1.0 : 0.0,
                                   [this](qreal presence) { applyPresence(presence); });
    setFixedSize(sizeHint());
    setVisible(m_count >= 1);
}

QString CommentBadgeView::countText(int count) { return count >= 2 ? QString::number(count) : QString(); }

QSize CommentBadgeView::sizeHint() const
{
    const QSizeF pill = pillSize(m_count);
    return QSize(int(std::ceil(pill.width())) + 2 * kShadowRoom, int(std::ceil(pill.height())) + 2 * kShadowRoom);
}

void CommentBadgeView::setCount(int count)
{
    count = std::max(0, count);
    const bool wasShown = m_count >= 1;
    m_count = count;
    setFixedSize(sizeHint());
    update();
    if ((count >= 1) == wasShown)
        return;
    if (count >= 1)
        show();
    m_presence->animateTo(count >= 1 ? 1.0 : 0.0);
}

// Comes and goes by scaling from half its size about its centre, fading
// at the same time.
void CommentBadgeView::applyPresence(qreal presence)
{
    const qreal clamped = std::clamp(presence, 0.0, 1.0);
    motion::ControlEffect *effect = motion::ControlEffect::of(this);
    effect->setFactor(motion::ControlEffect::Entrance, 0.5 + 0.5 * presence);
    effect->setOpacity(clamped);
    if (clamped <= 0.0 && m_count < 1)
        hide();
}

void CommentBadgeView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF size = pillSize(m_count);
    const QRectF pill(QPointF((width() - size.width()) / 2.0, (height() - size.height()) / 2.0), size);
    const qreal radius = pill.height() / 2.0;
    motion::paintShadow(painter, pill, motion::Shadow{QColor(0, 0, 0, 26), 3, QPointF(0, 1), radius});

    QPainterPath capsule;
    capsule.addRoundedRect(pill, radius, radius);
    painter.fillPath(capsule, RideVod::panel());
    QColor stroke = RideVod::accent();
    stroke.setAlphaF(0.35f);
    painter.setPen(QPen(stroke, 1));
    painter.drawPath(capsule);

    const QColor accent = RideVod::accent();
    qreal x = pill.left() + kPadX;
    const QRectF symbol(x, pill.center().y() - kSymbol / 2.0, kSymbol, kSymbol);
    painter.drawPixmap(symbol.toRect(),
                       Icons::pixmap(QStringLiteral("bubble.left.fill"), int(kSymbol), accent, devicePixelRatioF()));
    const QString text = countText(m_count);
    if (!text.isEmpty()) {
        x += kSymbol + kSpacing;
        painter.setFont(countFont());
        painter.setPen(accent);
        painter.drawText(QRectF(x, pill.top(), pill.right() - kPadX - x, pill.height()), Qt::AlignVCenter | Qt::AlignLeft,
                         text);
    }
}

} // namespace qs
