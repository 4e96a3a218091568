#pragma once

#include "platform/DesignTokens.h"

#include <QColor>

namespace qs {

// The flow editor's constant palette: it follows neither the system
// appearance nor the accent. The heading colours mark a column's side: blue
// for the affirmative (pro), red for the negative (con).
struct FlowNoteStyle {
    static QColor appBackground() { return Color::hex(0xFAFAF8); }
    static QColor panelBackground() { return Color::hex(0xFFFFFF); }
    static QColor cardBackground() { return Color::hex(0xFFFFFF); }
    static QColor gridBackground() { return Color::hex(0xFAFAF8); }
    static QColor gridLine() { return Color::hex(0xE9E6E1); }
    static QColor textPrimary() { return Color::hex(0x171717); }
    static QColor textSecondary() { return Color::hex(0x5F5D59); }
    static QColor textTertiary() { return Color::hex(0x8A8781); }
    static QColor softFill() { return Color::hex(0xF4F2EE); }
    static QColor softFillHover() { return Color::hex(0xECE9E3); }
    static QColor activeBlue() { return Color::hex(0x2F6DF6); }
    static QColor savedGreen() { return Color::hex(0x2F8F5B); }
    static QColor findMatchFill() { return Color::hex(0xFFF6D9); }
    static QColor findMatchStroke() { return Color::hex(0xE9C46A); }
    static QColor findCurrentFill() { return Color::hex(0xFFEDB8); }
    static QColor findCurrentStroke() { return Color::hex(0xD9930D); }
    static QColor blueHeaderText() { return Color::hex(0x2568D8); }
    static QColor blueHeaderFill() { return Color::hex(0xEEF5FF); }
    static QColor blueHeaderBorder() { return Color::hex(0xD8E7FF); }
    static QColor redHeaderText() { return Color::hex(0xD1262F); }
    static QColor redHeaderFill() { return Color::hex(0xFFF1EE); }
    static QColor redHeaderBorder() { return Color::hex(0xF6D9D4); }
};

} // namespace qs
