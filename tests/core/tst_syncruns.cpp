#include "FlowCacheFixture.h"
#include "SyncTestFixture.h"

#include "core/CacheMetadata.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace qs;
using namespace qs::test;

class SyncRunsTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(startSyncBackend(m_home, m_backend));
        QVERIFY(activate(m_uid));
    }

    void cleanup()
    {
        stopSyncBackend(m_backend, m_home);
    }

    // GIVEN two flows saved offline, one of which the backend refuses
    // WHEN a run works the backlog off
    // THEN both are tried in one run, the good one is synced and the status
    //      reports the one failure.
    void runCountsSuccessesAndFailures()
    {
        const SavedFlow good = ownedFlow(m_uid, QStringLiteral("Good"));
        const SavedFlow bad = ownedFlow(m_uid, QStringLiteral("Bad"));
        QVERIFY(saveLocally(good, m_uid));
        QVERIFY(saveLocally(bad, m_uid));
        const QByteArray badId = bad.id.toString(QUuid::WithoutBraces).toUpper().toUtf8();
        m_backend->route("POST", QStringLiteral("/fetch_flow"), Reply{.status = 404});
        m_backend->route("POST", QStringLiteral("/save_flow"), [badId](const RecordedRequest &request) {
            return request.body.contains(badId) ? Reply{.status = 500} : jsonReply(saveReceipt(1));
        });

        LogCapture log;
        SyncTimings timings = fastTimings();
        timings.retryUnit = 100.0; // the scheduled retry stays out of this test
        SyncManager manager(timings);
        await(manager.syncPendingFlows());

        QVERIFY(log.count(QStringLiteral("🔄 Starting sync for 2 flows")) == 1);
        QVERIFY(waitUntil([&] { return manager.syncStatus() == SyncStatus::error(QStringLiteral("1 flows failed to sync")); }));
        QCOMPARE(log.count(QStringLiteral("⚠️ Sync completed with errors: 1 succeeded, 1 failed")), 1);
        QVERIFY(!manager.isSyncing());
        QCOMPARE(LocalCacheManager::shared().getPendingSyncCount(), 1);
        QVERIFY(!LocalCacheManager::shared().isFlowPendingSync(good.id));
    }

    // GIVEN two flows saved offline and one journaled deletion
    // WHEN a run works them off and every request succeeds
    // THEN flows go first, then the deletion; the status shows the run and
    //      ends recounted as synced.
    void successfulRunUploadsThenDeletes()
    {
        const SavedFlow first = ownedFlow(m_uid, QStringLiteral("First"));
        const SavedFlow second = ownedFlow(m_uid, QStringLiteral("Second"));
        const SavedFlow gone = ownedFlow(m_uid, QStringLiteral("Gone"));
        QVERIFY(saveLocally(first, m_uid));
        QVERIFY(saveLocally(second, m_uid));
        QVERIFY(saveLocally(gone, m_uid));
        QVERIFY(await(LocalCacheManager::shared().beginFlowDeletionAsync(gone.id, m_uid, std::nullopt, m_uid)));
        m_backend->route("POST", QStringLiteral("/fetch_flow"), Reply{.status = 404});
        m_backend->route("POST", QStringLiteral("/save_flow"), jsonReply(saveReceipt(1)));
        m_backend->route("POST", QStringLiteral("/delete_flow"), jsonReply("{}"));

        LogCapture log;
        SyncManager manager(fastTimings());
        QList<SyncStatus> statuses;
        connect(&manager, &SyncManager::syncStatusChanged, this, [&](const SyncStatus &s) { statuses.append(s); });
        await(manager.syncPendingFlows());

        QCOMPARE(log.count(QStringLiteral("🔄 Starting sync for 3 flows")), 1);
        QCOMPARE(log.count(QStringLiteral("✅ Synced flow deletion to backend: ")
                           + gone.id.toString(QUuid::WithoutBraces).toUpper()),
                 1);
        QVERIFY(waitUntil([&] { return log.count(QStringLiteral("✅ Sync completed: 3 flows synced")) == 1; }));
        QVERIFY(waitUntil([&] { return manager.syncStatus() == SyncStatus::synced(); }));
        QVERIFY(statuses.contains(SyncStatus::syncing()));
        QCOMPARE(LocalCacheManager::shared().getPendingSyncCount(), 0);
        QStringList paths;
        for (const RecordedRequest &request : m_backend->requests())
            paths.append(request.path);
        QCOMPARE(paths.last(), QStringLiteral("/delete_flow"));
        QCOMPARE(paths.count(QStringLiteral("/save_flow")), 2);
        QCOMPARE(paths.count(QStringLiteral("/delete_flow")), 1);
    }

    // GIVEN a journaled deletion queued behind a slow upload
    // WHEN the flow is saved again before the run reaches the deletion
    // THEN the superseded tombstone is counted as done and never sent; the
    //      new save stays pending for a later run.
    void supersededDeletionIsNotSent()
    {
        const SavedFlow slow = ownedFlow(m_uid, QStringLiteral("Slow"));
        const SavedFlow revived = ownedFlow(m_uid, QStringLiteral("Revived"));
        QVERIFY(saveLocally(slow, m_uid));
        QVERIFY(saveLocally(revived, m_uid));
        QVERIFY(await(LocalCacheManager::shared().beginFlowDeletionAsync(revived.id, m_uid, std::nullopt, m_uid)));
        // A backend on a thread of its own holds the fetch until the new
        // save is durable, so the order never depends on timing.
        HeldBackend held;
        QVERIFY(held.start());
        useSyncBackend(originOf(held.server));
        held.hold("POST", QStringLiteral("/fetch_flow"), Reply{.status = 404});
        held.server.route("POST", QStringLiteral("/save_flow"), jsonReply(saveReceipt(1)));
        held.server.route("POST", QStringLiteral("/delete_flow"), jsonReply("{}"));

        LogCapture log;
        SyncManager manager(fastTimings());
        manager.triggerManualSync();
        QVERIFY(held.server.waitForRequests(1));
        QVERIFY(saveLocally(revived, m_uid));
        held.release();

        QVERIFY(waitUntil([&] { return log.count(QStringLiteral("✅ Sync completed: 2 flows synced")) == 1; }));
        QCOMPARE(held.server.requestCount(QStringLiteral("/delete_flow")), 0);
        QVERIFY(LocalCacheManager::shared().isFlowPendingSync(revived.id));
        QVERIFY(!LocalCacheManager::shared().isFlowPendingSync(slow.id));
    }

    // GIVEN a run waiting for its first fetch
    // WHEN another run is asked for
    // THEN the second does nothing but say so, and each flow is fetched once.
    void runsNeverOverlap()
    {
        const SavedFlow flow = ownedFlow(m_uid, QStringLiteral("Once"));
        QVERIFY(saveLocally(flow, m_uid));
        m_backend->route("POST", QStringLiteral("/fetch_flow"), Reply{.status = 404, .delayMs = 300});
        m_backend->route("POST", QStringLiteral("/save_flow"), jsonReply(saveReceipt(1)));

        LogCapture log;
        SyncManager manager(fastTimings());
        manager.triggerManualSync();
        manager.triggerManualSync();
        QVERIFY(m_backend->waitForRequests(1));
        QVERIFY(waitUntil([&] { return log.count(QStringLiteral("⚠️ Sync already in progress")) == 1; }));
        QVERIFY(waitUntil([&] { return log.count(QStringLiteral("✅ Sync completed: 1 flows synced")) == 1; }));
        QVERIFY(!manager.isSyncing());
        QCOMPARE(m_backend->requestCount(QStringLiteral("/fetch_flow")), 1);
        QCOMPARE(m_backend->requestCount(QStringLiteral("/save_flow")), 1);
    }

    void nothingPendingEndsSilently()
    {
        LogCapture log;
        SyncManager manager(fastTimings());
        await(manager.syncPendingFlows());
        QVERIFY(!manager.isSyncing());
        QCOMPARE(log.count(QStringLiteral("Starting sync")), 0);
        QVERIFY(waitUntil([&] { return manager.syncStatus() == SyncStatus::synced(); }));
        QCOMPARE(m_backend->requestCount(), 0);
    }

    void offlineRunAttemptsNothing()
    {
        QVERIFY(saveLocally(ownedFlow(m_uid, QStringLiteral("Offline")), m_uid));
        LogCapture log;
        SyncManager manager(fastTimings());
        manager.setOnline(false);
        await(manager.syncPendingFlows());
        QCOMPARE(log.count(QStringLiteral("⚠️ Cannot sync - offline")), 1);
        QVERIFY(waitUntil([&] { return manager.syncStatus() == SyncStatus::offline(); }));
        QCOMPARE(m_backend->requestCount(), 0);
    }

    // GIVEN one flow whose upload keeps failing
    // WHEN the runs retry it
    // THEN retries follow after 2, 4, 8 and 16 s, the fifth failure gives the
    //      maximum-retries line, and nothing more is scheduled; a new local
    //      save of the flow starts a fresh count.
    void retryBackOffThenMaximum()
    {
        const SavedFlow flow = ownedFlow(m_uid, QStringLiteral("Stubborn"));
        const std::optional<FlowCacheTicket> ticket = saveLocally(flow, m_uid);
        QVERIFY(ticket);
        m_backend->route("POST", QStringLiteral("/fetch_flow"), Reply{.status = 404});
        m_backend->route("POST", QStringLiteral("/save_flow"), Reply{.status = 500});

        LogCapture log;
        SyncManager manager(fastTimings());
        manager.triggerManualSync();
        QVERIFY(waitUntil([&] { return log.count(QStringLiteral("❌ Max retries reached for flow")) == 1; }, 10000));
        const QString id = flow.id.toString(QUuid::WithoutBraces).toUpper();
        QCOMPARE(log.matching(QStringLiteral("Scheduling retry")),
                 (QStringList{
                     QStringLiteral("🔄 Scheduling retry #1 for %1 in 2.0s").arg(id),
                     QStringLiteral("🔄 Scheduling retry #2 for %1 in 4.0s").arg(id),
                     QStringLiteral("🔄 Scheduling retry #3 for %1 in 8.0s").arg(id),
                     QStringLiteral("🔄 Scheduling retry #4 for %1 in 16.0s").arg(id),
                 }));
        QCOMPARE(log.matching(QStringLiteral("Max retries")).value(0),
                 QStringLiteral("❌ Max retries reached for flow ") + id);
        QTest::qWait(400); // longer than the next back-off would be
        QCOMPARE(m_backend->requestCount(QStringLiteral("/save_flow")), 5);
        QCOMPARE(manager.retryCount(*ticket), 5);

        SavedFlow edited = flow;
        edited.name = QStringLiteral("Stubborn, edited");
        const std::optional<FlowCacheTicket> newer = saveLocally(edited, m_uid);
        QVERIFY(newer);
        QCOMPARE(manager.retryCount(*newer), 0);
    }

    // The tests run on shortened timings; the application's own back-off
    // unit is one second (retries after 2, 4, 8 and 16 s).
    void applicationRetryUnitIsOneSecond()
    {
        QCOMPARE(SyncTimings{}.retryUnit, 1.0);
    }

    // GIVEN a journaled deletion the backend refuses
    // WHEN a run tries it
    // THEN no timer sends it again; the tombstone waits for the next run,
    //      which clears it once the backend accepts.
    void failedDeletionWaitsForTheNextRun()
    {
        const SavedFlow flow = ownedFlow(m_uid, QStringLiteral("Doomed"));
        QVERIFY(saveLocally(flow, m_uid));
        const std::optional<FlowCacheTicket> tombstone = await(
            LocalCacheManager::shared().beginFlowDeletionAsync(flow.id, m_uid, std::nullopt, m_uid));
        QVERIFY(tombstone);
        m_backend->route("POST", QStringLiteral("/delete_flow"), Reply{.status = 500});

        LogCapture log;
        SyncManager manager(fastTimings());
        await(manager.syncPendingFlows());
        QVERIFY(waitUntil([&] { return manager.syncStatus() == SyncStatus::error(QStringLiteral("1 flows failed to sync")); }));
        QTest::qWait(400); // far beyond the first flow retry back-off of these timings
        QCOMPARE(m_backend->requestCount(QStringLiteral("/delete_flow")), 1);
        QCOMPARE(log.count(QStringLiteral("Scheduling retry")), 0);
        QCOMPARE(LocalCacheManager::shared().getPendingDeletions().size(), 1);
        QVERIFY(LocalCacheManager::shared().isTicketCurrent(*tombstone));

        m_backend->route("POST", QStringLiteral("/delete_flow"), jsonReply("{}"));
        await(manager.syncPendingFlows());
        QCOMPARE(m_backend->requestCount(QStringLiteral("/delete_flow")), 2);
        QVERIFY(LocalCacheManager::shared().getPendingDeletions().isEmpty());
        QVERIFY(waitUntil([&] { return manager.syncStatus() == SyncStatus::synced(); }));
    }

    // GIVEN a journaled deletion whose request is slow and then fails
    // WHEN the user switches account while the run waits for it
    // THEN the run ends without an error status or completion line, and the
    //      status is recounted for the new account.
    void accountSwitchDuringRunShowsNoError()
    {
        const SavedFlow flow = ownedFlow(m_uid, QStringLiteral("Gone"));
        QVERIFY(saveLocally(flow, m_uid));
        const std::optional<FlowCacheTicket> tombstone = await(
            LocalCacheManager::shared().beginFlowDeletionAsync(flow.id, m_uid, std::nullopt, m_uid));
        QVERIFY(tombstone);
        // The failing deletion is held until the switch is done.
        HeldBackend held;
        QVERIFY(held.start());
        useSyncBackend(originOf(held.server));
        held.hold("POST", QStringLiteral("/delete_flow"), Reply{.status = 500});

        LogCapture log;
        SyncManager manager(fastTimings());
        QList<SyncStatus> statuses;
        connect(&manager, &SyncManager::syncStatusChanged, this, [&](const SyncStatus &s) { statuses.append(s); });
        manager.triggerManualSync();
        QVERIFY(held.server.waitForRequests(1));
        QVERIFY(activate(QStringLiteral("user-other")));
        held.release();

        QVERIFY(waitUntil([&] { return !manager.isSyncing(); }));
        QVERIFY(waitUntil([&] { return manager.syncStatus() == SyncStatus::synced(); }));
        QTest::qWait(50);
        for (const SyncStatus &status : statuses)
            QVERIFY(status.kind != SyncStatus::Kind::Error);
        QCOMPARE(log.count(QStringLiteral("Sync completed")), 0);
        QCOMPARE(log.count(QStringLiteral("❌ Failed to sync flow deletion")), 1);
    }

    void liveSessionFlowsAreLeftOut()
    {
        const SavedFlow live = ownedFlow(m_uid, QStringLiteral("Live"));
        QVERIFY(saveLocally(live, m_uid));
        LogCapture log;
        SyncManager manager(fastTimings());
        manager.setLiveSessionFilter([id = live.id](const QUuid &flowID) { return flowID == id; });
        await(manager.syncPendingFlows());
        QCOMPARE(m_backend->requestCount(), 0);
        // Still pending, and counted as such.
        QVERIFY(waitUntil([&] { return manager.syncStatus() == SyncStatus::pending(1); }));
    }

    // GIVEN a large backlog of pending flows (payloads seeded straight into
    //       the cache, as a long offline stretch leaves them)
    // WHEN a run works through it
    // THEN the main loop keeps turning: a main-thread timer never waits long
    //      between ticks while payloads are read and decoded; every flow is
    //      still taken, in one run.
    void largeBacklogLeavesTheMainLoopResponsive()
    {
        constexpr int kFlows = 1500;
        // About 100 KB of JSON per flow: reading and decoding the backlog
        // takes longer than the gap the loop may show, several times over.
        FlowGrid grid;
        for (int row = 0; row < 40; ++row) {
            QStringList cells;
            for (int column = 0; column < 10; ++column)
                cells.append(QString(240, QChar(u'a' + (row + column) % 26)));
            grid.append(cells);
        }
        CacheMetadata ledger;
        LocalCacheManager &cache = LocalCacheManager::shared();
        for (int i = 0; i < kFlows; ++i) {
            SavedFlow flow = ownedFlow(m_uid, QStringLiteral("Backlog %1").arg(i), grid);
            flow.id = QUuid::createUuid();
            const QByteArray bytes = LocalCacheManagerTestAccess::encode(cache, flow);
            QVERIFY(!bytes.isEmpty());
            QVERIFY(writeFile(payloadPath(m_uid, flow.id), bytes));
            ledger.flowSyncStatus.insert(CacheMetadata::key(flow.id),
                                         CacheMetadata::FlowSyncStatus::make(false, std::nullopt, flow.lastModified, false, 1,
                                                                             std::nullopt, std::nullopt,
                                                                             LocalCacheManager::payloadDigest(bytes),
                                                                             std::nullopt, std::nullopt, false, std::nullopt));
        }
        QVERIFY(writeFile(cacheDir(m_uid) + QStringLiteral("/cache_metadata.json"), ledger.encodedBytes()));
        QVERIFY(activate(m_uid));
        QCOMPARE(cache.getPendingSyncCount(), kFlows);
        // Every remote read fails at once, before any network: what is left
        // of the run is reading the backlog (and one log line per flow).
        VeruRazaraz::shared().setBaseURLForTesting(QStringLiteral("::"));

        // A plain event loop, as the application runs: the tests' usual wait
        // sleeps between turns, which would hide a stall and slow the run.
        QEventLoop loop;
        LogCapture log;
        log.onLine([&loop](const QString &line) {
            if (line.contains(QStringLiteral("Sync completed")))
                QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        SyncManager manager(fastTimings());
        QElapsedTimer clock;
        qint64 lastTick = 0;
        qint64 longestGap = 0;
        int ticks = 0;
        QTimer ticker;
        ticker.setInterval(10);
        connect(&ticker, &QTimer::timeout, this, [&] {
            const qint64 now = clock.elapsed();
            longestGap = std::max(longestGap, now - lastTick);
            lastTick = now;
            ++ticks;
        });
        clock.start();
        ticker.start();
        manager.triggerManualSync();
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        loop.exec();
        ticker.stop();
        longestGap = std::max(longestGap, clock.elapsed() - lastTick);

        QCOMPARE(log.count(QStringLiteral("🔄 Starting sync for %1 flows").arg(kFlows)), 1);
        QCOMPARE(log.count(QStringLiteral("⚠️ Authoritative remote read failed for ")), kFlows);
        QCOMPARE(log.count(QStringLiteral("⚠️ Sync completed with errors: 0 succeeded, %1 failed").arg(kFlows)), 1);
        // A responsiveness check, not a benchmark: a generous bound that a
        // run decoding the whole backlog on the main thread far exceeds.
        QVERIFY2(longestGap < 300, qPrintable(QStringLiteral("the main loop stalled for %1 ms").arg(longestGap)));
        QVERIFY(ticks > 0);
    }

private:
    const QString m_uid = QStringLiteral("user-runs");
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<LoopbackHttpServer> m_backend;
};

QTEST_GUILESS_MAIN(SyncRunsTest)
#include "tst_syncruns.moc"
