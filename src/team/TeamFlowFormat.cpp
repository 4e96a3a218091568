#include "team/TeamFlowFormat.h"

#include "formats/CustomFlowTemplate.h"
#include "platform/Json.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qs {

namespace {

Error formatError(const QString &what)
{
    return Error(QStringLiteral("TeamFlowFormat"), 1, QStringLiteral("Invalid team format: ") + what);
}

const boost::json::value *present(const boost::json::object &object, std::string_view key)
{
    const boost::json::value *value = object.if_contains(key);
    return value && !value->is_null() ? value : nullptr;
}

// Whole numbers only; a JSON double that holds one is accepted.
std::optional<qint64> integerValue(const boost::json::value &value)
{
    if (value.is_int64())
        return value.get_int64();
    if (value.is_uint64())
        return value.get_uint64() > quint64(std::numeric_limits<qint64>::max())
                   ? std::numeric_limits<qint64>::max()
                   : qint64(value.get_uint64());
    if (value.is_double()) {
        const double d = value.get_double();
        if (std::isfinite(d) && d == std::floor(d) && std::abs(d) < 9.0e18)
            return qint64(d);
    }
    return std::nullopt;
}

} // namespace

Result<TeamFlowFormat> TeamFlowFormat::fromJson(const boost::json::value &value)
{
    if (!value.is_object())
        return formatError(QStringLiteral("not an object"));
    const boost::json::object &o = value.get_object();
    TeamFlowFormat f;

    const auto text = [&](std::string_view key, qsizetype limit, const QString &fallback,
                          QString &out) -> bool {
        const boost::json::value *v = present(o, key);
        if (!v) {
            out = fallback;
            return true;
        }
        if (!v->is_string())
            return false;
        out = leadingCharacters(json::toQString(v->get_string()), limit);
        return true;
    };
    const boost::json::value *id = present(o, "id");
    if (!id || !id->is_string())
        return formatError(QStringLiteral("id"));
    f.id = leadingCharacters(json::toQString(id->get_string()), 64);
    if (!text("name", 80, QString(), f.name))
        return formatError(QStringLiteral("name"));

    if (const boost::json::value *columns = present(o, "columns")) {
        if (!columns->is_array())
            return formatError(QStringLiteral("columns"));
        for (const boost::json::value &entry : columns->get_array()) {
            if (!entry.is_string())
                return formatError(QStringLiteral("columns"));
            if (f.columns.size() == 16)
                continue;
            const QString trimmed = json::toQString(entry.get_string()).trimmed();
            f.columns.append(trimmed.isEmpty() ? QStringLiteral("Speech %1").arg(f.columns.size() + 1)
                                               : leadingCharacters(trimmed, 48));
        }
    }

    QList<qint64> given;
    if (const boost::json::value *durations = present(o, "durations")) {
        if (!durations->is_array())
            return formatError(QStringLiteral("durations"));
        for (const boost::json::value &entry : durations->get_array()) {
            const std::optional<qint64> seconds = integerValue(entry);
            if (!seconds)
                return formatError(QStringLiteral("durations"));
            given.append(*seconds);
        }
    }
    for (qsizetype i = 0; i < f.columns.size(); ++i)
        f.durations.append(std::clamp<qint64>(i < given.size() ? given.at(i) : 240, 15, 3600));

    f.rows = 17;
    if (const boost::json::value *rows = present(o, "rows")) {
        const std::optional<qint64> n = integerValue(*rows);
        if (!n)
            return formatError(QStringLiteral("rows"));
        f.rows = *n;
    }
    f.rows = CustomFlowTemplate::clampedRows(f.rows);
    f.prepSeconds = 180;
    if (const boost::json::value *prep = present(o, "prep_seconds")) {
        const std::optional<qint64> n = integerValue(*prep);
        if (!n)
            return formatError(QStringLiteral("prep_seconds"));
        f.prepSeconds = *n;
    }
    f.prepSeconds = CustomFlowTemplate::clampedPrep(f.prepSeconds);

    if (!text("author_uid", 64, QString(), f.authorUID))
        return formatError(QStringLiteral("author_uid"));
    if (!text("author_name", 80, QStringLiteral("Member"), f.authorName))
        return formatError(QStringLiteral("author_name"));
    if (!text("updated_at", 40, QString(), f.updatedAt))
        return formatError(QStringLiteral("updated_at"));
    return f;
}

boost::json::object TeamFlowFormat::toJson() const
{
    boost::json::object o;
    o["id"] = json::toJson(id);
    o["name"] = json::toJson(name);
    boost::json::array cols;
    for (const QString &c : columns)
        cols.emplace_back(json::toJson(c));
    o["columns"] = std::move(cols);
    boost::json::array secs;
    for (qint64 s : durations)
        secs.emplace_back(s);
    o["durations"] = std::move(secs);
    o["rows"] = rows;
    o["prep_seconds"] = prepSeconds;
    o["author_uid"] = json::toJson(authorUID);
    o["author_name"] = json::toJson(authorName);
    o["updated_at"] = json::toJson(updatedAt);
    return o;
}

Result<QList<TeamFlowFormat>> decodeTeamFlowFormats(const boost::json::value &value)
{
    if (!value.is_array())
        return formatError(QStringLiteral("formats"));
    QList<TeamFlowFormat> list;
    for (const boost::json::value &entry : value.get_array()) {
        Result<TeamFlowFormat> f = TeamFlowFormat::fromJson(entry);
        if (!f)
            return f.error();
        list.append(std::move(f.value()));
    }
    return list;
}

} // namespace qs
