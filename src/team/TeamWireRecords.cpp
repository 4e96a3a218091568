#include "team/TeamWireRecords.h"

#include "core/JsonDecoding.h"
#include "platform/Json.h"

#include <cmath>
#include <limits>

namespace qs {
namespace {

using decoding::Failure;

// Readers for optional fields: absent or null is empty; a wrong type throws.
std::optional<QString> optString(const boost::json::object &o, std::string_view key)
{
    const boost::json::value *v = decoding::present(o, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        decoding::failTypeMismatch("String", QString::fromUtf8(key.data(), qsizetype(key.size())));
    return json::toQString(v->get_string());
}

QString reqString(const boost::json::object &o, std::string_view key)
{
    const QString path = QString::fromUtf8(key.data(), qsizetype(key.size()));
    const boost::json::value &v = decoding::required(o, key, {});
    if (!v.is_string())
        decoding::failTypeMismatch("String", path);
    return json::toQString(v.get_string());
}

std::optional<bool> optBool(const boost::json::object &o, std::string_view key)
{
    const boost::json::value *v = decoding::present(o, key);
    if (!v)
        return std::nullopt;
    if (!v->is_bool())
        decoding::failTypeMismatch("Bool", QString::fromUtf8(key.data(), qsizetype(key.size())));
    return v->get_bool();
}

// JSON integers only: 12 decodes, 12.5 and "12" do not.
std::optional<qint64> optInt(const boost::json::object &o, std::string_view key)
{
    const boost::json::value *v = decoding::present(o, key);
    if (!v)
        return std::nullopt;
    if (v->is_int64())
        return v->get_int64();
    if (v->is_uint64() && v->get_uint64() <= quint64(std::numeric_limits<qint64>::max()))
        return qint64(v->get_uint64());
    decoding::failTypeMismatch("Int", QString::fromUtf8(key.data(), qsizetype(key.size())));
}

std::optional<QDateTime> optDate(const boost::json::object &o, std::string_view key)
{
    const boost::json::value *v = decoding::present(o, key);
    if (!v)
        return std::nullopt;
    const QString path = QString::fromUtf8(key.data(), qsizetype(key.size()));
    if (!v->is_number())
        decoding::failTypeMismatch("Double", path);
    const double seconds = v->to_number<double>();
    const QDateTime date = std::isfinite(seconds) && std::abs(seconds) < 1e14
        ? QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)), Qt::UTC)
        : QDateTime();
    if (!date.isValid())
        decoding::failCorrupted(QStringLiteral("Date out of range"), path);
    return date;
}

template <typename T>
void put(boost::json::object &o, std::string_view key, const std::optional<T> &value)
{
    if (!value)
        return;
    if constexpr (std::is_same_v<T, QString>)
        o[key] = json::toJson(*value);
    else if constexpr (std::is_same_v<T, QDateTime>)
        o[key] = double(value->toMSecsSinceEpoch()) / 1000.0;
    else
        o[key] = *value;
}

template <typename T, typename F>
Result<T> decodeObject(const boost::json::value &value, F &&body)
{
    return decoding::catching<T>([&] { return body(decoding::asObject(value, {})); });
}

} // namespace

Result<TeamMember> TeamMember::decode(const boost::json::value &value)
{
    return decodeObject<TeamMember>(value, [](const boost::json::object &o) {
        TeamMember m;
        m.userId = reqString(o, "userId");
        m.displayName = optString(o, "displayName");
        m.email = optString(o, "email");
        m.isCoach = optBool(o, "isCoach");
        m.isLeader = optBool(o, "isLeader");
        if (const boost::json::value *duties = decoding::present(o, "leaderDuties")) {
            QStringList list;
            for (const boost::json::value &duty : decoding::asArray(*duties, QStringLiteral("leaderDuties"))) {
                if (!duty.is_string())
                    decoding::failTypeMismatch("String", QStringLiteral("leaderDuties"));
                list.append(json::toQString(duty.get_string()));
            }
            m.leaderDuties = list;
        }
        m.aiEnabled = optBool(o, "aiEnabled");
        m.researchEnabled = optBool(o, "researchEnabled");
        m.searchEnabled = optBool(o, "searchEnabled");
        return m;
    });
}

boost::json::object TeamMember::encode() const
{
    boost::json::object o;
    o["userId"] = json::toJson(userId);
    put(o, "displayName", displayName);
    put(o, "email", email);
    put(o, "isCoach", isCoach);
    put(o, "isLeader", isLeader);
    if (leaderDuties)
        o["leaderDuties"] = decoding::toJsonArray(*leaderDuties);
    put(o, "aiEnabled", aiEnabled);
    put(o, "researchEnabled", researchEnabled);
    put(o, "searchEnabled", searchEnabled);
    return o;
}

Result<TeamDefaults> TeamDefaults::decode(const boost::json::value &value)
{
    return decodeObject<TeamDefaults>(value, [](const boost::json::object &o) {
        return TeamDefaults{optBool(o, "aiEnabled"), optBool(o, "researchEnabled"), optBool(o, "searchEnabled")};
    });
}

boost::json::object TeamDefaults::encode() const
{
    boost::json::object o;
    put(o, "aiEnabled", aiEnabled);
    put(o, "researchEnabled", researchEnabled);
    put(o, "searchEnabled", searchEnabled);
    return o;
}

Result<TeamInfo> TeamInfo::decode(const boost::json::value &value)
{
    return decodeObject<TeamInfo>(value, [](const boost::json::object &o) {
        TeamInfo t;
        t.teamId = optString(o, "teamId");
        t.teamName = optString(o, "teamName");
        t.isCoach = optBool(o, "isCoach");
        if (const boost::json::value *members = decoding::present(o, "members")) {
            QList<TeamMember> list;
            for (const boost::json::value &item : decoding::asArray(*members, QStringLiteral("members"))) {
                Result<TeamMember> member = TeamMember::decode(item);
                if (!member)
                    throw Failure(member.error());
                list.append(member.value());
            }
            t.members = list;
        }
        if (const boost::json::value *defaults = decoding::present(o, "teamDefaults")) {
            Result<TeamDefaults> decoded = TeamDefaults::decode(*defaults);
            if (!decoded)
                throw Failure(decoded.error());
            t.teamDefaults = decoded.value();
        }
        t.primaryCoachUid = optString(o, "primaryCoachUid");
        return t;
    });
}

boost::json::object TeamInfo::encode() const
{
    boost::json::object o;
    put(o, "teamId", teamId);
    put(o, "teamName", teamName);
    put(o, "isCoach", isCoach);
    if (members) {
        boost::json::array list;
        for (const TeamMember &member : *members)
            list.push_back(member.encode());
        o["members"] = std::move(list);
    }
    if (teamDefaults)
        o["teamDefaults"] = teamDefaults->encode();
    put(o, "primaryCoachUid", primaryCoachUid);
    return o;
}

Result<TeamResource> TeamResource::decode(const boost::json::value &value)
{
    return decodeObject<TeamResource>(value, [](const boost::json::object &o) {
        TeamResource r;
        r.id = reqString(o, "id");
        r.title = optString(o, "title");
        r.kind = optString(o, "kind");
        r.fileName = optString(o, "fileName");
        r.contentType = optString(o, "contentType");
        r.size = optInt(o, "size");
        r.url = optString(o, "url");
        r.note = optString(o, "note");
        r.createdAt = optDate(o, "createdAt");
        r.createdByName = optString(o, "createdByName");
        return r;
    });
}

boost::json::object TeamResource::encode() const
{
    boost::json::object o;
    o["id"] = json::toJson(id);
    put(o, "title", title);
    put(o, "kind", kind);
    put(o, "fileName", fileName);
    put(o, "contentType", contentType);
    put(o, "size", size);
    put(o, "url", url);
    put(o, "note", note);
    put(o, "createdAt", createdAt);
    put(o, "createdByName", createdByName);
    return o;
}

Result<TeamPost> TeamPost::decode(const boost::json::value &value)
{
    return decodeObject<TeamPost>(value, [](const boost::json::object &o) {
        TeamPost p;
        p.id = reqString(o, "id");
        p.title = optString(o, "title");
        p.body = optString(o, "body");
        p.kind = optString(o, "kind");
        p.pinned = optBool(o, "pinned");
        p.groupId = optString(o, "groupId");
        p.createdAt = optDate(o, "createdAt");
        p.updatedAt = optDate(o, "updatedAt");
        p.createdByName = optString(o, "createdByName");
        return p;
    });
}

boost::json::object TeamPost::encode() const
{
    boost::json::object o;
    o["id"] = json::toJson(id);
    put(o, "title", title);
    put(o, "body", body);
    put(o, "kind", kind);
    put(o, "pinned", pinned);
    put(o, "groupId", groupId);
    put(o, "createdAt", createdAt);
    put(o, "updatedAt", updatedAt);
    put(o, "createdByName", createdByName);
    return o;
}

Result<TeamFormatListResponse> TeamFormatListResponse::decode(const boost::json::value &value)
{
    return decodeObject<TeamFormatListResponse>(value, [](const boost::json::object &o) {
        QList<TeamFlowFormat> formats;
        for (const boost::json::value &item :
             decoding::asArray(decoding::required(o, "formats", {}), QStringLiteral("formats"))) {
            Result<TeamFlowFormat> format = TeamFlowFormat::fromJson(item);
            if (!format)
                throw Failure(format.error());
            formats.append(format.value());
        }
        return TeamFormatListResponse{formats};
    });
}

Result<TeamFormatResponse> TeamFormatResponse::decode(const boost::json::value &value)
{
    return decodeObject<TeamFormatResponse>(value, [](const boost::json::object &o) {
        Result<TeamFlowFormat> format = TeamFlowFormat::fromJson(decoding::required(o, "format", {}));
        if (!format)
            throw Failure(format.error());
        return TeamFormatResponse{format.value()};
    });
}

} // namespace qs
