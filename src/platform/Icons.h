#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace qs {

// Screens name their symbols the way the design does ("checkmark.circle.fill",
// "person.2"); this is the one place that turns such a name into an icon of
// the Adwaita symbolic set (adwaita-icon-theme, CC-BY-SA 3.0 / LGPL-3).
// Unknown names give a visible placeholder, never an empty icon.
namespace Icons {

// The Adwaita icon name a symbol maps to, or an empty string when none does.
QString themeNameFor(const QString &symbolName);

// The SVG file that draws the symbol, or an empty string.
QString filePathFor(const QString &symbolName);

// The symbol tinted with `color` (symbolic icons are monochrome).
QIcon icon(const QString &symbolName, const QColor &color = QColor(0x2e, 0x34, 0x36));
QPixmap pixmap(const QString &symbolName, int size, const QColor &color = QColor(0x2e, 0x34, 0x36),
               qreal devicePixelRatio = 1.0);

// True when `symbolName` resolves to a real icon rather than the placeholder.
bool hasIcon(const QString &symbolName);

} // namespace Icons
} // namespace qs
