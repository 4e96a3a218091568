#pragma once

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

// The marks of the outside research services, drawn from shapes and text at
// any size: inline glyphs that sit beside a label and rounded logo badges.
// Tabroom is shown by the NSDA figure. Nothing is loaded from image files.
namespace qs::brand {

namespace BrandMark {
inline QColor nsdaBlue() { return QColor(16, 97, 127); }
inline QColor nsdaYellow() { return QColor(255, 199, 44); }
inline QColor nsdaOrange() { return QColor(241, 91, 41); }
inline QColor nsdaGray() { return QColor(175, 195, 204); }
} // namespace BrandMark

// Icon slots take a system symbol name or one of these, compared exactly.
enum class Brand { none, tabroom, opencaselist, vizizovora };
Brand brandForIcon(const QString &icon);

// The figure without its head, stretched to `rect` (no aspect correction).
QPainterPath nsdaFigurePath(const QRectF &rect);
// The largest square that fits `offered`, anchored at its top-left.
QRectF figureMarkSquare(const QRectF &offered);
// The head's bounding box inside a mark of side `s` at `origin`.
QRectF figureHeadRect(const QPointF &origin, qreal s);
// An absent radius means 0.24 of the badge's size.
qreal badgeCornerRadius(qreal size, std::optional<qreal> cornerRadius);
// The NSDA badge shows the association's name from 64 upward.
inline bool nsdaBadgeShowsName(qreal size) { return size >= 64; }
// The outline of the round and square glyphs never gets thinner than 1.2.
qreal glyphStrokeWidth(qreal size);
// The side of the square an inline glyph takes beside text of `fontSize`.
qreal brandGlyphExtent(Brand brand, qreal fontSize);

// ---- drawing; every rect is the frame the mark is centred in ----

void paintNSDAFigureMark(QPainter &p, const QRectF &offered, std::optional<QColor> color = std::nullopt);
void paintOpenCaselistGlyph(QPainter &p, const QPointF &centre, qreal size, const QColor &color);
void paintVizizoVoraGlyph(QPainter &p, const QPointF &centre, qreal size, const QColor &color);
// A brand glyph or, for any other name, the system symbol at `fontSize`.
void paintBrandGlyph(QPainter &p, const QPointF &centre, const QString &icon, qreal fontSize, const QColor &color,
                     bool monochrome = false, qreal devicePixelRatio = 1.0);

void paintNSDALogoBadge(QPainter &p, const QRectF &square, std::optional<qreal> cornerRadius = std::nullopt);
void paintOpenCaselistLogoBadge(QPainter &p, const QRectF &square, std::optional<qreal> cornerRadius = std::nullopt,
                                bool onDark = false);
void paintVizizoVoraLogoBadge(QPainter &p, const QRectF &square, std::optional<qreal> cornerRadius = std::nullopt);
// A 20-point badge for a brand name, else the symbol at 12 points.
void paintBrandOrSymbolIcon(QPainter &p, const QPointF &centre, const QString &icon, const QColor &symbolColor,
                            qreal devicePixelRatio = 1.0);

} // namespace qs::brand
