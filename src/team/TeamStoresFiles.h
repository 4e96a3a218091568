#pragma once

#include "platform/Result.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace qs::teamfiles {

// <support root>/accounts/<account folder>/<fileName>.
Result<QString> accountFile(const QString &uid, const QString &fileName);
// Removes `path` off the main thread; a missing file counts as removed.
QCoro::Task<bool> removeFile(QString path);

} // namespace qs::teamfiles
