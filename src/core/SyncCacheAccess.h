#pragma once

#include "core/FlowCacheTicket.h"
#include "core/LocalCacheManager.h"
#include "core/SavedFlow.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace qs {

// What the offline sync needs of the local flow cache. Every call is
// synchronous and must not be made from the cache's disk queue. The
// application and the tests use localCacheSyncAccess().
class SyncCacheAccess {
public:
    virtual ~SyncCacheAccess() = default;

    // Account scope.
    virtual std::optional<QString> visibleAccountID() = 0;
    virtual bool isActiveUser(const QString &accountID) = 0;

    // The ledger: pending uploads and deletion tombstones.
    virtual int getPendingSyncCount() = 0;
    virtual std::vector<PendingFlowSnapshot> getPendingFlowSnapshots() = 0;
    virtual std::vector<PendingFlowDeletion> getPendingDeletions() = 0;
    virtual bool isTicketCurrent(const FlowCacheTicket &ticket) = 0;
    virtual bool pendingGenerationHasStructuralEdits(const FlowCacheTicket &ticket) = 0;

    // Merge bases: the full baseline, else the bare grid older caches kept.
    virtual std::optional<SyncedFlowBaseline> loadSyncedDocumentBaseline(const QUuid &id) = 0;
    virtual std::optional<FlowGrid> loadSyncedBaseline(const QUuid &id) = 0;

    virtual std::optional<SavedFlow> loadLocalFlow(const QUuid &id) = 0;

    // Both refuse a ticket that is no longer current.
    virtual bool markFlowAsSynced(const FlowCacheTicket &ticket, const QDateTime &timestamp,
                                  const std::optional<FlowGrid> &serverGrid,
                                  const std::optional<SavedFlow> &serverFlow) = 0;
    virtual bool adoptSyncedFlow(const SavedFlow &flow, const FlowCacheTicket &replacing,
                                 const QDateTime &timestamp) = 0;

    virtual QCoro::Task<std::optional<FlowCacheTicket>> saveFlowLocallyWithTicket(
        SavedFlow flow, std::optional<QString> expectedAccountID, bool structuralEdit) = 0;

};

// The shared LocalCacheManager seen through the interface above. Operations
// the cache does not offer yet answer "nothing pending" / "refused" and log
// once, so a run never uploads on a guess.
SyncCacheAccess &localCacheSyncAccess();

} // namespace qs
