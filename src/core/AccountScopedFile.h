#pragma once

#include "platform/Result.h"

#include <QString>

namespace qs {

// The per-account JSON file <support root>/<folder>/<account folder>.json.
// Fails when there is no support root, or when the account identifier makes
// a file name longer than 255 characters.
Result<QString> accountScopedFile(const QString &folder, const QString &uid);

} // namespace qs
