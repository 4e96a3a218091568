#pragma once

// The flow service's calls into the cache, the sync manager, the temp-folder
// store and the live collaboration session, in one place. Those services are
// growing in parallel: each call below uses the service's own operation when
// it exists with the expected shape and otherwise answers the conservative
// "nothing there" (no cached copy, no ticket, not current), printing once
// that it did, so a missing piece shows up as a refused save or an empty
// fallback rather than as a silent success.

#include "core/FlowCacheTicket.h"
#include "core/LocalCacheManager.h"
#include "core/PendingFlowDeletion.h"
#include "core/SavedFlow.h"
#include "core/SyncManager.h"
#include "flow/FlowCollaborationManager.h"
#include "flow/FlowTempFolderStore.h"

#if __has_include("flow/RealtimeFlowRegistry.h")
#include "flow/RealtimeFlowRegistry.h"
#define QS_HAS_REALTIME_FLOW_REGISTRY 1
#endif

#include <QDateTime>
#include <QList>
#include <QLoggingCategory>
#include <QSet>
#include <QString>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <concepts>
#include <mutex>
#include <optional>

namespace qs::flowservice {

inline void reportMissing(const char *operation)
{
    static std::mutex lock;
    static QSet<QByteArray> reported;
    std::lock_guard guard(lock);
    if (reported.contains(operation))
        return;
    reported.insert(operation);
    qWarning().noquote() << "⚠️ Flow service: dependency not available yet:" << operation;
}

template <typename Cache = LocalCacheManager>
bool isActiveUser(Cache &cache, const QString &accountID)
{
    if constexpr (requires { { cache.isActiveUser(accountID) } -> std::convertible_to<bool>; })
        return cache.isActiveUser(accountID);
    else
        return cache.activeUserID() == Cache::normalizedAccountID(accountID);
}

template <typename Cache = LocalCacheManager>
QCoro::Task<std::optional<SavedFlow>> loadLocalFlow(Cache &cache, QUuid id, std::optional<QString> accountID)
{
    if constexpr (requires {
                      { cache.loadLocalFlowAsync(id, accountID) }
                          -> std::same_as<QCoro::Task<std::optional<SavedFlow>>>;
                  }) {
        auto pending = cache.loadLocalFlowAsync(id, accountID);
        co_return co_await pending;
    } else {
        reportMissing("LocalCacheManager::loadLocalFlowAsync");
        co_return std::nullopt;
    }
}

template <typename Cache = LocalCacheManager>
std::optional<QList<SavedFlow>> loadLocalFlowListMetadata(Cache &cache, std::optional<QString> accountID)
{
    if constexpr (requires { { cache.loadLocalFlowListMetadata(accountID)->flows } -> std::convertible_to<QList<SavedFlow>>; }) {
        auto list = cache.loadLocalFlowListMetadata(accountID);
        if (!list)
            return std::nullopt;
        return list->flows;
    } else if constexpr (requires {
                             { cache.loadLocalFlowListMetadata(accountID) }
                                 -> std::convertible_to<std::optional<QList<SavedFlow>>>;
                         }) {
        return cache.loadLocalFlowListMetadata(accountID);
    } else {
        reportMissing("LocalCacheManager::loadLocalFlowListMetadata");
        return std::nullopt;
    }
}

template <typename Cache = LocalCacheManager>
QList<PendingFlowDeletion> getPendingDeletions(Cache &cache)
{
    if constexpr (requires { { cache.getPendingDeletions() } -> std::convertible_to<QList<PendingFlowDeletion>>; }) {
        return cache.getPendingDeletions();
    } else {
        reportMissing("LocalCacheManager::getPendingDeletions");
        return {};
    }
}

template <typename Cache = LocalCacheManager>
bool isFlowPendingSync(Cache &cache, const QUuid &id)
{
    if constexpr (requires { { cache.isFlowPendingSync(id) } -> std::convertible_to<bool>; }) {
        return cache.isFlowPendingSync(id);
    } else {
        reportMissing("LocalCacheManager::isFlowPendingSync");
        return false;
    }
}

template <typename Cache = LocalCacheManager>
bool isTicketCurrent(Cache &cache, const FlowCacheTicket &ticket)
{
    if constexpr (requires { { cache.isTicketCurrent(ticket) } -> std::convertible_to<bool>; }) {
        return cache.isTicketCurrent(ticket);
    } else {
        reportMissing("LocalCacheManager::isTicketCurrent");
        return false;
    }
}

template <typename Cache = LocalCacheManager>
QCoro::Task<bool> markFlowAsPending(Cache &cache, FlowCacheTicket ticket)
{
    if constexpr (requires { { cache.markFlowAsPendingAsync(ticket) } -> std::same_as<QCoro::Task<bool>>; }) {
        auto pending = cache.markFlowAsPendingAsync(ticket);
        co_return co_await pending;
    } else {
        reportMissing("LocalCacheManager::markFlowAsPendingAsync");
        co_return false;
    }
}

template <typename Cache = LocalCacheManager>
QCoro::Task<bool> recordServerIdentity(Cache &cache, FlowCacheTicket ticket, SavedFlow uploaded,
                                       QString generationID, std::optional<qint64> rev)
{
    if constexpr (requires {
                      { cache.recordServerIdentityAsync(ticket, uploaded, generationID, rev) }
                          -> std::same_as<QCoro::Task<bool>>;
                  }) {
        auto pending = cache.recordServerIdentityAsync(ticket, uploaded, generationID, rev);
        co_return co_await pending;
    } else {
        reportMissing("LocalCacheManager::recordServerIdentityAsync");
        co_return false;
    }
}

template <typename Cache = LocalCacheManager>
QCoro::Task<bool> markFlowAsSynced(Cache &cache, FlowCacheTicket ticket, QDateTime timestamp,
                                   std::optional<FlowGrid> serverGrid, std::optional<SavedFlow> serverFlow)
{
    if constexpr (requires {
                      { cache.markFlowAsSyncedAsync(ticket, timestamp, serverGrid, serverFlow) }
                          -> std::same_as<QCoro::Task<bool>>;
                  }) {
        auto pending = cache.markFlowAsSyncedAsync(ticket, timestamp, serverGrid, serverFlow);
        co_return co_await pending;
    } else {
        reportMissing("LocalCacheManager::markFlowAsSyncedAsync");
        co_return false;
    }
}

template <typename Cache = LocalCacheManager>
QCoro::Task<std::optional<FlowCacheTicket>> beginFlowDeletion(Cache &cache, QUuid id, std::optional<QString> ownerID,
                                                              std::optional<QString> serverGenerationID,
                                                              QString expectedAccountID)
{
    if constexpr (requires {
                      { cache.beginFlowDeletionAsync(id, ownerID, serverGenerationID, expectedAccountID) }
                          -> std::same_as<QCoro::Task<std::optional<FlowCacheTicket>>>;
                  }) {
        auto pending = cache.beginFlowDeletionAsync(id, ownerID, serverGenerationID, expectedAccountID);
        co_return co_await pending;
    } else {
        reportMissing("LocalCacheManager::beginFlowDeletionAsync");
        co_return std::nullopt;
    }
}

template <typename Cache = LocalCacheManager>
QCoro::Task<bool> completeFlowDeletion(Cache &cache, FlowCacheTicket ticket)
{
    if constexpr (requires { { cache.completeFlowDeletionAsync(ticket) } -> std::same_as<QCoro::Task<bool>>; }) {
        auto pending = cache.completeFlowDeletionAsync(ticket);
        co_return co_await pending;
    } else {
        reportMissing("LocalCacheManager::completeFlowDeletionAsync");
        co_return false;
    }
}

template <typename Sync = SyncManager>
void updatePendingStatus(Sync &sync)
{
    if constexpr (requires { sync.updatePendingStatus(); })
        sync.updatePendingStatus();
    else
        reportMissing("SyncManager::updatePendingStatus");
}

// Main thread.
template <typename Store = FlowTempFolderStore>
void purgeTempFolder(Store &store, const QUuid &flowID)
{
    if constexpr (requires { store.purge(flowID); })
        store.purge(flowID);
    else
        reportMissing("FlowTempFolderStore::purge");
}

// Whether the flow has a live collaboration session right now.
inline bool hasLiveSession(const QUuid &flowID)
{
#ifdef QS_HAS_REALTIME_FLOW_REGISTRY
    auto &registry = RealtimeFlowRegistry::shared();
    std::lock_guard lock(registry.lock);
    return registry.activeFlowIds.contains(flowID);
#else
    Q_UNUSED(flowID);
    return false;
#endif
}

// Writes the session's recovery journal; `done` hears once whether it is
// durable. Without a journal there is nothing durable to report.
template <typename Manager = FlowCollaborationManager>
void persistRealtimeJournal(Manager &manager, std::function<void(bool)> done)
{
    if constexpr (requires { manager.persistRealtimeJournal(done); }) {
        manager.persistRealtimeJournal(std::move(done));
    } else {
        reportMissing("FlowCollaborationManager::persistRealtimeJournal");
        done(false);
    }
}

template <typename Manager = FlowCollaborationManager>
void flushIfJoined(Manager &manager)
{
    if constexpr (requires {
                      { manager.isJoined() } -> std::convertible_to<bool>;
                      { manager.socketClient().isConnected() } -> std::convertible_to<bool>;
                      manager.flushPendingDeltas();
                      manager.flushPendingFullUpdate();
                  }) {
        if (manager.socketClient().isConnected() && manager.isJoined()) {
            manager.flushPendingDeltas();
            manager.flushPendingFullUpdate();
        }
    } else {
        reportMissing("FlowCollaborationManager flush");
    }
}

template <typename Manager = FlowCollaborationManager>
void queueDelta(Manager &manager, const QString &flowId, const std::optional<QString> &ownerId,
                const std::optional<QString> &flowPath, int row, int col, const QString &text,
                const std::optional<qint64> &authoringRev, const QList<int> &authoringShape)
{
    if constexpr (requires {
                      manager.queueDelta(flowId, ownerId, flowPath, row, col, text, authoringRev, authoringShape);
                  })
        manager.queueDelta(flowId, ownerId, flowPath, row, col, text, authoringRev, authoringShape);
    else
        reportMissing("FlowCollaborationManager::queueDelta");
}

// The process-wide client identifier sent with every upload as "client_id",
// so the backend can tell this run's own echoes from other clients' saves.
inline QString processClientId()
{
    static const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return id;
}
#if __has_include("flow/FlowSocketClient.h")
} // namespace qs::flowservice
#include "flow/FlowSocketClient.h"
namespace qs::flowservice {
template <typename Client = FlowSocketClient>
QString clientId()
{
    if constexpr (requires { { Client::clientId() } -> std::convertible_to<QString>; })
        return Client::clientId();
    else if constexpr (requires { { Client::clientId } -> std::convertible_to<QString>; })
        return Client::clientId;
    else
        return processClientId();
}
#else
inline QString clientId()
{
    return processClientId();
}
#endif

} // namespace qs::flowservice
