#include "PaintedButton.h"

#include <QPainter>

namespace qs {

PaintedButton::PaintedButton(QSize hint, Painter painter, QWidget *parent)
    : QAbstractButton(parent)
    , m_hint(hint)
    , m_painter(std::move(painter))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void PaintedButton::setPainter(Painter painter)
{
    m_painter = std::move(painter);
    update();
}

void PaintedButton::setHint(QSize hint)
{
    m_hint = hint;
    updateGeometry();
    update();
}

void PaintedButton::paintEvent(QPaintEvent *)
{
    if (!m_painter)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    m_painter(p, *this);
}

void PaintedButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    m_hovered = true;
    emit hoverChanged(true);
    update();
}

void PaintedButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    m_hovered = false;
    emit hoverChanged(false);
    update();
}

} // namespace qs
