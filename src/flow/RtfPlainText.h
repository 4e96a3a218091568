#pragma once

#include <QString>

namespace qs {

// The plain text of a cell that holds an RTF document; any other text, and
// RTF that cannot be read, comes back unchanged. Conversions are kept in a
// shared cache keyed by the RTF, so a cell shown once is not parsed again.
// Main thread.
QString rtfToPlainText(const QString &text);

} // namespace qs
