#pragma once

#include <QString>

namespace qs {

// The user id with every Unicode scalar that is not a letter, mark or number
// and not "-" or "_" replaced by "_"; "unknown" for an empty id. Used in the
// Keychain and settings names of the research connectors, never as a path.
QString safeKeyComponent(const QString &uid);

} // namespace qs
