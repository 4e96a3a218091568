#include "core/JsonDecoding.h"

#include <QTextBoundaryFinder>

#include <cmath>
#include <limits>

namespace qs::decoding {

namespace {

Error makeError(int code, const QString &message, const QString &codingPath)
{
    return Error(json::ErrorDomain, code, message,
                 {{QStringLiteral("NSDebugDescription"), message}, {kCodingPathKey, codingPath}});
}

bool isHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

int digits(QStringView text, qsizetype from, qsizetype count)
{
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const QChar c = text[i];
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

} // namespace

Error corruptedError(const QString &message, const QString &codingPath)
{
    return makeError(kCorruptedCode, message, codingPath);
}

void failCorrupted(const QString &message, const QString &codingPath)
{
    throw Failure(corruptedError(message, codingPath));
}

void failTypeMismatch(const char *expected, const QString &codingPath)
{
    throw Failure(makeError(kCorruptedCode,
                            QStringLiteral("Expected to decode %1 but found another kind of value.").arg(QLatin1String(expected)),
                            codingPath));
}

void failKeyNotFound(const QString &codingPath)
{
    throw Failure(makeError(kValueNotFoundCode, QStringLiteral("No value associated with key \"%1\".").arg(codingPath),
                            codingPath));
}

void failNull(const QString &codingPath)
{
    throw Failure(makeError(kValueNotFoundCode, QStringLiteral("Expected a value but found null instead."), codingPath));
}

QString childPath(const QString &path, std::string_view key)
{
    const QString name = QString::fromUtf8(key.data(), qsizetype(key.size()));
    return path.isEmpty() ? name : path + u'.' + name;
}

QString indexPath(const QString &path, std::size_t index)
{
    return path + u'[' + QString::number(quint64(index)) + u']';
}

const boost::json::object &asObject(const boost::json::value &value, const QString &path)
{
    if (value.is_null())
        failNull(path);
    if (!value.is_object())
        failTypeMismatch("an object", path);
    return value.get_object();
}

const boost::json::array &asArray(const boost::json::value &value, const QString &path)
{
    if (value.is_null())
        failNull(path);
    if (!value.is_array())
        failTypeMismatch("an array", path);
    return value.get_array();
}

const boost::json::string &asString(const boost::json::value &value, const QString &path)
{
    if (value.is_null())
        failNull(path);
    if (!value.is_string())
        failTypeMismatch("a string", path);
    return value.get_string();
}

QString readString(const boost::json::value &value, const QString &path)
{
    return json::toQString(asString(value, path));
}

bool readBool(const boost::json::value &value, const QString &path)
{
    if (value.is_null())
        failNull(path);
    if (!value.is_bool())
        failTypeMismatch("a boolean", path);
    return value.get_bool();
}

qint64 readInt64(const boost::json::value &value, const QString &path)
{
    switch (value.kind()) {
    case boost::json::kind::int64:
        return value.get_int64();
    case boost::json::kind::uint64:
        failCorrupted(QStringLiteral("Number does not fit in a 64-bit signed integer."), path);
    case boost::json::kind::double_: {
        const double d = value.get_double();
        // 2^63 itself is out of range; every double below it converts exactly.
        if (std::trunc(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            return qint64(d);
        failCorrupted(QStringLiteral("Number is not an integer that fits in 64 bits."), path);
    }
    case boost::json::kind::null:
        failNull(path);
    default:
        failTypeMismatch("an integer", path);
    }
}

quint64 readUInt64(const boost::json::value &value, const QString &path)
{
    switch (value.kind()) {
    case boost::json::kind::uint64:
        return value.get_uint64();
    case boost::json::kind::int64:
        if (value.get_int64() < 0)
            failCorrupted(QStringLiteral("Number does not fit in a 64-bit unsigned integer."), path);
        return quint64(value.get_int64());
    case boost::json::kind::double_: {
        const double d = value.get_double();
        if (std::trunc(d) == d && d >= 0 && d < 18446744073709551616.0)
            return quint64(d);
        failCorrupted(QStringLiteral("Number is not an integer that fits in 64 bits."), path);
    }
    case boost::json::kind::null:
        failNull(path);
    default:
        failTypeMismatch("an unsigned integer", path);
    }
}

double readDouble(const boost::json::value &value, const QString &path)
{
    if (value.is_null())
        failNull(path);
    if (!value.is_number())
        failTypeMismatch("a number", path);
    return value.to_number<double>();
}

const boost::json::value *present(const boost::json::object &object, std::string_view key)
{
    const boost::json::value *value = object.if_contains(key);
    return value && !value->is_null() ? value : nullptr;
}

const boost::json::value &required(const boost::json::object &object, std::string_view key, const QString &path)
{
    const boost::json::value *value = object.if_contains(key);
    if (!value)
        failKeyNotFound(childPath(path, key));
    if (value->is_null())
        failNull(childPath(path, key));
    return *value;
}

std::optional<QUuid> parseUuidText(QStringView text)
{
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < 36; ++i) {
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? text[i] != u'-' : !isHex(text[i]))
            return std::nullopt;
    }
    const QUuid id = QUuid::fromString(text);
    if (id.isNull() && text != u"00000000-0000-0000-0000-000000000000")
        return std::nullopt;
    return id;
}

QUuid readUuid(const boost::json::value &value, const QString &path)
{
    const auto id = parseUuidText(readString(value, path));
    if (!id)
        failCorrupted(QStringLiteral("Attempted to decode UUID from invalid UUID string."), path);
    return *id;
}

QString upperUuidText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QDateTime> parseInternetDateTime(QStringView text)
{
    // yyyy-MM-ddTHH:mm:ss followed by Z or ±hh:mm; no fraction.
    const qsizetype n = text.size();
    if (n != 20 && n != 25)
        return std::nullopt;
    if (text[4] != u'-' || text[7] != u'-' || text[10] != u'T' || text[13] != u':' || text[16] != u':')
        return std::nullopt;
    const int year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    const int hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return std::nullopt;
    int offsetSeconds = 0;
    if (n == 20) {
        if (text[19] != u'Z')
            return std::nullopt;
    } else {
        const QChar sign = text[19];
        const int oh = digits(text, 20, 2), om = digits(text, 23, 2);
        if ((sign != u'+' && sign != u'-') || text[22] != u':' || oh < 0 || om < 0 || oh > 23 || om > 59)
            return std::nullopt;
        offsetSeconds = (oh * 3600 + om * 60) * (sign == u'-' ? -1 : 1);
    }
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    QDateTime result(date, time, Qt::OffsetFromUTC, offsetSeconds);
    if (!result.isValid())
        return std::nullopt;
    return result.toUTC();
}

QString internetDateTimeText(const QDateTime &date)
{
    const QDateTime utc = date.toUTC();
    return utc.date().toString(u"yyyy-MM-dd") + u'T' + utc.time().toString(u"HH:mm:ss") + u'Z';
}

QDateTime readDate(const boost::json::value &value, const QString &path, const DateCoding &coding)
{
    if (coding.form == DateCoding::Form::ReferenceSeconds)
        return json::fromReferenceSeconds(readDouble(value, path));
    const QString text = readString(value, path);
    if (coding.parseText) {
        const std::optional<QDateTime> date = coding.parseText(text);
        if (!date)
            failCorrupted(QStringLiteral("Unrecognized date format: ") + text, path);
        return *date;
    }
    const std::optional<QDateTime> date = parseInternetDateTime(text);
    if (!date)
        failCorrupted(QStringLiteral("Expected date string to be ISO8601-formatted."), path);
    return *date;
}

boost::json::value writeDate(const QDateTime &date, const DateCoding &coding)
{
    if (coding.form == DateCoding::Form::ReferenceSeconds)
        return json::toReferenceSeconds(date);
    return json::toJson(internetDateTimeText(date));
}

QString prefixCharacters(const QString &text, qsizetype maximum)
{
    // A grapheme holds at least one UTF-16 unit, so short text needs no walk.
    if (maximum < 0)
        return {};
    if (text.size() <= maximum)
        return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    qsizetype position = 0;
    while (count < maximum) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            return text;
        position = next;
        ++count;
    }
    return text.left(position);
}

qint64 utf8Size(QStringView text)
{
    qint64 bytes = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            bytes += 1;
        } else if (c < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
            bytes += 4;
            ++i;
        } else {
            bytes += 3;
        }
    }
    return bytes;
}

boost::json::array toJsonArray(const QStringList &list)
{
    boost::json::array out;
    out.reserve(std::size_t(list.size()));
    for (const QString &s : list)
        out.emplace_back(json::toJson(s));
    return out;
}

} // namespace qs::decoding
