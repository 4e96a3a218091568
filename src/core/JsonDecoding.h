#pragma once

#include "platform/Error.h"
#include "platform/Json.h"
#include "platform/Result.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <boost/json.hpp>

#include <exception>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>

// Shared pieces of the record decoders: one error form for refused input,
// typed field readers that never accept a wrong kind silently, and the
// text measures (grapheme cuts, UTF-8 sizes) the record limits are written in.
namespace qs::decoding {

// The codes callers already test for: a value that is missing or null where
// one is required, and data that is corrupted or of the wrong type.
inline constexpr int kValueNotFoundCode = 4865;
inline constexpr int kCorruptedCode = 4864;
inline const QString kCodingPathKey = QStringLiteral("codingPath");

// Thrown inside decoders only; every public decoder turns it into an Error.
class Failure : public std::exception {
public:
    explicit Failure(Error error) : error(std::move(error)) {}
    const char *what() const noexcept override { return "decoding failed"; }
    Error error;
};

Error corruptedError(const QString &message, const QString &codingPath);
[[noreturn]] void failCorrupted(const QString &message, const QString &codingPath);
[[noreturn]] void failTypeMismatch(const char *expected, const QString &codingPath);
[[noreturn]] void failKeyNotFound(const QString &codingPath);
[[noreturn]] void failNull(const QString &codingPath);

QString childPath(const QString &path, std::string_view key);
QString indexPath(const QString &path, std::size_t index);

const boost::json::object &asObject(const boost::json::value &value, const QString &path);
const boost::json::array &asArray(const boost::json::value &value, const QString &path);
const boost::json::string &asString(const boost::json::value &value, const QString &path);
QString readString(const boost::json::value &value, const QString &path);
bool readBool(const boost::json::value &value, const QString &path);
// Integers must be JSON integers in range; a double is taken only when it is
// integral and fits (the form other encoders write 5 as 5.0), never rounded.
qint64 readInt64(const boost::json::value &value, const QString &path);
quint64 readUInt64(const boost::json::value &value, const QString &path);
double readDouble(const boost::json::value &value, const QString &path);

// The value under `key`; nullptr for an absent key or a JSON null.
const boost::json::value *present(const boost::json::object &object, std::string_view key);
// The value under `key`; fails for an absent key or a null.
const boost::json::value &required(const boost::json::object &object, std::string_view key, const QString &path);

// Hyphenated UUID text of exactly 36 characters, any letter case.
std::optional<QUuid> parseUuidText(QStringView text);
QUuid readUuid(const boost::json::value &value, const QString &path);
QString upperUuidText(const QUuid &id);

// Internet date-time in UTC or with an offset, whole seconds only.
std::optional<QDateTime> parseInternetDateTime(QStringView text);
// Whole seconds, "Z" suffix.
QString internetDateTimeText(const QDateTime &date);

// How a record's dates are read and written; the caller picks it, as the
// backend replies, the cache files and the ledger each use their own form.
struct DateCoding {
    enum class Form { Iso8601, ReferenceSeconds };
    Form form = Form::Iso8601;
    // For Iso8601: replaces the strict internet date-time reader (the
    // backend's replies carry fractional seconds and zone-less forms); text
    // it refuses fails with "Unrecognized date format: " and the text.
    std::function<std::optional<QDateTime>(const QString &)> parseText;

    static DateCoding iso8601() { return {}; }
    static DateCoding referenceSeconds() { return {Form::ReferenceSeconds, {}}; }
};

// An invalid QDateTime where the number is beyond the dates QDateTime holds;
// callers decide whether that fails their record.
QDateTime readDate(const boost::json::value &value, const QString &path, const DateCoding &coding);
boost::json::value writeDate(const QDateTime &date, const DateCoding &coding);

// The first `maximum` user-perceived characters.
QString prefixCharacters(const QString &text, qsizetype maximum);
// UTF-8 size of UTF-16 text without converting it; a lone surrogate counts as
// the three bytes of its replacement character.
qint64 utf8Size(QStringView text);

boost::json::array toJsonArray(const QStringList &list);

template <typename T, typename F>
Result<T> catching(F &&decode)
{
    try {
        return Result<T>(decode());
    } catch (const Failure &failure) {
        return Result<T>(failure.error);
    }
}

} // namespace qs::decoding
