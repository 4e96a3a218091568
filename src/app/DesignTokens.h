#pragma once

#include <QColor>
#include <QtGlobal>

namespace qs::Color {

// The design tokens' colour constructor: 0xRRGGBB as opaque sRGB. Bits above
// the 24 colour bits are ignored, so a value can never carry an alpha.
QColor hex(quint32 value);

} // namespace qs::Color
