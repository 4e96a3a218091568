// The local save pipeline: a per-flow coalescing queue feeding one disk
// writer, and the crash-safe write (sidecar, ledger, payload, sidecar removal)
// that recovery depends on.

#include "core/LocalCacheManager.h"

#include "core/JsonDecoding.h"
#include "platform/Files.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QObject>

#include <qcoro/qcorotimer.h>

#include <coroutine>
#include <future>

#include <sys/stat.h>

namespace qs {

namespace {

constexpr qsizetype kMaxWaitingRequests = 256;
constexpr qint64 kMaxPendingCost = 100663296;
constexpr qsizetype kMaxCompletionsPerRequest = 1024;
constexpr qsizetype kMaxDrainWaiters = 64;
constexpr qsizetype kParallelDigestBytes = 1048576;

// Awaits a callback that is called exactly once on some other thread; the
// coroutine resumes on its own thread's event loop.
template <typename R>
class CallbackAwaiter {
public:
    using Start = std::function<void(std::function<void(R)>)>;

    explicit CallbackAwaiter(Start start) : m_start(std::move(start)) {}

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> awaiting)
    {
        auto *context = new QObject();
        m_start([this, context, awaiting](R result) {
            m_result.emplace(std::move(result));
            QMetaObject::invokeMethod(
                context,
                [context, awaiting] {
                    delete context;
                    awaiting.resume();
                },
                Qt::QueuedConnection);
        });
    }

    R await_resume() { return std::move(*m_result); }

private:
    Start m_start;
    std::optional<R> m_result;
};

QString saveKey(const QString &accountID, const QUuid &id)
{
    return accountID + QLatin1Char('|') + decoding::upperUuidText(id);
}

// What a save needs from the payload it replaces (its owner, server
// generation and revision), remembered from the last write of that file, so
// that a save does not read and decode the whole previous payload again.
// Valid only while the file is the very one written: a payload replaced or
// changed by anything else has another inode, size or change time, and is
// decoded as before.
struct StoredPayloadFacts {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified {};
    struct timespec changed {};
    QString accountID;
    std::optional<QString> owner;
    std::optional<QString> generationId;
    std::optional<qint64> rev;
};

class StoredPayloadMemo {
public:
    static StoredPayloadMemo &shared()
    {
        static StoredPayloadMemo memo;
        return memo;
    }

    std::optional<StoredPayloadFacts> lookup(const QString &path, const QString &accountID)
    {
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            return std::nullopt;
        QMutexLocker lock(&m_lock);
        const auto it = m_facts.constFind(path);
        if (it == m_facts.cend() || !sameFile(*it, st) || it->accountID != accountID)
            return std::nullopt;
        return *it;
    }

    void remember(const QString &path, StoredPayloadFacts facts)
    {
        struct stat st {};
        QMutexLocker lock(&m_lock);
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
            m_facts.remove(path);
            return;
        }
        facts.device = st.st_dev;
        facts.inode = st.st_ino;
        facts.size = st.st_size;
        facts.modified = st.st_mtim;
        facts.changed = st.st_ctim;
        if (m_facts.size() >= kMaxEntries)
            m_facts.clear();
        m_facts.insert(path, std::move(facts));
    }

    void forget(const QString &path)
    {
        QMutexLocker lock(&m_lock);
        m_facts.remove(path);
    }

private:
    static constexpr qsizetype kMaxEntries = 20000;

    static bool sameFile(const StoredPayloadFacts &f, const struct stat &st)
    {
        return S_ISREG(st.st_mode) && f.device == st.st_dev && f.inode == st.st_ino && f.size == st.st_size
            && f.modified.tv_sec == st.st_mtim.tv_sec && f.modified.tv_nsec == st.st_mtim.tv_nsec
            && f.changed.tv_sec == st.st_ctim.tv_sec && f.changed.tv_nsec == st.st_ctim.tv_nsec;
    }

    QMutex m_lock;
    QHash<QString, StoredPayloadFacts> m_facts;
};

} // namespace

QCoro::Task<std::optional<FlowCacheTicket>> LocalCacheManager::saveFlowLocallyWithTicket(
    SavedFlow flow, std::optional<QString> expectedAccountID, bool structuralEdit)
{
    const auto scope = captureReadyAccountScope(expectedAccountID);
    if (!scope) {
        qInfo().noquote() << "↪️ Ignored save while the flow cache account is inactive";
        co_return std::nullopt;
    }
    // Named on purpose: see AsyncWork.h.
    CallbackAwaiter<std::optional<FlowCacheTicket>> written(
        [this, flow = std::move(flow), account = scope->accountID,
         structuralEdit](std::function<void(std::optional<FlowCacheTicket>)> done) {
            enqueueSave(flow, account, structuralEdit, std::move(done));
        });
    co_return co_await written;
}

void LocalCacheManager::enqueueSave(SavedFlow flow, QString accountID, bool structuralEdit,
                                    std::function<void(std::optional<FlowCacheTicket>)> completion)
{
    m_saveCoordinatorQueue.async([this, flow = std::move(flow), accountID = std::move(accountID), structuralEdit,
                                  completion = std::move(completion)]() mutable {
        const auto cost = validatedFlowCost(flow);
        if (!cost || *cost > kMaxPendingCost) {
            qWarning().noquote() << "❌ Refused an invalid or oversized local Ziri snapshot";
            completion(std::nullopt);
            return;
        }
        const QString key = saveKey(accountID, flow.id);
        auto waiting = m_pendingSaveRequests.find(key);
        if (waiting != m_pendingSaveRequests.end()) {
            const auto waitingOwner = storageOwnerID(waiting->flow, waiting->accountID);
            const auto newOwner = storageOwnerID(flow, waiting->accountID);
            if (!waitingOwner || !newOwner || *waitingOwner != *newOwner) {
                qWarning().noquote() << "⛔ Refused coalescing cross-owner Ziri UUID snapshots";
                completion(std::nullopt);
                return;
            }
            const qint64 total = m_pendingSaveCost - waiting->estimatedCost + *cost;
            // A caller past the completion cap is refused before its snapshot
            // replaces the waiting one, so "not saved" stays true for it.
            if (total > kMaxPendingCost || waiting->completions.size() >= kMaxCompletionsPerRequest) {
                completion(std::nullopt);
                return;
            }
            m_pendingSaveCost = total;
            waiting->flow = std::move(flow);
            waiting->structuralEdit = waiting->structuralEdit || structuralEdit;
            waiting->estimatedCost = *cost;
            waiting->completions.append(std::move(completion));
            return;
        }
        if (m_pendingSaveRequests.size() >= kMaxWaitingRequests || m_pendingSaveCost + *cost > kMaxPendingCost) {
            completion(std::nullopt);
            return;
        }
        PendingSaveRequest request{std::move(flow), accountID, structuralEdit, *cost, {}};
        request.completions.append(std::move(completion));
        m_pendingSaveRequests.insert(key, std::move(request));
        m_pendingSaveCost += *cost;
        if (m_activeSaveKeys.contains(key))
            return; // the writer re-queues the key when its current write ends
        m_activeSaveKeys.insert(key);
        m_readySaveKeys.push_back(key);
        pumpSaveWorker();
    });
}

void LocalCacheManager::pumpSaveWorker()
{
    if (m_saveWorkerBusy)
        return;
    std::optional<std::pair<QString, PendingSaveRequest>> next;
    while (!m_readySaveKeys.empty() && !next) {
        const QString key = m_readySaveKeys.front();
        m_readySaveKeys.pop_front();
        auto it = m_pendingSaveRequests.find(key);
        if (it == m_pendingSaveRequests.end()) {
            m_activeSaveKeys.remove(key);
            continue;
        }
        next.emplace(key, std::move(it.value()));
        m_pendingSaveRequests.erase(it);
    }
    if (!next) {
        if (m_activeSaveKeys.isEmpty())
            finishSaveDrainsIfPossible();
        return;
    }
    m_saveWorkerBusy = true;
    m_pendingSaveCost = std::max<qint64>(0, m_pendingSaveCost - next->second.estimatedCost);
    m_diskQueue.async([this, key = next->first, request = std::move(next->second)]() mutable {
        const auto ticket = saveFlowLocallyLocked(request.flow, request.accountID, request.structuralEdit);
        m_saveCoordinatorQueue.async([this, key, completions = std::move(request.completions), ticket] {
            for (const auto &completion : completions)
                completion(ticket);
            m_saveWorkerBusy = false;
            if (m_pendingSaveRequests.contains(key))
                m_readySaveKeys.push_back(key);
            else
                m_activeSaveKeys.remove(key);
            finishSaveDrainsIfPossible();
            pumpSaveWorker();
        });
    });
}

void LocalCacheManager::finishSaveDrainsIfPossible()
{
    if (!m_activeSaveKeys.isEmpty() || !m_pendingSaveRequests.isEmpty())
        return;
    const auto waiters = std::exchange(m_saveDrainWaiters, {});
    for (const auto &waiter : waiters)
        waiter();
}

QCoro::Task<void> LocalCacheManager::drainPendingSaves()
{
    for (;;) {
        // Named on purpose: see AsyncWork.h.
        CallbackAwaiter<bool> idle([this](std::function<void(bool)> done) {
            m_saveCoordinatorQueue.async([this, done = std::move(done)] {
                if (m_activeSaveKeys.isEmpty() && m_pendingSaveRequests.isEmpty()) {
                    done(true);
                } else if (m_saveDrainWaiters.size() < kMaxDrainWaiters) {
                    m_saveDrainWaiters.append([done] { done(true); });
                } else {
                    done(false);
                }
            });
        });
        if (co_await idle)
            co_return;
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    }
}

std::optional<FlowCacheTicket> LocalCacheManager::saveFlowLocallyLocked(const SavedFlow &flow, const QString &accountID,
                                                                        bool structuralEdit)
{
    if (accountID != m_activeAccountID || m_flowsDirectory.isEmpty()) {
        qInfo().noquote() << "↪️ Ignored save from an inactive flow-editor account";
        return std::nullopt;
    }
    SavedFlow copy = flow;
    const QString idText = decoding::upperUuidText(flow.id);
    const QString payloadPath = payloadPathLocked(flow.id);
    std::optional<StoredPayloadFacts> stored = StoredPayloadMemo::shared().lookup(payloadPath, accountID);
    if (!stored) {
        if (const auto decoded = decodeFlowLocked(payloadPath))
            stored = StoredPayloadFacts{{}, {}, {}, {}, {}, accountID, storageOwnerID(*decoded, accountID),
                                        decoded->generationId, decoded->rev};
    }
    if (stored) {
        const auto newOwner = storageOwnerID(flow, accountID);
        if (!stored->owner || !newOwner || *stored->owner != *newOwner) {
            qWarning().noquote() << "⛔ Refused a cross-owner Ziri UUID collision:" << idText;
            return std::nullopt;
        }
        if (!copy.generationId)
            copy.generationId = stored->generationId;
        if (!copy.rev)
            copy.rev = stored->rev;
    } else if (!storageOwnerID(flow, accountID)) {
        qWarning().noquote() << "⛔ Refused a Ziri whose storage owner could not be proven";
        return std::nullopt;
    }

    const quint64 generation = nextGenerationLocked(flow.id);
    // The request was checked when it was queued; only a generation or
    // revision filled in from the stored payload makes it a new record.
    const bool filledIn = copy.generationId != flow.generationId || copy.rev != flow.rev;
    auto bytes = filledIn ? encodeFlowLocked(copy) : encodeValidatedFlowLocked(copy);
    if (!bytes) {
        qWarning().noquote() << "❌ Failed to encode local flow:" << bytes.error().description;
        return std::nullopt;
    }
    // Only this entry changes; keeping it (not a copy of the whole ledger)
    // is enough to undo a failed ledger write.
    const auto *current = m_metadata.status(flow.id);
    const std::optional<CacheMetadata::FlowSyncStatus> previous =
        current ? std::optional(*current) : std::nullopt;
    const bool structural = structuralEdit || (current && current->isPending() && current->hasStructuralEdits);

    // The ledger entry needs the payload's digest; for a large payload it is
    // computed while the sidecar is being written rather than after.
    const QByteArray payloadBytes = *bytes;
    std::future<QString> digest = std::async(
        payloadBytes.size() >= kParallelDigestBytes ? std::launch::async : std::launch::deferred,
        [payloadBytes] { return payloadDigest(payloadBytes); });

    // Sidecar, ledger, payload: a crash between any two leaves enough on
    // disk for recovery to finish the save or drop it whole.
    const QString sidecar = payloadRecoveryPathLocked(flow.id, generation, structural);
    Status journaled = files::writeAtomically(sidecar, *bytes);
    if (!journaled) {
        qWarning().noquote() << "❌ Failed to journal pending Ziri payload:" << journaled.error().description;
        return std::nullopt;
    }
    m_metadata.flowSyncStatus.insert(
        CacheMetadata::key(flow.id),
        CacheMetadata::FlowSyncStatus::make(false, previous ? previous->lastSyncedTimestamp : std::nullopt,
                                            copy.lastModified, false, generation, std::nullopt, std::nullopt,
                                            digest.get(), copy.generationId, copy.rev, structural,
                                            CacheMetadata::FlowListProjection::fromFlow(copy)));
    current = nullptr; // the insert may have moved entries
    if (!persistMetadataLocked()) {
        if (previous)
            m_metadata.flowSyncStatus.insert(CacheMetadata::key(flow.id), *previous);
        else
            m_metadata.flowSyncStatus.remove(CacheMetadata::key(flow.id));
        QFile::remove(sidecar);
        return std::nullopt;
    }
    StoredPayloadMemo::shared().forget(payloadPath);
    Status written = files::writeAtomically(payloadPath, *bytes);
    if (!written) {
        qWarning().noquote() << "❌ Failed to save flow locally:" << written.error().description;
        return std::nullopt;
    }
    StoredPayloadMemo::shared().remember(
        payloadPath, StoredPayloadFacts{{}, {}, {}, {}, {}, accountID, storageOwnerID(copy, accountID),
                                        copy.generationId, copy.rev});
    QFile::remove(sidecar);
    qInfo().noquote() << "✅ Saved flow locally:" << copy.name << "(" + idText + ")";
    return ticketLocked(flow.id, generation);
}

} // namespace qs
