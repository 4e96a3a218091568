#pragma once

#include "Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <boost/json.hpp>

#include <memory>
#include <optional>
#include <string_view>

// JSON on Boost.JSON: one bounded parser for everything read from outside,
// and writers whose output is byte-for-byte stable (number forms, key order),
// so files diff cleanly and digests over encoded records do not drift.
namespace qs::json {

// Same domain and code the rest of the system already tests for "data is
// not valid JSON".
inline const QString ErrorDomain = QStringLiteral("NSCocoaErrorDomain");
inline constexpr int kCorruptDataCode = 3840;

inline constexpr int kDefaultMaxDepth = 64;

// Parses exactly one JSON text. Arrays and objects may nest at most
// `maxDepth` levels ("[[1]]" has depth 2). Refuses invalid UTF-8, trailing
// data, comments, trailing commas and numbers too large for a double. A
// leading UTF-8 byte-order mark is skipped. Bound the byte count before
// calling: this function reads all of `bytes`.
Result<boost::json::value> parse(QByteArrayView bytes, int maxDepth = kDefaultMaxDepth);
// The same, with the tree's memory taken from `storage` (an arena for a tree
// that is read once and dropped).
Result<boost::json::value> parse(QByteArrayView bytes, int maxDepth, boost::json::storage_ptr storage);

// Like parse(), but the top level must be an object.
Result<boost::json::object> parseObject(QByteArrayView bytes, int maxDepth = kDefaultMaxDepth);

// parse() for a body that arrives in pieces: each chunk is parsed as it
// comes, so a reply is refused as soon as it passes `maxBytes` or stops
// being JSON, without the whole body held first. Same rules as parse().
class IncrementalParser {
public:
    explicit IncrementalParser(qint64 maxBytes, int maxDepth = kDefaultMaxDepth);
    ~IncrementalParser();
    IncrementalParser(const IncrementalParser &) = delete;
    IncrementalParser &operator=(const IncrementalParser &) = delete;

    // False once the text is refused: over maxBytes, malformed, or data
    // after the value. Later calls change nothing.
    bool write(QByteArrayView chunk);
    // The value once every chunk is written; an error when the text is
    // refused or incomplete. Call once.
    Result<boost::json::value> finish();

    qint64 bytesWritten() const;
    // Why the text was refused, once it was.
    std::optional<Error> error() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Compact (no whitespace), keys in the object's own order.
QByteArray writeCompact(const boost::json::value &value);
// Compact, keys of every object sorted by code point.
QByteArray writeSorted(const boost::json::value &value);
// Two-space indentation, "key" : value, keys sorted by code point, no final
// newline.
QByteArray writePrettySorted(const boost::json::value &value);

// writePrettySorted() for a record written piece by piece, without a tree
// first (the .flow file of a large flow). The caller gives each object's keys
// in sorted (byte) order; the bytes are then those writePrettySorted() gives
// for the same value.
class PrettyStreamWriter {
public:
    explicit PrettyStreamWriter(qsizetype expectedBytes = 4096);
    ~PrettyStreamWriter();
    PrettyStreamWriter(const PrettyStreamWriter &) = delete;
    PrettyStreamWriter &operator=(const PrettyStreamWriter &) = delete;

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(std::string_view name);
    // Text is written as QString::toUtf8() converts it.
    void string(QStringView text);
    void integer(qint64 value);
    // Any value, written as writePrettySorted() writes it at this depth.
    void value(const boost::json::value &value);
    QByteArray take();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Number forms of all writers: integers as they are; a double with an
// integral value below 2^53 in magnitude without fraction or exponent
// ("3", not "3.0"); other doubles in their shortest round-trip form. A NaN
// or infinite double has no JSON form and is written as null.

boost::json::string toJson(const QString &text);
QString toQString(boost::json::string_view text);

// The string under `key`, or nothing when the key is absent or not a string.
std::optional<QString> stringAt(const boost::json::object &object, std::string_view key);

// Dates as seconds (with fraction) since 2001-01-01T00:00:00Z, the form our
// records and caches use.
inline constexpr qint64 kReferenceDateUnixOffset = 978307200;

double toReferenceSeconds(const QDateTime &date);
// An invalid QDateTime for NaN, infinities and values outside the years
// QDateTime can hold. Precision is milliseconds.
QDateTime fromReferenceSeconds(double seconds);
double referenceSecondsNow();

} // namespace qs::json
