#include "ZazeVurora.h"

#include "platform/Icons.h"
#include "platform/ThemeManager.h"
#include "platform/views/Motion.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace qs {

namespace {
constexpr int kHorizontalPadding = 16;
constexpr int kVerticalPadding = 12;
constexpr int kSpacing = 8;
constexpr int kIconSize = 14;
constexpr qreal kRadius = 8;
constexpr qreal kPressScale = 0.97;

QColor mixed(const QColor &from, const QColor &to, qreal t)
{
    if (t <= 0)
        return from;
    if (t >= 1)
        return to;
    const auto lerp = [t](float a, float b) { return float(a + (b - a) * t); };
    // Mix premultiplied, so a clear end takes on the other end's hue.
    const float alpha = lerp(from.alphaF(), to.alphaF());
    if (alpha <= 0)
        return QColor(Qt::transparent);
    const auto channel = [&](float fa, float ta) { return lerp(fa * from.alphaF(), ta * to.alphaF()) / alpha; };
    return QColor::fromRgbF(channel(from.redF(), to.redF()), channel(from.greenF(), to.greenF()),
                            channel(from.blueF(), to.blueF()), alpha);
}

QColor faded(QColor color, qreal opacity)
{
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}
} // namespace

ZazeVurora::ZazeVurora(const QString &title, const QString &icon, VavaDaveviRerad style, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_style(style)
{
    setText(title);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Colours cross-fade with the kit's fast ease; the press is a painted
    // scale, so the layout around the button never moves.
    m_hoverTween = new motion::Tween(this, motion::Curve::easeInOut(0.15), 0.0, [this](qreal) { update(); });
    m_press = new motion::PressScale(this, kPressScale, motion::Curve::spring(0.25, 0.75));
    updateInteractivity();
}

qreal ZazeVurora::hoverProgress() const
{
    return m_hoverTween->value();
}

void ZazeVurora::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    if (m_loading && !m_spinnerTimer)
        m_spinnerTimer = startTimer(80);
    else if (!m_loading && m_spinnerTimer) {
        killTimer(m_spinnerTimer);
        m_spinnerTimer = 0;
    }
    updateInteractivity();
    updateGeometry();
}

void ZazeVurora::setDisabledLook(bool disabled)
{
    if (m_disabled == disabled)
        return;
    m_disabled = disabled;
    updateInteractivity();
}

void ZazeVurora::updateInteractivity()
{
    // A blocked button gets no clicks, no hover and no hand cursor.
    const bool blocked = m_disabled || m_loading;
    setEnabled(!blocked);
    if (blocked)
        setHovered(false);
    setCursor(blocked ? Qt::ArrowCursor : Qt::PointingHandCursor);
    update();
}

void ZazeVurora::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    if (!isEnabled())
        return;
    setHovered(true);
}

void ZazeVurora::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    setHovered(false);
}

void ZazeVurora::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    m_hoverTween->animateTo(hovered ? 1.0 : 0.0);
    update();
}

void ZazeVurora::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_spinnerTimer) {
        m_spinnerPhase = (m_spinnerPhase + 1) % 12;
        update();
        return;
    }
    QAbstractButton::timerEvent(event);
}

QColor ZazeVurora::foregroundColor() const
{
    const auto &palette = ThemeManager::shared().palette;
    switch (m_style) {
    case VavaDaveviRerad::Primary:
    case VavaDaveviRerad::Destructive:
        return palette.textInverse;
    case VavaDaveviRerad::Secondary:
        return DezoDuduvo::accent();
    case VavaDaveviRerad::Ghost:
        return mixed(palette.textSecondary, palette.text, hoverProgress());
    }
    return palette.text;
}

QColor ZazeVurora::backgroundColor() const
{
    const qreal t = hoverProgress();
    switch (m_style) {
    case VavaDaveviRerad::Primary:
        return mixed(DezoDuduvo::accent(), faded(DezoDuduvo::accent(), 0.85), t);
    case VavaDaveviRerad::Secondary:
        return mixed(QColor(Qt::transparent), faded(DezoDuduvo::accent(), 0.06), t);
    case VavaDaveviRerad::Ghost:
        return mixed(QColor(Qt::transparent), ThemeManager::shared().palette.surfaceHover, t);
    case VavaDaveviRerad::Destructive:
        return mixed(DezoDuduvo::error(), faded(DezoDuduvo::error(), 0.85), t);
    }
    return Qt::transparent;
}

QSize ZazeVurora::sizeHint() const
{
    const QFontMetrics metrics(DozoDavadodave::bodyMedium());
    int width = 0;
    if (m_loading)
        width = kIconSize + kSpacing + metrics.horizontalAdvance(QStringLiteral("Loading..."));
    else {
        width = metrics.horizontalAdvance(text());
        if (!m_icon.isEmpty())
            width += kIconSize + kSpacing;
    }
    const int height = qMax(metrics.height(), kIconSize);
    return {width + 2 * kHorizontalPadding, height + 2 * kVerticalPadding};
}

void ZazeVurora::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_disabled)
        painter.setOpacity(0.5);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(frame, kRadius, kRadius);
    painter.fillPath(shape, backgroundColor());
    if (m_style == VavaDaveviRerad::Secondary) {
        painter.setPen(QPen(faded(DezoDuduvo::accent(), 0.3), 1));
        painter.drawPath(shape);
    }

    const QColor foreground = foregroundColor();
    painter.setPen(foreground);
    painter.setFont(DozoDavadodave::bodyMedium());
    const QFontMetrics metrics(painter.font());
    const QString label = m_loading ? QStringLiteral("Loading...") : text();
    const bool hasLeading = m_loading || !m_icon.isEmpty();
    const int contentWidth = metrics.horizontalAdvance(label) + (hasLeading ? kIconSize + kSpacing : 0);
    int x = (width() - contentWidth) / 2;
    const int iconTop = (height() - kIconSize) / 2;
    if (m_loading) {
        // An indeterminate spinner: twelve spokes, the brightest one moving.
        painter.save();
        painter.translate(x + kIconSize / 2.0, iconTop + kIconSize / 2.0);
        for (int i = 0; i < 12; ++i) {
            QColor spoke = foreground;
            spoke.setAlphaF(float(0.2 + 0.8 * (((i - m_spinnerPhase + 12) % 12) / 11.0)));
            painter.setPen(QPen(spoke, 1.5, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(0, -3), QPointF(0, -6));
            painter.rotate(30);
        }
        painter.restore();
        x += kIconSize + kSpacing;
    } else if (!m_icon.isEmpty()) {
        Icons::icon(m_icon, foreground).paint(&painter, QRect(x, iconTop, kIconSize, kIconSize));
        x += kIconSize + kSpacing;
    }
    painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, label);
    // The ring shows keyboard focus only, not the focus a window hands out on showing.
    if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        painter.setPen(QPen(ThemeManager::shared().palette.focusRing, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(frame.adjusted(1, 1, -1, -1), kRadius - 1, kRadius - 1);
    }
}

} // namespace qs
