#pragma once

#include <QString>

namespace qs::FlowNameLimits {

// A stored flow name is at most this many UTF-8 bytes.
inline constexpr qsizetype kMaxBytes = 500;

// The longest prefix of whole user-perceived characters that fits in
// kMaxBytes; the name unchanged when it already fits.
QString bounded(const QString &name);

} // namespace qs::FlowNameLimits
