#include "richtext/FormatBarState.h"

#include "richtext/VerbatimStyle.h"

#include <algorithm>
#include <cmath>

namespace qs {

void FormatBarState::refresh(const std::optional<FormatSample> &sample)
{
    if (!sample) {
        isBold = isItalic = isUnderline = isStrikethrough = false;
        highlightColor.reset();
        textColor.reset();
        alignment = TextAlignment::Natural;
        listKind = FlowListKind::None;
        fontSize.reset();
        verbatimStyleName.reset();
        canUndo = canRedo = false;
        emit changed();
        return;
    }
    const Attributes &a = sample->attributes;
    // The font's traits count only when the sample has a font.
    const bool hasFont = a.contains(attr::FontSize);
    isBold = hasFont && a.value(attr::Bold).toBool();
    isItalic = hasFont && a.value(attr::Italic).toBool();
    isUnderline = a.value(attr::Underline).toInt() != 0;
    isStrikethrough = a.value(attr::Strikethrough).toBool();
    const QColor highlight = a.value(attr::BackgroundColor).value<QColor>();
    highlightColor = highlight.isValid() ? std::optional(highlight) : std::nullopt;
    const QColor foreground = a.value(attr::ForegroundColor).value<QColor>();
    textColor = foreground.isValid() ? std::optional(foreground) : std::nullopt;
    const QVariant paragraph = a.value(attr::ParagraphStyle);
    alignment = paragraph.canConvert<ParagraphStyle>() && paragraph.isValid() ? paragraph.value<ParagraphStyle>().alignment
                                                                               : TextAlignment::Natural;
    listKind = sample->listKind;
    if (hasFont) {
        const double size = a.value(attr::FontSize).toDouble();
        fontSize = std::isfinite(size) ? std::optional(std::clamp(size, 8.0, 72.0)) : std::nullopt;
        const auto style = verbatim::matching(a);
        verbatimStyleName = style ? std::optional(verbatim::displayName(*style)) : std::nullopt;
    } else {
        fontSize.reset();
        verbatimStyleName.reset();
    }
    canUndo = sample->canUndo;
    canRedo = sample->canRedo;
    emit changed();
}

} // namespace qs
