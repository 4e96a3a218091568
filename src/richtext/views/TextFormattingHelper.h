#pragma once

#include "platform/AttributedString.h"
#include "richtext/FormatBarState.h"
#include "richtext/ListRules.h"
#include "richtext/VerbatimStyle.h"

#include <QColor>
#include <QTextCharFormat>

#include <optional>

class QKeyEvent;
class QTextEdit;

namespace qs {

// The one place that changes the character and paragraph formatting of a
// text view. Changes act on the formatting range (the selection, or a paste-
// aware view's remembered selection); with an empty range they change the
// typing format instead. Every change of text passes the view's size gate as
// an attribute-only change, so it is undoable and reaches the view's owners.
namespace TextFormattingHelper {

void toggleBold(QTextEdit *view);
void toggleItalic(QTextEdit *view);
void toggleUnderline(QTextEdit *view);
void toggleStrikethrough(QTextEdit *view);
void applyVerbatimStyle(VerbatimStyle style, QTextEdit *view);
// Sizes are clamped to 8...72 (14 when not finite); a run recognised as a
// Verbatim style keeps its style name when its size changes.
void setFontSize(double size, QTextEdit *view);
void setFontFamily(const QString &family, QTextEdit *view);
// A highlight never goes into the typing format.
void setHighlightColor(const QColor &color, QTextEdit *view);
void removeHighlight(QTextEdit *view);
// No colour: the view's default text colour.
void setTextColor(const std::optional<QColor> &color, QTextEdit *view);
// Font, underline, strikethrough, highlight, colour and Verbatim style back
// to plain; paragraph formatting stays.
void clearFormatting(QTextEdit *view);
void setAlignment(Qt::Alignment alignment, QTextEdit *view);
// Adds or removes typed list markers on the paragraphs of the range.
void toggleList(FlowListKind kind, QTextEdit *view);
FlowListKind listKind(const QTextEdit *view);

// What the format bar shows: the attributes at the start of the actual
// selection (the typing format with a caret), the caret paragraph's list
// kind and the undo state.
FormatSample inspectionSample(const QTextEdit *view);

// The attributes describing a character format (font, traits, underline,
// the stored Verbatim style), for recognition and state.
Attributes attributesOf(const QTextCharFormat &format, const QTextBlockFormat &block = {});

// The key table of the paste-aware view: Ctrl+B/I/U, and the four heading
// styles on Ctrl+Alt+1..4 and, since Ctrl+Alt is AltGr on many layouts, on
// F4..F7 as well. Any further modifier means no match. True when handled.
bool handleShortcut(QTextEdit *view, QKeyEvent *event);

} // namespace TextFormattingHelper
} // namespace qs
