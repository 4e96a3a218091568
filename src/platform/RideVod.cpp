#include "RideVod.h"

#include "platform/DesignTokens.h"
#include "platform/ThemeManager.h"

#include <QPainter>
#include <QPainterPath>

namespace qs::RideVod {

QColor background() { return Color::hex(0xFAFAF9); }
QColor panel() { return Color::hex(0xFFFFFF); }
QColor sidebar() { return Color::hex(0xF4F3F1); }
QColor selected() { return Color::hex(0xECEAE6); }
QColor hoverFill() { return Color::hex(0xF2F0ED); }
QColor line() { return Color::hex(0xE7E4E0); }
QColor lineSoft() { return Color::hex(0xF0EEEA); }
QColor switchOff() { return Color::hex(0xD8D4CE); }
QColor errorLine() { return Color::hex(0xF2C9C4); }
QColor primary() { return Color::hex(0x161514); }
QColor ink() { return Color::hex(0x3F3B37); }
QColor secondary() { return Color::hex(0x6E6A66); }
QColor tertiary() { return Color::hex(0x9B9690); }
QColor quiet() { return Color::hex(0xB5B0A9); }
QColor teal() { return Color::hex(0x087C78); }
QColor tealSoft() { return Color::hex(0xE4F5F2); }
QColor plum() { return Color::hex(0x884FC2); }
QColor plumSoft() { return Color::hex(0xF4ECFB); }
QColor bronze() { return Color::hex(0xAD6A26); }
QColor bronzeSoft() { return Color::hex(0xF8EFE4); }
QColor live() { return Color::hex(0x2E9E5B); }
QColor liveSoft() { return Color::hex(0xE6F4EC); }
QColor pending() { return Color::hex(0xB97D10); }
QColor pendingSoft() { return Color::hex(0xFBEEDC); }
QColor error() { return Color::hex(0xC03E3E); }
QColor errorSoft() { return Color::hex(0xFBEBEA); }
QColor star() { return Color::hex(0xC79114); }

QColor accent() { return ThemeManager::userAccent().accent; }
QColor accentSoft() { return ThemeManager::userAccent().soft; }
QColor indigo() { return accent(); }
QColor indigoSoft() { return accentSoft(); }
QColor gradStart() { return ThemeManager::userAccent().gradStart; }
QColor gradMid() { return ThemeManager::userAccent().gradMid; }
QColor gradEnd() { return ThemeManager::userAccent().gradEnd; }

QLinearGradient heroGradient(const QRectF &rect)
{
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    const auto colours = ThemeManager::userAccent();
    gradient.setColorAt(0, colours.gradStart);
    gradient.setColorAt(0.5, colours.gradMid);
    gradient.setColorAt(1, colours.gradEnd);
    return gradient;
}

namespace {

// A soft shadow as stacked, widening translucent outlines: cheap enough to
// paint under every card without an off-screen blur.
void paintSoftShadow(QPainter &painter, const QRectF &card, qreal radius, qreal opacity, qreal blur, qreal dy)
{
    const int steps = qMax(2, int(blur / 2));
    for (int i = steps; i >= 1; --i) {
        const qreal grow = blur * i / steps / 2;
        QColor colour(0, 0, 0);
        colour.setAlphaF(float(opacity / steps * 2 * (1.0 - qreal(i - 1) / steps)));
        QPainterPath path;
        path.addRoundedRect(card.adjusted(-grow, -grow + dy, grow, grow + dy), radius + grow, radius + grow);
        painter.fillPath(path, colour);
    }
}

} // namespace

void paintCardShadow(QPainter &painter, const QRectF &card, qreal radius, bool hovered)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    paintSoftShadow(painter, card, radius, hovered ? 0.09 : 0.055, hovered ? 22 : 15, hovered ? 12 : 8);
    paintSoftShadow(painter, card, radius, 0.03, 2, 1);
    painter.restore();
}

} // namespace qs::RideVod
