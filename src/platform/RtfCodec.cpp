#include "platform/RtfCodec.h"

namespace qs::rtf {

bool hasRichFormatting(const AttributedString &text, const std::optional<BaseFont> &baseFont)
{
    bool rich = false;
    text.enumerateRuns([&](const Attributes &attrs, TextRange, bool &stop) {
        const bool underline = attrs.value(attr::Underline).toInt() != 0;
        const bool strike = attrs.value(attr::Strikethrough).toBool();
        const bool highlight = attrs.value(attr::BackgroundColor).value<QColor>().isValid();
        const bool link = !attrs.value(attr::Link).toUrl().isEmpty();
        const bool trait = attrs.value(attr::Bold).toBool() || attrs.value(attr::Italic).toBool();
        // A run without a family or size is in the base font.
        bool otherFont = false;
        if (baseFont) {
            otherFont = (attrs.contains(attr::FontFamily) && attrs.value(attr::FontFamily).toString() != baseFont->family)
                        || (attrs.contains(attr::FontSize) && attrs.value(attr::FontSize).toDouble() != baseFont->pointSize);
        }
        rich = underline || strike || highlight || link || trait || otherFont;
        stop = rich;
    });
    return rich;
}

QString encodedCellString(const AttributedString &text, const std::optional<BaseFont> &baseFont)
{
    if (text.isEmpty())
        return {};
    if (!hasRichFormatting(text, baseFont))
        return text.string();
    return QString::fromUtf8(write(text));
}

} // namespace qs::rtf
