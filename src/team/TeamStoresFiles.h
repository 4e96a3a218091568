#pragma once

#include "platform/Result.h"

#include <QString>

namespace qs::teamfiles {

// <support root>/accounts/<account folder>/<fileName>.
Result<QString> accountFile(const QString &uid, const QString &fileName);

} // namespace qs::teamfiles
