#pragma once

#include "platform/DesignTokens.h"

#include <QColor>

namespace qs {

// The flow editor's constant palette. The heading colours mark a column's
// side: blue for the affirmative (pro), red for the negative (con).
struct FlowNoteStyle {
    static QColor blueHeaderText() { return Color::hex(0x2568D8); }
    static QColor blueHeaderFill() { return Color::hex(0xEEF5FF); }
    static QColor blueHeaderBorder() { return Color::hex(0xD8E7FF); }
    static QColor redHeaderText() { return Color::hex(0xD1262F); }
    static QColor redHeaderFill() { return Color::hex(0xFFF1EE); }
    static QColor redHeaderBorder() { return Color::hex(0xF6D9D4); }
};

} // namespace qs
