#pragma once

#include "platform/AttributedString.h"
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
void applyVerbatimStyle(VerbatimStyle style, QTextEdit *view);

// The attributes describing a character format (font, traits, underline,
// the stored Verbatim style), for recognition and state.
Attributes attributesOf(const QTextCharFormat &format, const QTextBlockFormat &block = {});

// The key table of the paste-aware view: Ctrl+B/I/U, and the four heading
// styles on Ctrl+Alt+1..4 and, since Ctrl+Alt is AltGr on many layouts, on
// F4..F7 as well. Any further modifier means no match. True when handled.
bool handleShortcut(QTextEdit *view, QKeyEvent *event);

} // namespace TextFormattingHelper
} // namespace qs
