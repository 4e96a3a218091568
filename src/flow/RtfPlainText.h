#pragma once

#include "platform/AttributedString.h"

#include <QString>

#include <memory>

namespace qs {

// Cell strings are plain text or a whole RTF document. A cell is rich only
// when, after leading white space, it starts with "{\rtf" (the codec's own
// rule); text that merely mentions "{\rtf" stays plain.
bool isRichCellString(const QString &text);

// The characters of a rich cell; any other text, and RTF the bounded reader
// refuses, comes back unchanged. Conversions are kept in a shared cache
// keyed by the RTF, so a cell shown once is not parsed again. Main thread.
QString rtfToPlainText(const QString &text);

// The styled text of a rich cell; none for plain text and for RTF the
// reader refuses (callers then treat the string as plain text). Cached like
// the plain form, in a cache of its own. Main thread.
std::shared_ptr<const AttributedString> rtfToAttributedString(const QString &text);

} // namespace qs
