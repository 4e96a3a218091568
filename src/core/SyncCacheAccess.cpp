#include "core/SyncCacheAccess.h"

#include "core/LocalCacheManager.h"

#include <QSet>
#include <QtGlobal>

#include <concepts>
#include <mutex>

namespace qs {
namespace {

// Logs once per missing cache operation, so a build whose cache lacks one is
// visible in the console instead of silently never syncing.
void reportMissing(const char *operation)
{
    static std::mutex lock;
    static QSet<QString> reported;
    std::lock_guard guard(lock);
    if (reported.contains(QLatin1String(operation)))
        return;
    reported.insert(QLatin1String(operation));
    qWarning().noquote() << QStringLiteral("⚠️ Local cache offers no %1; offline sync skips it")
                                .arg(QLatin1String(operation));
}

template <typename Cache>
class CacheAdapter final : public SyncCacheAccess {
public:
    explicit CacheAdapter(Cache &cache) : m_cache(cache) {}

    std::optional<QString> visibleAccountID() override
    {
        if constexpr (requires(Cache &c) { { c.visibleAccountID() } -> std::convertible_to<std::optional<QString>>; })
            return m_cache.visibleAccountID();
        else
            return m_cache.activeUserID();
    }

    bool isActiveUser(const QString &accountID) override
    {
        if constexpr (requires(Cache &c) { { c.isActiveUser(accountID) } -> std::convertible_to<bool>; }) {
            return m_cache.isActiveUser(accountID);
        } else {
            const std::optional<QString> active = m_cache.activeUserID();
            return active && *active == LocalCacheManager::normalizedAccountID(accountID);
        }
    }

    int getPendingSyncCount() override
    {
        if constexpr (requires(Cache &c) { { c.getPendingSyncCount() } -> std::convertible_to<int>; }) {
            return int(m_cache.getPendingSyncCount());
        } else {
            reportMissing("getPendingSyncCount");
            return 0;
        }
    }

    std::vector<PendingFlowSnapshot> getPendingFlowSnapshots() override
    {
        if constexpr (requires(Cache &c) { c.getPendingFlowSnapshots(); }) {
            std::vector<PendingFlowSnapshot> out;
            for (const auto &snapshot : m_cache.getPendingFlowSnapshots())
                out.push_back(PendingFlowSnapshot{snapshot.flow, snapshot.ticket});
            return out;
        } else {
            reportMissing("getPendingFlowSnapshots");
            return {};
        }
    }

    std::vector<PendingFlowDeletion> getPendingDeletions() override
    {
        if constexpr (requires(Cache &c) { c.getPendingDeletions(); }) {
            std::vector<PendingFlowDeletion> out;
            for (const auto &deletion : m_cache.getPendingDeletions())
                out.push_back(deletion);
            return out;
        } else {
            reportMissing("getPendingDeletions");
            return {};
        }
    }

    bool isTicketCurrent(const FlowCacheTicket &ticket) override
    {
        if constexpr (requires(Cache &c) { { c.isTicketCurrent(ticket) } -> std::convertible_to<bool>; }) {
            return m_cache.isTicketCurrent(ticket);
        } else {
            reportMissing("isTicketCurrent");
            return false;
        }
    }

    bool pendingGenerationHasStructuralEdits(const FlowCacheTicket &ticket) override
    {
        if constexpr (requires(Cache &c) {
                          { c.pendingGenerationHasStructuralEdits(ticket) } -> std::convertible_to<bool>;
                      }) {
            return m_cache.pendingGenerationHasStructuralEdits(ticket);
        } else {
            // Unknown counts as structural: the offline version is then kept
            // as a copy rather than merged on a guess.
            reportMissing("pendingGenerationHasStructuralEdits");
            return true;
        }
    }

    std::optional<SyncedFlowBaseline> loadSyncedDocumentBaseline(const QUuid &id) override
    {
        if constexpr (requires(Cache &c) {
                          { c.loadSyncedDocumentBaseline(id) } -> std::convertible_to<std::optional<SyncedFlowBaseline>>;
                      }) {
            return m_cache.loadSyncedDocumentBaseline(id);
        } else {
            reportMissing("loadSyncedDocumentBaseline");
            return std::nullopt;
        }
    }

    std::optional<FlowGrid> loadSyncedBaseline(const QUuid &id) override
    {
        if constexpr (requires(Cache &c) { { c.loadSyncedBaseline(id) } -> std::convertible_to<std::optional<FlowGrid>>; }) {
            return m_cache.loadSyncedBaseline(id);
        } else {
            reportMissing("loadSyncedBaseline");
            return std::nullopt;
        }
    }

    std::optional<SavedFlow> loadLocalFlow(const QUuid &id) override
    {
        if constexpr (requires(Cache &c) { { c.loadLocalFlow(id) } -> std::convertible_to<std::optional<SavedFlow>>; }) {
            return m_cache.loadLocalFlow(id);
        } else {
            reportMissing("loadLocalFlow");
            return std::nullopt;
        }
    }

    bool markFlowAsSynced(const FlowCacheTicket &ticket, const QDateTime &timestamp, const std::optional<FlowGrid> &serverGrid,
                          const std::optional<SavedFlow> &serverFlow) override
    {
        if constexpr (requires(Cache &c) {
                          { c.markFlowAsSynced(ticket, timestamp, serverGrid, serverFlow) } -> std::convertible_to<bool>;
                      }) {
            return m_cache.markFlowAsSynced(ticket, timestamp, serverGrid, serverFlow);
        } else {
            reportMissing("markFlowAsSynced");
            return false;
        }
    }

    bool adoptSyncedFlow(const SavedFlow &flow, const FlowCacheTicket &replacing, const QDateTime &timestamp) override
    {
        if constexpr (requires(Cache &c) { { c.adoptSyncedFlow(flow, replacing, timestamp) } -> std::convertible_to<bool>; }) {
            return m_cache.adoptSyncedFlow(flow, replacing, timestamp);
        } else {
            reportMissing("adoptSyncedFlow");
            return false;
        }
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
    Cache &m_cache;
};

} // namespace

SyncCacheAccess &localCacheSyncAccess()
{
    static CacheAdapter<LocalCacheManager> adapter(LocalCacheManager::shared());
    return adapter;
}

} // namespace qs
