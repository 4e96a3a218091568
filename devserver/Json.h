#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace qsdev {

// Request bodies are bounded before QJsonDocument sees them: bytes by the
// route's cap, nesting by a one-pass scan (QJsonDocument itself accepts
// depths far beyond anything the client sends).
inline constexpr int kMaxJsonDepth = 64;

// True when the bytes nest arrays and objects no deeper than `maxDepth`.
// Strings are skipped, so brackets inside them do not count.
bool nestingWithin(const QByteArray &bytes, int maxDepth);

// The body as a JSON object, or none when it is not one (or nests too deep).
std::optional<QJsonObject> parseObject(const QByteArray &bytes, int maxDepth = kMaxJsonDepth);

QByteArray compact(const QJsonObject &object);

// Optional readers that treat a value of another type as absent.
std::optional<QString> stringAt(const QJsonObject &object, const QString &key);
std::optional<qint64> integerAt(const QJsonObject &object, const QString &key);

// Number of UTF-8 bytes of a string.
qint64 utf8Size(const QString &text);

} // namespace qsdev
