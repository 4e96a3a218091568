#include "core/CacheMetadata.h"

#include "core/JsonDecoding.h"
#include "platform/Json.h"

#include <algorithm>
#include <cmath>

namespace qs {

using namespace decoding;

namespace {

constexpr double kSafeDateWindowSeconds = 1e10;

bool sameText(const QString &a, const QString &b);
constexpr double kDistantPastReferenceSeconds = -63114076800.0;

std::optional<QString> optionalString(const boost::json::object &object, std::string_view key, const QString &path)
{
    if (const auto *v = present(object, key))
        return readString(*v, childPath(path, key));
    return std::nullopt;
}

std::optional<QDateTime> optionalSafeDate(const boost::json::object &object, std::string_view key,
                                          const QString &path)
{
    if (const auto *v = present(object, key))
        return CacheMetadata::safeReferenceSeconds(readDouble(*v, childPath(path, key)));
    return std::nullopt;
}

QDateTime requiredDate(const boost::json::object &object, std::string_view key, const QString &path)
{
    const QString at = childPath(path, key);
    const QDateTime date = json::fromReferenceSeconds(readDouble(required(object, key, path), at));
    if (!date.isValid())
        failCorrupted(QStringLiteral("Date is out of range."), at);
    return date;
}

void putString(boost::json::object &object, std::string_view key, const std::optional<QString> &text)
{
    if (text)
        object[key] = json::toJson(*text);
}

void putDate(boost::json::object &object, std::string_view key, const std::optional<QDateTime> &date)
{
    if (date && date->isValid())
        object[key] = json::toReferenceSeconds(*date);
}

} // namespace

std::optional<QDateTime> CacheMetadata::safeReferenceSeconds(double seconds)
{
    const double unix = seconds + double(json::kReferenceDateUnixOffset);
    if (!std::isfinite(seconds) || std::fabs(unix) > kSafeDateWindowSeconds)
        return std::nullopt;
    const QDateTime date = json::fromReferenceSeconds(seconds);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::optional<QDateTime> CacheMetadata::safeDate(const std::optional<QDateTime> &date)
{
    if (!date || !date->isValid())
        return std::nullopt;
    return safeReferenceSeconds(json::toReferenceSeconds(*date));
}

QDateTime CacheMetadata::distantPast()
{
    return json::fromReferenceSeconds(kDistantPastReferenceSeconds);
}

std::optional<qint64> CacheMetadata::boundedServerRev(std::optional<qint64> rev)
{
    if (rev && *rev >= -kMaxServerRev && *rev <= kMaxServerRev)
        return rev;
    return std::nullopt;
}

std::optional<QString> CacheMetadata::capped(const std::optional<QString> &text, qsizetype characters)
{
    if (!text)
        return std::nullopt;
    return prefixCharacters(*text, characters);
}

// MARK: - List projection

CacheMetadata::FlowListProjection CacheMetadata::FlowListProjection::fromFlow(const SavedFlow &flow)
{
    FlowListProjection p;
    p.name = prefixCharacters(flow.name, 120);
    p.format = prefixCharacters(flow.format.wrappedValue(), 40);
    p.dateCreated = safeDate(flow.dateCreated).value_or(distantPast());
    p.lastModified = safeDate(flow.lastModified).value_or(distantPast());
    p.isShared = flow.isShared;
    p.owner = prefixCharacters(flow.owner, 80);
    p.ownerDisplayName = capped(flow.ownerDisplayName, 60);
    p.ownerID = capped(flow.routingOwnerId(), 80);
    p.accessType = capped(flow.accessType, 20);
    p.status = prefixCharacters(flow.status, 40);
    p.side = capped(flow.side, 20);
    p.startsFirst = capped(flow.startsFirst, 10);
    p.rev = flow.rev;
    p.generationID = capped(flow.generationId, 80);
    return p;
}

SavedFlow CacheMetadata::FlowListProjection::savedFlow(const QUuid &id) const
{
    return savedFlow(id, upperUuidText(id));
}

SavedFlow CacheMetadata::FlowListProjection::savedFlow(const QUuid &id, const QString &idText) const
{
    if (rowMemo.row && rowMemo.row->id == id)
        return *rowMemo.row;
    // Copied from one blank record: a new SavedFlow draws a random UUID and
    // reads the clock, both overwritten here at once.
    static const SavedFlow blank;
    SavedFlow flow = blank;
    flow.id = id;
    flow.name = name;
    // The list repeats a handful of formats: the canonical form of the last
    // one is reused instead of looked up again for every row.
    thread_local std::pair<QString, CanonicalFlowFormat> lastFormat;
    if (!sameText(lastFormat.first, format))
        lastFormat = {format, CanonicalFlowFormat(format)};
    flow.format = lastFormat.second;
    flow.dateCreated = dateCreated;
    flow.lastModified = lastModified;
    flow.isShared = isShared;
    flow.owner = owner;
    flow.ownerDisplayName = ownerDisplayName;
    flow.ownerId = ownerID;
    flow.accessType = accessType;
    flow.status = status;
    flow.side = side;
    flow.startsFirst = startsFirst;
    flow.rev = rev;
    flow.generationId = generationID;
    if (ownerID)
        flow.flowPath = QStringLiteral("flow_users/") + *ownerID + QStringLiteral("/flows/") + idText;
    flow.flowData = {};
    flow.contentOmitted = true;
    rowMemo.row = std::make_shared<const SavedFlow>(flow);
    return flow;
}

CacheMetadata::FlowListProjection CacheMetadata::FlowListProjection::decode(const boost::json::value &value,
                                                                            const QString &path)
{
    const auto &o = asObject(value, path);
    FlowListProjection p;
    p.name = readString(required(o, "name", path), childPath(path, "name"));
    p.format = readString(required(o, "format", path), childPath(path, "format"));
    p.dateCreated = requiredDate(o, "dateCreated", path);
    p.lastModified = requiredDate(o, "lastModified", path);
    p.isShared = readBool(required(o, "isShared", path), childPath(path, "isShared"));
    p.owner = readString(required(o, "owner", path), childPath(path, "owner"));
    p.ownerDisplayName = optionalString(o, "ownerDisplayName", path);
    p.ownerID = optionalString(o, "ownerID", path);
    p.accessType = optionalString(o, "accessType", path);
    p.status = readString(required(o, "status", path), childPath(path, "status"));
    p.side = optionalString(o, "side", path);
    p.startsFirst = optionalString(o, "startsFirst", path);
    if (const auto *v = present(o, "rev"))
        p.rev = readInt64(*v, childPath(path, "rev"));
    p.generationID = optionalString(o, "generationID", path);
    return p;
}

boost::json::object CacheMetadata::FlowListProjection::encode() const
{
    boost::json::object o;
    o["name"] = json::toJson(name);
    o["format"] = json::toJson(format);
    o["dateCreated"] = json::toReferenceSeconds(dateCreated);
    o["lastModified"] = json::toReferenceSeconds(lastModified);
    o["isShared"] = isShared;
    o["owner"] = json::toJson(owner);
    putString(o, "ownerDisplayName", ownerDisplayName);
    putString(o, "ownerID", ownerID);
    putString(o, "accessType", accessType);
    o["status"] = json::toJson(status);
    putString(o, "side", side);
    putString(o, "startsFirst", startsFirst);
    if (rev)
        o["rev"] = *rev;
    putString(o, "generationID", generationID);
    return o;
}

// MARK: - Status

CacheMetadata::FlowSyncStatus CacheMetadata::FlowSyncStatus::make(
    bool isSynced, std::optional<QDateTime> lastSyncedTimestamp, std::optional<QDateTime> lastModifiedTimestamp,
    bool isDeleted, quint64 generation, std::optional<QString> deletionOwnerID,
    std::optional<QString> deletionServerGenerationID, std::optional<QString> payloadDigest,
    std::optional<QString> serverGenerationID, std::optional<qint64> serverRev, bool hasStructuralEdits,
    std::optional<FlowListProjection> listProjection)
{
    FlowSyncStatus s;
    s.isSynced = isSynced;
    s.lastSyncedTimestamp = safeDate(lastSyncedTimestamp);
    s.lastModifiedTimestamp = safeDate(lastModifiedTimestamp).value_or(QDateTime::currentDateTimeUtc());
    s.isDeleted = isDeleted;
    s.generation = generation;
    s.deletionOwnerID = capped(deletionOwnerID, 512);
    s.deletionServerGenerationID = capped(deletionServerGenerationID, 512);
    s.payloadDigest = capped(payloadDigest, 128);
    s.serverGenerationID = capped(serverGenerationID, 512);
    s.serverRev = boundedServerRev(serverRev);
    s.hasStructuralEdits = hasStructuralEdits;
    s.listProjection = std::move(listProjection);
    return s;
}

CacheMetadata::FlowSyncStatus CacheMetadata::FlowSyncStatus::decode(const boost::json::value &value,
                                                                    const QString &path)
{
    const auto &o = asObject(value, path);
    FlowSyncStatus s;
    s.isSynced = readBool(required(o, "isSynced", path), childPath(path, "isSynced"));
    s.lastSyncedTimestamp = optionalSafeDate(o, "lastSyncedTimestamp", path);
    s.lastModifiedTimestamp = optionalSafeDate(o, "lastModifiedTimestamp", path).value_or(distantPast());
    if (const auto *v = present(o, "isDeleted"))
        s.isDeleted = readBool(*v, childPath(path, "isDeleted"));
    if (const auto *v = present(o, "generation"))
        s.generation = readUInt64(*v, childPath(path, "generation"));
    s.deletionOwnerID = capped(optionalString(o, "deletionOwnerID", path), 512);
    s.deletionServerGenerationID = capped(optionalString(o, "deletionServerGenerationID", path), 512);
    s.payloadDigest = capped(optionalString(o, "payloadDigest", path), 128);
    s.serverGenerationID = capped(optionalString(o, "serverGenerationID", path), 512);
    if (const auto *v = present(o, "serverRev"))
        s.serverRev = boundedServerRev(readInt64(*v, childPath(path, "serverRev")));
    if (const auto *v = present(o, "hasStructuralEdits"))
        s.hasStructuralEdits = readBool(*v, childPath(path, "hasStructuralEdits"));
    if (const auto *v = present(o, "listProjection"))
        s.listProjection = FlowListProjection::decode(*v, childPath(path, "listProjection"));
    return s;
}

boost::json::object CacheMetadata::FlowSyncStatus::encode() const
{
    boost::json::object o;
    o["isSynced"] = isSynced;
    putDate(o, "lastSyncedTimestamp", lastSyncedTimestamp);
    o["lastModifiedTimestamp"] = json::toReferenceSeconds(lastModifiedTimestamp);
    o["isDeleted"] = isDeleted;
    // An unsigned JSON integer, so that 2^64-1 round-trips exactly.
    o["generation"] = static_cast<std::uint64_t>(generation);
    putString(o, "deletionOwnerID", deletionOwnerID);
    putString(o, "deletionServerGenerationID", deletionServerGenerationID);
    putString(o, "payloadDigest", payloadDigest);
    putString(o, "serverGenerationID", serverGenerationID);
    if (serverRev)
        o["serverRev"] = *serverRev;
    o["hasStructuralEdits"] = hasStructuralEdits;
    if (listProjection)
        o["listProjection"] = listProjection->encode();
    return o;
}

// MARK: - Profile

CacheMetadata::CachedUserProfile CacheMetadata::CachedUserProfile::make(std::optional<QString> displayName,
                                                                        std::optional<QString> photoUrl,
                                                                        std::optional<QString> email,
                                                                        std::optional<QDateTime> cachedAt)
{
    CachedUserProfile p;
    p.displayName = capped(displayName, 512);
    p.photoUrl = capped(photoUrl, 2048);
    p.email = capped(email, 512);
    p.cachedAt = safeDate(cachedAt).value_or(QDateTime::currentDateTimeUtc());
    return p;
}

CacheMetadata::CachedUserProfile CacheMetadata::CachedUserProfile::decode(const boost::json::value &value,
                                                                          const QString &path)
{
    const auto &o = asObject(value, path);
    return make(optionalString(o, "displayName", path), optionalString(o, "photoUrl", path),
                optionalString(o, "email", path), optionalSafeDate(o, "cachedAt", path));
}

boost::json::object CacheMetadata::CachedUserProfile::encode() const
{
    boost::json::object o;
    putString(o, "displayName", displayName);
    putString(o, "photoUrl", photoUrl);
    putString(o, "email", email);
    o["cachedAt"] = json::toReferenceSeconds(cachedAt);
    return o;
}

// MARK: - Ledger

QString CacheMetadata::key(const QUuid &id)
{
    return upperUuidText(id);
}

CacheMetadata::FlowSyncStatus *CacheMetadata::status(const QUuid &id)
{
    auto it = flowSyncStatus.find(key(id));
    return it == flowSyncStatus.end() ? nullptr : &it.value();
}

const CacheMetadata::FlowSyncStatus *CacheMetadata::status(const QUuid &id) const
{
    auto it = flowSyncStatus.constFind(key(id));
    return it == flowSyncStatus.cend() ? nullptr : &it.value();
}

CacheMetadata CacheMetadata::decodeOrThrow(const boost::json::value &value)
{
    const QString path;
    const auto &o = asObject(value, path);
    CacheMetadata metadata;
    if (const auto *table = present(o, "flowSyncStatus")) {
        const QString tablePath = childPath(path, "flowSyncStatus");
        const auto &entries = asObject(*table, tablePath);
        struct Entry {
            std::string_view key;
            FlowSyncStatus status;
        };
        std::vector<Entry> decoded;
        decoded.reserve(entries.size());
        for (const auto &member : entries) {
            const std::string_view key(member.key().data(), member.key().size());
            decoded.push_back({key, FlowSyncStatus::decode(member.value(), childPath(tablePath, key))});
        }
        std::stable_sort(decoded.begin(), decoded.end(), [](const Entry &a, const Entry &b) {
            if (a.status.needsWork() != b.status.needsWork())
                return a.status.needsWork();
            return a.status.lastModifiedTimestamp > b.status.lastModifiedTimestamp;
        });
        metadata.flowSyncStatus.reserve(qsizetype(std::min<std::size_t>(decoded.size(), kMaxStatuses)));
        for (auto &entry : decoded) {
            if (metadata.flowSyncStatus.size() >= kMaxStatuses)
                break;
            if (entry.key.size() > 64)
                continue;
            const QString text = QString::fromUtf8(entry.key.data(), qsizetype(entry.key.size()));
            const auto id = parseUuidText(text);
            if (!id)
                continue;
            const QString canonical = key(*id);
            if (metadata.flowSyncStatus.contains(canonical))
                continue;
            metadata.flowSyncStatus.insert(canonical, std::move(entry.status));
        }
    }
    metadata.lastAuthTimestamp = optionalSafeDate(o, "lastAuthTimestamp", path);
    if (const auto *v = present(o, "cachedUserProfile"))
        metadata.cachedUserProfile = CachedUserProfile::decode(*v, childPath(path, "cachedUserProfile"));
    return metadata;
}

Result<CacheMetadata> CacheMetadata::decode(QByteArrayView bytes)
{
    if (bytes.size() > kMaxFileBytes)
        return corruptedError(QStringLiteral("The cache metadata is too large."), QString());
    auto parsed = json::parse(bytes);
    if (!parsed)
        return parsed.error();
    return catching<CacheMetadata>([&] { return decodeOrThrow(*parsed); });
}

boost::json::object CacheMetadata::encode() const
{
    boost::json::object table;
    for (auto it = flowSyncStatus.cbegin(); it != flowSyncStatus.cend(); ++it)
        table[json::toJson(it.key())] = it.value().encode();
    boost::json::object o;
    o["flowSyncStatus"] = std::move(table);
    putDate(o, "lastAuthTimestamp", lastAuthTimestamp);
    if (cachedUserProfile)
        o["cachedUserProfile"] = cachedUserProfile->encode();
    return o;
}

namespace {

// Equality that looks at a text's characters only when the two strings do
// not share them: the memo's copy of an unchanged status shares every string
// with it (a changed string has new storage), so comparing 10,000 statuses
// touches no character data.
bool sameText(const QString &a, const QString &b)
{
    return (a.constData() == b.constData() && a.size() == b.size()) || a == b;
}

bool sameText(const std::optional<QString> &a, const std::optional<QString> &b)
{
    if (!a || !b)
        return !a && !b;
    return sameText(*a, *b);
}

bool sameProjection(const CacheMetadata::FlowListProjection &a, const CacheMetadata::FlowListProjection &b)
{
    return sameText(a.name, b.name) && sameText(a.format, b.format) && a.dateCreated == b.dateCreated
        && a.lastModified == b.lastModified && a.isShared == b.isShared && sameText(a.owner, b.owner)
        && sameText(a.ownerDisplayName, b.ownerDisplayName) && sameText(a.ownerID, b.ownerID)
        && sameText(a.accessType, b.accessType) && sameText(a.status, b.status) && sameText(a.side, b.side)
        && sameText(a.startsFirst, b.startsFirst) && a.rev == b.rev && sameText(a.generationID, b.generationID);
}

// The same as a == b. A field added to either record must be added here
// too; the size checks are there to say so (the projection's row memo is
// not part of the value and is not compared).
bool sameStatus(const CacheMetadata::FlowSyncStatus &a, const CacheMetadata::FlowSyncStatus &b)
{
    static_assert(sizeof(CacheMetadata::FlowListProjection) == 344, "compare the new field in sameProjection");
    static_assert(sizeof(CacheMetadata::FlowSyncStatus) == 552, "compare the new field in sameStatus");
    if (a.listProjection.has_value() != b.listProjection.has_value())
        return false;
    return a.isSynced == b.isSynced && a.lastSyncedTimestamp == b.lastSyncedTimestamp
        && a.lastModifiedTimestamp == b.lastModifiedTimestamp && a.isDeleted == b.isDeleted
        && a.generation == b.generation && sameText(a.deletionOwnerID, b.deletionOwnerID)
        && sameText(a.deletionServerGenerationID, b.deletionServerGenerationID)
        && sameText(a.payloadDigest, b.payloadDigest) && sameText(a.serverGenerationID, b.serverGenerationID)
        && a.serverRev == b.serverRev && a.hasStructuralEdits == b.hasStructuralEdits
        && (!a.listProjection || sameProjection(*a.listProjection, *b.listProjection));
}

} // namespace

QByteArray CacheMetadata::encodedBytes() const
{
    // The same bytes as writeCompact(encode()): members in encode()'s order,
    // statuses in the table's own order. A status unchanged since the last
    // call is copied from the last output; only the others are encoded again.
    EncodedStatusMemo &memo = encodedStatusMemo;
    const QByteArray previous = std::exchange(memo.lastOutput, {});
    std::vector<EncodedStatusMemo::Entry> old = std::exchange(memo.entries, {});
    // The table's order rarely changes between saves (only when a flow is
    // added or removed): then the entries are matched by position, without
    // hashing a key.
    bool inOrder = qsizetype(old.size()) == flowSyncStatus.size();
    if (inOrder) {
        std::size_t i = 0;
        for (auto it = flowSyncStatus.cbegin(); it != flowSyncStatus.cend() && inOrder; ++it, ++i)
            inOrder = sameText(old[i].key, it.key());
    }
    QHash<QString, std::size_t> byKey;
    if (!inOrder) {
        byKey.reserve(qsizetype(old.size()));
        for (std::size_t i = 0; i < old.size(); ++i)
            byKey.insert(old[i].key, i);
    }

    QByteArray out;
    out.reserve(previous.size() + 256);
    out += "{\"flowSyncStatus\":{";
    const auto encodeEntry = [&out](const QString &key, const FlowSyncStatus &status) {
        out += json::writeCompact(boost::json::value(json::toJson(key)));
        out += ':';
        out += json::writeCompact(status.encode());
    };
    std::size_t position = 0;
    if (inOrder) {
        // Updated in place: no entry is copied or moved.
        memo.entries = std::move(old);
        for (auto it = flowSyncStatus.cbegin(); it != flowSyncStatus.cend(); ++it, ++position) {
            if (position)
                out += ',';
            EncodedStatusMemo::Entry &entry = memo.entries[position];
            const qsizetype offset = out.size();
            if (entry.offset + entry.length <= previous.size() && sameStatus(entry.status, it.value())) {
                out.append(previous.constData() + entry.offset, entry.length);
            } else {
                encodeEntry(it.key(), it.value());
                entry.status = it.value();
            }
            entry.offset = offset;
            entry.length = out.size() - offset;
        }
    } else {
        memo.entries.reserve(std::size_t(flowSyncStatus.size()));
        for (auto it = flowSyncStatus.cbegin(); it != flowSyncStatus.cend(); ++it, ++position) {
            if (position)
                out += ',';
            const auto found = byKey.constFind(it.key());
            EncodedStatusMemo::Entry *cached = found == byKey.cend() ? nullptr : &old[*found];
            const qsizetype offset = out.size();
            if (cached && cached->offset + cached->length <= previous.size()
                && sameStatus(cached->status, it.value())) {
                out.append(previous.constData() + cached->offset, cached->length);
                memo.entries.push_back(std::move(*cached));
            } else {
                encodeEntry(it.key(), it.value());
                memo.entries.push_back(EncodedStatusMemo::Entry{it.key(), it.value(), 0, 0});
            }
            memo.entries.back().offset = offset;
            memo.entries.back().length = out.size() - offset;
        }
    }
    out += '}';
    boost::json::object rest;
    putDate(rest, "lastAuthTimestamp", lastAuthTimestamp);
    if (cachedUserProfile)
        rest["cachedUserProfile"] = cachedUserProfile->encode();
    const QByteArray tail = json::writeCompact(rest); // "{...}": the members after the table
    if (tail.size() > 2) {
        out += ',';
        out.append(tail.constData() + 1, tail.size() - 1);
    } else {
        out += '}';
    }
    memo.lastOutput = out;
    return out;
}

} // namespace qs
