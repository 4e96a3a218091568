// Replacing a cached flow by a copy the server already holds.

#include "core/LocalCacheManager.h"

#include "platform/AsyncWork.h"
#include "platform/Files.h"

#include <QFile>
#include <QLoggingCategory>

namespace qs {

bool LocalCacheManager::adoptSyncedFlowLocked(const SavedFlow &flow, const FlowCacheTicket &replacing,
                                              const QDateTime &timestamp)
{
    if (flow.id != replacing.flowID || !matchesLocked(replacing))
        return false;
    const bool structural = m_metadata.status(flow.id)->hasStructuralEdits;
    auto bytes = encodeFlowLocked(flow);
    const QString sidecar = payloadRecoveryPathLocked(flow.id, replacing.generation, structural);
    Status written = bytes ? files::writeAtomically(sidecar, *bytes) : Status(bytes.error());
    if (written)
        written = files::writeAtomically(payloadPathLocked(flow.id), *bytes);
    if (written)
        written = writeSyncedBaselineLocked(flow);
    if (!written) {
        qWarning().noquote() << "❌ Failed to adopt synced flow:" << written.error().description;
        return false;
    }
    auto *status = m_metadata.status(flow.id);
    const auto previous = *status;
    status->isSynced = true;
    status->isDeleted = false;
    status->lastSyncedTimestamp = timestamp;
    status->lastModifiedTimestamp = flow.lastModified;
    status->payloadDigest = payloadDigest(*bytes);
    // The reader's cuts, so the entry in memory is the one a restart reads
    // back (the incarnation test of a later adoption compares it).
    status->serverGenerationID = CacheMetadata::capped(flow.generationId, 512);
    status->serverRev = CacheMetadata::boundedServerRev(flow.rev);
    status->hasStructuralEdits = false;
    if (!persistMetadataLocked()) {
        *m_metadata.status(flow.id) = previous;
        return false;
    }
    QFile::remove(sidecar);
    return true;
}

bool LocalCacheManager::adoptSyncedFlow(const SavedFlow &flow, const FlowCacheTicket &replacing,
                                        const QDateTime &timestamp)
{
    return m_diskQueue.sync([&] { return adoptSyncedFlowLocked(flow, replacing, timestamp); }).valueOr(false);
}

bool LocalCacheManager::adoptServerFlowIfUnmodifiedLocked(const SavedFlow &flow, const QDateTime &timestamp,
                                                          const std::optional<QString> &expectedAccountID)
{
    if ((expectedAccountID && *expectedAccountID != m_activeAccountID) || m_flowsDirectory.isEmpty())
        return false;
    const auto *existing = m_metadata.status(flow.id);
    if (existing) {
        if (existing->isDeleted || !existing->isSynced)
            return false;
        if (existing->serverGenerationID && flow.generationId && *existing->serverGenerationID != *flow.generationId)
            return false;
        if (existing->serverRev && flow.rev && *flow.rev < *existing->serverRev)
            return false;
    }
    const std::optional<CacheMetadata::FlowSyncStatus> previous = existing ? std::optional(*existing) : std::nullopt;
    auto bytes = encodeFlowLocked(flow);
    Status written = bytes ? files::writeAtomically(payloadPathLocked(flow.id), *bytes) : Status(bytes.error());
    if (written)
        written = writeSyncedBaselineLocked(flow);
    if (!written) {
        qWarning().noquote() << "❌ Failed to cache server flow:" << written.error().description;
        return false;
    }
    const QString key = CacheMetadata::key(flow.id);
    m_metadata.flowSyncStatus.insert(
        key, CacheMetadata::FlowSyncStatus::make(true, timestamp, flow.lastModified, false,
                                                 nextGenerationLocked(flow.id), std::nullopt, std::nullopt,
                                                 payloadDigest(*bytes), flow.generationId, flow.rev, false,
                                                 CacheMetadata::FlowListProjection::fromFlow(flow)));
    if (!persistMetadataLocked()) {
        if (previous)
            m_metadata.flowSyncStatus.insert(key, *previous);
        else
            m_metadata.flowSyncStatus.remove(key);
        return false;
    }
    return true;
}

QCoro::Task<bool> LocalCacheManager::adoptServerFlowIfUnmodifiedAsync(SavedFlow flow, QDateTime timestamp,
                                                                      QString expectedAccountID)
{
    const auto scope = captureReadyAccountScope(expectedAccountID);
    if (!scope)
        co_return false;
    // Named on purpose: see AsyncWork.h.
    auto pendingWork = awaitOnQueue(m_diskQueue, [this, flow, timestamp, scope = *scope] {
        if (!readScopeIsCurrentLocked(scope))
            return false;
        return adoptServerFlowIfUnmodifiedLocked(flow, timestamp, scope.accountID);
    });
    co_return co_await pendingWork;
}

} // namespace qs
