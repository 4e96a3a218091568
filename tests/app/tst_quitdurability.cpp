#include "app/FlowTerminationReplyGate.h"
#include "app/QuitDurability.h"
#include "support/TestHome.h"
#include "support/Wait.h"

#include <QTest>

#include <qcoro/qcorosignal.h>

using namespace qs;

namespace {

// Holds a step until the test releases it with its result.
class HeldStep : public QObject {
    Q_OBJECT
public:
    void release(bool ok) { emit released(ok); }
    int started = 0;
signals:
    void released(bool ok);
};

QCoro::Task<bool> waitFor(HeldStep *step)
{
    ++step->started;
    auto released = qCoro(step, &HeldStep::released);
    const auto ok = co_await released;
    co_return ok;
}

QCoro::Task<std::optional<FlowCacheTicket>> ticketAfter(HeldStep *step, QUuid id)
{
    auto waiting = waitFor(step);
    const bool ok = co_await waiting;
    if (!ok)
        co_return std::nullopt;
    co_return FlowCacheTicket{QStringLiteral("acct"), id, 1};
}

SavedFlow flowNamed(const QString &name)
{
    SavedFlow flow;
    flow.name = name;
    return flow;
}

// A scripted application around one QuitCoordinator: what is open, what
// each step answers, and a clock the test moves by hand.
struct QuitHarness {
    std::optional<QuitFlowSnapshot> solo;
    std::optional<QuitNearbyPlan> plan;
    bool nearbyOwns = false;
    bool nearbyConnected = false;
    int forceStops = 0;
    bool finishStarts = true;
    std::function<void()> nearbyCompletion;
    bool messagesPending = false;
    bool messagesOk = true;
    bool collaborationPending = false;
    std::function<void()> drainCompletion;
    bool online = false;
    SpeechDraftCaptureOutcome speech = SpeechDraftCaptureOutcome::NoChanges;
    HeldStep saves;
    QList<SavedFlow> saved;
    int syncs = 0;
    std::function<void()> syncDone;

    struct Scheduled {
        int ms;
        std::function<void()> work;
    };
    QList<Scheduled> scheduled;
    QList<bool> replies;
    QList<QuitFailure> alerts;

    // A save the test left unanswered fails now, so no quit step stays
    // suspended past the harness (the step resumes on the event loop).
    ~QuitHarness()
    {
        saves.release(false);
        QCoreApplication::processEvents();
    }

    QuitEnvironment environment()
    {
        QuitEnvironment env;
        env.flushEditors = [] {};
        env.captureSoloFlow = [this] { return solo; };
        env.captureNearbyPlan = [this] { return plan; };
        env.nearbyOwnsPlan = [this](const QuitNearbyPlan &) { return nearbyOwns; };
        env.nearbyIsConnected = [this] { return nearbyConnected; };
        env.nearbyForceStop = [this] { ++forceStops; };
        env.finishNearby = [this](const QuitNearbyPlan &, double, std::function<void()> completion) {
            if (finishStarts)
                nearbyCompletion = std::move(completion);
            return finishStarts;
        };
        env.prepareCollaborationForClose = [] {};
        env.collaborationNeedsDrain = [this] { return collaborationPending; };
        env.drainCollaboration = [this](double, std::function<void()> completion) {
            drainCompletion = std::move(completion);
        };
        env.prepDocumentFlushes = [] { return QList<std::function<QCoro::Task<bool>()>>(); };
        env.messagesPending = [this] { return messagesPending; };
        env.flushMessages = [this]() -> QCoro::Task<bool> { co_return messagesOk; };
        env.captureSpeechDraft = [this](QUuid) -> QCoro::Task<SpeechDraftCaptureOutcome> { co_return speech; };
        env.saveLocally = [this](SavedFlow flow, bool) {
            saved.append(flow);
            return ticketAfter(&saves, flow.id);
        };
        env.backendReachable = [this] { return online; };
        env.syncToBackend = [this](SavedFlow, FlowCacheTicket, std::function<void()> done) {
            ++syncs;
            syncDone = std::move(done);
        };
        env.schedule = [this](int ms, std::function<void()> work) { scheduled.append({ms, std::move(work)}); };
        env.reply = [this](bool allow) { replies.append(allow); };
        env.showAlert = [this](const QuitFailure &failure) { alerts.append(failure); };
        return env;
    }

    // Runs what is due at `ms` from the request (0: the next turn).
    void runScheduled(int ms)
    {
        for (int i = 0; i < scheduled.size();) {
            if (scheduled[i].ms == ms) {
                auto work = scheduled.takeAt(i).work;
                work();
            } else {
                ++i;
            }
        }
        QCoreApplication::processEvents();
    }
};

} // namespace

class TestQuitDurability : public QObject {
    Q_OBJECT
private slots:
    void gateAnswersOnce_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QList<bool>>("replies");
        // o: operation finished, s/f: required step succeeded/failed, d: deadline.
        QTest::newRow("all counted operations finish") << "so" << QList<bool>{true};
        QTest::newRow("a required step fails") << "fo" << QList<bool>{false};
        QTest::newRow("deadline with every required step done") << "sd" << QList<bool>{true};
        QTest::newRow("deadline with a required step open") << "od" << QList<bool>{false};
        QTest::newRow("failure after the deadline allowed") << "sdf" << QList<bool>{true};
        QTest::newRow("extra finishes change nothing") << "sooo" << QList<bool>{true};
    }

    void gateAnswersOnce()
    {
        QFETCH(QString, script);
        QFETCH(QList<bool>, replies);
        QList<bool> seen;
        FlowTerminationReplyGate gate(2, 1, [&](bool allow) { seen.append(allow); });
        for (const QChar step : script) {
            if (step == 'o')
                gate.operationFinished();
            else if (step == 's')
                gate.localDurabilityFinished(true);
            else if (step == 'f')
                gate.localDurabilityFinished(false);
            else if (step == 'd')
                gate.hardDeadlineReached();
        }
        QCOMPARE(seen, replies);
        QVERIFY(gate.hasReplied());
    }

    void nothingPendingEndsAtOnceWithoutATimer()
    {
        QuitHarness app;
        QuitCoordinator quit(app.environment());
        QCOMPARE(quit.requestQuit(), QuitCoordinator::Reply::TerminateNow);
        QVERIFY(app.scheduled.isEmpty());
        QVERIFY(!quit.isQuitInProgress());
    }

    void finalFlowIsSavedAndSyncedBeforeTheProcessEnds()
    {
        // GIVEN a private flow open while the backend is reachable
        QuitHarness app;
        app.solo = QuitFlowSnapshot{flowNamed(QStringLiteral("Round 3")), true};
        app.online = true;
        QuitCoordinator quit(app.environment());

        // WHEN the user quits
        QCOMPARE(quit.requestQuit(), QuitCoordinator::Reply::TerminateLater);
        QCOMPARE(quit.currentGate()->remainingOperations(), 2);
        QCOMPARE(quit.currentGate()->requiredDurabilityOperations(), 1);
        app.runScheduled(0);
        QCOMPARE(app.saves.started, 1);

        // THEN the local save counts, and the process ends once the sync finished too
        app.saves.release(true);
        QVERIFY(test::waitUntil([&] { return app.syncs == 1; }));
        QVERIFY(app.replies.isEmpty());
        app.syncDone();
        QCOMPARE(app.replies, QList<bool>{true});
        QCOMPARE(app.saved.first().name, QStringLiteral("Round 3"));
    }

    void failedFinalSaveKeepsTheAppOpenWithItsAlert()
    {
        QuitHarness app;
        app.solo = QuitFlowSnapshot{flowNamed(QStringLiteral("Round 3")), false};
        QuitCoordinator quit(app.environment());
        QCOMPARE(quit.requestQuit(), QuitCoordinator::Reply::TerminateLater);
        app.runScheduled(0);
        app.saves.release(false);
        QVERIFY(test::waitUntil([&] { return !app.replies.isEmpty(); }));
        QCOMPARE(app.replies, QList<bool>{false});
        QCOMPARE(app.alerts, QList<QuitFailure>{QuitFailure::finalFlowLocalSave()});
        QCOMPARE(QuitFailure::buttonTitle(), QStringLiteral("Keep App Open"));
        QCOMPARE(app.syncs, 0);
        // Refused: the next request starts over with a new gate.
        QVERIFY(!quit.isQuitInProgress());
        QCOMPARE(quit.requestQuit(), QuitCoordinator::Reply::TerminateLater);
    }

    void failedSpeechDraftRefusesBeforeSaving()
    {
        QuitHarness app;
        app.solo = QuitFlowSnapshot{flowNamed(QStringLiteral("Round 3")), false};
        app.speech = SpeechDraftCaptureOutcome::Failed;
        QuitCoordinator quit(app.environment());
        quit.requestQuit();
        app.runScheduled(0);
        QVERIFY(test::waitUntil([&] { return !app.alerts.isEmpty(); }));
        QCOMPARE(app.alerts.first(), QuitFailure::finalSpeechDocument());
        QCOMPARE(app.replies, QList<bool>{false});
        QVERIFY(app.saved.isEmpty());
    }

    void deadlineRefusesWhileARequiredSaveRunsAndItsLateFailureStillAlerts()
    {
        QuitHarness app;
        app.solo = QuitFlowSnapshot{flowNamed(QStringLiteral("Round 3")), false};
        QuitCoordinator quit(app.environment());
        quit.requestQuit();
        app.runScheduled(0);
        app.runScheduled(QuitCoordinator::hardDeadlineMs);
        QCOMPARE(app.replies, QList<bool>{false});
        QVERIFY(app.alerts.isEmpty());
        app.saves.release(false);
        QVERIFY(test::waitUntil([&] { return !app.alerts.isEmpty(); }));
        QCOMPARE(app.replies.size(), 1);
    }

    void deadlineAllowsWhenOnlyCountedWorkRemains()
    {
        // The drain and the backend sync only count; they never hold the quit.
        QuitHarness app;
        app.solo = QuitFlowSnapshot{flowNamed(QStringLiteral("Round 3")), false};
        app.online = true;
        app.collaborationPending = true;
        QuitCoordinator quit(app.environment());
        quit.requestQuit();
        QCOMPARE(quit.currentGate()->remainingOperations(), 3);
        app.runScheduled(0);
        app.saves.release(true);
        QVERIFY(test::waitUntil([&] { return app.syncs == 1; }));
        QVERIFY(app.replies.isEmpty());
        app.runScheduled(QuitCoordinator::hardDeadlineMs);
        QCOMPARE(app.replies, QList<bool>{true});
    }

    void secondQuitWhileOneIsAnsweredIsIgnored()
    {
        QuitHarness app;
        app.solo = QuitFlowSnapshot{flowNamed(QStringLiteral("Round 3")), false};
        QuitCoordinator quit(app.environment());
        QCOMPARE(quit.requestQuit(), QuitCoordinator::Reply::TerminateLater);
        const auto gate = quit.currentGate();
        QCOMPARE(quit.requestQuit(), QuitCoordinator::Reply::Ignored);
        QCOMPARE(quit.currentGate(), gate);
        // One deadline and one start of the operations, not two.
        QCOMPARE(app.scheduled.size(), 2);
        app.runScheduled(0);
        QCOMPARE(app.saves.started, 1);
    }

    void messagesFailureAlertsAndRefuses()
    {
        QuitHarness app;
        app.messagesPending = true;
        app.messagesOk = false;
        QuitCoordinator quit(app.environment());
        QCOMPARE(quit.requestQuit(), QuitCoordinator::Reply::TerminateLater);
        app.runScheduled(0);
        QVERIFY(test::waitUntil([&] { return !app.replies.isEmpty(); }));
        QCOMPARE(app.replies, QList<bool>{false});
        QCOMPARE(app.alerts, QList<QuitFailure>{QuitFailure::messages()});
    }

    void connectedNearbyHostSavesItsFlowThenFinishesTheSession()
    {
        QuitHarness app;
        const SavedFlow hosted = flowNamed(QStringLiteral("Hosted"));
        app.solo = QuitFlowSnapshot{hosted, false};
        app.plan = QuitNearbyPlan{QUuid::createUuid(), hosted.id, true, QuitFlowSnapshot{hosted, false}};
        app.nearbyOwns = true;
        app.nearbyConnected = true;
        QuitCoordinator quit(app.environment());
        quit.requestQuit();
        // The nearby step owns that flow; it is not saved twice.
        QCOMPARE(quit.currentGate()->remainingOperations(), 2);
        app.runScheduled(0);
        app.saves.release(true);
        QVERIFY(test::waitUntil([&] { return bool(app.nearbyCompletion); }));
        QCOMPARE(app.saved.size(), 1);
        app.nearbyCompletion();
        QCOMPARE(app.replies, QList<bool>{true});
    }

    void disconnectedNearbyHostFlowIsStillSavedAsARequiredStep()
    {
        // GIVEN a nearby host whose session dropped before the quit
        QuitHarness app;
        const SavedFlow hosted = flowNamed(QStringLiteral("Hosted"));
        app.solo = QuitFlowSnapshot{hosted, true};
        app.plan = QuitNearbyPlan{QUuid::createUuid(), hosted.id, true, QuitFlowSnapshot{hosted, true}};
        app.nearbyOwns = true;
        app.nearbyConnected = false;
        QuitCoordinator quit(app.environment());

        // WHEN the user quits, the session is stopped and its flow becomes the final flow
        QCOMPARE(quit.requestQuit(), QuitCoordinator::Reply::TerminateLater);
        QCOMPARE(app.forceStops, 1);
        QCOMPARE(quit.currentGate()->requiredDurabilityOperations(), 1);
        app.runScheduled(0);

        // THEN a failed save of it keeps the app open
        QCOMPARE(app.saved.size(), 1);
        QCOMPARE(app.saved.first().id, hosted.id);
        app.saves.release(false);
        QVERIFY(test::waitUntil([&] { return !app.replies.isEmpty(); }));
        QCOMPARE(app.replies, QList<bool>{false});
        QCOMPARE(app.alerts, QList<QuitFailure>{QuitFailure::finalFlowLocalSave()});
    }

    void disconnectedNearbyGuestSavesItsOwnFlowNotTheHostsContent()
    {
        QuitHarness app;
        const SavedFlow shown = flowNamed(QStringLiteral("Host's content"));
        SavedFlow original = flowNamed(QStringLiteral("My own flow"));
        original.id = shown.id;
        app.solo = QuitFlowSnapshot{shown, false};
        app.plan = QuitNearbyPlan{QUuid::createUuid(), shown.id, false, QuitFlowSnapshot{original, false}};
        app.nearbyOwns = true;
        QuitCoordinator quit(app.environment());
        quit.requestQuit();
        app.runScheduled(0);
        QCOMPARE(app.saved.size(), 1);
        QCOMPARE(app.saved.first().name, QStringLiteral("My own flow"));
    }

    void nearbyFinishThatCannotStartStillEndsTheQuit()
    {
        QuitHarness app;
        const SavedFlow hosted = flowNamed(QStringLiteral("Hosted"));
        app.plan = QuitNearbyPlan{QUuid::createUuid(), hosted.id, true, QuitFlowSnapshot{hosted, false}};
        app.nearbyOwns = true;
        app.nearbyConnected = true;
        app.finishStarts = false;
        QuitCoordinator quit(app.environment());
        quit.requestQuit();
        app.runScheduled(0);
        app.saves.release(true);
        QVERIFY(test::waitUntil([&] { return !app.replies.isEmpty(); }));
        QCOMPARE(app.replies, QList<bool>{true});
    }
};

QTEST_GUILESS_MAIN(TestQuitDurability)
#include "tst_quitdurability.moc"
