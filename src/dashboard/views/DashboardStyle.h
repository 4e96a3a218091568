#pragma once

#include "platform/Fonts.h"
#include "platform/ThemeManager.h"

#include <QFont>
#include <QPainterPath>

namespace qs::dashboardstyle {

// Design sizes are pixels on these screens.
inline QFont font(const QString &family, qreal px, QFont::Weight weight = QFont::Normal, qreal tracking = 0)
{
    QFont f = family.isEmpty() ? Fonts::system(12, weight) : Fonts::font(family, 12, weight);
    f.setPixelSize(qRound(px));
    if (tracking != 0)
        f.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return f;
}
inline QFont avenir(qreal px, QFont::Weight weight = QFont::Normal, qreal tracking = 0)
{
    return font(QStringLiteral("Avenir Next"), px, weight, tracking);
}
inline QFont system(qreal px, QFont::Weight weight = QFont::Normal, qreal tracking = 0)
{
    return font(QString(), px, weight, tracking);
}

inline QPainterPath rounded(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

inline QColor withAlpha(QColor colour, qreal alpha)
{
    colour.setAlphaF(alpha);
    return colour;
}

} // namespace qs::dashboardstyle
