#include "core/SavedFlow.h"

#include <algorithm>
#include <limits>

namespace qs {

using namespace decoding;
namespace L = SavedFlowLimits;

namespace {

const QString kTooManyItems = QStringLiteral("Array exceeds safe item limit");

QString bounded(const boost::json::object &o, std::string_view key, qsizetype maximum, const QString &fallback,
                const QString &path)
{
    const boost::json::value *v = present(o, key);
    return v ? prefixCharacters(readString(*v, childPath(path, key)), maximum) : fallback;
}

std::optional<QString> boundedOptional(const boost::json::object &o, std::string_view key, qsizetype maximum,
                                       const QString &path)
{
    const boost::json::value *v = present(o, key);
    if (!v)
        return std::nullopt;
    return prefixCharacters(readString(*v, childPath(path, key)), maximum);
}

std::optional<QStringList> boundedStringArray(const boost::json::object &o, std::string_view key,
                                              qsizetype maximumCount, qsizetype maximumLength, const QString &path)
{
    const boost::json::value *v = present(o, key);
    if (!v)
        return std::nullopt;
    const QString at = childPath(path, key);
    const boost::json::array &a = asArray(*v, at);
    if (qsizetype(a.size()) > maximumCount)
        failCorrupted(kTooManyItems, at);
    QStringList out;
    out.reserve(qsizetype(a.size()));
    for (std::size_t i = 0; i < a.size(); ++i)
        out.append(prefixCharacters(readString(a[i], indexPath(at, i)), maximumLength));
    return out;
}

std::optional<QList<qint64>> boundedIntArray(const boost::json::object &o, std::string_view key,
                                             qsizetype maximumCount, qint64 low, qint64 high, const QString &path)
{
    const boost::json::value *v = present(o, key);
    if (!v)
        return std::nullopt;
    const QString at = childPath(path, key);
    const boost::json::array &a = asArray(*v, at);
    if (qsizetype(a.size()) > maximumCount)
        failCorrupted(kTooManyItems, at);
    QList<qint64> out;
    out.reserve(qsizetype(a.size()));
    for (std::size_t i = 0; i < a.size(); ++i)
        out.append(std::clamp(readInt64(a[i], indexPath(at, i)), low, high));
    return out;
}

FlowGrid readGrid(const boost::json::value &value, const QString &at)
{
    using namespace FlowGridSafety;
    const boost::json::array &rows = asArray(value, at);
    if (qsizetype(rows.size()) > kMaxRows)
        failCorrupted(QStringLiteral("Ziri has too many rows"), at);
    FlowGrid grid;
    grid.reserve(qsizetype(rows.size()));
    qint64 cells = 0;
    qint64 bytes = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const QString rowPath = indexPath(at, r);
        const boost::json::array &row = asArray(rows[r], rowPath);
        if (qsizetype(row.size()) > kMaxCellsPerRow)
            failCorrupted(QStringLiteral("Ziri row has too many cells"), rowPath);
        QStringList out;
        out.reserve(qsizetype(row.size()));
        for (std::size_t c = 0; c < row.size(); ++c) {
            const QString cellPath = indexPath(rowPath, c);
            if (cells >= kMaxCells)
                failCorrupted(QStringLiteral("Ziri grid has too many cells"), cellPath);
            const boost::json::string &cell = asString(row[c], cellPath);
            const qint64 size = qint64(cell.size());
            if (size > kMaxCellBytes)
                failCorrupted(QStringLiteral("Ziri grid exceeds its byte budget"), cellPath);
            bytes += size;
            if (bytes > kMaxGridBytes)
                failCorrupted(QStringLiteral("Ziri grid exceeds its byte budget"), cellPath);
            out.append(json::toQString(cell));
            ++cells;
        }
        grid.append(std::move(out));
    }
    return grid;
}

boost::json::array gridToJson(const FlowGrid &grid)
{
    boost::json::array rows;
    rows.reserve(std::size_t(grid.size()));
    for (const QStringList &row : grid)
        rows.emplace_back(toJsonArray(row));
    return rows;
}

boost::json::array intsToJson(const QList<qint64> &values)
{
    boost::json::array out;
    out.reserve(std::size_t(values.size()));
    for (qint64 v : values)
        out.emplace_back(std::int64_t(v));
    return out;
}

void putOptional(boost::json::object &o, std::string_view key, const std::optional<QString> &value)
{
    if (value)
        o[key] = json::toJson(*value);
}

} // namespace

QString CanonicalFlowFormat::canonicalize(const QString &name)
{
    const auto &aliases = legacyAliases();
    const auto it = aliases.constFind(name);
    return it == aliases.constEnd() ? name : *it;
}

const QHash<QString, QString> &CanonicalFlowFormat::legacyAliases()
{
    static const QHash<QString, QString> aliases{{QStringLiteral("Policy - PFp"), QStringLiteral("Policy - PF")}};
    return aliases;
}

FlowCollaborator FlowCollaborator::decode(const boost::json::value &value, const QString &path)
{
    const boost::json::object &o = asObject(value, path);
    FlowCollaborator c;
    c.userId = prefixCharacters(readString(required(o, "user_id", path), childPath(path, "user_id")), 512);
    c.displayName = bounded(o, "display_name", 160, QString(), path);
    return c;
}

boost::json::object FlowCollaborator::encode() const
{
    boost::json::object o;
    o["user_id"] = json::toJson(userId);
    o["display_name"] = json::toJson(displayName);
    return o;
}

SavedFlow SavedFlow::decodeOrThrow(const boost::json::value &value, const QString &path, const DateCoding &dates)
{
    const boost::json::object &o = asObject(value, path);
    SavedFlow f;
    if (const auto *v = present(o, "id"))
        f.id = readUuid(*v, childPath(path, "id"));
    f.name = bounded(o, "name", L::kNameCharacters, QStringLiteral("Untitled Ziri"), path);
    f.format = prefixCharacters(readString(required(o, "format", path), childPath(path, "format")),
                                L::kFormatCharacters);
    f.customSegments = boundedStringArray(o, "customSegments", L::kMaxSegments, L::kSegmentCharacters, path);
    f.customDurations = boundedIntArray(o, "customDurations", L::kMaxSegments, L::kMinDuration, L::kMaxDuration, path);
    if (const auto *v = present(o, "customPrepSeconds"))
        f.customPrepSeconds = readInt64(*v, childPath(path, "customPrepSeconds"));
    f.flowData = readGrid(required(o, "flowData", path), childPath(path, "flowData"));
    f.dateCreated = readDate(required(o, "dateCreated", path), childPath(path, "dateCreated"), dates);
    f.lastModified = readDate(required(o, "lastModified", path), childPath(path, "lastModified"), dates);
    if (!f.dateCreated.isValid() || !f.lastModified.isValid())
        failCorrupted(QStringLiteral("Ziri contains an invalid date"), childPath(path, "lastModified"));
    f.lastModifiedBy = boundedOptional(o, "lastModifiedBy", 512, path);
    if (const auto *v = present(o, "isShared"))
        f.isShared = readBool(*v, childPath(path, "isShared"));
    f.sharedWith = boundedStringArray(o, "sharedWith", L::kMaxSharedWith, 512, path);
    f.owner = bounded(o, "owner", 512, QString(), path);
    f.ownerDisplayName = boundedOptional(o, "ownerDisplayName", 160, path);
    f.ownerId = boundedOptional(o, "owner_id", 512, path);
    f.flowPath = boundedOptional(o, "flow_path", 2048, path);
    f.accessType = boundedOptional(o, "access_type", 80, path);
    f.status = bounded(o, "status", 80, QStringLiteral("Draft"), path);
    f.side = boundedOptional(o, "side", 80, path);
    f.startsFirst = boundedOptional(o, "startsFirst", 20, path);
    if (const auto *v = present(o, "speechDocContent")) {
        const QString at = childPath(path, "speechDocContent");
        const boost::json::string &text = asString(*v, at);
        if (qint64(text.size()) > L::kSpeechDocBytes)
            failCorrupted(QStringLiteral("Speech document exceeds the safe size budget"), at);
        f.speechDocContent = json::toQString(text);
    }
    if (const auto *v = present(o, "rev"))
        f.rev = std::max<qint64>(0, readInt64(*v, childPath(path, "rev")));
    f.generationId = boundedOptional(o, "generation_id", 512, path);
    if (const auto *v = present(o, "collaborators")) {
        const QString at = childPath(path, "collaborators");
        const boost::json::array &a = asArray(*v, at);
        if (qsizetype(a.size()) > L::kMaxCollaborators)
            failCorrupted(QStringLiteral("Ziri has too many collaborators"), at);
        QList<FlowCollaborator> list;
        list.reserve(qsizetype(a.size()));
        for (std::size_t i = 0; i < a.size(); ++i)
            list.append(FlowCollaborator::decode(a[i], indexPath(at, i)));
        f.collaborators = std::move(list);
    }
    if (const auto *v = present(o, "content_omitted"))
        f.contentOmitted = readBool(*v, childPath(path, "content_omitted"));
    return f;
}

Result<SavedFlow> SavedFlow::decode(const boost::json::value &value, const DateCoding &dates)
{
    return catching<SavedFlow>([&] { return decodeOrThrow(value, QString(), dates); });
}

boost::json::object SavedFlow::encode(const DateCoding &dates) const
{
    boost::json::object o;
    o.reserve(25);
    o["id"] = json::toJson(upperUuidText(id));
    o["name"] = json::toJson(name);
    o["format"] = json::toJson(format);
    if (customSegments)
        o["customSegments"] = toJsonArray(*customSegments);
    if (customDurations)
        o["customDurations"] = intsToJson(*customDurations);
    if (customPrepSeconds)
        o["customPrepSeconds"] = std::int64_t(*customPrepSeconds);
    o["flowData"] = gridToJson(flowData);
    o["dateCreated"] = writeDate(dateCreated, dates);
    o["lastModified"] = writeDate(lastModified, dates);
    putOptional(o, "lastModifiedBy", lastModifiedBy);
    o["isShared"] = isShared;
    if (sharedWith)
        o["sharedWith"] = toJsonArray(*sharedWith);
    o["owner"] = json::toJson(owner);
    putOptional(o, "ownerDisplayName", ownerDisplayName);
    putOptional(o, "owner_id", ownerId);
    putOptional(o, "flow_path", flowPath);
    putOptional(o, "access_type", accessType);
    o["status"] = json::toJson(status);
    putOptional(o, "side", side);
    putOptional(o, "startsFirst", startsFirst);
    putOptional(o, "speechDocContent", speechDocContent);
    if (rev)
        o["rev"] = std::int64_t(*rev);
    putOptional(o, "generation_id", generationId);
    if (collaborators) {
        boost::json::array list;
        list.reserve(std::size_t(collaborators->size()));
        for (const FlowCollaborator &c : *collaborators)
            list.emplace_back(c.encode());
        o["collaborators"] = std::move(list);
    }
    o["content_omitted"] = contentOmitted;
    return o;
}

boost::json::object SavedFlow::to_dict() const
{
    boost::json::object o;
    o["id"] = json::toJson(upperUuidText(id));
    o["name"] = json::toJson(name);
    o["format"] = json::toJson(format);
    o["flowData"] = gridToJson(flowData);
    o["dateCreated"] = json::toJson(internetDateTimeText(dateCreated));
    o["lastModified"] = json::toJson(internetDateTimeText(lastModified));
    o["isShared"] = isShared;
    o["owner"] = json::toJson(owner);
    o["status"] = json::toJson(status);
    if (customSegments) {
        o["customSegments"] = toJsonArray(*customSegments);
        if (!customSegments->isEmpty()) {
            if (const auto durations = sanitizedSpeechDurations(customDurations))
                o["customDurations"] = intsToJson(*durations);
        }
    }
    putOptional(o, "lastModifiedBy", lastModifiedBy);
    if (sharedWith)
        o["sharedWith"] = toJsonArray(*sharedWith);
    putOptional(o, "side", side);
    putOptional(o, "startsFirst", startsFirst);
    putOptional(o, "speechDocContent", speechDocContent);
    putOptional(o, "ownerDisplayName", ownerDisplayName);
    putOptional(o, "owner_id", routingOwnerId());
    putOptional(o, "flow_path", routingFlowPath());
    putOptional(o, "access_type", accessType);
    putOptional(o, "generation_id", generationId);
    return o;
}

std::optional<QString> SavedFlow::routingOwnerId() const
{
    if (ownerId && !ownerId->isEmpty())
        return ownerId;
    if (!owner.isEmpty())
        return owner;
    return std::nullopt;
}

std::optional<QString> SavedFlow::routingFlowPath() const
{
    if (flowPath && !flowPath->isEmpty())
        return flowPath;
    if (const auto ownerID = routingOwnerId())
        return QStringLiteral("flow_users/") + *ownerID + QStringLiteral("/flows/") + upperUuidText(id);
    return std::nullopt;
}

std::optional<bool> SavedFlow::proSpeaksFirst() const
{
    if (!startsFirst)
        return std::nullopt;
    const bool userFirst = *startsFirst == u"True";
    if (!side || *side == u"Affirmative" || *side == u"Pro")
        return userFirst;
    return !userFirst;
}

bool isCollaborative(const SavedFlow &flow)
{
    return flow.isShared || flow.accessType == QStringLiteral("shared")
        || (flow.sharedWith && !flow.sharedWith->isEmpty());
}

std::optional<QList<qint64>> sanitizedSpeechDurations(const std::optional<QList<qint64>> &durations)
{
    if (!durations || durations->isEmpty())
        return std::nullopt;
    QList<qint64> out;
    const qsizetype n = std::min(durations->size(), L::kMaxSegments);
    out.reserve(n);
    for (qsizetype i = 0; i < n; ++i)
        out.append(std::clamp(durations->at(i), L::kMinDuration, L::kMaxDuration));
    return out;
}

void tag_invoke(boost::json::value_from_tag, boost::json::value &out, const SavedFlow &flow)
{
    out = flow.encode();
}

SavedFlow tag_invoke(boost::json::value_to_tag<SavedFlow>, const boost::json::value &value)
{
    return SavedFlow::decodeOrThrow(value, QString(), {});
}

void tag_invoke(boost::json::value_from_tag, boost::json::value &out, const FlowCollaborator &collaborator)
{
    out = collaborator.encode();
}

FlowCollaborator tag_invoke(boost::json::value_to_tag<FlowCollaborator>, const boost::json::value &value)
{
    return FlowCollaborator::decode(value, QString());
}

} // namespace qs
