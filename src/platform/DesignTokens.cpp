#include "platform/DesignTokens.h"

#include "platform/Fonts.h"

namespace qs::Color {

QColor hex(quint32 value)
{
    return QColor(int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF));
}

} // namespace qs::Color

namespace qs::Font {

QFont luxeDisplay(qreal size, QFont::Weight weight)
{
    return Fonts::font(QStringLiteral("Avenir Next"), size, weight);
}

} // namespace qs::Font
