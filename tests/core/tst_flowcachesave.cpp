// The local save pipeline: tickets and generations, the coalescing queue,
// account fences and the crash-safe write order.

#include "FlowCacheFixture.h"

#include "support/TestHome.h"
#include "support/Wait.h"

#include <QTest>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

using namespace qs;
using namespace qs::test;

class TestFlowCacheSave : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void ticketsFollowEverySaveAndStaleOnesAreRefused();
    void generationWrapsToOne();
    void coalescedSavesShareOneTicket();
    void saveForAnAccountNoLongerActiveIsRefused();
    void callerPastTheCompletionCapIsRefusedAndItsSnapshotKeptOut();
    void snapshotsThatCannotBeStoredSafely();
    void failedWriteAtEachStep_data();
    void failedWriteAtEachStep();
    void snapshotKeepsTheStoredServerIdentity();
    void ledgerAtItsCapTakesNoNewFlow();
    void queueHoldsAtMost256WaitingFlows();
    void drainWaitsForTheSaveBeingWritten();

private:
    using SaveOutcomes = std::vector<std::optional<std::optional<FlowCacheTicket>>>;
    std::optional<SaveOutcomes> queueBehindAHeldWrite(const QList<SavedFlow> &flows);

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<LocalCacheManager> m_cache;

    std::optional<FlowCacheTicket> save(const SavedFlow &flow, bool structural = false)
    {
        return QCoro::waitFor(m_cache->saveFlowLocallyWithTicket(flow, std::nullopt, structural));
    }
};

void TestFlowCacheSave::init()
{
    m_home = std::make_unique<TestHome>();
    m_cache = std::make_unique<LocalCacheManager>();
    QVERIFY(QCoro::waitFor(m_cache->activateUser(QStringLiteral("alice"), std::nullopt)));
}

void TestFlowCacheSave::cleanup()
{
    m_cache.reset();
    m_home.reset();
}

void TestFlowCacheSave::ticketsFollowEverySaveAndStaleOnesAreRefused()
{
    SavedFlow flow = makeFlow(QStringLiteral("Round 1"));
    const auto first = save(flow);
    QVERIFY(first);
    QCOMPARE(*first, (FlowCacheTicket{QStringLiteral("alice"), flow.id, 1}));
    flow.name = QStringLiteral("Round 1, edited");
    const auto second = save(flow);
    QVERIFY(second);
    QCOMPARE(second->generation, quint64(2));

    QVERIFY(!m_cache->isTicketCurrent(*first));
    QVERIFY(m_cache->isTicketCurrent(*second));
    QVERIFY(!m_cache->isTicketCurrent(FlowCacheTicket{QStringLiteral("bob"), flow.id, 2}));
    // A late acknowledgement of the older save leaves the newer one pending.
    QVERIFY(!m_cache->markFlowAsSynced(*first, QDateTime::currentDateTimeUtc(), std::nullopt, std::nullopt));
    QVERIFY(m_cache->isFlowPendingSync(flow.id));

    // On disk: the payload, its digest in the ledger, and no sidecar left.
    const QByteArray payload = readAll(payloadPath(QStringLiteral("alice"), flow.id));
    const auto ledger = readLedger(QStringLiteral("alice"));
    QVERIFY(ledger);
    const auto *status = ledger->status(flow.id);
    QVERIFY(status);
    QCOMPARE(status->generation, quint64(2));
    QCOMPARE(status->payloadDigest, std::optional(LocalCacheManager::payloadDigest(payload)));
    QCOMPARE(status->listProjection->name, QStringLiteral("Round 1, edited"));
    QVERIFY(!QFile::exists(sidecarPath(QStringLiteral("alice"), flow.id, 2)));
    QCOMPARE(m_cache->loadLocalFlow(flow.id)->name, QStringLiteral("Round 1, edited"));
}

void TestFlowCacheSave::generationWrapsToOne()
{
    const SavedFlow flow = makeFlow(QStringLiteral("Old"));
    CacheMetadata ledger;
    ledger.flowSyncStatus.insert(CacheMetadata::key(flow.id),
                                 CacheMetadata::FlowSyncStatus::make(true, std::nullopt, flow.lastModified, false,
                                                                     std::numeric_limits<quint64>::max(), {}, {}, {},
                                                                     {}, {}, false, std::nullopt));
    QVERIFY(writeFile(cacheDir(QStringLiteral("alice")) + QStringLiteral("/cache_metadata.json"), ledger.encodedBytes()));
    QVERIFY(QCoro::waitFor(m_cache->activateUser(QStringLiteral("alice"), std::nullopt)));
    QVERIFY(m_cache->isTicketCurrent(FlowCacheTicket{QStringLiteral("alice"), flow.id,
                                                     std::numeric_limits<quint64>::max()}));
    const auto ticket = save(flow);
    QVERIFY(ticket);
    QCOMPARE(ticket->generation, quint64(1));
}

void TestFlowCacheSave::coalescedSavesShareOneTicket()
{
    const SavedFlow other = makeFlow(QStringLiteral("Being written"));
    SavedFlow flow = makeFlow(QStringLiteral("v1"));
    WriteGate gate;
    auto busy = m_cache->saveFlowLocallyWithTicket(other, std::nullopt, false);
    QVERIFY(gate.waitUntilHeld());

    // GIVEN a write in progress, WHEN one flow is saved three times (once
    // structurally), THEN it is written once, with the last snapshot.
    auto a = m_cache->saveFlowLocallyWithTicket(flow, std::nullopt, false);
    flow.name = QStringLiteral("v2");
    auto b = m_cache->saveFlowLocallyWithTicket(flow, std::nullopt, true);
    flow.name = QStringLiteral("v3");
    auto c = m_cache->saveFlowLocallyWithTicket(flow, std::nullopt, false);
    // A save of the flow being written queues behind it as its own write.
    auto again = m_cache->saveFlowLocallyWithTicket(other, std::nullopt, false);
    gate.open();

    const auto busyTicket = QCoro::waitFor(std::move(busy));
    const auto ta = QCoro::waitFor(std::move(a));
    const auto tb = QCoro::waitFor(std::move(b));
    const auto tc = QCoro::waitFor(std::move(c));
    const auto againTicket = QCoro::waitFor(std::move(again));
    QVERIFY(ta && tb && tc);
    QCOMPARE(*ta, *tb);
    QCOMPARE(*tb, *tc);
    QCOMPARE(ta->generation, quint64(1));
    QCOMPARE(m_cache->loadLocalFlow(flow.id)->name, QStringLiteral("v3"));
    QVERIFY(m_cache->pendingGenerationHasStructuralEdits(*tc));
    QVERIFY(busyTicket && againTicket);
    QCOMPARE(againTicket->generation, busyTicket->generation + 1);

    // The structural mark stays through a plain save until the flow is synced.
    flow.name = QStringLiteral("v4");
    const auto plain = save(flow);
    QVERIFY(m_cache->pendingGenerationHasStructuralEdits(*plain));
    QVERIFY(m_cache->markFlowAsSynced(*plain, QDateTime::currentDateTimeUtc(), std::nullopt, std::nullopt));
    flow.name = QStringLiteral("v5");
    QVERIFY(!m_cache->pendingGenerationHasStructuralEdits(*save(flow)));
}

void TestFlowCacheSave::saveForAnAccountNoLongerActiveIsRefused()
{
    // A save queued before a switch is written into the old account first.
    const SavedFlow early = makeFlow(QStringLiteral("Early"));
    std::optional<QCoro::Task<std::optional<FlowCacheTicket>>> earlySave;
    std::optional<QCoro::Task<bool>> switching;
    {
        WriteGate gate;
        earlySave.emplace(m_cache->saveFlowLocallyWithTicket(early, std::nullopt, false));
        QVERIFY(gate.waitUntilHeld());
        switching.emplace(m_cache->activateUser(QStringLiteral("bob"), std::nullopt));
        // From the start of the activation no save is accepted.
        QVERIFY(!save(makeFlow(QStringLiteral("During switch"))));
        gate.open();
    }
    const auto earlyTicket = QCoro::waitFor(std::move(*earlySave));
    QVERIFY(QCoro::waitFor(std::move(*switching)));
    QVERIFY(earlyTicket);
    QCOMPARE(earlyTicket->accountID, QStringLiteral("alice"));
    QVERIFY(QFile::exists(payloadPath(QStringLiteral("alice"), early.id)));
    QVERIFY(!m_cache->isTicketCurrent(*earlyTicket));

    // A save accepted for alice that reaches the disk after the switch to bob
    // is refused and writes nothing anywhere.
    const SavedFlow late = makeFlow(QStringLiteral("Late"));
    std::optional<std::optional<FlowCacheTicket>> outcome;
    LocalCacheManagerTestAccess::enqueueSave(*m_cache, late, QStringLiteral("alice"), false,
                                             [&outcome](std::optional<FlowCacheTicket> t) { outcome.emplace(t); });
    QVERIFY(waitUntil([&] { return outcome.has_value(); }));
    QVERIFY(!*outcome);
    QVERIFY(!QFile::exists(payloadPath(QStringLiteral("alice"), late.id)));
    QVERIFY(!QFile::exists(payloadPath(QStringLiteral("bob"), late.id)));
    const auto underBob = save(late);
    QVERIFY(underBob);
    QCOMPARE(underBob->accountID, QStringLiteral("bob"));
}

void TestFlowCacheSave::callerPastTheCompletionCapIsRefusedAndItsSnapshotKeptOut()
{
    const QUuid id = QUuid::createUuid();
    constexpr int kCallers = 1025;
    QList<SavedFlow> flows;
    for (int i = 0; i < kCallers; ++i)
        flows.append(makeFlow(QStringLiteral("Y-%1").arg(i + 1), id));
    // The caller past the cap hears at once, before anything is written.
    const auto outcomes = queueBehindAHeldWrite(flows);
    QVERIFY(outcomes);
    const auto shared = *outcomes->front();
    QVERIFY(shared);
    for (int i = 0; i < kCallers - 1; ++i)
        QCOMPARE(*(*outcomes)[std::size_t(i)], shared);
    // The refused caller's snapshot was never written.
    QCOMPARE(m_cache->loadLocalFlow(id)->name, QStringLiteral("Y-1024"));
}

void TestFlowCacheSave::snapshotsThatCannotBeStoredSafely()
{
    SavedFlow tooNew = makeFlow(QStringLiteral("rev"));
    tooNew.rev = 20000000;
    QVERIFY(!save(tooNew));

    // Another owner under a cached flow's id is refused; the cached copy stays.
    SavedFlow mine = makeFlow(QStringLiteral("Mine"));
    mine.ownerId = QStringLiteral("u1");
    QVERIFY(save(mine));
    const QByteArray before = readAll(payloadPath(QStringLiteral("alice"), mine.id));
    SavedFlow theirs = mine;
    theirs.ownerId = QStringLiteral(" u2 ");
    QVERIFY(!save(theirs));
    QCOMPARE(readAll(payloadPath(QStringLiteral("alice"), mine.id)), before);
    // The same owner written with surrounding spaces is the same owner.
    SavedFlow spaced = mine;
    spaced.ownerId = QStringLiteral(" u1 ");
    QVERIFY(save(spaced));

    // A shared flow without an owner cannot prove whose it is.
    SavedFlow unproven = makeFlow(QStringLiteral("Shared"));
    unproven.accessType = QStringLiteral("shared");
    QVERIFY(!save(unproven));
    unproven.accessType = QStringLiteral("Owned");
    QVERIFY(save(unproven));
}

void TestFlowCacheSave::failedWriteAtEachStep_data()
{
    QTest::addColumn<int>("failingWrite");
    QTest::addColumn<quint64>("ledgerGeneration");
    QTest::addColumn<bool>("sidecarLeft");
    QTest::addColumn<QString>("payloadName");
    // Writes of a save: 1 sidecar, 2 ledger, 3 payload.
    QTest::newRow("sidecar") << 1 << quint64(1) << false << QStringLiteral("v1");
    QTest::newRow("ledger") << 2 << quint64(1) << false << QStringLiteral("v1");
    QTest::newRow("payload") << 3 << quint64(2) << true << QStringLiteral("v1");
}

void TestFlowCacheSave::failedWriteAtEachStep()
{
    QFETCH(int, failingWrite);
    QFETCH(quint64, ledgerGeneration);
    QFETCH(bool, sidecarLeft);
    QFETCH(QString, payloadName);

    SavedFlow flow = makeFlow(QStringLiteral("v1"));
    QVERIFY(save(flow));
    flow.name = QStringLiteral("v2");
    {
        RenameHook hook([failingWrite](int n) { return n != failingWrite; });
        QVERIFY(!save(flow));
    }
    QCOMPARE(readLedger(QStringLiteral("alice"))->status(flow.id)->generation, ledgerGeneration);
    QCOMPARE(QFile::exists(sidecarPath(QStringLiteral("alice"), flow.id, 2)), sidecarLeft);
    QCOMPARE(m_cache->loadLocalFlow(flow.id)->name, payloadName);
    // The next save continues from the ledger's generation.
    const auto next = save(flow);
    QVERIFY(next);
    QCOMPARE(next->generation, ledgerGeneration + 1);
}

void TestFlowCacheSave::snapshotKeepsTheStoredServerIdentity()
{
    SavedFlow flow = makeFlow(QStringLiteral("Uploaded once"));
    flow.rev = 5;
    flow.generationId = QStringLiteral("gen-1");
    QVERIFY(save(flow));
    // An editor snapshot that lacks the server's identity keeps the cached one.
    flow.rev.reset();
    flow.generationId.reset();
    flow.name = QStringLiteral("Edited offline");
    QVERIFY(save(flow));
    const auto stored = m_cache->loadLocalFlow(flow.id);
    QCOMPARE(stored->rev, std::optional<qint64>(5));
    QCOMPARE(stored->generationId, std::optional<QString>(QStringLiteral("gen-1")));
    const auto ledger = readLedger(QStringLiteral("alice"));
    QCOMPARE(ledger->status(flow.id)->serverRev, std::optional<qint64>(5));
    QCOMPARE(ledger->status(flow.id)->serverGenerationID, std::optional<QString>(QStringLiteral("gen-1")));
}

void TestFlowCacheSave::ledgerAtItsCapTakesNoNewFlow()
{
    CacheMetadata full;
    QUuid known;
    for (int i = 0; i < CacheMetadata::kMaxStatuses; ++i) {
        known = QUuid::createUuid();
        full.flowSyncStatus.insert(CacheMetadata::key(known),
                                   CacheMetadata::FlowSyncStatus::make(true, std::nullopt, QDateTime::currentDateTimeUtc(),
                                                                       false, 1, {}, {}, {}, {}, {}, false, std::nullopt));
    }
    const QString ledgerFile = cacheDir(QStringLiteral("alice")) + QStringLiteral("/cache_metadata.json");
    QVERIFY(writeFile(ledgerFile, full.encodedBytes()));
    QVERIFY(QCoro::waitFor(m_cache->activateUser(QStringLiteral("alice"), std::nullopt)));
    const QByteArray before = readAll(ledgerFile);

    // A 20001st flow cannot be recorded: nothing of it stays on disk.
    const SavedFlow extra = makeFlow(QStringLiteral("One too many"));
    QTest::ignoreMessage(QtWarningMsg, "❌ Failed to save cache metadata: The local Ziri cache contains too many "
                                       "directory entries to scan safely.");
    QVERIFY(!save(extra));
    QCOMPARE(readAll(ledgerFile), before);
    QVERIFY(!QFile::exists(sidecarPath(QStringLiteral("alice"), extra.id, 1)));
    QVERIFY(!QFile::exists(payloadPath(QStringLiteral("alice"), extra.id)));
    QVERIFY(!m_cache->isFlowPendingSync(extra.id));
    // The cached list holds at most 10,000 of them.
    QCOMPARE(m_cache->loadLocalFlowListMetadata(std::nullopt)->flows.size(), 10000);

    // A flow the ledger already holds is still saved.
    const auto ticket = save(makeFlow(QStringLiteral("Known"), known));
    QVERIFY(ticket);
    QCOMPARE(ticket->generation, quint64(2));
}

void TestFlowCacheSave::queueHoldsAtMost256WaitingFlows()
{
    constexpr int kFlows = 257;
    QList<SavedFlow> flows;
    for (int i = 0; i < kFlows; ++i)
        flows.append(makeFlow(QStringLiteral("F-%1").arg(i)));
    // The flow past the limit hears at once, while the others wait.
    const auto outcomes = queueBehindAHeldWrite(flows);
    QVERIFY(outcomes);
    for (int i = 0; i < kFlows - 1; ++i)
        QVERIFY((*outcomes)[std::size_t(i)]->has_value());
    QCOMPARE(m_cache->getPendingSyncCount(), kFlows);
}

void TestFlowCacheSave::drainWaitsForTheSaveBeingWritten()
{
    // Nothing queued: the drain returns.
    QCoro::waitFor(m_cache->drainPendingSaves());

    // More callers than the queue keeps a place for (64): the others retry.
    // None returns while a save is still being written.
    constexpr int kDrains = 70;
    std::vector<QCoro::Task<void>> drains;
    drains.reserve(kDrains);
    const SavedFlow flow = makeFlow(QStringLiteral("Queued"));
    std::optional<QCoro::Task<std::optional<FlowCacheTicket>>> saving;
    bool returnedEarly = false;
    {
        WriteGate gate;
        saving.emplace(m_cache->saveFlowLocallyWithTicket(flow, std::nullopt, false));
        QVERIFY(gate.waitUntilHeld());
        for (int i = 0; i < kDrains; ++i)
            drains.push_back(m_cache->drainPendingSaves());
        QTest::qWait(200);
        returnedEarly = std::any_of(drains.cbegin(), drains.cend(), [](const auto &d) { return d.isReady(); });
        gate.open();
    }
    QVERIFY(QCoro::waitFor(std::move(*saving)));
    QVERIFY(waitUntil([&] { return std::all_of(drains.cbegin(), drains.cend(), [](const auto &d) { return d.isReady(); }); },
                      60000));
    QVERIFY(!returnedEarly);
    QVERIFY(QFile::exists(payloadPath(QStringLiteral("alice"), flow.id)));
}

// Holds one write while every flow of `flows` queues behind it. The last
// caller, past a limit, must be refused at once while the others still wait;
// then the write goes on and every caller's outcome is returned. Nothing when
// any of that did not happen.
std::optional<TestFlowCacheSave::SaveOutcomes> TestFlowCacheSave::queueBehindAHeldWrite(const QList<SavedFlow> &flows)
{
    struct Heard {
        std::mutex lock;
        SaveOutcomes outcomes;
        std::size_t finished = 0;
    };
    // Shared with the callbacks: one may still come after an early return.
    const auto heard = std::make_shared<Heard>();
    const auto count = std::size_t(flows.size());
    heard->outcomes.resize(count);
    const auto finished = [heard] {
        std::lock_guard guard(heard->lock);
        return heard->finished;
    };
    {
        WriteGate gate;
        auto busy = m_cache->saveFlowLocallyWithTicket(makeFlow(QStringLiteral("Being written")), std::nullopt, false);
        if (!gate.waitUntilHeld())
            return std::nullopt;
        for (std::size_t i = 0; i < count; ++i) {
            LocalCacheManagerTestAccess::enqueueSave(*m_cache, flows[qsizetype(i)], QStringLiteral("alice"), false,
                                                     [heard, i](std::optional<FlowCacheTicket> t) {
                                                         std::lock_guard guard(heard->lock);
                                                         heard->outcomes[i].emplace(t);
                                                         ++heard->finished;
                                                     });
        }
        const bool lastRefusedAtOnce = waitUntil([&] { return finished() >= 1; }) && finished() == 1
            && [&] {
                   std::lock_guard guard(heard->lock);
                   return heard->outcomes.back().has_value() && !*heard->outcomes.back();
               }();
        gate.open();
        const bool heldWriteSaved = QCoro::waitFor(std::move(busy)).has_value();
        if (!lastRefusedAtOnce || !heldWriteSaved)
            return std::nullopt;
    }
    if (!waitUntil([&] { return finished() == count; }, 120000))
        return std::nullopt;
    std::lock_guard guard(heard->lock);
    return heard->outcomes;
}

QTEST_GUILESS_MAIN(TestFlowCacheSave)
#include "tst_flowcachesave.moc"
