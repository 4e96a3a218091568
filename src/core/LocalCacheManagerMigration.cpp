// Moves the older single cache (flows/, baselines/ and cache_metadata.json
// directly in the support folder) into the account that owned it. Every
// step is bounded and a run that stops half-way can simply run again.

#include "core/LocalCacheManager.h"

#include "core/BoundedClientIOError.h"
#include "core/JsonDecoding.h"
#include "platform/Crypto.h"
#include "platform/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>

namespace qs {

namespace {

constexpr qint64 kMaxMigrationBytes = 268435456;
constexpr qint64 kCopyChunk = 65536;
constexpr int kFileReadCorruptFile = 259;

bool existsNoFollow(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool isUuidJsonName(const QString &name)
{
    return name.endsWith(QStringLiteral(".json")) && decoding::parseUuidText(name.chopped(5)).has_value();
}

Error systemError(const QString &what)
{
    return Error(FileError::Domain, FileError::WriteUnknown, what + QStringLiteral(": ") + qt_error_string(errno));
}

} // namespace

CacheMetadata::FlowSyncStatus LocalCacheManager::mergeStatus(const CacheMetadata::FlowSyncStatus &a,
                                                             const CacheMetadata::FlowSyncStatus &b)
{
    CacheMetadata::FlowSyncStatus result = b.lastModifiedTimestamp > a.lastModifiedTimestamp ? b : a;
    result.isSynced = a.isSynced && b.isSynced;
    result.generation = std::max(a.generation, b.generation);
    if (a.isDeleted && b.isDeleted) {
        result.isDeleted = true;
        if (!result.deletionOwnerID)
            result.deletionOwnerID = a.deletionOwnerID ? a.deletionOwnerID : b.deletionOwnerID;
        if (!result.deletionServerGenerationID)
            result.deletionServerGenerationID =
                a.deletionServerGenerationID ? a.deletionServerGenerationID : b.deletionServerGenerationID;
        result.hasStructuralEdits = false;
        return result;
    }
    if (a.isDeleted != b.isDeleted) {
        const auto &deleted = a.isDeleted ? a : b;
        const auto &other = a.isDeleted ? b : a;
        if (deleted.lastModifiedTimestamp >= other.lastModifiedTimestamp) {
            result.isDeleted = true;
            result.deletionOwnerID = deleted.deletionOwnerID;
            result.deletionServerGenerationID = deleted.deletionServerGenerationID;
            result.hasStructuralEdits = false;
            return result;
        }
    }
    result.isDeleted = false;
    result.deletionOwnerID.reset();
    result.deletionServerGenerationID.reset();
    if (a.isPending())
        result.hasStructuralEdits = a.hasStructuralEdits;
    else if (b.isPending())
        result.hasStructuralEdits = b.hasStructuralEdits;
    else
        result.hasStructuralEdits = false;
    return result;
}

Status LocalCacheManager::safeCopyRegularFileLocked(const QString &from, const QString &to, qint64 maximumBytes,
                                                    qint64 &migrationBytes)
{
    struct stat source {};
    if (::lstat(QFile::encodeName(from).constData(), &source) != 0)
        return systemError(QStringLiteral("Could not inspect ") + QFileInfo(from).fileName());
    if (!S_ISREG(source.st_mode) || source.st_size < 0 || source.st_size > maximumBytes)
        return BoundedClientIOError::notRegularFile();
    const qint64 size = source.st_size;
    if (migrationBytes > kMaxMigrationBytes - size)
        return BoundedClientIOError::payloadTooLarge(kMaxMigrationBytes);
    struct stat target {};
    if (::lstat(QFile::encodeName(to).constData(), &target) == 0 && !S_ISREG(target.st_mode))
        return BoundedClientIOError::notRegularFile();

    const QFileInfo targetInfo(to);
    const QString temporary = targetInfo.path() + QStringLiteral("/.") + targetInfo.fileName()
        + QStringLiteral(".migration-") + crypto::uuid() + QStringLiteral(".tmp");
    const int out = ::open(QFile::encodeName(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                           0600);
    if (out < 0)
        return Error(FileError::Domain, FileError::WriteUnknown, QStringLiteral("Could not create a temporary copy."));
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    auto finish = [&](Status status) {
        if (in >= 0)
            ::close(in);
        ::close(out);
        if (!status)
            ::unlink(QFile::encodeName(temporary).constData());
        return status;
    };
    if (in < 0)
        return finish(systemError(QStringLiteral("Could not open ") + QFileInfo(from).fileName()));
    qint64 total = 0;
    QByteArray chunk(kCopyChunk, Qt::Uninitialized);
    for (;;) {
        const ssize_t got = ::read(in, chunk.data(), size_t(kCopyChunk));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return finish(systemError(QStringLiteral("Could not read ") + QFileInfo(from).fileName()));
        }
        if (got == 0)
            break;
        total += got;
        if (total > size)
            return finish(BoundedClientIOError::payloadTooLarge(maximumBytes));
        const char *cursor = chunk.constData();
        ssize_t left = got;
        while (left > 0) {
            const ssize_t put = ::write(out, cursor, size_t(left));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                return finish(systemError(QStringLiteral("Could not write a temporary copy")));
            }
            cursor += put;
            left -= put;
        }
    }
    if (::fsync(out) != 0)
        return finish(systemError(QStringLiteral("Could not flush a temporary copy")));
    if (total != size)
        return finish(Error(FileError::Domain, kFileReadCorruptFile, QStringLiteral("The file changed while it was copied.")));
    if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(to).constData()) != 0)
        return finish(systemError(QStringLiteral("Could not move a copied file into place")));
    migrationBytes += size;
    return finish({});
}

Status LocalCacheManager::mergeFlowDirectoryLocked(const QString &from, const QString &to, qint64 &migrationBytes)
{
    if (!existsNoFollow(from))
        return {};
    return visitDirectEntriesLocked(from, kMaxDirectoryEntries, [&](const DirectoryEntry &entry) -> Status {
        if (!isUuidJsonName(entry.name))
            return {};
        const QString target = to + QLatin1Char('/') + entry.name;
        if (!existsNoFollow(target))
            return safeCopyRegularFileLocked(entry.path, target, kMaxPayloadBytes, migrationBytes);
        const auto old = decodeFlowLocked(entry.path);
        if (!old)
            return {};
        const auto current = decodeFlowLocked(target);
        const QDateTime currentModified = current ? current->lastModified : CacheMetadata::distantPast();
        if (old->lastModified > currentModified)
            return safeCopyRegularFileLocked(entry.path, target, kMaxPayloadBytes, migrationBytes);
        return {};
    });
}

Status LocalCacheManager::mergeDirectoryKeepingDestinationLocked(const QString &from, const QString &to,
                                                                 qint64 &migrationBytes)
{
    if (!existsNoFollow(from))
        return {};
    return visitDirectEntriesLocked(from, kMaxDirectoryEntries, [&](const DirectoryEntry &entry) -> Status {
        if (!isUuidJsonName(entry.name))
            return {};
        const QString target = to + QLatin1Char('/') + entry.name;
        if (existsNoFollow(target))
            return {};
        return safeCopyRegularFileLocked(entry.path, target, kMaxPayloadBytes, migrationBytes);
    });
}

Status LocalCacheManager::migrateLegacyCacheLocked(const QString &rootDirectory, const QString &ownerID)
{
    if (rootDirectory.isEmpty())
        return {};
    const QString oldFlows = rootDirectory + QStringLiteral("/flows");
    const QString oldBaselines = rootDirectory + QStringLiteral("/baselines");
    const QString oldLedger = rootDirectory + QStringLiteral("/cache_metadata.json");
    if (!existsNoFollow(oldFlows) && !existsNoFollow(oldBaselines) && !existsNoFollow(oldLedger))
        return {};
    auto accounts = accountsDirectory();
    if (!accounts)
        return accounts.error();
    auto destination = cacheDirectoryOfNormalized(*accounts, ownerID);
    if (!destination)
        return destination.error();
    const QString flows = *destination + QStringLiteral("/flows");
    const QString baselines = *destination + QStringLiteral("/baselines");
    const QString ledgerFile = *destination + QStringLiteral("/cache_metadata.json");
    for (const QString &folder : {flows, baselines})
        if (!QDir().mkpath(folder))
            return Error(FileError::Domain, FileError::WriteUnknown, QStringLiteral("Could not create the flow cache folder."));

    qint64 migrationBytes = 0;
    if (Status merged = mergeFlowDirectoryLocked(oldFlows, flows, migrationBytes); !merged)
        return merged;
    if (Status merged = mergeDirectoryKeepingDestinationLocked(oldBaselines, baselines, migrationBytes); !merged)
        return merged;

    CacheMetadata ledger = decodeMetadata(ledgerFile).value_or(CacheMetadata{});
    if (const auto old = decodeMetadata(oldLedger)) {
        for (auto it = old->flowSyncStatus.cbegin(); it != old->flowSyncStatus.cend(); ++it) {
            auto existing = ledger.flowSyncStatus.find(it.key());
            if (existing != ledger.flowSyncStatus.end()) {
                *existing = mergeStatus(*existing, it.value());
            } else {
                if (ledger.flowSyncStatus.size() >= CacheMetadata::kMaxStatuses)
                    return DirectorySafetyError::tooManyEntries();
                ledger.flowSyncStatus.insert(it.key(), it.value());
            }
        }
        if (old->lastAuthTimestamp
            && *old->lastAuthTimestamp >= ledger.lastAuthTimestamp.value_or(CacheMetadata::distantPast()))
            ledger.lastAuthTimestamp = old->lastAuthTimestamp;
        if (old->cachedUserProfile
            && (!ledger.cachedUserProfile || old->cachedUserProfile->cachedAt >= ledger.cachedUserProfile->cachedAt))
            ledger.cachedUserProfile = old->cachedUserProfile;
    }
    Status completed = visitDirectEntriesLocked(flows, kMaxDirectoryEntries, [&](const DirectoryEntry &entry) -> Status {
        if (!isUuidJsonName(entry.name))
            return {};
        const auto flow = decodeFlowLocked(entry.path);
        if (!flow || ledger.status(flow->id))
            return {};
        if (ledger.flowSyncStatus.size() >= CacheMetadata::kMaxStatuses)
            return DirectorySafetyError::tooManyEntries();
        // Unknown to the ledger: offered for upload.
        ledger.flowSyncStatus.insert(CacheMetadata::key(flow->id),
                                     CacheMetadata::FlowSyncStatus::make(false, std::nullopt, flow->lastModified, false,
                                                                         0, std::nullopt, std::nullopt, std::nullopt,
                                                                         std::nullopt, std::nullopt, false, std::nullopt));
        return {};
    });
    if (!completed)
        return completed;
    const QByteArray bytes = ledger.encodedBytes();
    if (bytes.size() > CacheMetadata::kMaxFileBytes)
        return BoundedClientIOError::payloadTooLarge(CacheMetadata::kMaxFileBytes);
    if (Status written = files::writeAtomically(ledgerFile, bytes); !written)
        return written;
    files::removeTree(oldFlows);
    files::removeTree(oldBaselines);
    QFile::remove(oldLedger);
    qInfo().noquote() << "📦 Migrated legacy flow cache into its owning account";
    return {};
}

} // namespace qs
