#include "platform/views/Popover.h"

#include "platform/DesignTokens.h"

#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

namespace qs {

namespace {

// Room for the soft shadow around the panel.
constexpr int kShadow = 6;

} // namespace

Popover::Popover(QWidget *parent) : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    setAbove(false);
}

void Popover::setAbove(bool above)
{
    m_above = above;
    const int arrow = kArrowHeight;
    layout()->setContentsMargins(kShadow + 1, kShadow + 1 + (above ? 0 : arrow), kShadow + 1,
                                 kShadow + 1 + (above ? arrow : 0));
}

QPoint Popover::arrowTip() const
{
    return {m_arrowX, m_above ? height() - kShadow : kShadow};
}

void Popover::openAt(QWidget *anchor, const QRect &anchorRect, int gap)
{
    setAbove(false);
    adjustSize();
    const QPoint below = anchor->mapToGlobal(QPoint(anchorRect.center().x(), anchorRect.bottom() + 1 + gap));
    QPoint at(below.x() - width() / 2, below.y() - kShadow);
    bool above = false;
    if (const QScreen *screen = anchor->screen()) {
        const QRect room = screen->availableGeometry();
        if (at.y() + height() > room.bottom()) {
            above = true;
            setAbove(true);
            adjustSize();
            const QPoint top = anchor->mapToGlobal(QPoint(anchorRect.center().x(), anchorRect.top() - gap));
            at = QPoint(top.x() - width() / 2, top.y() - height() + kShadow);
        }
        at.setX(qBound(room.left(), at.x(), qMax(room.left(), room.right() - width())));
        at.setY(qMax(room.top(), at.y()));
    }
    // The arrow keeps pointing at the anchor when the panel is pushed sideways.
    const int tipX = anchor->mapToGlobal(anchorRect.center()).x() - at.x();
    m_arrowX = qBound(kShadow + kRadius + kArrowWidth / 2, tipX, width() - kShadow - kRadius - kArrowWidth / 2);
    m_above = above;
    move(at);
    show();
}

void Popover::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF panel = QRectF(rect()).adjusted(kShadow + 0.5, kShadow + 0.5 + (m_above ? 0 : kArrowHeight),
                                                 -kShadow - 0.5, -kShadow - 0.5 - (m_above ? kArrowHeight : 0));
    QPainterPath shape;
    shape.addRoundedRect(panel, kRadius, kRadius);
    QPainterPath arrow;
    const qreal half = kArrowWidth / 2.0;
    if (m_above) {
        arrow.moveTo(m_arrowX - half, panel.bottom() - 1);
        arrow.lineTo(m_arrowX, panel.bottom() + kArrowHeight);
        arrow.lineTo(m_arrowX + half, panel.bottom() - 1);
    } else {
        arrow.moveTo(m_arrowX - half, panel.top() + 1);
        arrow.lineTo(m_arrowX, panel.top() - kArrowHeight);
        arrow.lineTo(m_arrowX + half, panel.top() + 1);
    }
    arrow.closeSubpath();
    shape = shape.united(arrow).simplified();
    // A soft shadow: a few widening outlines at low opacity.
    for (int i = kShadow; i >= 1; --i) {
        p.setPen(QPen(QColor(0, 0, 0, 5), i * 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(shape.translated(0, 2));
    }
    QColor border = Color::hex(0x37352F);
    border.setAlphaF(0.12f);
    p.setPen(QPen(border, 1));
    p.setBrush(Qt::white);
    p.drawPath(shape);
}

void Popover::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    emit closed();
}

} // namespace qs
