#include "core/LocalCacheManager.h"
#include "core/SavedFlow.h"
#include "flow/ActiveFlowSessionCoordinator.h"
#include "flow/FlowCollaborationManager.h"
#include "flow/FlowGridFlushCoordinator.h"
#include "flow/FlowSocketClient.h"
#include "flow/FlowTempFolderStore.h"
#include "flow/RealtimeFlowRegistry.h"
#include "flow/SpeechDraftCaptureCoordinator.h"
#include "platform/Files.h"
#include "support/TestFiles.h"
#include "support/TestHome.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

using namespace qs;
using namespace qs::test;

namespace {

SavedFlow flowWith(bool shared)
{
    SavedFlow flow;
    flow.isShared = shared;
    return flow;
}

QCoro::Task<SpeechDraftCaptureOutcome> outcomeTask(SpeechDraftCaptureOutcome outcome)
{
    co_return outcome;
}

} // namespace

// What account switches, sign-out, deletion and the flow service rely on of
// the flow workspace's coordinators, the temp folder store and the live
// collaboration session.
class FlowAccountServicesTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        QVERIFY(m_home->isValid());
    }

    void cleanup()
    {
        auto &coordinator = ActiveFlowSessionCoordinator::shared();
        coordinator.capture = nullptr;
        coordinator.hasStructuralEdits = nullptr;
        FlowGridFlushCoordinator::shared().clearFlushAction();
        FlowTempFolderStore::shared().deactivate();
        m_home.reset();
    }

    void captureHooks_data()
    {
        QTest::addColumn<bool>("hookSet");
        QTest::addColumn<bool>("shared");
        QTest::addColumn<int>("structural"); // -1: no hook, else the hook's answer
        QTest::addColumn<bool>("visibleForItsId");
        QTest::addColumn<bool>("solo");
        QTest::addColumn<bool>("soloStructural");
        QTest::newRow("no flow open") << false << false << -1 << false << false << false;
        QTest::newRow("private flow, no structural hook") << true << false << -1 << true << true << false;
        QTest::newRow("private flow, structural edits") << true << false << 1 << true << true << true;
        QTest::newRow("shared flow is never solo") << true << true << 1 << true << false << false;
    }
    void captureHooks()
    {
        QFETCH(bool, hookSet);
        QFETCH(bool, shared);
        QFETCH(int, structural);
        QFETCH(bool, visibleForItsId);
        QFETCH(bool, solo);
        QFETCH(bool, soloStructural);

        const SavedFlow open = flowWith(shared);
        auto &coordinator = ActiveFlowSessionCoordinator::shared();
        if (hookSet)
            coordinator.capture = [open] { return std::optional<SavedFlow>(open); };
        if (structural >= 0)
            coordinator.hasStructuralEdits = [structural] { return structural == 1; };

        const auto visible = coordinator.captureVisibleFlow(open.id);
        QCOMPARE(visible.has_value(), visibleForItsId);
        if (visible)
            QCOMPARE(visible->id, open.id);
        QVERIFY(!coordinator.captureVisibleFlow(QUuid::createUuid()));

        const auto soloCapture = coordinator.captureSoloFlow();
        QCOMPARE(soloCapture.has_value(), solo);
        if (soloCapture) {
            QCOMPARE(soloCapture->flow.id, open.id);
            QCOMPARE(soloCapture->structuralEdit, soloStructural);
        }
    }

    void speechDraftCaptureAsksTheFlowsEditor()
    {
        auto &coordinator = SpeechDraftCaptureCoordinator::shared();
        const QUuid flowID = QUuid::createUuid();
        const QUuid otherID = QUuid::createUuid();
        coordinator.registerEditor(flowID, [] { return outcomeTask(SpeechDraftCaptureOutcome::Captured); });
        coordinator.registerEditor(otherID, [] { return outcomeTask(SpeechDraftCaptureOutcome::Failed); });

        std::optional<SpeechDraftCaptureOutcome> first, second, missing;
        auto run = [&]() -> QCoro::Task<void> {
            first = co_await coordinator.captureLatestDraftLocally(flowID);
            second = co_await coordinator.captureLatestDraftLocally(otherID);
            missing = co_await coordinator.captureLatestDraftLocally(QUuid::createUuid());
        };
        auto task = run();
        QVERIFY(waitUntil([&] { return missing.has_value(); }));
        QCOMPARE(*first, SpeechDraftCaptureOutcome::Captured);
        QCOMPARE(*second, SpeechDraftCaptureOutcome::Failed);
        QCOMPARE(*missing, SpeechDraftCaptureOutcome::NoChanges);

        coordinator.unregisterEditor(flowID);
        coordinator.unregisterEditor(otherID);
    }

    void gridFlushRunsOnTheMainThread()
    {
        auto &coordinator = FlowGridFlushCoordinator::shared();
        coordinator.flushNow(); // nothing registered: nothing happens

        std::atomic<int> runs{0};
        std::atomic<bool> ranOnMain{true};
        QThread *mainThread = QThread::currentThread();
        coordinator.setFlushAction([&] {
            if (QThread::currentThread() != mainThread)
                ranOnMain = false;
            ++runs;
        });
        coordinator.flushNow();
        QCOMPARE(runs.load(), 1);

        // From another thread the caller waits until the main thread ran it.
        std::atomic<bool> returned{false};
        std::atomic<int> runsSeenByCaller{-1};
        std::unique_ptr<QThread> worker(QThread::create([&] {
            coordinator.flushNow();
            runsSeenByCaller = runs.load();
            returned = true;
        }));
        worker->start();
        QVERIFY(waitUntil([&] { return returned.load(); }, 20000));
        worker->wait();
        QCOMPARE(runsSeenByCaller.load(), 2);
        QVERIFY(ranOnMain.load());
    }

    void tempFolderLayoutAndPurge()
    {
        auto &store = FlowTempFolderStore::shared();
        const QString root = files::supportRoot();
        const QString alice = QStringLiteral("alice");
        const auto base = FlowTempFolderStore::userBaseDirectory(alice);
        QVERIFY(base.ok());
        QCOMPARE(*base, root + QStringLiteral("/users/") + LocalCacheManager::accountDirectoryComponent(alice)
                            + QStringLiteral("/flow_temp"));

        const QUuid doomed = QUuid::createUuid();
        const QUuid kept = QUuid::createUuid();
        QVERIFY(!store.flowDirectory(doomed)); // no account yet

        store.activateUser(alice);
        QCOMPARE(store.activeUserID(), std::optional<QString>(alice));
        QCOMPARE(store.baseDirectory(), std::optional<QString>(*base));
        const QString doomedDir = *store.flowDirectory(doomed);
        QCOMPARE(doomedDir, *base + QLatin1Char('/') + doomed.toString(QUuid::WithoutBraces).toUpper());
        const QString keptDir = *store.flowDirectory(kept);
        QVERIFY(writeTestFile(doomedDir + QStringLiteral("/files/a.pdf")));
        QVERIFY(writeTestFile(doomedDir + QStringLiteral("/index.json")));
        QVERIFY(writeTestFile(keptDir + QStringLiteral("/index.json")));

        store.purge(doomed);
        QVERIFY(waitUntil([&] { return !QFileInfo::exists(doomedDir); }));
        QVERIFY(QFileInfo::exists(keptDir + QStringLiteral("/index.json")));

        // Signed out: a purge touches nothing.
        store.deactivate();
        QVERIFY(!store.activeUserID());
        QVERIFY(!store.baseDirectory());
        store.purge(kept);
        QTest::qWait(100);
        QVERIFY(QFileInfo::exists(keptDir + QStringLiteral("/index.json")));
    }

    void tempFolderWipeRemovesOnlyThatAccount()
    {
        auto &store = FlowTempFolderStore::shared();
        const QString aliceFile = *FlowTempFolderStore::userBaseDirectory("alice") + QStringLiteral("/F/index.json");
        const QString bobFile = *FlowTempFolderStore::userBaseDirectory("bob") + QStringLiteral("/F/index.json");
        QVERIFY(writeTestFile(aliceFile));
        QVERIFY(writeTestFile(bobFile));
        store.activateUser("bob");

        std::optional<bool> wiped, wipedAgain;
        auto run = [&]() -> QCoro::Task<void> {
            wiped = co_await store.wipeLocalData("alice");
            wipedAgain = co_await store.wipeLocalData("alice"); // nothing left: still a success
        };
        auto task = run();
        QVERIFY(waitUntil([&] { return wipedAgain.has_value(); }));
        QVERIFY(*wiped);
        QVERIFY(*wipedAgain);
        QVERIFY(!QFileInfo::exists(*FlowTempFolderStore::userBaseDirectory("alice")));
        QVERIFY(QFileInfo::exists(bobFile));
        QCOMPARE(store.activeUserID(), std::optional<QString>("bob"));
    }

    void collaborationSessionQueuesOnlyItsOwnFlow()
    {
        FlowCollaborationManager manager;
        QSignalSpy queued(&manager, &FlowCollaborationManager::localFlowUpdateQueued);
        QSignalSpy ended(&manager, &FlowCollaborationManager::sessionEnded);
        const SavedFlow live = flowWith(true);
        const SavedFlow other = flowWith(true);

        manager.queueLocalFlowUpdate(live, true); // no session yet
        QVERIFY(manager.pendingLocalUpdates().isEmpty());

        manager.beginSession(live.id);
        manager.queueLocalFlowUpdate(other, true);
        manager.queueLocalFlowUpdate(live, true);
        QCOMPARE(manager.pendingLocalUpdates().size(), 1);
        QCOMPARE(manager.pendingLocalUpdates().first().flow.id, live.id);
        QVERIFY(manager.pendingLocalUpdates().first().includesSpeechDoc);
        QCOMPARE(queued.size(), 1);
        QVERIFY(!manager.isJoined());
        QVERIFY(!manager.socketClient().isConnected());

        manager.endSessionForAccountChange();
        QCOMPARE(ended.size(), 1);
        QVERIFY(!manager.sessionFlowID());
        QVERIFY(manager.pendingLocalUpdates().isEmpty());
    }

    void collaborationConfiguration_data()
    {
        QTest::addColumn<QString>("baseURL");
        QTest::addColumn<QString>("error");
        QTest::newRow("https origin") << "https://api.example.test" << "";
        QTest::newRow("no scheme") << "api.example.test" << "Invalid socket base URL";
        QTest::newRow("empty") << "" << "Invalid socket base URL";
        QTest::newRow("no host") << "https://" << "Invalid socket base URL";
    }
    void collaborationConfiguration()
    {
        QFETCH(QString, baseURL);
        QFETCH(QString, error);
        FlowCollaborationManager manager;
        manager.configure(baseURL, QStringLiteral("unused"), [] { return std::optional<QString>("token"); });
        QCOMPARE(manager.errorMessage(), error);
    }

    void realtimeJournalsLiveInTheAccountsUsersFolder()
    {
        const QString root = files::supportRoot();
        const auto dir = FlowCollaborationManager::journalsDirectory("alice");
        QVERIFY(dir.ok());
        QCOMPARE(*dir, root + QStringLiteral("/users/") + LocalCacheManager::accountDirectoryComponent("alice")
                           + QStringLiteral("/realtime_journals"));
        QVERIFY(writeTestFile(*dir + QStringLiteral("/A.json")));
        QVERIFY(writeTestFile(*FlowCollaborationManager::journalsDirectory("bob") + QStringLiteral("/B.json")));

        std::optional<bool> wiped;
        auto run = [&]() -> QCoro::Task<void> { wiped = co_await FlowCollaborationManager::wipeRealtimeJournals("alice"); };
        auto task = run();
        QVERIFY(waitUntil([&] { return wiped.has_value(); }));
        QVERIFY(*wiped);
        QVERIFY(!QFileInfo::exists(*dir));
        QVERIFY(QFileInfo::exists(*FlowCollaborationManager::journalsDirectory("bob") + QStringLiteral("/B.json")));
    }

    void registryAndClientIdentity()
    {
        auto &registry = RealtimeFlowRegistry::shared();
        const QUuid live = QUuid::createUuid();
        QVERIFY(!registry.contains(live));
        registry.insert(live);
        QVERIFY(registry.contains(live));
        QVERIFY(!registry.contains(QUuid::createUuid()));
        registry.remove(live);
        QVERIFY(!registry.contains(live));

        // One identifier for the whole run, a UUID in upper case.
        const QString id = FlowSocketClient::clientId();
        QCOMPARE(FlowSocketClient::clientId(), id);
        QVERIFY(!QUuid::fromString(id).isNull());
        QCOMPARE(id, id.toUpper());
    }

private:
    std::unique_ptr<TestHome> m_home;
};

QTEST_GUILESS_MAIN(FlowAccountServicesTest)
#include "tst_flowaccountservices.moc"
