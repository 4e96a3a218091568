#include "app/DesignTokens.h"

namespace qs::Color {

QColor hex(quint32 value)
{
    return QColor(int((value >> 16) & 0xFF), int((value >> 8) & 0xFF), int(value & 0xFF));
}

} // namespace qs::Color
