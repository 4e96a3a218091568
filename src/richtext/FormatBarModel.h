#pragma once

#include "richtext/FormatBarState.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qs {

// Which families and sizes the format bar offers and which control groups it
// shows. Grid cells show no text colour, alignment or list controls.
struct EditorFormatBarConfig {
    QStringList fontFamilies = {QStringLiteral("Carlito"), QStringLiteral("Calibri"), QStringLiteral("Times New Roman"),
                                QStringLiteral("Georgia"), QStringLiteral("Arial"), QStringLiteral("Helvetica Neue"),
                                QStringLiteral("Verdana"), QStringLiteral("Courier New")};
    QList<double> fontSizes = {8, 9, 10, 11, 12, 13, 14, 15, 16, 18, 20, 22, 24, 26, 28, 32};
    double minFontSize = 8;
    double maxFontSize = 72;
    bool showsUndoRedo = true;
    bool showsStrikethrough = true;
    bool showsTextColor = true;
    bool showsAlignment = true;
    bool showsLists = true;
    bool showsClearFormatting = true;
    bool showsVerbatimStyles = true;

    static const EditorFormatBarConfig &flowCells();
    static const EditorFormatBarConfig &speechDoc();
};

struct Swatch {
    QString name;
    QColor color;
};

namespace EditorPalettes {
const QList<Swatch> &highlights(); // translucent
const QList<Swatch> &textColors(); // opaque
// The first swatch whose red, green and blue each differ from `color` by
// less than 0.05 (alpha not compared), if any.
std::optional<int> matchingIndex(const QList<Swatch> &swatches, const std::optional<QColor> &color);
} // namespace EditorPalettes

namespace FormatBar {

// 14 when not finite, else clamped into 8...72.
double sanitizedSize(double size);
// "12", "12.5": whole numbers without a decimal point, else one decimal.
QString fontSizeLabel(double size);
// The size the bar shows: the state's, else the embedder's.
double displayedFontSize(const FormatBarState &state, double currentFontSize);
double decreasedSize(const EditorFormatBarConfig &config, double displayed);
double increasedSize(const EditorFormatBarConfig &config, double displayed);
// The configured sizes the size menu lists (finite, 8...72, in order).
QList<double> menuSizes(const EditorFormatBarConfig &config);
// A glyph's symbol size: 6...72, 12 when not finite.
double glyphPointSize(double size);
// The current-style indicator: the style's name, or "Body"; the styles
// button: the name, or "Styles", and its help text.
QString styleIndicatorText(const FormatBarState &state);
QString styleButtonText(const FormatBarState &state);
QString styleButtonHelp(const FormatBarState &state);

} // namespace FormatBar
} // namespace qs
