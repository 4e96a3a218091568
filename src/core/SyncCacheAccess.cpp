#include "core/SyncCacheAccess.h"

#include "core/LocalCacheManager.h"

namespace qs {
namespace {

// Plain typed calls: a changed cache signature fails to compile here rather
// than quietly turning the sync into a no-op.
class LocalCacheSyncAccess final : public SyncCacheAccess {
public:
    explicit LocalCacheSyncAccess(LocalCacheManager &cache) : m_cache(cache) {}

    std::optional<QString> visibleAccountID() override { return m_cache.activeUserID(); }
    bool isActiveUser(const QString &accountID) override { return m_cache.isActiveUser(accountID); }

    int getPendingSyncCount() override { return m_cache.getPendingSyncCount(); }

    std::vector<FlowCacheTicket> getPendingFlowTickets() override
    {
        const QList<FlowCacheTicket> tickets = m_cache.getPendingFlowTickets();
        return {tickets.cbegin(), tickets.cend()};
    }

    std::optional<PendingFlowSnapshot> loadPendingFlowSnapshot(const FlowCacheTicket &ticket) override
    {
        return m_cache.loadPendingFlowSnapshot(ticket);
    }

    std::vector<PendingFlowDeletion> getPendingDeletions() override
    {
        const QList<PendingFlowDeletion> deletions = m_cache.getPendingDeletions();
        return {deletions.cbegin(), deletions.cend()};
    }

    bool isTicketCurrent(const FlowCacheTicket &ticket) override { return m_cache.isTicketCurrent(ticket); }

    bool pendingGenerationHasStructuralEdits(const FlowCacheTicket &ticket) override
    {
        return m_cache.pendingGenerationHasStructuralEdits(ticket);
    }

    std::optional<SyncedFlowBaseline> loadSyncedDocumentBaseline(const QUuid &id) override
    {
        return m_cache.loadSyncedDocumentBaseline(id);
    }

    std::optional<FlowGrid> loadSyncedBaseline(const QUuid &id) override { return m_cache.loadSyncedBaseline(id); }

    std::optional<SavedFlow> loadLocalFlow(const QUuid &id) override { return m_cache.loadLocalFlow(id); }

    bool markFlowAsSynced(const FlowCacheTicket &ticket, const QDateTime &timestamp, const std::optional<FlowGrid> &serverGrid,
                          const std::optional<SavedFlow> &serverFlow) override
    {
        return m_cache.markFlowAsSynced(ticket, timestamp, serverGrid, serverFlow);
    }

    bool adoptSyncedFlow(const SavedFlow &flow, const FlowCacheTicket &replacing, const QDateTime &timestamp) override
    {
        return m_cache.adoptSyncedFlow(flow, replacing, timestamp);
    }

    QCoro::Task<std::optional<FlowCacheTicket>> saveFlowLocallyWithTicket(SavedFlow flow,
                                                                          std::optional<QString> expectedAccountID,
                                                                          bool structuralEdit) override
    {
        auto save = m_cache.saveFlowLocallyWithTicket(std::move(flow), std::move(expectedAccountID), structuralEdit);
        std::optional<FlowCacheTicket> ticket = co_await save;
        co_return ticket;
    }

private:
    LocalCacheManager &m_cache;
};

} // namespace

SyncCacheAccess &localCacheSyncAccess()
{
    static LocalCacheSyncAccess access(LocalCacheManager::shared());
    return access;
}

} // namespace qs
