#pragma once

#include "platform/Result.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace qs {

// The one rule for where per-account stores keep their data: the application
// support folder, created when it is missing. When it is not there and cannot
// be made, every store fails with this error instead of keeping account data
// somewhere else (a temporary folder would lose it, or share it).
Result<QString> accountDataRoot();

// The per-account JSON file <support root>/<folder>/<account folder>.json.
// Fails when there is no support root, or when the account identifier makes
// a file name longer than 255 characters.
Result<QString> accountScopedFile(const QString &folder, const QString &uid);

// The per-account folder <support root>/<parent>/<account folder>. Fails when
// there is no support root or the account folder name cannot be made.
Result<QString> accountScopedFolder(const QString &parent, const QString &uid);

// Removes an account's folder tree on the background pool, never following
// links; logs `failureMessage` with the reason when that fails. True once the
// folder is gone.
QCoro::Task<bool> removeAccountTreeInBackground(QString path, QString failureMessage);

// Removes one account file on the background pool; a missing file counts as
// removed. Logs `failureMessage`, when given, if the file stays.
QCoro::Task<bool> removeAccountFileInBackground(QString path, QString failureMessage = QString());

} // namespace qs
