#include "richtext/FormatBarModel.h"

#include <algorithm>
#include <cmath>

namespace qs {

const EditorFormatBarConfig &EditorFormatBarConfig::flowCells()
{
    static const EditorFormatBarConfig config = [] {
        EditorFormatBarConfig c;
        c.showsTextColor = false;
        c.showsAlignment = false;
        c.showsLists = false;
        return c;
    }();
    return config;
}

const EditorFormatBarConfig &EditorFormatBarConfig::speechDoc()
{
    static const EditorFormatBarConfig config;
    return config;
}

namespace EditorPalettes {

const QList<Swatch> &highlights()
{
    static const QList<Swatch> list = {
        {QStringLiteral("Yellow"), QColor::fromRgbF(1.0f, 0.92f, 0.18f, 0.55f)},
        {QStringLiteral("Green"), QColor::fromRgbF(0.42f, 0.86f, 0.38f, 0.42f)},
        {QStringLiteral("Blue"), QColor::fromRgbF(0.34f, 0.74f, 1.0f, 0.38f)},
    };
    return list;
}

const QList<Swatch> &textColors()
{
    static const QList<Swatch> list = {
        {QStringLiteral("Red"), QColor::fromRgbF(0.86f, 0.15f, 0.15f)},
        {QStringLiteral("Orange"), QColor::fromRgbF(0.92f, 0.40f, 0.05f)},
        {QStringLiteral("Green"), QColor::fromRgbF(0.08f, 0.50f, 0.24f)},
        {QStringLiteral("Blue"), QColor::fromRgbF(0.15f, 0.39f, 0.92f)},
        {QStringLiteral("Purple"), QColor::fromRgbF(0.49f, 0.23f, 0.93f)},
    };
    return list;
}

std::optional<int> matchingIndex(const QList<Swatch> &swatches, const std::optional<QColor> &color)
{
    if (!color || !color->isValid())
        return std::nullopt;
    const QColor c = color->toRgb();
    for (int i = 0; i < swatches.size(); ++i) {
        const QColor s = swatches[i].color.toRgb();
        // Alpha is not compared: a highlight keeps its swatch whatever its opacity.
        if (std::abs(s.redF() - c.redF()) < 0.05 && std::abs(s.greenF() - c.greenF()) < 0.05
            && std::abs(s.blueF() - c.blueF()) < 0.05)
            return i;
    }
    return std::nullopt;
}

} // namespace EditorPalettes

namespace FormatBar {

double sanitizedSize(double size)
{
    return std::isfinite(size) ? std::clamp(size, 8.0, 72.0) : 14.0;
}

QString fontSizeLabel(double size)
{
    const double s = sanitizedSize(size);
    const double whole = std::round(s);
    if (std::abs(s - whole) < 0.05)
        return QString::number(int(std::clamp(whole, 8.0, 72.0)));
    return QString::asprintf("%.1f", s);
}

double displayedFontSize(const FormatBarState &state, double currentFontSize)
{
    return sanitizedSize(state.fontSize.value_or(currentFontSize));
}

double decreasedSize(const EditorFormatBarConfig &config, double displayed)
{
    return sanitizedSize(std::max(config.minFontSize, displayed - 1));
}

double increasedSize(const EditorFormatBarConfig &config, double displayed)
{
    return sanitizedSize(std::min(config.maxFontSize, displayed + 1));
}

QList<double> menuSizes(const EditorFormatBarConfig &config)
{
    QList<double> sizes;
    for (double s : config.fontSizes)
        if (std::isfinite(s) && s >= 8 && s <= 72)
            sizes.append(s);
    return sizes;
}

double glyphPointSize(double size)
{
    return std::isfinite(size) ? std::clamp(size, 6.0, 72.0) : 12.0;
}

QString styleIndicatorText(const FormatBarState &state)
{
    return state.verbatimStyleName.value_or(QStringLiteral("Body"));
}

QString styleButtonText(const FormatBarState &state)
{
    return state.verbatimStyleName.value_or(QStringLiteral("Styles"));
}

QString styleButtonHelp(const FormatBarState &state)
{
    return QStringLiteral("Verbatim debate styles \u2014 current: ") + styleIndicatorText(state);
}

} // namespace FormatBar
} // namespace qs
