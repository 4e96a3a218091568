#pragma once

#include "core/FlowCacheTicket.h"
#include "core/SavedFlow.h"

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace qs {

class NetworkPathMonitor;
class SyncCacheAccess;
class Timer;
class UrlSession;
class WorkItem;
struct PendingFlowSnapshot;
struct PendingFlowDeletion;

// The outcome of one reachability probe.
struct ProbeResult {
    // The application counts as online.
    bool online = false;
    // The backend itself answered (not only a public site).
    bool backendReachable = false;

    bool operator==(const ProbeResult &) const = default;
};

// What the dashboard shows about offline work.
struct SyncStatus {
    enum class Kind { Pending, Error, Synced, Syncing, Offline };

    Kind kind = Kind::Synced;
    int count = 0;   // Pending only
    QString message; // Error only

    static SyncStatus pending(int count) { return {Kind::Pending, count, {}}; }
    static SyncStatus error(QString message) { return {Kind::Error, 0, std::move(message)}; }
    static SyncStatus synced() { return {}; }
    static SyncStatus syncing() { return {Kind::Syncing, 0, {}}; }
    static SyncStatus offline() { return {Kind::Offline, 0, {}}; }

    bool operator==(const SyncStatus &) const = default;
};

// Failed uploads are counted per local save generation, so a newer save of
// the same flow starts again at zero.
struct RetryKey {
    QString accountID;
    QUuid flowID;
    quint64 generation = 0;

    static RetryKey from(const FlowCacheTicket &ticket) { return {ticket.accountID, ticket.flowID, ticket.generation}; }
    bool operator==(const RetryKey &) const = default;
};
size_t qHash(const RetryKey &key, size_t seed = 0) noexcept;

// Every delay of the manager, in seconds, so tests can run it fast.
struct SyncTimings {
    double minProbeSpacing = 0.4;
    double probeSettleDelay = 0.5;
    double probeTimeout = 6.0;
    double periodicProbeInterval = 25.0;
    // A failed probe on a usable path is confirmed this much later
    // before the state turns offline.
    double offlineConfirmationDelay = 1.5;
    double offlineRecheckDelay = 5.0;
    // Between the state turning online and the pending-sync run.
    double onlineSyncDelay = 1.5;
    // A failed upload is retried after min(2^n, 60) times this.
    double retryUnit = 1.0;
};

// Decides whether the backend can be reached (path monitor plus HEAD/GET
// probes, with two public sites as fallback), publishes the confirmed state
// to the backend client and OfflineState, and uploads offline work when the
// network returns: pending flows one at a time (merged against the last
// synced baseline when the server moved on), then journaled deletions.
//
// Lives on the main thread; probes and runs are coroutines there, and every
// asynchronous result is fenced (probe generation, cache ticket, account)
// rather than cancelled. isOnline() and scheduleProbe() may be called from
// any thread.
class SyncManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isOnline READ isOnline NOTIFY onlineChanged)

public:
    using Timings = SyncTimings;

    // Settings naming the two public sites probed when the backend does not
    // answer ("https://" and a host); the two defaults below stand in for a
    // key that is not set.
    static inline const QString kPrimaryFallbackProbeURLKey = QStringLiteral("quillstone.reachability.fallbackProbeURL1");
    static inline const QString kSecondaryFallbackProbeURLKey = QStringLiteral("quillstone.reachability.fallbackProbeURL2");
    static inline const QString kDefaultPrimaryFallbackProbeURL = QStringLiteral("https://www.google.com");
    static inline const QString kDefaultSecondaryFallbackProbeURL = QStringLiteral("https://www.cloudflare.com");

    static inline const QString kFlowConflictDetected = QStringLiteral("flowConflictDetected");
    static constexpr int kMaxOfflineRechecks = 3;

    // Created on first use without side effects; start() begins monitoring.
    static SyncManager &shared();

    // A manager over `cache` (the shared flow cache when null). Nothing runs
    // until start().
    explicit SyncManager(Timings timings = {}, SyncCacheAccess *cache = nullptr, QObject *parent = nullptr);
    ~SyncManager() override;

    // Starts the path monitor (unless `monitorPath` is false), the periodic
    // probe and the first probe ("init"). Main thread, once.
    void start(bool monitorPath = true);

    // ---- reachability ----
    // The last confirmed state; online until a probe has said otherwise.
    bool isOnline() const;
    // Stores the confirmed state; whether it changed.
    bool setOnline(bool online);
    bool backendReachable() const;

    // One complete probe; changes no state.
    QCoro::Task<ProbeResult> probeReachability();
    // probeReachability().online.
    QCoro::Task<bool> verifyReachability();
    void forceReachabilityCheck();
    void recheckReachability();
    // Starts a new probe generation after `delay` seconds; an unforced
    // request within minProbeSpacing of a probe still running is dropped.
    void scheduleProbe(double delay, const QString &reason, bool force);

    // The path monitor's verdict; the monitor calls this, tests may too.
    void handlePathUpdate(bool satisfied);
    // The single place the confirmed state changes. Main thread.
    void applyOnlineState(bool online, const QString &reason);

    QList<QUrl> fallbackProbeURLs() const { return m_fallbackProbeURLs; }
    void setFallbackProbeURLs(QList<QUrl> urls) { m_fallbackProbeURLs = std::move(urls); }
    // Replaces the two default sites for managers created afterwards (none
    // restores them); tests pass an empty list so nothing leaves the machine.
    static void setDefaultFallbackProbeURLsForTesting(std::optional<QStringList> sites);
    int offlineRecheckCount() const { return m_offlineRecheckCount; }

    // ---- sync status and runs ----
    SyncStatus syncStatus() const { return m_syncStatus; }
    bool isSyncing() const;
    // Recounts pending work and publishes the status. Not from the cache's
    // disk queue.
    void updatePendingStatus();
    // One pending-sync run; returns when it is over. Runs never overlap.
    QCoro::Task<void> syncPendingFlows();
    // Starts a run on the main loop and returns at once; any thread.
    void triggerManualSync();
    // Flows with a live collaboration session are left to that session;
    // the integrator passes the realtime registry's test here.
    void setLiveSessionFilter(std::function<bool(const QUuid &)> hasLiveSession);

    static constexpr int maxRetryAttempts = 5;
    int retryCount(const FlowCacheTicket &ticket) const;

    // Same account, flow and generation always give the same id, so a
    // retried sync never makes a second conflict copy.
    static QUuid legacyConflictRecoveryID(const QString &accountID, const QUuid &flowID, quint64 generation);

signals:
    void onlineChanged(bool online);
    void syncStatusChanged(const qs::SyncStatus &status);

private:
    struct ProbeRun;
    enum class RemoteFetch { Found, Failed, NotFound };
    struct RemoteFetchResult {
        RemoteFetch kind = RemoteFetch::Failed;
        std::optional<SavedFlow> flow;
        QString message;
    };

    // probes
    void startNetworkMonitoring();
    void startPeriodicProbe();
    void cancelProbe();
    bool markProbeIssued(quint64 generation);
    bool isCurrentProbe(quint64 generation) const;
    bool commitBackendProbe(bool reachable, quint64 generation);
    void finishProbe(quint64 generation);
    QCoro::Task<void> runProbe(quint64 generation, double delay, QString reason, std::shared_ptr<ProbeRun> run);
    // One complete probe whose requests stop when `run` is cancelled.
    QCoro::Task<ProbeResult> probeReachability(std::shared_ptr<ProbeRun> run);
    void probeURL(const QUrl &url, std::shared_ptr<ProbeRun> run, std::function<void(bool)> done);
    void sendProbe(const QUrl &url, const QByteArray &method, std::shared_ptr<ProbeRun> run,
                   std::function<void(bool)> done);
    void probeAnyFallback(std::shared_ptr<ProbeRun> run, std::function<void(bool)> done);
    UrlSession *probeSession();
    bool pathSatisfied() const;
    void setPathSatisfied(bool satisfied);
    void setBackendReachable(bool reachable);
    bool canFlushPendingBacklog() const;
    void setSyncStatus(const SyncStatus &status);
    void publishStatusLater(const SyncStatus &status);
    void publishPendingStatus(int count);
    void publishPendingStatusNow(); // main thread

    // runs
    bool beginSyncIfIdle();
    void finishSync();
    int incrementRetry(const FlowCacheTicket &ticket);
    void clearRetry(const FlowCacheTicket &ticket);

    // one flow
    QCoro::Task<bool> syncFlow(PendingFlowSnapshot snapshot);
    QCoro::Task<bool> syncDeletion(PendingFlowDeletion deletion);
    QCoro::Task<RemoteFetchResult> fetchRemoteFlow(SavedFlow flow);
    QCoro::Task<std::pair<bool, std::optional<QString>>> pushRawToBackend(SavedFlow flow, FlowCacheTicket ticket);
    QCoro::Task<bool> uploadAsIs(SavedFlow local, FlowCacheTicket ticket);
    QCoro::Task<bool> finishByAdoption(SavedFlow flow, FlowCacheTicket ticket, QDateTime timestamp);
    void announceCopy(const SavedFlow &copy, const FlowCacheTicket &ticket);
    void postFlowsDidChange(const QVariant &object);

    // conflict copies
    QCoro::Task<std::optional<SavedFlow>> preserveLegacyConflictCopy(SavedFlow local, FlowCacheTicket originalTicket);
    void handleConflict(const SavedFlow &local, const SavedFlow &remote);

    const Timings m_timings;
    SyncCacheAccess *m_cache;
    SyncStatus m_syncStatus;
    bool m_publishedOnline = true;
    bool m_started = false;

    NetworkPathMonitor *m_monitor = nullptr;
    UrlSession *m_probeSession = nullptr;
    std::unique_ptr<Timer> m_periodicProbeTimer;               // main thread
    std::shared_ptr<WorkItem> m_pendingOnlineSyncWork;         // main thread
    int m_offlineRecheckCount = 0;                             // main thread
    QList<QUrl> m_fallbackProbeURLs;
    std::function<bool(const QUuid &)> m_hasLiveSession;

    // Guards the fields below; held for single reads and writes only.
    mutable std::mutex m_stateLock;
    bool m_storedOnline = true;
    bool m_isSyncing = false;
    QHash<RetryKey, int> m_retryAttempts;
    std::shared_ptr<ProbeRun> m_probeTask;
    std::optional<qint64> m_lastProbeAtMs;
    quint64 m_probeGeneration = 0;
    bool m_backendReachable = false;
    bool m_storedPathSatisfied = true;
};

} // namespace qs

Q_DECLARE_METATYPE(qs::SyncStatus)
