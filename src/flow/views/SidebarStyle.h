#pragma once

#include "platform/DesignTokens.h"
#include "platform/Fonts.h"
#include "platform/Icons.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QString>

// The sidebar's colours, fonts and shared drawing. The ink palette stands in
// for the UI kit's application style until that lands; sizes are design
// points drawn one pixel each, as on the other screens.
namespace qs::sidebarstyle {

inline QColor primary() { return Color::hex(0x171717); }
inline QColor secondary() { return Color::hex(0x5F5D59); }
inline QColor tertiary() { return Color::hex(0x8A8781); }
inline QColor panel() { return Color::hex(0xFFFFFF); }
inline QColor background() { return Color::hex(0xFAFAF8); }
inline QColor hoverFill() { return Color::hex(0xF2F0EC); }
inline QColor sidebar() { return Color::hex(0xF6F5F2); }
inline QColor line() { return Color::hex(0xE6E3DE); }
inline QColor lineSoft() { return Color::hex(0xEEECE8); }
inline QColor error() { return Color::hex(0xD1262F); }
inline QColor live() { return Color::hex(0x1F9D55); }

// The accent until the host passes the user's (ThemeStore's fallback choice).
inline QColor defaultAccent() { return Color::hex(0x4540C9); }
inline QColor defaultAccentSoft() { return Color::hex(0xEDECFB); }

inline QColor withAlpha(QColor color, qreal opacity)
{
    color.setAlphaF(qBound(0.0, color.alphaF() * opacity, 1.0));
    return color;
}

inline QFont uiFont(qreal size, QFont::Weight weight = QFont::Normal)
{
    QFont font = Fonts::system(size, weight);
    font.setPointSizeF(size * 72.0 / 96.0);
    return font;
}

// Figures that tick. Qt 6.4 cannot ask for tabular digits; the font's own
// figures are used.
inline QFont figuresFont(qreal size, QFont::Weight weight = QFont::Normal)
{
    return uiFont(size, weight);
}

inline QFont displayFont(qreal size, QFont::Weight weight)
{
    QFont font = Font::luxeDisplay(size, weight);
    font.setPointSizeF(size * 72.0 / 96.0);
    return font;
}

inline void fillRounded(QPainter &p, const QRectF &rect, qreal radius, const QColor &fill,
                        const QColor &stroke = QColor(), qreal strokeWidth = 1)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    if (fill.alpha() > 0)
        p.drawRoundedRect(rect, radius, radius);
    if (stroke.isValid() && stroke.alpha() > 0) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(stroke, strokeWidth));
        const qreal inset = strokeWidth / 2;
        p.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), radius - inset, radius - inset);
    }
    p.restore();
}

// A symbol of `size` points centred in `rect`, tinted.
inline void drawSymbol(QPainter &p, const QString &symbol, const QRectF &rect, int size, const QColor &color)
{
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QPixmap pixmap = Icons::pixmap(symbol, size, color, dpr);
    const QSizeF s(size, size);
    p.drawPixmap(QRectF(rect.center() - QPointF(s.width() / 2, s.height() / 2), s), pixmap, QRectF(pixmap.rect()));
}

// The application's mark: an accent tile with a display "Q".
inline void drawLogo(QPainter &p, const QRectF &rect, const QColor &accent)
{
    fillRounded(p, rect, rect.width() * 0.24, accent);
    p.save();
    p.setPen(Qt::white);
    p.setFont(displayFont(rect.height() * 0.62, QFont::DemiBold));
    p.drawText(rect, Qt::AlignCenter, QStringLiteral("Q"));
    p.restore();
}

} // namespace qs::sidebarstyle
