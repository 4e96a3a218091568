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
// synchronous, may wait on the cache's disk queue (reads, decoding, fsync)
// and must not be made from that queue; the sync makes them on the
// background pool, never on the main thread. The application and the tests
// use localCacheSyncAccess().
class SyncCacheAccess {
public:
    virtual ~SyncCacheAccess() = default;

    // Account scope.
    virtual std::optional<QString> visibleAccountID() = 0;
    virtual bool isActiveUser(const QString &accountID) = 0;

    // The ledger: pending uploads and deletion tombstones.
    virtual int getPendingSyncCount() = 0;
    // The pending flows in the ledger's order, without opening a payload;
    // each is then read on its own (none when its ticket is no longer
    // current or its payload cannot be read), so a run never holds the
    // whole backlog in memory.
    virtual std::vector<FlowCacheTicket> getPendingFlowTickets() = 0;
    virtual std::optional<PendingFlowSnapshot> loadPendingFlowSnapshot(const FlowCacheTicket &ticket) = 0;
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

// The shared LocalCacheManager seen through the interface above.
SyncCacheAccess &localCacheSyncAccess();

} // namespace qs
