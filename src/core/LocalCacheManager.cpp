#include "core/LocalCacheManager.h"

#include "platform/AsyncWork.h"
#include "platform/Files.h"
#include "platform/Json.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <unistd.h>

namespace qs {

namespace {

constexpr qsizetype kMaxNormalizedIDBytes = 512;
// Longest single file name the file systems we run on accept.
constexpr qsizetype kMaxFileNameBytes = 255;
constexpr qint64 kMaxMetadataBytes = 16 * 1024 * 1024;
constexpr qint64 kMaxFlowBytes = 64 * 1024 * 1024;

const QString kErrorDomain = QStringLiteral("LocalCacheManager");

QString truncated(const QString &text, qsizetype maxChars)
{
    return text.size() <= maxChars ? text : text.left(maxChars);
}

boost::json::value optionalString(const std::optional<QString> &text)
{
    if (!text)
        return nullptr;
    return json::toJson(*text);
}

} // namespace

struct LocalCacheManager::DiskState {
    QString account;          // normalized id of the configured account
    QString cacheDirectory;   // .../flow_cache
    boost::json::object metadata;
    // An undecodable ledger is never replaced by an empty one.
    bool metadataWritable = true;
    QHash<QUuid, quint64> saveGenerations;
};

LocalCacheManager &LocalCacheManager::shared()
{
    static LocalCacheManager instance;
    return instance;
}

LocalCacheManager::LocalCacheManager()
    : m_diskQueue(QStringLiteral("quillstone.localcache.disk")), m_disk(std::make_unique<DiskState>())
{
}

LocalCacheManager::~LocalCacheManager()
{
    // Queued disk work uses the state below; let it finish while it exists.
    m_diskQueue.sync([] {});
}

QString LocalCacheManager::normalizedAccountID(const std::optional<QString> &accountID)
{
    const QString trimmed = accountID.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        return kUnassignedAccountID;
    const QByteArray utf8 = trimmed.toUtf8();
    if (utf8.size() <= kMaxNormalizedIDBytes)
        return trimmed;
    const QByteArray digest = QCryptographicHash::hash(utf8, QCryptographicHash::Sha256).toHex();
    return QStringLiteral("oversize-") + QString::fromLatin1(digest);
}

QString LocalCacheManager::accountDirectoryComponent(const QString &accountID)
{
    const QByteArray utf8 = normalizedAccountID(accountID).toUtf8();
    return QString::fromLatin1(
        utf8.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

Result<QString> LocalCacheManager::accountFolderName(const QString &accountID)
{
    const QString component = accountDirectoryComponent(accountID);
    if (component.size() > kMaxFileNameBytes)
        return Error(kErrorDomain, 1,
                     QStringLiteral("The account identifier is too long for a local folder name."));
    return component;
}

Result<QString> LocalCacheManager::accountsDirectory()
{
    const QString root = files::supportRoot();
    if (root.isEmpty())
        return Error(kErrorDomain, 2, QStringLiteral("No application support folder."));
    return root + QStringLiteral("/accounts");
}

namespace {

// Runs on the disk queue.
Status configureAccount(LocalCacheManager::DiskState &disk, const QString &uid)
{
    auto accounts = LocalCacheManager::accountsDirectory();
    if (!accounts)
        return accounts.error();
    auto folder = LocalCacheManager::accountFolderName(uid);
    if (!folder)
        return folder.error();
    const QString cacheDir = *accounts + QLatin1Char('/') + *folder + QStringLiteral("/flow_cache");
    for (const QString &sub : {QStringLiteral("flows"), QStringLiteral("baselines")}) {
        if (!QDir().mkpath(cacheDir + QLatin1Char('/') + sub))
            return Error(FileError::Domain, FileError::WriteUnknown,
                         QStringLiteral("Could not create the flow cache folder."));
    }
    disk.account = LocalCacheManager::normalizedAccountID(uid);
    disk.cacheDirectory = cacheDir;
    disk.metadata = {};
    disk.metadataWritable = true;
    disk.saveGenerations.clear();
    auto bytes = files::readBounded(cacheDir + QStringLiteral("/cache_metadata.json"), kMaxMetadataBytes);
    if (bytes) {
        auto parsed = json::parseObject(*bytes);
        if (parsed)
            disk.metadata = std::move(*parsed);
        else
            disk.metadataWritable = false;
    } else if (!bytes.error().is(FileError::Domain, FileError::ReadNoSuchFile)) {
        disk.metadataWritable = false;
    }
    return {};
}

Status writeMetadata(const LocalCacheManager::DiskState &disk)
{
    if (!disk.metadataWritable)
        return Error(kErrorDomain, 3, QStringLiteral("The cache metadata could not be read and is kept as it is."));
    return files::writeAtomically(disk.cacheDirectory + QStringLiteral("/cache_metadata.json"),
                                  json::writeSorted(disk.metadata));
}

} // namespace

void LocalCacheManager::setReadyAccount(std::optional<QString> account)
{
    std::lock_guard lock(m_stateLock);
    m_readyAccount = std::move(account);
}

std::optional<QString> LocalCacheManager::activeUserID() const
{
    std::lock_guard lock(m_stateLock);
    return m_readyAccount;
}

QCoro::Task<bool> LocalCacheManager::activateUser(QString uid, std::optional<QString> legacyOwnerUID)
{
    // Older layouts kept no unscoped flow cache on this platform, so there is
    // nothing to adopt from the legacy owner yet.
    Q_UNUSED(legacyOwnerUID);
    const QString normalized = normalizedAccountID(uid);
    if (normalized == kUnassignedAccountID)
        co_return false;
    const quint64 generation = ++m_activationGeneration;
    // Saves already queued drain first: the queue runs in order.
    // Named on purpose: see AsyncWork.h.
    auto pendingWork = awaitOnQueue(m_diskQueue, [this, uid, normalized, generation] {
        if (m_activationGeneration.load() != generation)
            return false;
        setReadyAccount(std::nullopt);
        Status st = configureAccount(*m_disk, uid);
        if (!st) {
            qWarning().noquote() << "❌ Flow cache account activation failed:" << st.error().description;
            m_disk->account.clear();
            m_disk->cacheDirectory.clear();
            return false;
        }
        if (m_activationGeneration.load() != generation)
            return false;
        setReadyAccount(normalized);
        return true;
    });
    const bool ok = co_await pendingWork;
    if (ok)
        qInfo().noquote() << "🔐 Activated flow cache for account" << accountDirectoryComponent(uid);
    co_return ok;
}

QCoro::Task<std::optional<FlowCacheTicket>> LocalCacheManager::saveFlowLocallyWithTicket(
    SavedFlow flow, std::optional<QString> expectedAccountID, bool structuralEdit)
{
    Q_UNUSED(structuralEdit); // baselines are not kept yet; the flag only matters to them
    // Named on purpose: see AsyncWork.h.
    auto pendingWork = awaitOnQueue(m_diskQueue, [this, flow, expectedAccountID]() -> std::optional<FlowCacheTicket> {
        const auto ready = activeUserID();
        if (!ready || m_disk->cacheDirectory.isEmpty()) {
            qInfo().noquote() << "↪️ Ignored save while the flow cache account is inactive";
            return std::nullopt;
        }
        if (expectedAccountID && normalizedAccountID(*expectedAccountID) != *ready)
            return std::nullopt;
        if (flow.id.isNull())
            return std::nullopt;
        boost::json::object record;
        record["id"] = json::toJson(flow.id.toString(QUuid::WithoutBraces).toUpper());
        record["name"] = json::toJson(flow.name);
        record["isCollaborative"] = flow.isCollaborative;
        const QString path = m_disk->cacheDirectory + QStringLiteral("/flows/")
            + flow.id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".json");
        Status st = files::writeAtomically(path, json::writeSorted(record));
        if (!st) {
            qWarning().noquote() << "❌ Local flow save failed:" << st.error().description;
            return std::nullopt;
        }
        const quint64 generation = ++m_disk->saveGenerations[flow.id];
        return FlowCacheTicket{*ready, flow.id, generation};
    });
    co_return co_await pendingWork;
}

QCoro::Task<bool> LocalCacheManager::wipeLocalData(QString uid)
{
    // Named on purpose: see AsyncWork.h.
    auto pendingWork = awaitOnQueue(m_diskQueue, [this, uid] {
        auto accounts = accountsDirectory();
        auto folder = accountFolderName(uid);
        if (!folder)
            return true; // such a folder can never have been created
        if (!accounts) {
            qWarning().noquote() << "❌ Failed to wipe flow cache for account:" << uid;
            return false;
        }
        const QString cacheDir = *accounts + QLatin1Char('/') + *folder + QStringLiteral("/flow_cache");
        Status st = files::removeTree(cacheDir);
        if (!st) {
            qWarning().noquote() << "❌ Failed to wipe flow cache for account:" << uid;
            return false;
        }
        const QString normalized = normalizedAccountID(uid);
        if (m_disk->account == normalized && activeUserID() == normalized) {
            Status again = configureAccount(*m_disk, uid);
            if (!again) {
                setReadyAccount(std::nullopt);
                m_disk->cacheDirectory.clear();
            }
        }
        return true;
    });
    co_return co_await pendingWork;
}

std::optional<CachedUserProfile> LocalCacheManager::getCachedUserProfile()
{
    auto result = m_diskQueue.sync([this]() -> std::optional<CachedUserProfile> {
        if (m_disk->cacheDirectory.isEmpty())
            return std::nullopt;
        const auto it = m_disk->metadata.find("cachedUserProfile");
        if (it == m_disk->metadata.end() || !it->value().is_object())
            return std::nullopt;
        const auto &object = it->value().get_object();
        return CachedUserProfile{json::stringAt(object, "displayName"), json::stringAt(object, "photoUrl"),
                                 json::stringAt(object, "email")};
    });
    if (!result)
        return std::nullopt;
    return *result;
}

bool LocalCacheManager::cacheUserProfile(const QString &accountID, std::optional<QString> displayName,
                                         std::optional<QString> photoUrl, std::optional<QString> email)
{
    auto result = m_diskQueue.sync([&]() -> bool {
        const auto ready = activeUserID();
        if (!ready || *ready != normalizedAccountID(accountID) || m_disk->account != *ready)
            return false;
        boost::json::object profile;
        profile["displayName"] = optionalString(displayName ? std::optional(truncated(*displayName, 512)) : std::nullopt);
        profile["photoUrl"] = optionalString(photoUrl ? std::optional(truncated(*photoUrl, 2048)) : std::nullopt);
        profile["email"] = optionalString(email ? std::optional(truncated(*email, 512)) : std::nullopt);
        profile["cachedAt"] = json::referenceSecondsNow();
        const boost::json::object previous = m_disk->metadata;
        m_disk->metadata["cachedUserProfile"] = std::move(profile);
        Status st = writeMetadata(*m_disk);
        if (!st) {
            m_disk->metadata = previous;
            return false;
        }
        return true;
    });
    return result && *result;
}

void LocalCacheManager::setLastAuthTimestamp(const QString &accountID, const QDateTime &date)
{
    const QString expected = normalizedAccountID(accountID);
    m_diskQueue.async([this, expected, date] {
        const auto ready = activeUserID();
        if (!ready || *ready != expected || m_disk->account != expected)
            return;
        const boost::json::object previous = m_disk->metadata;
        m_disk->metadata["lastAuthTimestamp"] = json::toReferenceSeconds(date);
        if (!writeMetadata(*m_disk))
            m_disk->metadata = previous;
    });
}

} // namespace qs
