#pragma once

#include <QColor>
#include <QLinearGradient>
#include <QRectF>

class QPainter;

namespace qs {

// The warm, paper-like palette most screens draw with. The fixed colours
// are constants; the accent colours are read from the user's accent on
// every call.
namespace RideVod {
QColor background();
QColor panel();
QColor sidebar();
QColor selected();
QColor hoverFill();
QColor line();
QColor lineSoft();
QColor switchOff();
QColor errorLine();
QColor primary();
QColor ink();
QColor secondary();
QColor tertiary();
QColor quiet();
QColor teal();
QColor tealSoft();
QColor plum();
QColor plumSoft();
QColor bronze();
QColor bronzeSoft();
QColor live();
QColor liveSoft();
QColor pending();
QColor pendingSoft();
QColor error();
QColor errorSoft();
QColor star();

QColor accent();
QColor accentSoft();
// Older names of accent() and accentSoft().
QColor indigo();
QColor indigoSoft();
QColor gradStart();
QColor gradMid();
QColor gradEnd();
// Top-left to bottom-right through the three gradient colours.
QLinearGradient heroGradient(const QRectF &rect);

// The two-layer card shadow drawn under a rounded rectangle: a tight one
// and a wide one that grows while hovered.
void paintCardShadow(QPainter &painter, const QRectF &card, qreal radius, bool hovered);
} // namespace RideVod

} // namespace qs
