#include "flow/views/TypingDots.h"

#include "platform/views/Motion.h"

#include <QPainter>

#include <cmath>

namespace qs {

namespace {
constexpr qreal kDot = 3.5;
constexpr qreal kSpacing = 2.5;
constexpr qreal kDim = 0.25;
constexpr int kPulseMs = 450;
constexpr int kStaggerMs = 150;
} // namespace

TypingDots::TypingDots(const QColor &color, QWidget *parent) : QWidget(parent), m_color(color)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(sizeHint());
    for (size_t i = 0; i < 3; ++i) {
        m_dots[i] = new motion::Tween(this, motion::Curve::easeInOut(kPulseMs / 1000.0), kDim, [this](qreal) { update(); });
        m_pulses[i] = new QTimer(this);
        m_pulses[i]->setInterval(kPulseMs);
        connect(m_pulses[i], &QTimer::timeout, this, [this, i] { flip(int(i)); });
    }
}

QSize TypingDots::sizeHint() const { return QSize(int(std::ceil(3 * kDot + 2 * kSpacing)), int(std::ceil(kDot))); }

qreal TypingDots::dotOpacity(int index) const { return m_dots[size_t(index)]->value(); }

void TypingDots::flip(int index)
{
    motion::Tween *dot = m_dots[size_t(index)];
    dot->animateTo(dot->target() >= 1.0 ? kDim : 1.0);
}

void TypingDots::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!motion::enabled()) {
        for (motion::Tween *dot : m_dots)
            dot->jumpTo(1.0);
        return;
    }
    // Each dot brightens 0.15 s after the one before it, then swings
    // between dim and full for as long as the dots are shown.
    for (size_t i = 0; i < 3; ++i) {
        QTimer::singleShot(int(i) * kStaggerMs, this, [this, i] {
            if (!isVisible() || m_pulses[i]->isActive())
                return;
            flip(int(i));
            m_pulses[i]->start();
        });
    }
}

void TypingDots::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    for (QTimer *pulse : m_pulses)
        pulse->stop();
}

void TypingDots::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const qreal top = (height() - kDot) / 2.0;
    for (size_t i = 0; i < 3; ++i) {
        QColor color = m_color;
        color.setAlphaF(float(m_color.alphaF() * m_dots[i]->value()));
        painter.setBrush(color);
        painter.drawEllipse(QRectF(qreal(i) * (kDot + kSpacing), top, kDot, kDot));
    }
}

} // namespace qs
