#pragma once

#include <QByteArray>
#include <QString>

namespace qs::test {

// Writes `bytes` to `path`, creating the folders on the way; for seeding a
// store's files before a test. False when any step failed.
bool writeTestFile(const QString &path, const QByteArray &bytes = QByteArrayLiteral("x"));

} // namespace qs::test
