#pragma once

#include "platform/AttributedString.h"

#include <QByteArray>

#include <optional>

namespace qs::SpeechDocx {

// A Word package of the text on US Letter pages (612 × 792 points, 72-point
// margins): one paragraph per line, U+000C as a page break, with bold,
// italic, underline, strikethrough, size and highlight of each run. None
// when the package cannot be built. Any thread.
std::optional<QByteArray> encode(const AttributedString &text);

// The main part alone, for tests.
QString documentXml(const AttributedString &text);

} // namespace qs::SpeechDocx
