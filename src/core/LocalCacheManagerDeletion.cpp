// The deletion journal: a tombstone is durable before any file of the flow
// goes, and stays until the server confirms the deletion.

#include "core/LocalCacheManager.h"

#include "core/JsonDecoding.h"
#include "platform/AsyncWork.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

namespace qs {

namespace {

bool removeIfPresent(const QString &path, QString *error)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    QFile file(path);
    if (file.remove())
        return true;
    *error = file.errorString();
    return false;
}

} // namespace

std::optional<FlowCacheTicket> LocalCacheManager::beginFlowDeletionLocked(
    const QUuid &id, const std::optional<QString> &ownerID, const std::optional<QString> &serverGenerationID)
{
    if (m_flowsDirectory.isEmpty())
        return std::nullopt;
    const quint64 generation = nextGenerationLocked(id);
    const CacheMetadata rollback = m_metadata;
    CacheMetadata::FlowSyncStatus tombstone = CacheMetadata::FlowSyncStatus::make(
        false, std::nullopt, QDateTime::currentDateTimeUtc(), true, generation, ownerID, serverGenerationID,
        std::nullopt, std::nullopt, std::nullopt, false, std::nullopt);
    m_metadata.flowSyncStatus.insert(CacheMetadata::key(id), std::move(tombstone));
    if (!persistMetadataLocked()) {
        m_metadata = rollback;
        return std::nullopt;
    }
    const FlowCacheTicket ticket = ticketLocked(id, generation);
    QString error;
    if (!removeIfPresent(payloadPathLocked(id), &error)) {
        qWarning().noquote() << "⚠️ Ziri tombstoned but local payload removal failed:" << error;
        return ticket;
    }
    const QString prefix = QStringLiteral(".recovery-") + decoding::upperUuidText(id) + QLatin1Char('-');
    Status swept = visitDirectEntriesLocked(m_flowsDirectory, kMaxDirectoryEntries, [&](const DirectoryEntry &entry) -> Status {
        if (entry.name.startsWith(prefix))
            QFile::remove(entry.path);
        return {};
    });
    if (!swept) {
        qWarning().noquote() << "⚠️ Ziri tombstoned but local payload removal failed:" << swept.error().description;
        return ticket;
    }
    removeSyncedBaselineLocked(id);
    return ticket;
}

QCoro::Task<std::optional<FlowCacheTicket>> LocalCacheManager::beginFlowDeletionAsync(
    QUuid id, std::optional<QString> ownerID, std::optional<QString> serverGenerationID, QString expectedAccountID)
{
    const auto scope = captureReadyAccountScope(expectedAccountID);
    if (!scope)
        co_return std::nullopt;
    // Named on purpose: see AsyncWork.h.
    auto pendingWork = awaitOnQueue(m_diskQueue,
                                    [this, id, ownerID, serverGenerationID, scope = *scope]() -> std::optional<FlowCacheTicket> {
                                        if (!readScopeIsCurrentLocked(scope))
                                            return std::nullopt;
                                        return beginFlowDeletionLocked(id, ownerID, serverGenerationID);
                                    });
    co_return co_await pendingWork;
}

QList<PendingFlowDeletion> LocalCacheManager::getPendingDeletions()
{
    auto result = m_diskQueue.sync([&] {
        QList<PendingFlowDeletion> deletions;
        for (auto it = m_metadata.flowSyncStatus.cbegin(); it != m_metadata.flowSyncStatus.cend(); ++it) {
            if (!it.value().isDeleted)
                continue;
            const auto id = decoding::parseUuidText(it.key());
            if (!id)
                continue;
            deletions.append(PendingFlowDeletion{*id, it.value().deletionOwnerID, it.value().deletionServerGenerationID,
                                                 ticketLocked(*id, it.value().generation)});
        }
        return deletions;
    });
    return result ? std::move(*result) : QList<PendingFlowDeletion>{};
}

bool LocalCacheManager::completeFlowDeletionLocked(const FlowCacheTicket &ticket)
{
    if (!matchesLocked(ticket) || !m_metadata.status(ticket.flowID)->isDeleted)
        return false;
    QString error;
    if (!removeIfPresent(payloadPathLocked(ticket.flowID), &error)) {
        qWarning().noquote() << "❌ Remote deletion succeeded but local cleanup failed; retaining tombstone:" << error;
        return false;
    }
    removeSyncedBaselineLocked(ticket.flowID);
    const QString key = CacheMetadata::key(ticket.flowID);
    const auto previous = m_metadata.flowSyncStatus.value(key);
    m_metadata.flowSyncStatus.remove(key);
    if (!persistMetadataLocked()) {
        m_metadata.flowSyncStatus.insert(key, previous);
        return false;
    }
    qInfo().noquote() << "🧹 Cleared acknowledged deletion tombstone for:" << decoding::upperUuidText(ticket.flowID);
    return true;
}

QCoro::Task<bool> LocalCacheManager::completeFlowDeletionAsync(FlowCacheTicket ticket)
{
    // Named on purpose: see AsyncWork.h.
    auto pendingWork = awaitOnQueue(m_diskQueue, [this, ticket] { return completeFlowDeletionLocked(ticket); });
    co_return co_await pendingWork;
}

} // namespace qs
