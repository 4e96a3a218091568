#include "formats/CustomFlowTemplate.h"

#include "core/BoundedClientIOError.h"
#include "formats/DebateFormats.h"
#include "platform/Files.h"
#include "platform/Json.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <limits>

namespace qs {

namespace {

namespace bj = boost::json;

// What a decoding failure reports: Foundation's "data corrupted" code, so
// callers can tell it from the parser's 3840.
constexpr int kDecodingCorruptCode = 4864;

Error decodingError(const QString &what)
{
    return Error(json::ErrorDomain, kDecodingCorruptCode,
                 QStringLiteral("The custom template data isn't in the correct format: %1").arg(what));
}

std::optional<qint64> integerValue(const bj::value &value)
{
    if (value.is_int64())
        return value.get_int64();
    if (value.is_uint64()) {
        if (value.get_uint64() > quint64(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(value.get_uint64());
    }
    if (value.is_double()) {
        // An integral number written with a fraction part ("240.0") still
        // names a whole number of seconds.
        const double d = value.get_double();
        if (d != std::trunc(d) || d < -9.2e18 || d > 9.2e18)
            return std::nullopt;
        return qint64(d);
    }
    return std::nullopt;
}

Result<std::optional<qint64>> optionalInteger(const bj::object &object, std::string_view key)
{
    const bj::value *value = object.if_contains(key);
    if (!value || value->is_null())
        return std::optional<qint64>();
    auto number = integerValue(*value);
    if (!number)
        return decodingError(QStringLiteral("\"%1\" is not an integer").arg(QLatin1String(key)));
    return std::optional<qint64>(*number);
}

Result<QDateTime> requiredDate(const bj::object &object, std::string_view key)
{
    auto text = json::stringAt(object, key);
    if (!text)
        return decodingError(QStringLiteral("\"%1\" is missing").arg(QLatin1String(key)));
    auto date = parseTemplateDate(*text);
    if (!date)
        return decodingError(QStringLiteral("\"%1\" is not an ISO 8601 date").arg(QLatin1String(key)));
    return *date;
}

} // namespace

QString leadingCharacters(const QString &text, qsizetype limit)
{
    if (limit <= 0)
        return {};
    if (text.size() <= limit)
        return text; // fewer code units than the limit means fewer characters too
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1) {
        if (++count == limit)
            return text.left(finder.position());
    }
    return text;
}

qint64 CustomFlowTemplate::clampedRows(qint64 rows)
{
    return std::clamp(rows, kMinRows, kMaxRows);
}

qint64 CustomFlowTemplate::clampedPrep(qint64 seconds)
{
    return std::clamp(seconds, qint64(0), kMaxPrepSeconds);
}

qint64 CustomFlowTemplate::duration(qsizetype index) const
{
    if (durations && index >= 0 && index < durations->size())
        return durations->at(index);
    return FlowSpeechDuration::kDefaultSeconds;
}

CustomFlowTemplate CustomFlowTemplate::sanitized(const CustomFlowTemplate &t)
{
    CustomFlowTemplate out = t;
    out.name = leadingCharacters(t.name, kMaxNameLength);
    out.columns = t.columns.mid(0, kMaxColumns);
    for (QString &column : out.columns)
        column = leadingCharacters(column, kMaxColumnTitleLength);
    if (out.durations) {
        QList<qint64> kept = out.durations->mid(0, out.columns.size());
        for (qint64 &seconds : kept)
            seconds = std::clamp(seconds, FlowSpeechDuration::kMinSeconds, FlowSpeechDuration::kMaxSeconds);
        out.durations = kept;
    }
    return out;
}

Result<bj::object> CustomFlowTemplate::toJson() const
{
    if (!dateCreated.isValid() || !lastModified.isValid())
        return Error(json::ErrorDomain, kDecodingCorruptCode, QStringLiteral("A template date is invalid"));
    bj::object object;
    object["id"] = json::toJson(id.toString(QUuid::WithoutBraces).toUpper());
    object["name"] = json::toJson(name);
    bj::array cols;
    for (const QString &column : columns)
        cols.push_back(json::toJson(column));
    object["columns"] = std::move(cols);
    if (durations) {
        bj::array list;
        for (qint64 seconds : *durations)
            list.push_back(seconds);
        object["durations"] = std::move(list);
    }
    if (rows)
        object["rows"] = *rows;
    if (prepSeconds)
        object["prepSeconds"] = *prepSeconds;
    object["dateCreated"] = json::toJson(templateDateText(dateCreated));
    object["lastModified"] = json::toJson(templateDateText(lastModified));
    return object;
}

Result<CustomFlowTemplate> CustomFlowTemplate::fromJson(const bj::value &value)
{
    const bj::object *object = value.if_object();
    if (!object)
        return decodingError(QStringLiteral("a template is not an object"));

    CustomFlowTemplate t;
    auto idText = json::stringAt(*object, "id");
    if (!idText)
        return decodingError(QStringLiteral("\"id\" is missing"));
    t.id = QUuid::fromString(*idText);
    // QUuid reads braces too and gives the nil id for garbage; only the
    // plain hyphenated text is an id here.
    if (idText->size() != 36 || (t.id.isNull() && *idText != QLatin1String("00000000-0000-0000-0000-000000000000")))
        return decodingError(QStringLiteral("\"id\" is not a UUID"));

    auto name = json::stringAt(*object, "name");
    if (!name)
        return decodingError(QStringLiteral("\"name\" is missing"));
    t.name = *name;

    const bj::value *columns = object->if_contains("columns");
    if (!columns || !columns->is_array())
        return decodingError(QStringLiteral("\"columns\" is missing"));
    for (const bj::value &column : columns->get_array()) {
        if (!column.is_string())
            return decodingError(QStringLiteral("a column is not a string"));
        t.columns.append(json::toQString(column.get_string()));
    }

    const bj::value *durations = object->if_contains("durations");
    if (durations && !durations->is_null()) {
        if (!durations->is_array())
            return decodingError(QStringLiteral("\"durations\" is not a list"));
        QList<qint64> list;
        for (const bj::value &entry : durations->get_array()) {
            auto seconds = integerValue(entry);
            if (!seconds)
                return decodingError(QStringLiteral("a duration is not an integer"));
            list.append(*seconds);
        }
        t.durations = list;
    }

    auto rows = optionalInteger(*object, "rows");
    if (!rows)
        return rows.error();
    t.rows = *rows;
    auto prep = optionalInteger(*object, "prepSeconds");
    if (!prep)
        return prep.error();
    t.prepSeconds = *prep;

    auto created = requiredDate(*object, "dateCreated");
    if (!created)
        return created.error();
    t.dateCreated = *created;
    auto modified = requiredDate(*object, "lastModified");
    if (!modified)
        return modified.error();
    t.lastModified = *modified;
    return t;
}

QString templateDateText(const QDateTime &date)
{
    const qint64 ms = date.toMSecsSinceEpoch();
    // Floor, not truncation toward zero, so dates before 1970 also round down.
    const qint64 wholeSeconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    return QDateTime::fromSecsSinceEpoch(wholeSeconds, Qt::UTC).toString(Qt::ISODate);
}

std::optional<QDateTime> parseTemplateDate(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:\\d{2})\\z"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    QDateTime date = QDateTime::fromString(text, Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    return date.toUTC();
}

namespace CustomFlowTemplateFile {

Result<QByteArray> encode(const QList<CustomFlowTemplate> &templates)
{
    bj::array array;
    for (const CustomFlowTemplate &t : templates.mid(0, kMaxTemplates)) {
        auto object = t.toJson();
        if (!object)
            return object.error();
        array.push_back(std::move(*object));
    }
    QByteArray bytes = json::writePrettySorted(array);
    if (bytes.size() > kMaxBytes)
        return BoundedClientIOError::payloadTooLarge(kMaxBytes);
    return bytes;
}

Result<QList<CustomFlowTemplate>> decode(QByteArrayView bytes)
{
    if (bytes.size() > kMaxBytes)
        return BoundedClientIOError::payloadTooLarge(kMaxBytes);
    auto parsed = json::parse(bytes);
    if (!parsed)
        return parsed.error();
    if (!parsed->is_array())
        return decodingError(QStringLiteral("the file is not a list"));
    QList<CustomFlowTemplate> templates;
    for (const bj::value &entry : parsed->get_array()) {
        // Every entry is decoded, as one bad template anywhere makes the
        // whole file unreadable; only the first 256 are kept.
        auto t = CustomFlowTemplate::fromJson(entry);
        if (!t)
            return t.error();
        if (templates.size() < kMaxTemplates)
            templates.append(std::move(*t));
    }
    return templates;
}

Result<QList<CustomFlowTemplate>> read(const QString &path)
{
    auto bytes = files::readBounded(path, kMaxBytes);
    if (!bytes)
        return bytes.error();
    return decode(*bytes);
}

Status write(const QString &path, const QList<CustomFlowTemplate> &templates)
{
    auto bytes = encode(templates);
    if (!bytes)
        return bytes.error();
    return files::writeAtomically(path, *bytes);
}

} // namespace CustomFlowTemplateFile

} // namespace qs
