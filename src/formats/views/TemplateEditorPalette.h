#pragma once

#include "formats/DebateFormats.h"
#include "platform/Fonts.h"

#include <QColor>
#include <QFont>
#include <QString>

namespace qs::editorpalette {

// The editor's own fixed palette, independent of the user's accent.
inline const QColor inkPrimary{0x12, 0x12, 0x12};
inline const QColor inkSecondary{0x6E, 0x6A, 0x66};
inline const QColor inkTertiary{0x9B, 0x96, 0x90};
inline const QColor line{0xE6, 0xE2, 0xDD};
inline const QColor paper{0xFA, 0xF9, 0xF7};
inline const QColor hoverFill{0xF2, 0xF0, 0xED};
inline const QColor accent{0x24, 0x6B, 0xFE};
inline const QColor accentSoft{0xEA, 0xF1, 0xFF};
inline const QColor cellBorder{0xE7, 0xE5, 0xE2};

// The flow grid's column header colours, so a speech looks the same here
// as in a flow.
struct Tone {
    QColor text;
    QColor fill;
    QColor border;
};
inline const Tone blueHeader{QColor(0x25, 0x68, 0xD8), QColor(0xEE, 0xF5, 0xFF), QColor(0xD8, 0xE7, 0xFF)};
inline const Tone redHeader{QColor(0xD1, 0x26, 0x2F), QColor(0xFF, 0xF1, 0xEE), QColor(0xF6, 0xD9, 0xD4)};

inline const Tone &toneFor(FlowSpeechSide side)
{
    return side == FlowSpeechSide::neg ? redHeader : blueHeader;
}

// "rgba(r,g,b,a)" for style sheets.
inline QString css(const QColor &color, qreal opacity = 1.0)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(qBound(0.0, color.alphaF() * opacity, 1.0));
}

// Sizes are given in points of the design, drawn one pixel each.
inline QFont uiFont(qreal size, QFont::Weight weight = QFont::Normal)
{
    QFont font = Fonts::system(size, weight);
    font.setPointSizeF(size * 72.0 / 96.0);
    return font;
}

// Qt 6.4 cannot ask for tabular figures; the system font is used as it is.
inline QFont monoDigitsFont(qreal size, QFont::Weight weight = QFont::Normal)
{
    QFont font = uiFont(size, weight);
    return font;
}

// The UI kit's display font, used for the large times.
inline QFont displayFont(qreal size, QFont::Weight weight)
{
    QFont font = Fonts::font(QStringLiteral("Avenir Next"), size, weight);
    font.setPointSizeF(size * 72.0 / 96.0);
    return font;
}

} // namespace qs::editorpalette
