#include "core/LocalCacheManager.h"

#include "core/AccountScopedFile.h"
#include "core/BoundedClientIOError.h"
#include "platform/AsyncWork.h"
#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/Safety.h"

#include <QCryptographicHash>

#include <algorithm>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

namespace qs {

namespace {

constexpr qsizetype kMaxNormalizedIDBytes = 512;

// A wipe that stops says which entry stopped it and why.
Error notRegularFileInWipe(const QString &folder, const QString &name)
{
    return Error(BoundedClientIOError::Domain, BoundedClientIOError::NotRegularFile,
                 QStringLiteral("“%1” in %2 is not a regular file; the wipe leaves it in place.").arg(name, folder));
}

Error removalFailed(const QString &folder, const QString &name, const QString &reason)
{
    return Error(FileError::Domain, FileError::WriteUnknown,
                 QStringLiteral("Could not remove “%1” from %2: %3").arg(name, folder, reason));
}

Status removeFileForWipe(const QString &path, const QString &folder, const QString &name)
{
    QFile file(path);
    if (!file.remove())
        return removalFailed(folder, name, file.errorString());
    return {};
}

// Temporary files of atomic writes interrupted by a crash; a cleanup failure
// only costs disk space, so it is reported and activation goes on.
void removeStaleLeftovers(const QString &folder)
{
    const Result<int> removed = files::removeStaleAtomicWriteLeftovers(folder);
    if (!removed)
        qWarning().noquote() << "⚠️ Could not remove unfinished temporary files:" << removed.error().description;
}

QString trimmedOwner(const std::optional<QString> &owner)
{
    return owner ? owner->trimmed() : QString();
}

} // namespace

LocalCacheManager &LocalCacheManager::shared()
{
    static LocalCacheManager instance;
    return instance;
}

LocalCacheManager::LocalCacheManager()
    : m_diskQueue(QStringLiteral("quillstone.cache")),
      m_saveCoordinatorQueue(QStringLiteral("quillstone.cache.save-coordinator"))
{
}

LocalCacheManager::~LocalCacheManager()
{
    // The save worker hops between the two queues; let every queued save
    // finish while the state it uses still exists.
    for (;;) {
        auto idle = m_saveCoordinatorQueue.sync(
            [this] { return m_activeSaveKeys.isEmpty() && m_pendingSaveRequests.isEmpty() && !m_saveWorkerBusy; });
        m_diskQueue.sync([] {});
        if (!idle || *idle)
            break;
    }
}

// MARK: - Account folder rule

namespace {

const QString kOversizePrefix = QStringLiteral("oversize-");

// What a blank or an over-long id is mapped to.
bool isMappedName(const QString &id)
{
    if (id == LocalCacheManager::kUnassignedAccountID)
        return true;
    if (id.size() != kOversizePrefix.size() + 64 || !id.startsWith(kOversizePrefix))
        return false;
    return std::all_of(id.begin() + kOversizePrefix.size(), id.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
    });
}

} // namespace

QString LocalCacheManager::normalizedAccountID(const std::optional<QString> &accountID)
{
    const QString trimmed = accountID.value_or(QString()).trimmed();
    if (trimmed.isEmpty())
        return kUnassignedAccountID;
    const QByteArray utf8 = trimmed.toUtf8();
    if (utf8.size() > kMaxNormalizedIDBytes) {
        const QByteArray digest = QCryptographicHash::hash(utf8, QCryptographicHash::Sha256).toHex();
        return kOversizePrefix + QString::fromLatin1(digest);
    }
    // An account whose id is literally one of the mapped names must not
    // share the blank or the over-long account's folder. A trimmed id never
    // starts with white space, so this prefix cannot meet any other id, and
    // every other id keeps the name (and folder) it always had.
    if (isMappedName(trimmed))
        return kLiteralMappedNamePrefix + trimmed;
    return trimmed;
}

QString LocalCacheManager::accountDirectoryComponent(const QString &accountID)
{
    const QByteArray utf8 = normalizedAccountID(accountID).toUtf8();
    return QString::fromLatin1(utf8.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

Result<QString> LocalCacheManager::accountFolderName(const QString &accountID)
{
    // The one folder rule for every per-account store; the same encoding as
    // accountDirectoryComponent, refused rather than cut when too long.
    return safety::accountFolderName(normalizedAccountID(accountID));
}

Result<QString> LocalCacheManager::cacheDirectoryOfNormalized(const QString &accountsDirectory,
                                                              const QString &normalizedID)
{
    auto folder = safety::accountFolderName(normalizedID);
    if (!folder)
        return folder.error();
    return accountsDirectory + QLatin1Char('/') + *folder + QStringLiteral("/flow_cache");
}

QString LocalCacheManager::resolvedAccountID(const QString &accountID) const
{
    {
        std::lock_guard lock(m_scopeLock);
        if (accountID == m_visibleAccountID)
            return accountID;
    }
    return normalizedAccountID(accountID);
}

Result<QString> LocalCacheManager::accountsDirectory()
{
    // Only the per-user data folder: a shared temporary folder would let
    // other local users see or plant cache files.
    const Result<QString> root = accountDataRoot();
    if (!root)
        return root.error();
    return *root + QStringLiteral("/accounts");
}

Result<QString> LocalCacheManager::accountDirectory(const QString &accountsDirectory, const QString &accountID)
{
    auto folder = accountFolderName(accountID);
    if (!folder)
        return folder.error();
    return accountsDirectory + QLatin1Char('/') + *folder;
}

Result<QString> LocalCacheManager::cacheDirectory(const QString &accountsDirectory, const QString &accountID)
{
    auto account = accountDirectory(accountsDirectory, accountID);
    if (!account)
        return account.error();
    return *account + QStringLiteral("/flow_cache");
}

std::optional<QString> LocalCacheManager::storageOwnerID(const SavedFlow &flow, const QString &accountID)
{
    const QString owner = trimmedOwner(flow.routingOwnerId());
    if (!owner.isEmpty())
        return owner;
    if (flow.accessType && flow.accessType->toLower() != QStringLiteral("owned"))
        return std::nullopt;
    return accountID;
}

// MARK: - Account scope

std::optional<LocalCacheManager::AccountReadScope> LocalCacheManager::captureReadyAccountScope(
    const std::optional<QString> &expectedAccountID) const
{
    const std::optional<QString> expected =
        expectedAccountID ? std::optional(resolvedAccountID(*expectedAccountID)) : std::nullopt;
    std::lock_guard lock(m_scopeLock);
    if (!m_accountScopeReady)
        return std::nullopt;
    if (expected && *expected != m_visibleAccountID)
        return std::nullopt;
    return AccountReadScope{m_visibleAccountID, m_accountActivationGeneration};
}

bool LocalCacheManager::readScopeIsCurrent(const AccountReadScope &scope) const
{
    std::lock_guard lock(m_scopeLock);
    return m_accountScopeReady && m_visibleAccountID == scope.accountID
        && m_accountActivationGeneration == scope.activationGeneration;
}

bool LocalCacheManager::readScopeIsCurrentLocked(const AccountReadScope &scope) const
{
    return readScopeIsCurrent(scope) && m_activeAccountID == scope.accountID && !m_cacheDirectory.isEmpty();
}

quint64 LocalCacheManager::beginAccountActivation(const QString &normalizedID)
{
    std::lock_guard lock(m_scopeLock);
    ++m_accountActivationGeneration;
    m_visibleAccountID = normalizedID;
    m_accountScopeReady = false;
    return m_accountActivationGeneration;
}

bool LocalCacheManager::accountActivationIsCurrent(quint64 generation, const QString &normalizedID) const
{
    std::lock_guard lock(m_scopeLock);
    return m_accountActivationGeneration == generation && m_visibleAccountID == normalizedID;
}

void LocalCacheManager::finishAccountActivation(quint64 generation, const QString &normalizedID)
{
    std::lock_guard lock(m_scopeLock);
    if (m_accountActivationGeneration == generation && m_visibleAccountID == normalizedID)
        m_accountScopeReady = true;
}

std::optional<QString> LocalCacheManager::activeUserID() const
{
    std::lock_guard lock(m_scopeLock);
    if (!m_accountScopeReady)
        return std::nullopt;
    return m_visibleAccountID;
}

bool LocalCacheManager::isActiveUser(const QString &accountID) const
{
    const QString normalized = resolvedAccountID(accountID);
    std::lock_guard lock(m_scopeLock);
    return m_accountScopeReady && m_visibleAccountID == normalized;
}

// MARK: - Activation and wiping

Status LocalCacheManager::configureActiveAccountLocked(const QString &normalized)
{
    auto accounts = accountsDirectory();
    if (!accounts)
        return accounts.error();
    auto cacheDir = cacheDirectoryOfNormalized(*accounts, normalized);
    if (!cacheDir)
        return cacheDir.error();
    const QString flows = *cacheDir + QStringLiteral("/flows");
    const QString baselines = *cacheDir + QStringLiteral("/baselines");
    // Folders first: a failure leaves the previous account's fields intact.
    for (const QString &folder : {flows, baselines}) {
        if (!QDir().mkpath(folder))
            return Error(FileError::Domain, FileError::WriteUnknown,
                         QStringLiteral("Could not create the flow cache folder."));
    }
    m_activeAccountID = normalized;
    m_cacheDirectory = *cacheDir;
    m_flowsDirectory = flows;
    m_baselinesDirectory = baselines;
    m_metadataFile = *cacheDir + QStringLiteral("/cache_metadata.json");
    // The disk queue owns these folders, so no write of ours is under way.
    for (const QString &folder : {*cacheDir, flows, baselines})
        removeStaleLeftovers(folder);
    m_metadata = decodeMetadata(m_metadataFile).value_or(CacheMetadata{});
    ++m_cacheMutationGeneration;
    recoverUncommittedPayloadSidecarsLocked();
    cleanupPayloadRecoveriesLocked();
    return {};
}

QCoro::Task<bool> LocalCacheManager::activateUser(QString uid, std::optional<QString> legacyOwnerUID)
{
    const QString normalized = normalizedAccountID(uid);
    if (normalized == kUnassignedAccountID)
        co_return false;
    const quint64 generation = beginAccountActivation(normalized);
    co_await drainPendingSaves();
    if (!accountActivationIsCurrent(generation, normalized))
        co_return false;
    const QString legacyOwner = legacyOwnerUID ? normalizedAccountID(legacyOwnerUID) : normalized;

    // Named on purpose: see AsyncWork.h.
    auto pendingWork = awaitOnQueue(m_diskQueue, [this, normalized, generation, legacyOwner] {
        if (!accountActivationIsCurrent(generation, normalized))
            return false;
        auto accounts = accountsDirectory();
        if (!accounts || !QDir().mkpath(*accounts)) {
            const QString reason = accounts ? QStringLiteral("Could not create the accounts folder.")
                                            : accounts.error().description;
            qWarning().noquote() << "❌ Failed to activate flow cache for user:" << reason;
            return false;
        }
        if (legacyOwner != kUnassignedAccountID) {
            const QString root = files::supportRoot();
            Status migrated = migrateLegacyCacheLocked(root, legacyOwner);
            if (!migrated)
                qWarning().noquote() << "❌ Legacy flow-cache migration deferred:" << migrated.error().description;
        }
        if (!accountActivationIsCurrent(generation, normalized))
            return false;
        Status configured = configureActiveAccountLocked(normalized);
        if (!configured) {
            qWarning().noquote() << "❌ Failed to activate flow cache for user:" << configured.error().description;
            return false;
        }
        return true;
    });
    const bool ok = co_await pendingWork;
    if (!ok || !accountActivationIsCurrent(generation, normalized))
        co_return false;
    finishAccountActivation(generation, normalized);
    qInfo().noquote() << "🔐 Activated flow cache for account"
                      << safety::accountFolderName(normalized).valueOr(QStringLiteral("(name too long)"));
    co_return true;
}

Status LocalCacheManager::removeFlowCacheLocked(const QString &normalizedID)
{
    auto accounts = accountsDirectory();
    if (!accounts)
        return accounts.error();
    auto cache = cacheDirectoryOfNormalized(*accounts, normalizedID);
    if (!cache)
        return {}; // a name that long can never have been created
    const QString cacheDir = *cache;
    const QString account = QFileInfo(cacheDir).path();
    if (!QFileInfo(cacheDir).isDir() || QFileInfo(cacheDir).isSymLink())
        return {};
    for (const QString &sub : {QStringLiteral("flows"), QStringLiteral("baselines")}) {
        const QString folder = cacheDir + QLatin1Char('/') + sub;
        const QFileInfo info(folder);
        if (!info.exists() && !info.isSymLink())
            continue;
        const QString where = QStringLiteral("flow_cache/") + sub;
        Status visited = visitDirectEntriesLocked(folder, kMaxDirectoryEntries, [&](const DirectoryEntry &entry) -> Status {
            if (!entry.isRegularFile || entry.isDirectory || entry.isSymlink)
                return notRegularFileInWipe(where, entry.name);
            return removeFileForWipe(entry.path, where, entry.name);
        });
        if (!visited)
            return visited;
        if (!QDir().rmdir(folder))
            return removalFailed(QStringLiteral("flow_cache"), sub, QStringLiteral("the folder could not be removed"));
    }
    const QString ledger = cacheDir + QStringLiteral("/cache_metadata.json");
    const QFileInfo ledgerInfo(ledger);
    if (ledgerInfo.exists() || ledgerInfo.isSymLink()) {
        if (!ledgerInfo.isFile() || ledgerInfo.isSymLink())
            return notRegularFileInWipe(QStringLiteral("flow_cache"), ledgerInfo.fileName());
        if (Status removed = removeFileForWipe(ledger, QStringLiteral("flow_cache"), ledgerInfo.fileName()); !removed)
            return removed;
    }
    // The temporary files of the cache's own interrupted writes go with it;
    // anything else was not put there by the cache and stops the wipe.
    QString stray;
    Status cleared = visitDirectEntriesLocked(cacheDir, kMaxDirectoryEntries, [&](const DirectoryEntry &entry) -> Status {
        if (entry.isRegularFile && !entry.isSymlink && files::isAtomicWriteLeftover(entry.name))
            return removeFileForWipe(entry.path, QStringLiteral("flow_cache"), entry.name);
        if (stray.isEmpty())
            stray = entry.name;
        return {};
    });
    if (!cleared)
        return cleared;
    if (!stray.isEmpty())
        return Error(FileError::Domain, FileError::WriteUnknown,
                     QStringLiteral("flow_cache holds “%1”, which the cache did not write; the wipe leaves it in place.")
                         .arg(stray));
    if (!QDir().rmdir(cacheDir))
        return removalFailed(QStringLiteral("the account folder"), QStringLiteral("flow_cache"),
                             QStringLiteral("the folder could not be removed"));
    int others = 0;
    Status countedAccount = visitDirectEntriesLocked(account, kMaxDirectoryEntries, [&](const DirectoryEntry &) -> Status {
        ++others;
        return {};
    });
    if (countedAccount && others == 0)
        QDir().rmdir(account);
    return {};
}

QCoro::Task<bool> LocalCacheManager::wipeLocalData(QString uid)
{
    const QString normalized = normalizedAccountID(uid);
    std::optional<quint64> generation;
    {
        // Checked and fenced in one hold of the lock: an activation of
        // another account that begins in between must not be superseded by
        // this wipe, nor the wiped account be made visible again.
        std::lock_guard lock(m_scopeLock);
        if (m_visibleAccountID == normalized) {
            ++m_accountActivationGeneration;
            m_accountScopeReady = false;
            generation = m_accountActivationGeneration;
        }
    }
    co_await drainPendingSaves();
    struct Outcome {
        bool removed = false;
        bool reconfigured = false;
    };
    // Named on purpose: see AsyncWork.h.
    auto pendingWork = awaitOnQueue(m_diskQueue, [this, normalized] {
        Outcome outcome;
        Status removed = removeFlowCacheLocked(normalized);
        if (removed && m_activeAccountID == normalized && !m_cacheDirectory.isEmpty()) {
            removed = configureActiveAccountLocked(normalized);
            outcome.reconfigured = removed.ok();
        }
        if (!removed) {
            qWarning().noquote() << "❌ Failed to wipe flow cache for account:" << removed.error().description;
            return outcome;
        }
        outcome.removed = true;
        return outcome;
    });
    const Outcome outcome = co_await pendingWork;
    // Ready again only with a freshly set-up cache behind it.
    if (generation && outcome.reconfigured)
        finishAccountActivation(*generation, normalized);
    co_return outcome.removed;
}

// MARK: - Profile and sign-in time

std::optional<CachedUserProfile> LocalCacheManager::getCachedUserProfile()
{
    auto result = m_diskQueue.sync([this]() -> std::optional<CachedUserProfile> {
        // While an account switch is under way (or failed) the open ledger
        // may still be the previous account's: its profile is not shown.
        const auto ready = activeUserID();
        if (!ready || *ready != m_activeAccountID || m_cacheDirectory.isEmpty() || !m_metadata.cachedUserProfile)
            return std::nullopt;
        const auto &profile = *m_metadata.cachedUserProfile;
        return CachedUserProfile{profile.displayName, profile.photoUrl, profile.email};
    });
    if (!result)
        return std::nullopt;
    return *result;
}

bool LocalCacheManager::cacheUserProfile(const QString &accountID, std::optional<QString> displayName,
                                         std::optional<QString> photoUrl, std::optional<QString> email)
{
    const QString expected = normalizedAccountID(accountID);
    auto result = m_diskQueue.sync([&]() -> bool {
        const auto ready = activeUserID();
        if (!ready || *ready != expected || m_activeAccountID != expected || m_cacheDirectory.isEmpty())
            return false;
        const auto previous = m_metadata.cachedUserProfile;
        m_metadata.cachedUserProfile = CacheMetadata::CachedUserProfile::make(
            displayName, photoUrl, email, QDateTime::currentDateTimeUtc());
        if (!persistMetadataLocked()) {
            m_metadata.cachedUserProfile = previous;
            return false;
        }
        return true;
    });
    return result && *result;
}

void LocalCacheManager::setLastAuthTimestamp(const QString &accountID, const QDateTime &date)
{
    const QString expected = normalizedAccountID(accountID);
    m_diskQueue.sync([&] {
        const auto ready = activeUserID();
        if (!ready || *ready != expected || m_activeAccountID != expected || m_cacheDirectory.isEmpty())
            return;
        const auto previous = m_metadata.lastAuthTimestamp;
        m_metadata.lastAuthTimestamp = date;
        if (!persistMetadataLocked())
            m_metadata.lastAuthTimestamp = previous;
    });
}

} // namespace qs
