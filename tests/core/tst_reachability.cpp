#include "SyncTestFixture.h"

#include "core/OfflineState.h"

#include <QtTest>

#include <atomic>
#include <memory>

using namespace qs;
using namespace qs::test;

namespace {

// A backend whose answers the test switches on and off: while `down`, every
// connection closes without a response, which is how an unreachable server
// looks to a probe.
struct SwitchableServer {
    LoopbackHttpServer server;
    std::shared_ptr<std::atomic<bool>> down = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<int>> probes = std::make_shared<std::atomic<int>>(0);

    bool start(int status = 200)
    {
        if (!server.start())
            return false;
        auto isDown = down;
        auto count = probes;
        server.route("*", QStringLiteral("/"), [isDown, count, status](const RecordedRequest &) {
            ++*count;
            if (isDown->load())
                return Reply{.closeWithoutResponse = true};
            return Reply{.status = status};
        });
        return true;
    }
};

} // namespace

class ReachabilityTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_backend = std::make_unique<SwitchableServer>();
        QVERIFY(m_backend->start());
        useSyncBackend(originOf(m_backend->server));
    }

    void cleanup()
    {
        m_home.reset();
        m_backend.reset();
    }

    void probeVerdicts_data()
    {
        QTest::addColumn<bool>("backendUp");
        QTest::addColumn<int>("backendStatus");
        QTest::addColumn<bool>("fallbackUp");
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("backendReachable");

        // Any HTTP status is an answer: the server is there.
        QTest::newRow("backend answers") << true << 200 << false << true << true;
        QTest::newRow("backend answers 405") << true << 405 << false << true << true;
        QTest::newRow("backend answers 503") << true << 503 << false << true << true;
        QTest::newRow("only a public site answers") << false << 200 << true << true << false;
        QTest::newRow("nothing answers") << false << 200 << false << false << false;
    }

    void probeVerdicts()
    {
        QFETCH(bool, backendUp);
        QFETCH(int, backendStatus);
        QFETCH(bool, fallbackUp);
        QFETCH(bool, online);
        QFETCH(bool, backendReachable);

        SwitchableServer backend;
        QVERIFY(backend.start(backendStatus));
        backend.down->store(!backendUp);
        useSyncBackend(originOf(backend.server));
        SwitchableServer site;
        QVERIFY(site.start());
        site.down->store(!fallbackUp);

        SyncManager manager(fastTimings());
        manager.setFallbackProbeURLs({QUrl(refusedOrigin()), QUrl(originOf(site.server))});
        const ProbeResult result = await(manager.probeReachability());
        QCOMPARE(result, (ProbeResult{online, backendReachable}));
        // Probes never carry credentials.
        for (const RecordedRequest &request : backend.server.requests())
            QVERIFY(!request.hasHeader("Authorization"));
        // A probe changes no state.
        QVERIFY(manager.isOnline());
    }

    void headFailureFallsBackToGet()
    {
        LoopbackHttpServer server;
        QVERIFY(server.start());
        server.route("HEAD", QStringLiteral("/"), Reply{.closeWithoutResponse = true});
        server.route("GET", QStringLiteral("/"), Reply{.status = 200, .body = "hello"});
        useSyncBackend(originOf(server));

        SyncManager manager(fastTimings());
        manager.setFallbackProbeURLs({});
        QCOMPARE(await(manager.probeReachability()), (ProbeResult{true, true}));
        // (The network layer may resend a HEAD once on a dropped connection.)
        const QList<RecordedRequest> requests = server.requests();
        QCOMPARE(requests.first().method, QByteArray("HEAD"));
        QCOMPARE(requests.last().method, QByteArray("GET"));
        QCOMPARE(server.requestCount(), requests.size());
    }

    // GIVEN a satisfied path and a manager that counts as online
    // WHEN one probe fails and the backend is back for the confirming probe
    // THEN the state never turns offline; two failures in a row do.
    void oneFailedProbeDoesNotGoOffline()
    {
        LogCapture log;
        // The backend comes back the moment the first probe has failed, so
        // the confirming probe finds it however loaded the machine is.
        auto comeBack = std::make_shared<std::atomic<bool>>(true);
        log.onLine([down = m_backend->down, comeBack](const QString &line) {
            if (line.contains(QStringLiteral("🛰 probe GET 127.0.0.1 → FAILED")) && comeBack->exchange(false))
                down->store(false);
        });
        SyncManager manager(fastTimings());
        manager.setFallbackProbeURLs({});
        m_backend->down->store(true);

        manager.forceReachabilityCheck();
        QVERIFY(waitUntil([&] { return manager.backendReachable(); }));
        QCOMPARE(log.count(QStringLiteral("🛰 probe GET 127.0.0.1 → FAILED")), 1);
        QVERIFY(manager.isOnline());
        QCOMPARE(log.count(QStringLiteral("📵")), 0);

        // Now nothing answers: a second failure 1.5 s (here 15 ms) later decides.
        m_backend->down->store(true);
        manager.forceReachabilityCheck();
        QVERIFY(waitUntil([&] { return !manager.isOnline(); }));
        QCOMPARE(log.matching(QStringLiteral("📵")).value(0), QStringLiteral("📵 Network confirmed offline (probe(manual))"));
        QVERIFY(waitUntil([] { return OfflineState::shared().isOffline(); }));
    }

    // GIVEN nothing reachable
    // WHEN the path goes away and stays away
    // THEN exactly three follow-up probes run, and a new offline period
    //      after an online verdict gets three more.
    void threeFollowUpsPerOfflinePeriod()
    {
        LogCapture log;
        SyncManager manager(fastTimings());
        manager.setFallbackProbeURLs({});
        m_backend->down->store(true);

        manager.handlePathUpdate(false);
        QVERIFY(waitUntil([&] { return !manager.isOnline(); }));
        QCOMPARE(log.matching(QStringLiteral("📵")).value(0), QStringLiteral("📵 Network confirmed offline (path unsatisfied)"));
        QVERIFY(waitUntil([] { return OfflineState::shared().isOffline(); }));
        const auto probesSent = [&] { return log.count(QStringLiteral("🛰 probe GET")); };
        QVERIFY(waitUntil([&] { return manager.offlineRecheckCount() == 3 && probesSent() == 3; }));
        // Well past three more recheck delays: no fourth follow-up.
        QTest::qWait(300);
        QCOMPARE(probesSent(), 3);
        QCOMPARE(manager.offlineRecheckCount(), 3);

        // Back online: the count starts again for the next offline period.
        m_backend->down->store(false);
        manager.handlePathUpdate(true);
        QVERIFY(waitUntil([&] { return manager.isOnline(); }));
        QCOMPARE(manager.offlineRecheckCount(), 0);
        QVERIFY(waitUntil([] { return !OfflineState::shared().isOffline(); }));
        QVERIFY(log.count(QStringLiteral("🌐 Network confirmed online (probe(path satisfied))")) == 1);

        m_backend->down->store(true);
        const int before = probesSent();
        manager.handlePathUpdate(false);
        QVERIFY(waitUntil([&] { return manager.offlineRecheckCount() == 3 && probesSent() == before + 3; }));
        QTest::qWait(300);
        QCOMPARE(probesSent(), before + 3);
    }

    // GIVEN a started manager (online until a probe decides) and nothing
    //       reachable on a usable path
    // WHEN the first probe fails
    // THEN a confirming probe runs first, and only its failure turns the
    //      state offline.
    void initProbeIsConfirmedBeforeGoingOffline()
    {
        LogCapture log;
        SyncManager manager(fastTimings());
        manager.setFallbackProbeURLs({});
        m_backend->down->store(true);
        manager.start(false);

        QVERIFY(waitUntil([&] { return !manager.isOnline(); }));
        const QStringList lines = log.lines();
        const qsizetype offline = lines.indexOf(QStringLiteral("📵 Network confirmed offline (probe(init))"));
        QVERIFY(offline >= 0);
        // Two complete probes (HEAD, then GET) failed before the verdict.
        QCOMPARE(lines.mid(0, offline).filter(QStringLiteral("🛰 probe GET 127.0.0.1 → FAILED")).size(), 2);
        QVERIFY(waitUntil([] { return OfflineState::shared().isOffline(); }));
        QVERIFY(waitUntil([&] { return manager.syncStatus() == SyncStatus::offline(); }));
    }

    // GIVEN an online state and pending work (or none)
    // WHEN a probe confirms the backend again
    // THEN a run starts for the work left over; without work the status is
    //      only refreshed.
    void onlineVerdictFlushesLeftoverWork_data()
    {
        QTest::addColumn<bool>("pending");
        QTest::newRow("pending work") << true;
        QTest::newRow("nothing pending") << false;
    }

    void onlineVerdictFlushesLeftoverWork()
    {
        QFETCH(bool, pending);
        const QString uid = QStringLiteral("user-reach");
        QVERIFY(activate(uid));
        if (pending)
            QVERIFY(saveLocally(ownedFlow(uid, QStringLiteral("Left over")), uid));
        m_backend->server.route("POST", QStringLiteral("/fetch_flow"), Reply{.status = 404});
        m_backend->server.route("POST", QStringLiteral("/save_flow"), jsonReply(saveReceipt(1)));

        LogCapture log;
        SyncManager manager(fastTimings());
        manager.setFallbackProbeURLs({});
        manager.forceReachabilityCheck();

        QVERIFY(waitUntil([&] { return manager.backendReachable(); }));
        if (pending) {
            QVERIFY(waitUntil([&] { return m_backend->server.requestCount(QStringLiteral("/save_flow")) == 1; }));
            QVERIFY(waitUntil([&] { return LocalCacheManager::shared().getPendingSyncCount() == 0; }));
            QVERIFY(waitUntil([&] { return !manager.isSyncing(); }));
        } else {
            QTest::qWait(100);
            QCOMPARE(m_backend->server.requestCount(QStringLiteral("/fetch_flow")), 0);
        }
        QVERIFY(waitUntil([&] { return manager.syncStatus() == SyncStatus::synced(); }));
        // Already online: no transition is logged.
        QCOMPARE(log.count(QStringLiteral("🌐")), 0);
    }

    // GIVEN an offline state and pending work
    // WHEN only a public site answers (the backend refuses the probe)
    // THEN the state turns online with the backend unconfirmed, and a run
    //      still starts.
    void publicSiteAloneTurnsOnlineAndStartsRun()
    {
        const QString uid = QStringLiteral("user-reach");
        QVERIFY(activate(uid));
        QVERIFY(saveLocally(ownedFlow(uid, QStringLiteral("Waiting")), uid));
        m_backend->down->store(true);
        m_backend->server.route("POST", QStringLiteral("/fetch_flow"), Reply{.status = 404});
        m_backend->server.route("POST", QStringLiteral("/save_flow"), jsonReply(saveReceipt(1)));
        SwitchableServer site;
        QVERIFY(site.start());

        LogCapture log;
        SyncTimings timings = fastTimings();
        timings.offlineRecheckDelay = 1000.0;
        SyncManager manager(timings);
        manager.setFallbackProbeURLs({QUrl(originOf(site.server))});
        manager.setOnline(false);
        manager.forceReachabilityCheck();

        QVERIFY(waitUntil([&] { return manager.isOnline(); }));
        QVERIFY(!manager.backendReachable());
        QCOMPARE(log.count(QStringLiteral("🌐 Network confirmed online (probe(manual))")), 1);
        QVERIFY(waitUntil([&] { return m_backend->server.requestCount(QStringLiteral("/save_flow")) == 1; }));
        QVERIFY(waitUntil([&] { return LocalCacheManager::shared().getPendingSyncCount() == 0; }));
        QVERIFY(waitUntil([&] { return !manager.isSyncing(); }));
    }

    void unforcedProbeWithinSpacingIsDropped()
    {
        SyncTimings timings = fastTimings();
        timings.minProbeSpacing = 5.0;
        SyncManager manager(timings);
        manager.setFallbackProbeURLs({});
        // The first probe stays in flight until the test lets it go.
        HeldBackend held;
        QVERIFY(held.start());
        useSyncBackend(originOf(held.server));
        held.hold("*", QStringLiteral("/"), Reply{.status = 200});
        const QString answered = QStringLiteral("🛰 probe HEAD 127.0.0.1 → HTTP 200");
        const QString stopped = QStringLiteral("🛰 probe HEAD 127.0.0.1 → FAILED");

        LogCapture log;
        manager.forceReachabilityCheck();
        QVERIFY(held.server.waitForRequests(1));
        // An unforced request leaves the probe in flight alone.
        manager.recheckReachability();
        QTest::qWait(50);
        QCOMPARE(log.count(stopped), 0);
        // A forced request replaces it at once, and the replaced probe's
        // request stops instead of running on to its answer.
        manager.forceReachabilityCheck();
        QVERIFY(waitUntil([&] { return log.count(stopped) == 1; }));
        held.release();
        QVERIFY(waitUntil([&] { return log.count(answered) == 1; }));
        QTest::qWait(200);
        QCOMPARE(log.count(answered), 1);
        QCOMPARE(log.count(stopped), 1);
        QCOMPARE(held.server.requestCount(), 2);
        QVERIFY(manager.backendReachable());
    }

    // GIVEN pending work and an offline state
    // WHEN the state turns online and back offline before the run's delay
    // THEN no run starts.
    void onlineThenOfflineWithinDelayStartsNoRun()
    {
        const QString uid = QStringLiteral("user-reach");
        QVERIFY(activate(uid));
        QVERIFY(saveLocally(ownedFlow(uid, QStringLiteral("Octos Aff")), uid));
        m_backend->server.route("POST", QStringLiteral("/fetch_flow"), Reply{.status = 404});
        m_backend->server.route("POST", QStringLiteral("/save_flow"), jsonReply(saveReceipt(1)));

        LogCapture log;
        SyncTimings timings = fastTimings();
        timings.onlineSyncDelay = 0.2;
        timings.offlineRecheckDelay = 1000.0;
        SyncManager manager(timings);
        manager.setFallbackProbeURLs({});
        manager.setOnline(false);

        manager.applyOnlineState(true, QStringLiteral("test"));
        manager.applyOnlineState(false, QStringLiteral("test"));
        QTest::qWait(400);
        QCOMPARE(m_backend->server.requestCount(QStringLiteral("/fetch_flow")), 0);
        QCOMPARE(log.count(QStringLiteral("Starting sync")), 0);
        QCOMPARE(manager.syncStatus(), SyncStatus::offline());

        // The same flip with the delay allowed to pass does start one.
        manager.applyOnlineState(true, QStringLiteral("test"));
        QVERIFY(waitUntil([&] { return m_backend->server.requestCount(QStringLiteral("/fetch_flow")) == 1; }));
        QVERIFY(waitUntil([&] { return manager.syncStatus() == SyncStatus::synced(); }));
    }

    // Settings name the public fallback sites; an unset key takes the
    // built-in default, which tests replace so no probe leaves the machine.
    void fallbackSitesComeFromSettingsThenDefaults()
    {
        const QUrl primary(SyncManager::kDefaultPrimaryFallbackProbeURL);
        const QUrl secondary(SyncManager::kDefaultSecondaryFallbackProbeURL);
        QCOMPARE(SyncManager(fastTimings()).fallbackProbeURLs(), QList<QUrl>());

        SyncManager::setDefaultFallbackProbeURLsForTesting(std::nullopt);
        QCOMPARE(SyncManager(fastTimings()).fallbackProbeURLs(), (QList<QUrl>{primary, secondary}));

        const QString site = originOf(m_backend->server);
        UserDefaults::standard().set(SyncManager::kPrimaryFallbackProbeURLKey, site);
        UserDefaults::standard().set(SyncManager::kSecondaryFallbackProbeURLKey, QString());
        QCOMPARE(SyncManager(fastTimings()).fallbackProbeURLs(), QList<QUrl>{QUrl(site)});

        SyncManager::setDefaultFallbackProbeURLsForTesting(QStringList());
    }

private:
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<SwitchableServer> m_backend;
};

QTEST_GUILESS_MAIN(ReachabilityTest)
#include "tst_reachability.moc"
