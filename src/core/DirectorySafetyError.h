#pragma once

#include "platform/Error.h"

namespace qs {

// The flow cache's bounded folder scans and its ledger writer refuse a folder
// or ledger with more entries than they can handle safely.
namespace DirectorySafetyError {
inline const QString Domain = QStringLiteral("DirectorySafetyError");
enum Code : int { TooManyEntries = 1 };

inline Error tooManyEntries()
{
    return Error(Domain, TooManyEntries,
                 QStringLiteral("The local Ziri cache contains too many directory entries to scan safely."));
}
} // namespace DirectorySafetyError

} // namespace qs
