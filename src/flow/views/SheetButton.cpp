#include "flow/views/SheetButton.h"

#include "platform/Fonts.h"
#include "platform/RideVod.h"
#include "platform/views/Motion.h"

#include <QPainter>
#include <QPainterPath>

namespace qs {

SheetButton::SheetButton(const QString &text, bool prominent, QWidget *parent)
    : QAbstractButton(parent), m_prominent(prominent)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFont(Fonts::system(13, prominent ? QFont::DemiBold : QFont::Normal));
    m_hover = new motion::Tween(this, motion::Curve::easeInOut(0.15), 0.0, [this](qreal) { update(); });
}

void SheetButton::setBusy(bool busy)
{
    if (busy == (m_spinTimer != 0))
        return;
    if (busy) {
        m_spinTimer = startTimer(80);
    } else {
        killTimer(m_spinTimer);
        m_spinTimer = 0;
    }
    updateGeometry();
    update();
}

void SheetButton::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

QSize SheetButton::sizeHint() const
{
    const int text = QFontMetrics(font()).horizontalAdvance(this->text());
    return {text + 32 + (m_spinTimer ? 16 + 7 : 0), 36};
}

void SheetButton::timerEvent(QTimerEvent *)
{
    m_angle = (m_angle + 30) % 360;
    update();
}

void SheetButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    m_hover->animateTo(1);
}

void SheetButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    m_hover->animateTo(0);
}

void SheetButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled() && !m_spinTimer)
        p.setOpacity(0.5);
    QColor ink = RideVod::ink();
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    if (m_prominent) {
        p.fillPath(path, RideVod::primary().lighter(100 + int(8 * m_hover->value())));
        ink = Qt::white;
    } else if (m_selected) {
        p.fillPath(path, RideVod::accentSoft());
        ink = RideVod::accent();
    } else if (m_hover->value() > 0) {
        QColor fill = RideVod::hoverFill();
        fill.setAlphaF(fill.alphaF() * m_hover->value());
        p.fillPath(path, fill);
    }
    int x = 16;
    if (m_spinTimer) {
        QPen pen(ink, 2);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.drawArc(QRectF(x, height() / 2.0 - 7, 14, 14), -m_angle * 16, 270 * 16);
        x += 16 + 7;
    }
    p.setPen(ink);
    p.setFont(font());
    p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

} // namespace qs
