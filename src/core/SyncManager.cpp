#include "core/SyncManager.h"

#include "core/FlowMerge.h"
#include "core/LocalCacheManager.h"
#include "core/SyncCacheAccess.h"
#include "core/VeruRazaraz.h"
#include "core/Constants.h"
#include "platform/AsyncWork.h"
#include "platform/Dispatch.h"
#include "platform/NetworkPathMonitor.h"
#include "platform/NotificationCenter.h"
#include "platform/UrlSession.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QThread>
#include <QTimer>
#include <QMetaObject>
#include <QtGlobal>

#include <qcoro/qcorotimer.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <coroutine>

namespace qs {

namespace {

void logLine(const QString &line)
{
    qInfo().noquote() << line;
}

std::chrono::milliseconds toMilliseconds(double seconds)
{
    return std::chrono::milliseconds(qint64(std::llround(qMax(0.0, seconds) * 1000.0)));
}

qint64 monotonicNowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Awaits a callback-style operation: `start` receives a completion that may
// be called on any thread; the coroutine resumes on its own thread, once.
template <typename T>
class CallbackAwaiter {
public:
    using Start = std::function<void(std::function<void(T)>)>;

    explicit CallbackAwaiter(Start start) : m_start(std::move(start)), m_state(std::make_shared<State>()) {}

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> awaiting)
    {
        auto *context = new QObject();
        auto state = m_state;
        m_start([state, context, awaiting](T value) {
            if (state->done.exchange(true))
                return;
            state->value.emplace(std::move(value));
            QMetaObject::invokeMethod(
                context,
                [context, awaiting] {
                    delete context;
                    awaiting.resume();
                },
                Qt::QueuedConnection);
        });
    }

    T await_resume() { return std::move(*m_state->value); }

private:
    struct State {
        std::atomic<bool> done{false};
        std::optional<T> value;
    };
    Start m_start;
    std::shared_ptr<State> m_state;
};

// A delay on a timer that `owner` owns. When the owner is destroyed first,
// the waiting coroutine is resumed at once instead of staying suspended for
// ever; by then its QPointer to the owner is null, so it ends there.
class OwnedDelay {
public:
    OwnedDelay(QObject *owner, std::chrono::milliseconds delay) : m_owner(owner), m_delay(delay) {}

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> awaiting)
    {
        auto *timer = new QTimer(m_owner);
        timer->setSingleShot(true);
        const auto ownerGone = QObject::connect(timer, &QObject::destroyed, [awaiting] { awaiting.resume(); });
        QObject::connect(timer, &QTimer::timeout, timer, [timer, ownerGone, awaiting] {
            QObject::disconnect(ownerGone);
            timer->deleteLater();
            awaiting.resume();
        });
        timer->start(m_delay);
    }

    void await_resume() const noexcept {}

private:
    QObject *m_owner;
    std::chrono::milliseconds m_delay;
};

// A value that arrives once, awaited later (or already there).
template <typename T>
class Deferred : public std::enable_shared_from_this<Deferred<T>> {
public:
    void resolve(T value)
    {
        std::function<void(T)> waiter;
        {
            std::lock_guard lock(m_lock);
            if (m_value)
                return;
            m_value = value;
            waiter = std::move(m_waiter);
        }
        if (waiter)
            waiter(std::move(value));
    }

    CallbackAwaiter<T> wait()
    {
        auto self = this->shared_from_this();
        return CallbackAwaiter<T>([self](std::function<void(T)> done) {
            std::optional<T> value;
            {
                std::lock_guard lock(self->m_lock);
                if (self->m_value)
                    value = self->m_value;
                else
                    self->m_waiter = std::move(done);
            }
            if (value)
                done(*value);
        });
    }

private:
    std::mutex m_lock;
    std::optional<T> m_value;
    std::function<void(T)> m_waiter;
};

std::mutex &defaultFallbackLock()
{
    static std::mutex lock;
    return lock;
}

// The sites probed when settings name none; tests replace them.
std::optional<QStringList> &defaultFallbackOverride()
{
    static std::optional<QStringList> sites;
    return sites;
}

QList<QUrl> configuredFallbackProbeURLs()
{
    std::optional<QStringList> defaults;
    {
        std::lock_guard guard(defaultFallbackLock());
        defaults = defaultFallbackOverride();
    }
    if (!defaults)
        defaults = QStringList{SyncManager::kDefaultPrimaryFallbackProbeURL,
                               SyncManager::kDefaultSecondaryFallbackProbeURL};
    const QString keys[] = {SyncManager::kPrimaryFallbackProbeURLKey, SyncManager::kSecondaryFallbackProbeURLKey};
    QList<QUrl> urls;
    for (qsizetype i = 0; i < 2; ++i) {
        const std::optional<QString> configured = UserDefaults::standard().string(keys[i]);
        const QString text = configured ? *configured : defaults->value(i);
        const QUrl url(text, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty())
            urls.append(url);
    }
    return urls;
}

QString uuidText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// The platform's default date description, e.g. "2025-03-01 14:05:09 +0000".
QString dateDescription(const QDateTime &date)
{
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" +0000");
}

} // namespace

// One scheduled probe: its generation and the transfers it may cancel.
// The backend and fallback requests of a probe run in child runs, so a
// replaced probe stops all of its requests while a fallback site that
// answers first stops only the other fallback.
struct SyncManager::ProbeRun {
    quint64 generation = 0;
    std::atomic<bool> cancelled{false};
    std::mutex lock;
    QList<std::weak_ptr<UrlTask>> tasks;
    QList<std::weak_ptr<ProbeRun>> children;

    void track(const UrlTaskPtr &task)
    {
        {
            std::lock_guard guard(lock);
            if (!cancelled.load()) {
                tasks.append(task);
                return;
            }
        }
        task->cancel();
    }

    std::shared_ptr<ProbeRun> child()
    {
        auto run = std::make_shared<ProbeRun>();
        {
            std::lock_guard guard(lock);
            if (!cancelled.load()) {
                children.append(run);
                return run;
            }
        }
        run->cancel();
        return run;
    }

    void cancel()
    {
        QList<std::weak_ptr<UrlTask>> taken;
        QList<std::weak_ptr<ProbeRun>> takenChildren;
        {
            std::lock_guard guard(lock);
            cancelled.store(true);
            taken.swap(tasks);
            takenChildren.swap(children);
        }
        for (const auto &weak : taken) {
            if (UrlTaskPtr task = weak.lock())
                task->cancel();
        }
        for (const auto &weak : takenChildren) {
            if (std::shared_ptr<ProbeRun> run = weak.lock())
                run->cancel();
        }
    }
};

size_t qHash(const RetryKey &key, size_t seed) noexcept
{
    return qHashMulti(seed, key.accountID, key.flowID, key.generation);
}

void SyncManager::setDefaultFallbackProbeURLsForTesting(std::optional<QStringList> sites)
{
    std::lock_guard guard(defaultFallbackLock());
    defaultFallbackOverride() = std::move(sites);
}

SyncManager &SyncManager::shared()
{
    static SyncManager *instance = [] {
        auto *manager = new SyncManager;
        if (QCoreApplication::instance())
            manager->moveToThread(QCoreApplication::instance()->thread());
        return manager;
    }();
    return *instance;
}

SyncManager::SyncManager(Timings timings, SyncCacheAccess *cache, QObject *parent)
    : QObject(parent), m_timings(timings), m_cache(cache ? cache : &localCacheSyncAccess()),
      m_fallbackProbeURLs(configuredFallbackProbeURLs())
{
    qRegisterMetaType<qs::SyncStatus>();
}

SyncManager::~SyncManager()
{
    if (m_pendingOnlineSyncWork)
        m_pendingOnlineSyncWork->cancel();
    cancelProbe();
}

void SyncManager::start(bool monitorPath)
{
    if (m_started)
        return;
    m_started = true;
    if (monitorPath)
        startNetworkMonitoring();
    startPeriodicProbe();
    scheduleProbe(0, QStringLiteral("init"), true);
}

// ---- reachability ----

bool SyncManager::isOnline() const
{
    std::lock_guard lock(m_stateLock);
    return m_storedOnline;
}

bool SyncManager::setOnline(bool online)
{
    std::lock_guard lock(m_stateLock);
    const bool changed = m_storedOnline != online;
    m_storedOnline = online;
    return changed;
}

bool SyncManager::backendReachable() const
{
    std::lock_guard lock(m_stateLock);
    return m_backendReachable;
}

bool SyncManager::pathSatisfied() const
{
    std::lock_guard lock(m_stateLock);
    return m_storedPathSatisfied;
}

void SyncManager::setPathSatisfied(bool satisfied)
{
    std::lock_guard lock(m_stateLock);
    m_storedPathSatisfied = satisfied;
}

void SyncManager::setBackendReachable(bool reachable)
{
    std::lock_guard lock(m_stateLock);
    m_backendReachable = reachable;
}

bool SyncManager::canFlushPendingBacklog() const
{
    std::lock_guard lock(m_stateLock);
    return m_backendReachable && !m_isSyncing;
}

void SyncManager::startNetworkMonitoring()
{
    m_monitor = new NetworkPathMonitor(this);
    connect(m_monitor, &NetworkPathMonitor::statusChanged, this,
            [this](NetworkPathMonitor::PathStatus status) {
                handlePathUpdate(status != NetworkPathMonitor::PathStatus::Unsatisfied);
            });
    // The monitor reports changes only; a path already gone counts now.
    if (!m_monitor->isUsable())
        handlePathUpdate(false);
}

void SyncManager::startPeriodicProbe()
{
    const int interval = int(toMilliseconds(m_timings.periodicProbeInterval).count());
    m_periodicProbeTimer = Timer::scheduled(qMax(1, interval), true, this, [this] {
        scheduleProbe(0, QStringLiteral("periodic"), false);
    });
}

void SyncManager::handlePathUpdate(bool satisfied)
{
    setPathSatisfied(satisfied);
    dispatch::toMain(this, [this, satisfied] {
        if (!satisfied) {
            cancelProbe();
            setBackendReachable(false);
            applyOnlineState(false, QStringLiteral("path unsatisfied"));
        } else {
            // A usable path alone never turns the state online; a probe does.
            scheduleProbe(m_timings.probeSettleDelay, QStringLiteral("path satisfied"), false);
        }
    });
}

void SyncManager::forceReachabilityCheck()
{
    scheduleProbe(0, QStringLiteral("manual"), true);
}

void SyncManager::recheckReachability()
{
    scheduleProbe(0, QStringLiteral("request failure"), false);
}

void SyncManager::scheduleProbe(double delay, const QString &reason, bool force)
{
    std::shared_ptr<ProbeRun> previous;
    auto run = std::make_shared<ProbeRun>();
    {
        std::lock_guard lock(m_stateLock);
        // Bursts of path updates, timer ticks and request failures share
        // the probe already on its way.
        if (!force && m_lastProbeAtMs && m_probeTask
            && monotonicNowMs() - *m_lastProbeAtMs < toMilliseconds(m_timings.minProbeSpacing).count())
            return;
        run->generation = ++m_probeGeneration;
        previous = std::exchange(m_probeTask, run);
    }
    if (previous)
        previous->cancel();

    const quint64 generation = run->generation;
    auto launch = [this, generation, delay, reason, run] { runProbe(generation, delay, reason, run); };
    if (dispatch::isMainThread() && thread() == QThread::currentThread())
        launch();
    else
        dispatch::toMain(this, launch);
}

void SyncManager::cancelProbe()
{
    std::shared_ptr<ProbeRun> taken;
    {
        std::lock_guard lock(m_stateLock);
        ++m_probeGeneration;
        taken = std::exchange(m_probeTask, nullptr);
    }
    if (taken)
        taken->cancel();
}

bool SyncManager::markProbeIssued(quint64 generation)
{
    std::lock_guard lock(m_stateLock);
    if (generation != m_probeGeneration)
        return false;
    m_lastProbeAtMs = monotonicNowMs();
    return true;
}

bool SyncManager::isCurrentProbe(quint64 generation) const
{
    std::lock_guard lock(m_stateLock);
    return generation == m_probeGeneration;
}

bool SyncManager::commitBackendProbe(bool reachable, quint64 generation)
{
    std::lock_guard lock(m_stateLock);
    if (generation != m_probeGeneration)
        return false;
    m_backendReachable = reachable;
    return true;
}

void SyncManager::finishProbe(quint64 generation)
{
    std::lock_guard lock(m_stateLock);
    if (generation == m_probeGeneration)
        m_probeTask.reset();
}

QCoro::Task<void> SyncManager::runProbe(quint64 generation, double delay, QString reason, std::shared_ptr<ProbeRun> run)
{
    QPointer<SyncManager> self(this);
    if (delay > 0) {
        OwnedDelay settle(this, toMilliseconds(delay));
        co_await settle;
        if (!self)
            co_return;
    }
    // lastProbeAt records when a probe was sent, not when it was scheduled.
    if (run->cancelled.load() || !markProbeIssued(generation)) {
        finishProbe(generation);
        co_return;
    }
    // Cancelling the run (a newer probe, or the path going away) stops the
    // requests of this probe as well as its verdict.
    auto first = probeReachability(run);
    ProbeResult result = co_await first;
    if (!self)
        co_return;

    // One failed probe on a usable path is not enough to go offline.
    if (!result.online && isOnline() && pathSatisfied()) {
        OwnedDelay confirmation(this, toMilliseconds(m_timings.offlineConfirmationDelay));
        co_await confirmation;
        if (!self)
            co_return;
        if (run->cancelled.load() || !isCurrentProbe(generation)) {
            finishProbe(generation);
            co_return;
        }
        auto second = probeReachability(run);
        result = co_await second;
        if (!self)
            co_return;
    }

    if (run->cancelled.load() || !commitBackendProbe(result.backendReachable, generation)) {
        finishProbe(generation);
        co_return;
    }
    if (isCurrentProbe(generation))
        applyOnlineState(result.online, QStringLiteral("probe(") + reason + QStringLiteral(")"));
    finishProbe(generation);
}

QCoro::Task<ProbeResult> SyncManager::probeReachability()
{
    auto probe = probeReachability(std::make_shared<ProbeRun>());
    co_return co_await probe;
}

QCoro::Task<ProbeResult> SyncManager::probeReachability(std::shared_ptr<ProbeRun> run)
{
    // The public sites are probed while the backend is.
    auto fallbackRun = run->child();
    auto fallback = std::make_shared<Deferred<bool>>();
    probeAnyFallback(fallbackRun, [fallback](bool reached) { fallback->resolve(reached); });

    const QUrl backend(APIConfig::baseURL(), QUrl::StrictMode);
    if (backend.isValid() && !backend.scheme().isEmpty() && !backend.host().isEmpty()) {
        auto backendRun = run->child();
        QPointer<SyncManager> self(this);
        CallbackAwaiter<bool> backendProbe([self, backend, backendRun](std::function<void(bool)> done) {
            if (!self) {
                done(false);
                return;
            }
            self->probeURL(backend, backendRun, std::move(done));
        });
        const bool reached = co_await backendProbe;
        if (reached) {
            fallbackRun->cancel();
            co_return ProbeResult{true, true};
        }
    }
    auto fallbackWait = fallback->wait();
    const bool anyFallback = co_await fallbackWait;
    co_return ProbeResult{anyFallback, false};
}

QCoro::Task<bool> SyncManager::verifyReachability()
{
    auto probe = probeReachability();
    const ProbeResult result = co_await probe;
    co_return result.online;
}

void SyncManager::probeAnyFallback(std::shared_ptr<ProbeRun> run, std::function<void(bool)> done)
{
    if (m_fallbackProbeURLs.isEmpty()) {
        done(false);
        return;
    }
    struct Join {
        std::mutex lock;
        int remaining = 0;
        bool finished = false;
        std::function<void(bool)> done;
    };
    auto join = std::make_shared<Join>();
    join->remaining = int(m_fallbackProbeURLs.size());
    join->done = std::move(done);
    for (const QUrl &url : m_fallbackProbeURLs) {
        probeURL(url, run, [join, run](bool reached) {
            std::function<void(bool)> finish;
            bool verdict = false;
            {
                std::lock_guard lock(join->lock);
                --join->remaining;
                if (join->finished)
                    return;
                if (reached || join->remaining == 0) {
                    join->finished = true;
                    verdict = reached;
                    finish = std::move(join->done);
                }
            }
            if (!finish)
                return;
            // The first site that answers settles it; the others stop.
            if (verdict)
                run->cancel();
            finish(verdict);
        });
    }
}

void SyncManager::probeURL(const QUrl &url, std::shared_ptr<ProbeRun> run, std::function<void(bool)> done)
{
    QPointer<SyncManager> self(this);
    sendProbe(url, "HEAD", run, [self, url, run, done](bool reached) {
        if (reached || !self || run->cancelled.load()) {
            done(reached);
            return;
        }
        self->sendProbe(url, "GET", run, done);
    });
}

UrlSession *SyncManager::probeSession()
{
    if (!m_probeSession) {
        UrlSessionConfiguration configuration;
        configuration.ephemeral = true;
        configuration.timeoutIntervalForRequest = m_timings.probeTimeout;
        configuration.timeoutIntervalForResource = m_timings.probeTimeout;
        m_probeSession = new UrlSession(configuration, this);
    }
    return m_probeSession;
}

void SyncManager::sendProbe(const QUrl &url, const QByteArray &method, std::shared_ptr<ProbeRun> run,
                            std::function<void(bool)> done)
{
    // No headers and no body: probes carry no credentials, to the backend
    // or to the public sites.
    UrlRequest request(url);
    request.method = method;
    request.timeoutSeconds = m_timings.probeTimeout;
    const QString label = url.host().isEmpty() ? url.toString() : url.host();
    const QString prefix = QStringLiteral("🛰 probe ") + QString::fromLatin1(method) + QLatin1Char(' ') + label;

    auto status = std::make_shared<std::optional<int>>();
    UrlTaskDelegate delegate;
    // Only the response head is awaited, never the body.
    delegate.didReceiveResponse = [status](UrlTask &, const UrlResponse &response) {
        *status = response.statusCode;
        return UrlTaskDelegate::Disposition::Cancel;
    };
    delegate.didComplete = [status, prefix, done](UrlTask &, const std::optional<Error> &error) {
        if (status->has_value()) {
            if (**status > 0) {
                logLine(prefix + QStringLiteral(" → HTTP ") + QString::number(**status));
                done(true);
            } else {
                logLine(prefix + QStringLiteral(" → non-HTTP response (treating as unreachable)"));
                done(false);
            }
            return;
        }
        logLine(prefix + QStringLiteral(" → FAILED: ")
                + (error ? error->description : QStringLiteral("unknown error")));
        done(false);
    };
    UrlTaskPtr task = probeSession()->dataTask(request, std::move(delegate));
    run->track(task);
    task->resume();
}

void SyncManager::applyOnlineState(bool online, const QString &reason)
{
    const bool changed = setOnline(online);
    if (changed) {
        logLine(online ? QStringLiteral("🌐 Network confirmed online (") + reason + QStringLiteral(")")
                       : QStringLiteral("📵 Network confirmed offline (") + reason + QStringLiteral(")"));
        m_publishedOnline = online;
        emit onlineChanged(online);
    }
    // Changed or not: this is how the application-wide flag follows.
    VeruRazaraz::shared().setOfflineMode(!online);

    if (!online) {
        // A run about to start after a brief online period does not start.
        if (m_pendingOnlineSyncWork) {
            m_pendingOnlineSyncWork->cancel();
            m_pendingOnlineSyncWork.reset();
        }
        setSyncStatus(SyncStatus::offline());
        if (m_offlineRecheckCount < kMaxOfflineRechecks) {
            ++m_offlineRecheckCount;
            scheduleProbe(m_timings.offlineRecheckDelay,
                          QStringLiteral("offline recheck ") + QString::number(m_offlineRecheckCount), true);
        }
        return;
    }

    bool startRun = changed;
    if (!startRun && canFlushPendingBacklog())
        startRun = m_cache->getPendingSyncCount() > 0;
    if (startRun) {
        if (m_pendingOnlineSyncWork)
            m_pendingOnlineSyncWork->cancel();
        QPointer<SyncManager> self(this);
        m_pendingOnlineSyncWork = dispatch::afterOnMain(
            int(toMilliseconds(m_timings.onlineSyncDelay).count()), this, [self] {
                if (self && self->isOnline())
                    self->syncPendingFlows();
            });
    }
    updatePendingStatus();
    m_offlineRecheckCount = 0;
}

void SyncManager::setSyncStatus(const SyncStatus &status)
{
    if (m_syncStatus == status)
        return;
    m_syncStatus = status;
    emit syncStatusChanged(status);
}

void SyncManager::publishStatusLater(const SyncStatus &status)
{
    dispatch::toMain(this, [this, status] { setSyncStatus(status); });
}

// ---- sync status and runs ----

bool SyncManager::isSyncing() const
{
    std::lock_guard lock(m_stateLock);
    return m_isSyncing;
}

void SyncManager::setLiveSessionFilter(std::function<bool(const QUuid &)> hasLiveSession)
{
    m_hasLiveSession = std::move(hasLiveSession);
}

void SyncManager::updatePendingStatus()
{
    const int count = m_cache->getPendingSyncCount();
    // The online state is read when the block runs, not now.
    dispatch::toMain(this, [this, count] { publishPendingStatus(count); });
}

void SyncManager::publishPendingStatus(int count)
{
    if (!isOnline())
        setSyncStatus(SyncStatus::offline());
    else if (count > 0)
        setSyncStatus(SyncStatus::pending(count));
    else
        setSyncStatus(SyncStatus::synced());
}

void SyncManager::publishPendingStatusNow()
{
    publishPendingStatus(m_cache->getPendingSyncCount());
}

bool SyncManager::beginSyncIfIdle()
{
    std::lock_guard lock(m_stateLock);
    if (m_isSyncing)
        return false;
    m_isSyncing = true;
    return true;
}

void SyncManager::finishSync()
{
    std::lock_guard lock(m_stateLock);
    m_isSyncing = false;
}

int SyncManager::incrementRetry(const FlowCacheTicket &ticket)
{
    std::lock_guard lock(m_stateLock);
    int &count = m_retryAttempts[RetryKey::from(ticket)];
    return ++count;
}

void SyncManager::clearRetry(const FlowCacheTicket &ticket)
{
    std::lock_guard lock(m_stateLock);
    m_retryAttempts.remove(RetryKey::from(ticket));
}

int SyncManager::retryCount(const FlowCacheTicket &ticket) const
{
    std::lock_guard lock(m_stateLock);
    return m_retryAttempts.value(RetryKey::from(ticket), 0);
}

void SyncManager::triggerManualSync()
{
    // A new run on the main loop, whichever thread asks: the caller returns
    // at once and never waits for the run's first cache reads.
    dispatch::toMain(this, [this] { syncPendingFlows(); });
}

QCoro::Task<void> SyncManager::syncPendingFlows()
{
    QPointer<SyncManager> self(this);
    if (!isOnline()) {
        logLine(QStringLiteral("⚠️ Cannot sync - offline"));
        publishStatusLater(SyncStatus::offline());
        co_return;
    }
    if (!beginSyncIfIdle()) {
        logLine(QStringLiteral("⚠️ Sync already in progress"));
        co_return;
    }
    SyncCacheAccess *cache = m_cache;
    const QString accountID = cache->visibleAccountID().value_or(LocalCacheManager::kUnassignedAccountID);

    // The cache is only ever waited on from the pool: the main thread keeps
    // drawing while the ledger is read and, below, each payload decoded.
    using Backlog = std::pair<std::vector<FlowCacheTicket>, std::vector<PendingFlowDeletion>>;
    auto listing = awaitBackground([cache] { return Backlog{cache->getPendingFlowTickets(), cache->getPendingDeletions()}; });
    const Backlog backlog = co_await listing;
    if (!self)
        co_return;

    std::vector<FlowCacheTicket> tickets;
    for (const FlowCacheTicket &ticket : backlog.first) {
        // A flow in a live collaboration session is written by that session.
        if (m_hasLiveSession && m_hasLiveSession(ticket.flowID))
            continue;
        tickets.push_back(ticket);
    }
    const std::vector<PendingFlowDeletion> &deletions = backlog.second;

    const qsizetype total = qsizetype(tickets.size() + deletions.size());
    if (total == 0) {
        finishSync();
        updatePendingStatus();
        co_return;
    }
    logLine(QStringLiteral("🔄 Starting sync for ") + QString::number(total) + QStringLiteral(" flows"));
    publishStatusLater(SyncStatus::syncing());

    int synced = 0;
    int failed = 0;
    for (const FlowCacheTicket &ticket : tickets) {
        // One payload at a time: a backlog of thousands is never in memory
        // at once, and saves made meanwhile get the disk queue in between.
        auto reading = awaitBackground([cache, ticket]() -> std::pair<std::optional<PendingFlowSnapshot>, bool> {
            std::optional<PendingFlowSnapshot> snapshot = cache->loadPendingFlowSnapshot(ticket);
            const bool current = snapshot || cache->isTicketCurrent(ticket);
            return {std::move(snapshot), current};
        });
        auto [snapshot, current] = co_await reading;
        if (!self)
            co_return;
        if (!snapshot) {
            // Superseded since the list was taken: the newer save is a later
            // run's, and this generation needs nothing more. A payload that
            // cannot be read stays pending and is left out of the counts.
            if (!current)
                ++synced;
            continue;
        }
        auto one = syncFlow(std::move(*snapshot));
        const bool ok = co_await one;
        if (!self)
            co_return;
        ok ? ++synced : ++failed;
    }
    for (const PendingFlowDeletion &deletion : deletions) {
        // Superseded since the list was taken: nothing left to send.
        auto checking = awaitBackground([cache, ticket = deletion.ticket] { return cache->isTicketCurrent(ticket); });
        const bool current = co_await checking;
        if (!self)
            co_return;
        if (!current) {
            ++synced;
            continue;
        }
        auto one = syncDeletion(deletion);
        const bool ok = co_await one;
        if (!self)
            co_return;
        ok ? ++synced : ++failed;
    }
    finishSync();

    // Switched or signed out meanwhile: the counts belong to nobody now.
    if (!cache->isActiveUser(accountID)) {
        updatePendingStatus();
        co_return;
    }
    dispatch::toMain(this, [this, synced, failed] {
        if (failed > 0) {
            setSyncStatus(SyncStatus::error(QString::number(failed) + QStringLiteral(" flows failed to sync")));
            logLine(QStringLiteral("⚠️ Sync completed with errors: ") + QString::number(synced)
                    + QStringLiteral(" succeeded, ") + QString::number(failed) + QStringLiteral(" failed"));
        } else {
            logLine(QStringLiteral("✅ Sync completed: ") + QString::number(synced) + QStringLiteral(" flows synced"));
            updatePendingStatus();
        }
    });
}

// ---- one flow ----

void SyncManager::postFlowsDidChange(const QVariant &object)
{
    // The recount happens in the same main-thread turn as the post, so it
    // can never land after (and wipe) the error status a run ends with.
    dispatch::toMain(this, [this, object] {
        NotificationCenter::defaultCenter().post(Notifications::flowsDidChange, object);
        publishPendingStatusNow();
    });
}

QCoro::Task<SyncManager::RemoteFetchResult> SyncManager::fetchRemoteFlow(SavedFlow flow)
{
    const QUuid id = flow.id;
    const std::optional<QString> owner = flow.routingOwnerId();
    CallbackAwaiter<Result<SavedFlow>> fetch([id, owner](std::function<void(Result<SavedFlow>)> done) {
        VeruRazaraz::shared().fetchFlowForSync(id, owner, [done](Result<SavedFlow> result) { done(std::move(result)); });
    });
    Result<SavedFlow> result = co_await fetch;
    if (result)
        co_return RemoteFetchResult{RemoteFetch::Found, std::move(result.value()), {}};
    if (result.error().is(QStringLiteral("HTTPError"), 404))
        co_return RemoteFetchResult{RemoteFetch::NotFound, std::nullopt, {}};
    co_return RemoteFetchResult{RemoteFetch::Failed, std::nullopt, result.error().description};
}

QCoro::Task<std::pair<bool, std::optional<QString>>> SyncManager::pushRawToBackend(SavedFlow flow,
                                                                                   FlowCacheTicket ticket)
{
    QPointer<SyncManager> self(this);
    SyncCacheAccess *cache = m_cache;
    auto checking = awaitBackground([cache, ticket] { return cache->isTicketCurrent(ticket); });
    const bool current = co_await checking;
    if (!current)
        co_return std::pair<bool, std::optional<QString>>{false, QStringLiteral("Local generation changed before upload")};
    using Outcome = std::pair<bool, std::optional<QString>>;
    CallbackAwaiter<Outcome> upload([flow, ticket](std::function<void(Outcome)> done) {
        VeruRazaraz::shared().syncFlowToBackend(flow, ticket, [done](bool success, std::optional<QString> message) {
            done(Outcome{success, std::move(message)});
        });
    });
    const Outcome outcome = co_await upload;
    if (!self)
        co_return outcome;
    if (outcome.first) {
        auto rechecking = awaitBackground([cache, ticket] { return cache->isTicketCurrent(ticket); });
        const bool stillCurrent = co_await rechecking;
        if (stillCurrent)
            logLine(QStringLiteral("✅ Uploaded flow to backend: ") + flow.name);
    } else {
        logLine(QStringLiteral("❌ Failed to sync flow: ") + outcome.second.value_or(QStringLiteral("Unknown error")));
    }
    co_return outcome;
}

QCoro::Task<bool> SyncManager::finishByAdoption(SavedFlow flow, FlowCacheTicket ticket, QDateTime timestamp)
{
    QPointer<SyncManager> self(this);
    SyncCacheAccess *cache = m_cache;
    // Adopted, or else whether the generation went stale (nothing more to do).
    auto adopting = awaitBackground([cache, flow, ticket, timestamp]() -> std::pair<bool, bool> {
        if (cache->adoptSyncedFlow(flow, ticket, timestamp))
            return {true, true};
        return {false, !cache->isTicketCurrent(ticket)};
    });
    const auto [adopted, done] = co_await adopting;
    if (!self)
        co_return false;
    if (adopted) {
        postFlowsDidChange(QVariant::fromValue(flow));
        clearRetry(ticket);
    }
    co_return done;
}

void SyncManager::announceCopy(const SavedFlow &copy, const FlowCacheTicket &ticket)
{
    dispatch::toMain(this, [this, copy, accountID = ticket.accountID] {
        if (m_cache->isActiveUser(accountID))
            NotificationCenter::defaultCenter().post(Notifications::flowsDidChange, QVariant::fromValue(copy));
    });
}

QCoro::Task<bool> SyncManager::uploadAsIs(SavedFlow local, FlowCacheTicket ticket)
{
    QPointer<SyncManager> self(this);
    SyncCacheAccess *cache = m_cache;
    auto push = pushRawToBackend(local, ticket);
    const auto [ok, message] = co_await push;
    if (!self)
        co_return false;
    Q_UNUSED(message);
    if (ok) {
        // The upload recorded the server's receipt in the cached payload;
        // that copy becomes the base of the next merge.
        struct Acknowledged {
            SavedFlow stored;
            bool acked = false;
            bool current = false;
        };
        auto acknowledging = awaitBackground([cache, local, ticket] {
            Acknowledged result;
            result.stored = cache->loadLocalFlow(local.id).value_or(local);
            result.acked = cache->markFlowAsSynced(ticket, QDateTime::currentDateTimeUtc(), result.stored.flowData,
                                                   result.stored);
            result.current = result.acked || cache->isTicketCurrent(ticket);
            return result;
        });
        const Acknowledged acknowledged = co_await acknowledging;
        if (!self)
            co_return false;
        if (acknowledged.acked) {
            postFlowsDidChange(QVariant::fromValue(acknowledged.stored));
            clearRetry(ticket);
            co_return true;
        }
        co_return !acknowledged.current;
    }
    auto checking = awaitBackground([cache, ticket] { return cache->isTicketCurrent(ticket); });
    const bool current = co_await checking;
    if (!self)
        co_return false;
    if (!current)
        co_return true;
    const int attempt = incrementRetry(ticket);
    const QString id = uuidText(local.id);
    if (attempt >= maxRetryAttempts) {
        logLine(QStringLiteral("❌ Max retries reached for flow ") + id);
        co_return false;
    }
    const double delay = std::min(std::pow(2.0, attempt), 60.0);
    logLine(QStringLiteral("🔄 Scheduling retry #") + QString::number(attempt) + QStringLiteral(" for ") + id
            + QStringLiteral(" in ") + QString::number(delay, 'f', 1) + QStringLiteral("s"));
    QPointer<SyncManager> weak(this);
    dispatch::afterOnMain(int(toMilliseconds(delay * m_timings.retryUnit).count()), this, [weak] {
        if (weak)
            weak->syncPendingFlows();
    });
    co_return false;
}

namespace {

// Everything the merge decision of one flow needs from the cache and the
// merge itself, worked out together on the pool.
struct MergePlan {
    std::optional<SyncedFlowBaseline> docBase;
    std::optional<FlowGrid> gridBase;
    bool structuralConflict = false; // ambiguous grid, no base at all, or a structural pending edit
    bool speechConflict = false;     // with a full baseline
    bool legacyFieldsDiffer = false; // without one: a field outside the grid differs
    SavedFlow merged;
    bool mergeKeepsNoLocalEdit = false;
};

MergePlan planMerge(SyncCacheAccess &cache, const SavedFlow &local, const SavedFlow &remote, const FlowCacheTicket &ticket)
{
    MergePlan plan;
    plan.docBase = cache.loadSyncedDocumentBaseline(local.id);
    if (!plan.docBase)
        plan.gridBase = cache.loadSyncedBaseline(local.id);
    const std::optional<FlowGrid> baseGrid =
        plan.docBase ? std::optional<FlowGrid>(plan.docBase->flowData) : plan.gridBase;

    const bool ambiguous = baseGrid && FlowMerge::hasAmbiguousStructuralGridConflict(*baseGrid, local.flowData, remote.flowData);
    const bool legacyDiffers = !plan.docBase && !plan.gridBase && !FlowMerge::editableContentEqual(local, remote);
    const bool structural = cache.pendingGenerationHasStructuralEdits(ticket);
    plan.structuralConflict = ambiguous || legacyDiffers || structural;
    if (plan.structuralConflict)
        return plan;

    if (plan.docBase) {
        const std::optional<QString> &l = local.speechDocContent;
        const std::optional<QString> &b = plan.docBase->speechDocContent;
        const std::optional<QString> &r = remote.speechDocContent;
        plan.speechConflict = l && !l->isEmpty() && !FlowMerge::valuesEqual(l, b) && !FlowMerge::valuesEqual(r, b)
            && !FlowMerge::valuesEqual(r, l);
    } else {
        plan.legacyFieldsDiffer = !FlowMerge::nonGridEditableContentEqual(local, remote);
    }
    plan.merged = FlowMerge::mergeEditableDocument(plan.docBase, plan.gridBase, local, remote);
    plan.mergeKeepsNoLocalEdit = FlowMerge::editableContentEqual(plan.merged, remote);
    return plan;
}

} // namespace

QCoro::Task<bool> SyncManager::syncFlow(PendingFlowSnapshot snapshot)
{
    QPointer<SyncManager> self(this);
    SyncCacheAccess *cache = m_cache;
    const SavedFlow local = snapshot.flow;
    const FlowCacheTicket ticket = snapshot.ticket;
    const QString id = uuidText(local.id);

    auto checking = awaitBackground([cache, ticket] { return cache->isTicketCurrent(ticket); });
    const bool current = co_await checking;
    if (!self)
        co_return false;
    if (!current)
        co_return true;
    auto fetch = fetchRemoteFlow(local);
    const RemoteFetchResult fetched = co_await fetch;
    if (!self)
        co_return false;
    auto rechecking = awaitBackground([cache, ticket] { return cache->isTicketCurrent(ticket); });
    const bool stillCurrent = co_await rechecking;
    if (!self)
        co_return false;
    if (!stillCurrent)
        co_return true;

    std::optional<SavedFlow> remote;
    switch (fetched.kind) {
    case RemoteFetch::Failed:
        logLine(QStringLiteral("⚠️ Authoritative remote read failed for ") + id + QStringLiteral(": ") + fetched.message);
        co_return false;
    case RemoteFetch::NotFound:
        // A shared flow the server dropped, or another account's flow, is
        // never recreated from this device.
        if (local.accessType == QStringLiteral("shared"))
            co_return false;
        if (const std::optional<QString> owner = local.routingOwnerId(); owner && *owner != ticket.accountID)
            co_return false;
        break;
    case RemoteFetch::Found:
        remote = fetched.flow;
        break;
    }

    const bool remoteIsNewer = remote
        && ((remote->rev && (!local.rev || *local.rev != *remote->rev)) || remote->lastModified > local.lastModified);
    if (!remoteIsNewer) {
        auto upload = uploadAsIs(local, ticket);
        co_return co_await upload;
    }

    auto planning = awaitBackground([cache, local, remote = *remote, ticket] { return planMerge(*cache, local, remote, ticket); });
    MergePlan plan = co_await planning;
    if (!self)
        co_return false;

    if (plan.structuralConflict) {
        auto preserve = preserveLegacyConflictCopy(local, ticket);
        const std::optional<SavedFlow> copy = co_await preserve;
        if (!self)
            co_return false;
        if (!copy) {
            logLine(QStringLiteral("⛔ Could not protect an ambiguous structural Ziri conflict; leaving it pending"));
            co_return false;
        }
        announceCopy(*copy, ticket);
        handleConflict(local, *remote);
        auto adoption = finishByAdoption(*remote, ticket, remote->lastModified);
        co_return co_await adoption;
    }

    if (plan.speechConflict || plan.legacyFieldsDiffer) {
        auto preserve = preserveLegacyConflictCopy(local, ticket);
        const std::optional<SavedFlow> copy = co_await preserve;
        if (!self)
            co_return false;
        if (!copy) {
            logLine(plan.speechConflict
                        ? QStringLiteral("⛔ Could not protect a conflicting speech document; leaving it pending")
                        : QStringLiteral("⛔ Could not protect an ambiguous legacy Ziri conflict; leaving it pending"));
            co_return false;
        }
        announceCopy(*copy, ticket);
    }

    SavedFlow merged = std::move(plan.merged);
    if (plan.mergeKeepsNoLocalEdit) {
        logLine(QStringLiteral("⚠️ Conflict for flow ") + local.name
                + QStringLiteral(": remote is newer and merge preserves no local edits — adopting remote"));
        handleConflict(local, *remote);
        auto adoption = finishByAdoption(*remote, ticket, remote->lastModified);
        co_return co_await adoption;
    }

    logLine(QStringLiteral("🔄 Conflict for flow ") + local.name
            + QStringLiteral(": merging offline edits into newer remote copy"));
    handleConflict(local, *remote);
    merged.lastModified = QDateTime::currentDateTimeUtc();
    auto push = pushRawToBackend(merged, ticket);
    const auto [ok, message] = co_await push;
    Q_UNUSED(message);
    if (!self || !ok)
        co_return false;
    auto reading = awaitBackground([cache, flowID = merged.id] { return cache->loadLocalFlow(flowID); });
    const std::optional<SavedFlow> stored = co_await reading;
    if (!self)
        co_return false;
    if (stored) {
        merged.generationId = stored->generationId;
        merged.rev = stored->rev;
    }
    auto adoption = finishByAdoption(merged, ticket, QDateTime::currentDateTimeUtc());
    co_return co_await adoption;
}


QCoro::Task<bool> SyncManager::syncDeletion(PendingFlowDeletion deletion)
{
    QPointer<SyncManager> self(this);
    using Outcome = std::pair<bool, std::optional<QString>>;
    CallbackAwaiter<Outcome> send([deletion](std::function<void(Outcome)> done) {
        VeruRazaraz::shared().syncPendingFlowDeletion(deletion, [done](bool success, std::optional<QString> message) {
            done(Outcome{success, std::move(message)});
        });
    });
    const Outcome outcome = co_await send;
    if (!self)
        co_return false;
    const QString id = uuidText(deletion.id);
    if (outcome.first) {
        logLine(QStringLiteral("✅ Synced flow deletion to backend: ") + id);
        postFlowsDidChange(QVariant::fromValue(deletion.id));
        co_return true;
    }
    // No timer for deletions: the tombstone stays for the next run.
    logLine(QStringLiteral("❌ Failed to sync flow deletion ") + id + QStringLiteral(": ")
            + outcome.second.value_or(QStringLiteral("Unknown error")));
    co_return false;
}

// ---- conflict copies ----

QUuid SyncManager::legacyConflictRecoveryID(const QString &accountID, const QUuid &flowID, quint64 generation)
{
    const QString text = QStringLiteral("quillstone-legacy-conflict|") + accountID + QLatin1Char('|') + uuidText(flowID)
        + QLatin1Char('|') + QString::number(generation);
    QByteArray bytes = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).left(16);
    bytes[6] = char(0x50 | (quint8(bytes[6]) & 0x0F));
    bytes[8] = char(0x80 | (quint8(bytes[8]) & 0x3F));
    const QString hex = QString::fromLatin1(bytes.toHex());
    const QString grouped = hex.mid(0, 8) + QLatin1Char('-') + hex.mid(8, 4) + QLatin1Char('-') + hex.mid(12, 4)
        + QLatin1Char('-') + hex.mid(16, 4) + QLatin1Char('-') + hex.mid(20, 12);
    const QUuid id = QUuid::fromString(grouped);
    return id.isNull() ? QUuid::createUuid() : id;
}

QCoro::Task<std::optional<SavedFlow>> SyncManager::preserveLegacyConflictCopy(SavedFlow local,
                                                                              FlowCacheTicket originalTicket)
{
    QPointer<SyncManager> self(this);
    SyncCacheAccess *cache = m_cache;
    const QUuid copyID = legacyConflictRecoveryID(originalTicket.accountID, local.id, originalTicket.generation);
    // Not current: none. An earlier attempt for this generation already kept
    // the copy: that one.
    using Existing = std::pair<bool, std::optional<SavedFlow>>;
    auto looking = awaitBackground([cache, originalTicket, copyID]() -> Existing {
        if (!cache->isTicketCurrent(originalTicket))
            return {false, std::nullopt};
        return {true, cache->loadLocalFlow(copyID)};
    });
    const Existing existing = co_await looking;
    if (!self || !existing.first)
        co_return std::nullopt;
    if (existing.second)
        co_return existing.second;

    SavedFlow copy = local;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    copy.id = copyID;
    copy.name = QStringLiteral("Recovered offline copy — ") + local.name;
    copy.dateCreated = now;
    copy.lastModified = now;
    copy.lastModifiedBy = originalTicket.accountID;
    copy.isShared = false;
    copy.sharedWith.reset();
    copy.owner = originalTicket.accountID;
    copy.ownerDisplayName.reset();
    copy.ownerId.reset();
    copy.flowPath.reset();
    copy.accessType = QStringLiteral("owned");
    copy.rev.reset();
    copy.generationId.reset();
    copy.collaborators.reset();

    auto save = cache->saveFlowLocallyWithTicket(copy, originalTicket.accountID, false);
    const std::optional<FlowCacheTicket> saved = co_await save;
    if (!self || !saved)
        co_return std::nullopt;
    logLine(QStringLiteral("🛟 Preserved ambiguous legacy conflict as ") + copy.name);
    auto reading = awaitBackground([cache, copyID] { return cache->loadLocalFlow(copyID); });
    const std::optional<SavedFlow> stored = co_await reading;
    co_return stored.value_or(copy);
}


void SyncManager::handleConflict(const SavedFlow &local, const SavedFlow &remote)
{
    logLine(QStringLiteral("⚠️ Conflict: Local modified at ") + dateDescription(local.lastModified)
            + QStringLiteral(", Remote modified at ") + dateDescription(remote.lastModified)
            + QStringLiteral(" — merging per cell (remote wins true conflicts)"));
    dispatch::toMain(this, [local, remote] {
        NotificationCenter::defaultCenter().post(kFlowConflictDetected, QVariant(),
                                                 {{QStringLiteral("localFlow"), QVariant::fromValue(local)},
                                                  {QStringLiteral("remoteFlow"), QVariant::fromValue(remote)}});
    });
}

} // namespace qs
