// The ledger file, tickets and the sync-state operations on it.

#include "core/LocalCacheManager.h"

#include "core/BoundedClientIO.h"
#include "core/BoundedClientIOError.h"
#include "core/JsonDecoding.h"
#include "platform/AsyncWork.h"
#include "platform/Files.h"

#include <QFile>
#include <QLoggingCategory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>

namespace qs {

// MARK: - Files

QString LocalCacheManager::payloadPathLocked(const QUuid &id) const
{
    return m_flowsDirectory + QLatin1Char('/') + decoding::upperUuidText(id) + QStringLiteral(".json");
}

QString LocalCacheManager::baselinePathLocked(const QUuid &id) const
{
    return m_baselinesDirectory + QLatin1Char('/') + decoding::upperUuidText(id) + QStringLiteral(".json");
}

std::optional<CacheMetadata> LocalCacheManager::decodeMetadata(const QString &path)
{
    auto bytes = BoundedClientIO::data(path, CacheMetadata::kMaxFileBytes);
    if (!bytes)
        return std::nullopt;
    auto decoded = CacheMetadata::decode(*bytes);
    if (!decoded)
        return std::nullopt;
    return std::move(*decoded);
}

bool LocalCacheManager::persistMetadataLocked()
{
    auto fail = [](const Error &error) {
        qWarning().noquote() << "❌ Failed to save cache metadata:" << error.description;
        return false;
    };
    if (m_metadataFile.isEmpty())
        return fail(Error(FileError::Domain, FileError::WriteUnknown, QStringLiteral("No account cache is open.")));
    if (m_metadata.flowSyncStatus.size() > CacheMetadata::kMaxStatuses)
        return fail(DirectorySafetyError::tooManyEntries());
    const QByteArray bytes = m_metadata.encodedBytes();
    if (bytes.size() > CacheMetadata::kMaxFileBytes)
        return fail(BoundedClientIOError::payloadTooLarge(CacheMetadata::kMaxFileBytes));
    Status written = files::writeAtomically(m_metadataFile, bytes);
    if (!written)
        return fail(written.error());
    ++m_cacheMutationGeneration;
    return true;
}

Status LocalCacheManager::visitDirectEntriesLocked(const QString &folder, int maximumEntries,
                                                   const std::function<Status(const DirectoryEntry &)> &visit)
{
    const QByteArray native = QFile::encodeName(folder);
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return {};
    }
    Status outcome;
    int visited = 0;
    while (const dirent *item = ::readdir(dir)) {
        const char *name = item->d_name;
        if (qstrcmp(name, ".") == 0 || qstrcmp(name, "..") == 0)
            continue;
        if (visited >= maximumEntries) {
            outcome = DirectorySafetyError::tooManyEntries();
            break;
        }
        ++visited;
        DirectoryEntry entry;
        entry.name = QFile::decodeName(name);
        entry.path = folder + QLatin1Char('/') + entry.name;
        struct stat st {};
        if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            entry.isRegularFile = S_ISREG(st.st_mode);
            entry.isDirectory = S_ISDIR(st.st_mode);
            entry.isSymlink = S_ISLNK(st.st_mode);
            if (st.st_size >= 0)
                entry.size = qint64(st.st_size);
        }
        outcome = visit(entry);
        if (!outcome)
            break;
    }
    ::closedir(dir);
    return outcome;
}

// MARK: - Tickets and generations

FlowCacheTicket LocalCacheManager::ticketLocked(const QUuid &id, quint64 generation) const
{
    return FlowCacheTicket{m_activeAccountID, id, generation};
}

bool LocalCacheManager::matchesLocked(const FlowCacheTicket &ticket) const
{
    if (ticket.accountID != m_activeAccountID || m_cacheDirectory.isEmpty())
        return false;
    const auto *status = m_metadata.status(ticket.flowID);
    return status && status->generation == ticket.generation;
}

quint64 LocalCacheManager::nextGenerationLocked(const QUuid &id) const
{
    const auto *status = m_metadata.status(id);
    if (!status || status->generation == std::numeric_limits<quint64>::max())
        return 1;
    return status->generation + 1;
}

// MARK: - Queries

bool LocalCacheManager::isTicketCurrent(const FlowCacheTicket &ticket)
{
    return m_diskQueue.sync([&] { return matchesLocked(ticket); }).valueOr(false);
}

bool LocalCacheManager::pendingGenerationHasStructuralEdits(const FlowCacheTicket &ticket)
{
    return m_diskQueue
        .sync([&] {
            if (!matchesLocked(ticket))
                return false;
            const auto *status = m_metadata.status(ticket.flowID);
            return status->isPending() && status->hasStructuralEdits;
        })
        .valueOr(false);
}

bool LocalCacheManager::isFlowPendingSync(const QUuid &id)
{
    return m_diskQueue
        .sync([&] {
            const auto *status = m_metadata.status(id);
            return status && status->isPending();
        })
        .valueOr(false);
}

QList<QUuid> LocalCacheManager::getFlowsNeedingSync()
{
    return m_diskQueue
        .sync([&] {
            QList<QUuid> ids;
            for (auto it = m_metadata.flowSyncStatus.cbegin(); it != m_metadata.flowSyncStatus.cend(); ++it) {
                if (!it.value().isPending())
                    continue;
                if (const auto id = decoding::parseUuidText(it.key()))
                    ids.append(*id);
            }
            return ids;
        })
        .valueOr({});
}

int LocalCacheManager::getPendingSyncCount()
{
    return m_diskQueue
        .sync([&] {
            int count = 0;
            for (const auto &status : std::as_const(m_metadata.flowSyncStatus))
                count += status.isSynced ? 0 : 1;
            return count;
        })
        .valueOr(0);
}

// MARK: - Acknowledgements

bool LocalCacheManager::markFlowAsPendingLocked(const FlowCacheTicket &ticket)
{
    if (!matchesLocked(ticket))
        return false;
    auto *status = m_metadata.status(ticket.flowID);
    if (status->isDeleted)
        return false;
    const auto previous = *status;
    status->isSynced = false;
    if (!persistMetadataLocked()) {
        *m_metadata.status(ticket.flowID) = previous;
        return false;
    }
    return true;
}

QCoro::Task<bool> LocalCacheManager::markFlowAsPendingAsync(FlowCacheTicket ticket)
{
    // Named on purpose: see AsyncWork.h.
    auto pendingWork = awaitOnQueue(m_diskQueue, [this, ticket] { return markFlowAsPendingLocked(ticket); });
    co_return co_await pendingWork;
}

bool LocalCacheManager::markFlowAsSyncedLocked(const FlowCacheTicket &ticket, const QDateTime &timestamp,
                                               const std::optional<SavedFlow> &serverFlow)
{
    if (!matchesLocked(ticket))
        return false;
    if (m_metadata.status(ticket.flowID)->isDeleted)
        return false;
    // The acknowledged content becomes the merge base first: an entry is
    // never marked synced without one.
    const std::optional<SavedFlow> source = serverFlow ? serverFlow : decodeFlowLocked(payloadPathLocked(ticket.flowID));
    if (!source || source->id != ticket.flowID)
        return false;
    Status baseline = writeSyncedBaselineLocked(*source);
    if (!baseline) {
        qWarning().noquote() << "⚠️ Ziri acknowledgement deferred because its merge baseline could not be saved:"
                             << baseline.error().description;
        return false;
    }
    auto *status = m_metadata.status(ticket.flowID);
    const auto previous = *status;
    status->isSynced = true;
    status->lastSyncedTimestamp = timestamp;
    status->hasStructuralEdits = false;
    if (!persistMetadataLocked()) {
        *m_metadata.status(ticket.flowID) = previous;
        return false;
    }
    removePayloadRecoveryLocked(ticket.flowID, ticket.generation);
    return true;
}

bool LocalCacheManager::markFlowAsSynced(const FlowCacheTicket &ticket, const QDateTime &timestamp,
                                         const std::optional<FlowGrid> &serverGrid,
                                         const std::optional<SavedFlow> &serverFlow)
{
    // The grid alone cannot be a baseline; the whole server flow or the
    // cached payload is.
    Q_UNUSED(serverGrid);
    return m_diskQueue.sync([&] { return markFlowAsSyncedLocked(ticket, timestamp, serverFlow); }).valueOr(false);
}

QCoro::Task<bool> LocalCacheManager::markFlowAsSyncedAsync(FlowCacheTicket ticket, QDateTime timestamp,
                                                           std::optional<FlowGrid> serverGrid,
                                                           std::optional<SavedFlow> serverFlow)
{
    Q_UNUSED(serverGrid);
    // Named on purpose: see AsyncWork.h.
    auto pendingWork = awaitOnQueue(m_diskQueue, [this, ticket, timestamp, serverFlow] {
        return markFlowAsSyncedLocked(ticket, timestamp, serverFlow);
    });
    co_return co_await pendingWork;
}

bool LocalCacheManager::recordServerIdentityLocked(const FlowCacheTicket &ticket, const SavedFlow &uploadedFlow,
                                                   const QString &generationID, std::optional<qint64> rev)
{
    if (!matchesLocked(ticket) || m_metadata.status(ticket.flowID)->isDeleted || uploadedFlow.id != ticket.flowID)
        return false;
    SavedFlow copy = uploadedFlow;
    if (copy.generationId && *copy.generationId != generationID) {
        qWarning().noquote() << "⛔ Ignored server identity for a different Ziri incarnation";
        return false;
    }
    copy.generationId = generationID;
    if (rev)
        copy.rev = *rev;
    auto bytes = encodeFlowLocked(copy);
    if (!bytes) {
        qWarning().noquote() << "❌ Failed to persist server Ziri identity:" << bytes.error().description;
        return false;
    }
    auto *status = m_metadata.status(ticket.flowID);
    const auto previous = *status;
    status->payloadDigest = payloadDigest(*bytes);
    status->serverGenerationID = CacheMetadata::capped(generationID, 512);
    status->serverRev = CacheMetadata::boundedServerRev(rev);
    // The receipt is durable before the payload changes; a failed payload
    // write is repaired from it on the next pending read.
    if (!persistMetadataLocked()) {
        *m_metadata.status(ticket.flowID) = previous;
        return false;
    }
    Status written = files::writeAtomically(payloadPathLocked(ticket.flowID), *bytes);
    if (!written) {
        qWarning().noquote() << "❌ Failed to persist server Ziri identity:" << written.error().description;
        return false;
    }
    removePayloadRecoveryLocked(ticket.flowID, ticket.generation);
    return true;
}

QCoro::Task<bool> LocalCacheManager::recordServerIdentityAsync(FlowCacheTicket ticket, SavedFlow uploadedFlow,
                                                               QString generationID, std::optional<qint64> rev)
{
    // Named on purpose: see AsyncWork.h.
    auto pendingWork = awaitOnQueue(m_diskQueue, [this, ticket, uploadedFlow, generationID, rev] {
        return recordServerIdentityLocked(ticket, uploadedFlow, generationID, rev);
    });
    co_return co_await pendingWork;
}

} // namespace qs
