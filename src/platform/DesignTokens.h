#pragma once

#include <QColor>
#include <QFont>
#include <QtGlobal>

namespace qs::Color {

// The design tokens' colour constructor: 0xRRGGBB as opaque sRGB. Bits above
// the 24 colour bits are ignored, so a value can never carry an alpha.
QColor hex(quint32 value);

} // namespace qs::Color

namespace qs::Font {

// The UI kit's display font: the family "Avenir Next" at `size` points with
// `weight` (a substitute family where it is not installed). Large figures
// such as speech and prep times are set in it.
QFont luxeDisplay(qreal size, QFont::Weight weight);

} // namespace qs::Font
