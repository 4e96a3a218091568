#include "flow/ActiveFlowSessionCoordinator.h"
#include "flow/CellIndex.h"
#include "flow/FlowCellEditorRegistry.h"
#include "flow/FlowGridFlushCoordinator.h"
#include "flow/NearbyFlowSessionManager.h"
#include "flow/SpeechDraftCaptureCoordinator.h"
#include "support/RunTask.h"
#include "support/TestHome.h"

#include <QSet>
#include <QTest>
#include <QThread>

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

NearbyApplicationTerminationPlan hostPlan(const QUuid &token, const QUuid &flowID)
{
    NearbyApplicationTerminationPlan plan;
    plan.ownerToken = token;
    plan.localFlowID = flowID;
    plan.role = NearbyFlowRole::Host;
    return plan;
}

} // namespace

// The three registries through which quit and account changes reach the open
// editor, and the grid's cell editor registry.
class FlowCoordinatorsTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        ActiveFlowSessionCoordinator::shared().resetForTesting();
        NearbyFlowSessionManager::shared().resetForTesting();
        FlowGridFlushCoordinator::shared().clearFlushAction();
    }
    void cleanup()
    {
        ActiveFlowSessionCoordinator::shared().resetForTesting();
        NearbyFlowSessionManager::shared().resetForTesting();
        FlowGridFlushCoordinator::shared().clearFlushAction();
        m_home.reset();
    }

    void capturesByKind()
    {
        auto &coordinator = ActiveFlowSessionCoordinator::shared();
        QVERIFY(!coordinator.hasActiveSession());
        QVERIFY(!coordinator.captureAnyFlow());
        QVERIFY(!coordinator.captureSoloFlow());
        QVERIFY(!coordinator.captureCollaborativeFlow());
        QVERIFY(!coordinator.captureNearbyTerminationPlan());

        SavedFlow open = flowWith(false);
        const QUuid token = QUuid::createUuid();
        coordinator.registerSession(token, [&] { return std::optional<SavedFlow>(open); }, nullptr, nullptr);
        QVERIFY(coordinator.hasActiveSession());
        QCOMPARE(coordinator.captureSoloFlow()->flow.id, open.id);
        QCOMPARE(coordinator.captureSoloFlow()->structuralEdit, false); // no structural hook
        QVERIFY(!coordinator.captureCollaborativeFlow());
        QVERIFY(coordinator.captureAnyFlow());
        QVERIFY(coordinator.captureVisibleFlow(open.id));
        QVERIFY(!coordinator.captureVisibleFlow(QUuid::createUuid()));

        open.accessType = QStringLiteral("shared");
        QVERIFY(!coordinator.captureSoloFlow());
        QCOMPARE(coordinator.captureCollaborativeFlow()->id, open.id);
        QVERIFY(coordinator.captureAnyFlow());
    }

    void staleUnregisterKeepsNewerEditor()
    {
        auto &coordinator = ActiveFlowSessionCoordinator::shared();
        const SavedFlow a = flowWith(false), b = flowWith(false);
        const QUuid tokenA = QUuid::createUuid(), tokenB = QUuid::createUuid();
        coordinator.registerSession(tokenA, [a] { return std::optional<SavedFlow>(a); }, nullptr,
                                    [] { return std::optional<NearbyApplicationTerminationPlan>(); });
        coordinator.registerSession(tokenB, [b] { return std::optional<SavedFlow>(b); }, [] { return true; },
                                    [] { return std::optional<NearbyApplicationTerminationPlan>(); });
        coordinator.unregisterSession(tokenA);
        QCOMPARE(coordinator.captureAnyFlow()->id, b.id);
        QVERIFY(coordinator.captureSoloFlow()->structuralEdit);
        QVERIFY(!coordinator.hasNearbyCapture(tokenA));
        QVERIFY(coordinator.hasNearbyCapture(tokenB));
        coordinator.unregisterSession(tokenB);
        QVERIFY(!coordinator.hasActiveSession());
        QVERIFY(!coordinator.captureAnyFlow());
    }

    void nearbyCaptureTableIsBounded()
    {
        auto &coordinator = ActiveFlowSessionCoordinator::shared();
        const QUuid first = QUuid::createUuid();
        coordinator.registerSession(first, nullptr, nullptr, nullptr);
        for (int i = 1; i < ActiveFlowSessionCoordinator::kMaxNearbyCaptures; ++i)
            coordinator.registerSession(QUuid::createUuid(), nullptr, nullptr, nullptr);
        QCOMPARE(coordinator.nearbyCaptureCount(), 64);

        // The 65th editor still owns the flow captures, but gets no nearby entry.
        const SavedFlow late = flowWith(false);
        const QUuid lateToken = QUuid::createUuid();
        coordinator.registerSession(lateToken, [late] { return std::optional<SavedFlow>(late); }, nullptr, nullptr);
        QCOMPARE(coordinator.nearbyCaptureCount(), 64);
        QVERIFY(!coordinator.hasNearbyCapture(lateToken));
        QCOMPARE(coordinator.captureAnyFlow()->id, late.id);

        // A present token is always updated.
        const QUuid flowID = QUuid::createUuid();
        NearbyFlowSessionManager::shared().setStateForTesting(NearbyFlowRole::Host, NearbyFlowPhase::Connected,
                                                              first, flowID);
        coordinator.registerSession(first, nullptr, nullptr, [first, flowID] {
            return std::optional<NearbyApplicationTerminationPlan>(hostPlan(first, flowID));
        });
        QCOMPARE(coordinator.nearbyCaptureCount(), 64);
        QCOMPARE(coordinator.captureNearbyTerminationPlan()->ownerToken, first);
    }

    void finishingPlanOutlivesItsEditor()
    {
        auto &coordinator = ActiveFlowSessionCoordinator::shared();
        auto &manager = NearbyFlowSessionManager::shared();
        const QUuid token = QUuid::createUuid(), flowID = QUuid::createUuid();
        manager.setStateForTesting(NearbyFlowRole::Host, NearbyFlowPhase::Connected, token, flowID);
        coordinator.registerSession(token, nullptr, nullptr, [token, flowID] {
            return std::optional<NearbyApplicationTerminationPlan>(hostPlan(token, flowID));
        });

        // Not finishing: the plan goes with its editor.
        coordinator.unregisterSession(token);
        QCOMPARE(coordinator.detachedPlanCount(), 0);
        QVERIFY(!coordinator.captureNearbyTerminationPlan());

        coordinator.registerSession(token, nullptr, nullptr, [token, flowID] {
            return std::optional<NearbyApplicationTerminationPlan>(hostPlan(token, flowID));
        });
        manager.setFinishingForTesting(true);
        coordinator.unregisterSession(token);
        QCOMPARE(coordinator.detachedPlanCount(), 1);
        QCOMPARE(coordinator.captureNearbyTerminationPlan()->localFlowID, flowID);

        // Once the session is over, the detached plan is dropped.
        manager.forceStop();
        QVERIFY(!coordinator.captureNearbyTerminationPlan());
        QCOMPARE(coordinator.detachedPlanCount(), 0);
    }

    void detachedPlansAreBounded()
    {
        auto &coordinator = ActiveFlowSessionCoordinator::shared();
        auto &manager = NearbyFlowSessionManager::shared();
        const QUuid token = QUuid::createUuid(), flowID = QUuid::createUuid();
        manager.setStateForTesting(NearbyFlowRole::Host, NearbyFlowPhase::Connected, token, flowID);
        manager.setFinishingForTesting(true);
        for (int i = 0; i < 20; ++i) {
            const QUuid editor = QUuid::createUuid();
            coordinator.registerSession(editor, nullptr, nullptr, [token, flowID] {
                return std::optional<NearbyApplicationTerminationPlan>(hostPlan(token, flowID));
            });
            coordinator.unregisterSession(editor);
        }
        QCOMPARE(coordinator.detachedPlanCount(), ActiveFlowSessionCoordinator::kMaxDetachedPlans);
    }

    void speechDraftCapturesTheLatestEditor()
    {
        auto &coordinator = SpeechDraftCaptureCoordinator::shared();
        const QUuid flowID = QUuid::createUuid(), other = QUuid::createUuid();
        QCOMPARE(*runTask(coordinator.captureLatestDraftLocally(flowID)), SpeechDraftCaptureOutcome::NoChanges);

        const QDateTime earlier = QDateTime::currentDateTimeUtc(), later = earlier.addSecs(5);
        QList<QString> captured;
        auto editor = [&](QString name, std::optional<QDateTime> edited, bool unflushed) {
            const QUuid token = QUuid::createUuid();
            coordinator.registerEditor(
                token, flowID, [edited] { return edited; }, [unflushed] { return unflushed; },
                [&captured, name]() {
                    captured.append(name);
                    return outcomeTask(SpeechDraftCaptureOutcome::Captured);
                });
            return token;
        };
        const QUuid never = editor(QStringLiteral("never"), std::nullopt, false);
        const QUuid first = editor(QStringLiteral("first"), later, false);
        const QUuid tie = editor(QStringLiteral("tie"), later, true);
        const QUuid old = editor(QStringLiteral("old"), earlier, false);
        QVERIFY(coordinator.hasUnflushedDraft(flowID));
        QVERIFY(!coordinator.hasUnflushedDraft(other));

        QCOMPARE(*runTask(coordinator.captureLatestDraftLocally(flowID)), SpeechDraftCaptureOutcome::Captured);
        QCOMPARE(captured, QList<QString>{QStringLiteral("first")}); // ties keep the earlier editor
        for (const QUuid &token : {never, first, tie, old})
            coordinator.unregisterEditor(token);

        // An editor never edited still captures when it is the only one.
        const QUuid only = editor(QStringLiteral("only"), std::nullopt, false);
        captured.clear();
        QCOMPARE(*runTask(coordinator.captureLatestDraftLocally(flowID)), SpeechDraftCaptureOutcome::Captured);
        QCOMPARE(captured, QList<QString>{QStringLiteral("only")});
        coordinator.unregisterEditor(only);
    }

    void gridFlushAndSnapshot()
    {
        auto &coordinator = FlowGridFlushCoordinator::shared();
        QVERIFY(!coordinator.flushAndCaptureSnapshot());

        SavedFlow flow = flowWith(false);
        QString pending = QStringLiteral("typed");
        const QUuid oldToken = QUuid::createUuid(), token = QUuid::createUuid();
        coordinator.registerGrid(oldToken, [] {}, [] { return std::optional<SavedFlow>(); });
        coordinator.registerGrid(
            token, [&] { flow.flowData = {{pending}}; }, [&] { return std::optional<SavedFlow>(flow); });
        coordinator.unregisterGrid(oldToken); // stale: the newer grid stays

        auto snapshot = coordinator.flushAndCaptureSnapshot();
        QVERIFY(snapshot);
        QCOMPARE(snapshot->flowData, FlowGrid{{QStringLiteral("typed")}}); // flushed before the snapshot

        // From another thread the same steps run on the main thread.
        pending = QStringLiteral("from worker");
        std::optional<SavedFlow> fromWorker;
        Qt::HANDLE flushedOn = nullptr;
        coordinator.registerGrid(
            token, [&] { flushedOn = QThread::currentThreadId(); flow.flowData = {{pending}}; },
            [&] { return std::optional<SavedFlow>(flow); });
        std::unique_ptr<QThread> worker(QThread::create([&] { fromWorker = coordinator.flushAndCaptureSnapshot(); }));
        worker->start();
        QVERIFY(waitUntil([&] { return worker->isFinished(); }));
        QVERIFY(fromWorker);
        QCOMPARE(fromWorker->flowData, FlowGrid{{QStringLiteral("from worker")}});
        QCOMPARE(flushedOn, QThread::currentThreadId());

        coordinator.unregisterGrid(token);
        QVERIFY(!coordinator.flushAndCaptureSnapshot());
    }

    void cellIndexIdentity()
    {
        QCOMPARE((CellIndex{0, 12}).id(), QStringLiteral("0:12"));
        QCOMPARE((CellIndex{3, 1}).id(), QStringLiteral("3:1"));
        QSet<CellIndex> set{CellIndex{2, 1}, CellIndex{2, 1}, CellIndex{1, 2}};
        QCOMPARE(set.size(), 2);
    }

    void cellEditorRegistry()
    {
        FlowCellEditorRegistry registry;
        auto v = std::make_unique<QObject>();
        auto w = std::make_unique<QObject>();
        const CellIndex a{0, 0};
        registry.registerEditor(v.get(), a);
        registry.registerEditor(w.get(), a);
        registry.unregisterEditor(v.get(), a); // the cell was handed to W
        QCOMPARE(registry.editor(a), w.get());

        w.reset(); // the view went away: its entry is dropped when met
        QCOMPARE(registry.editor(a), nullptr);
        QCOMPARE(registry.editorCount(), 0);

        QCOMPARE(registry.setContentHeight(40, {2, 1}, 3), 40.0);
        registry.setContentHeight(25, {2, 0}, 3);
        registry.setContentHeight(60, {2, 2}, 3);
        QCOMPARE(registry.setContentHeight(40, {2, 1}, 3), 60.0);
        QCOMPARE(registry.setContentHeight(90, {2, 1}, 0), 0.0);

        auto keep = std::make_unique<QObject>(), drop = std::make_unique<QObject>();
        registry.registerEditor(keep.get(), {3, 0});
        registry.registerEditor(drop.get(), {4, 0});
        registry.setContentHeight(10, {4, 1}, 2);
        registry.prune(4, 3);
        QCOMPARE(registry.editor({4, 0}), nullptr);
        QCOMPARE(registry.editor({3, 0}), keep.get());
        QCOMPARE(registry.setContentHeight(5, {4, 0}, 2), 5.0); // row 4's old heights are gone
    }

private:
    std::unique_ptr<TestHome> m_home;
};

QTEST_GUILESS_MAIN(FlowCoordinatorsTest)
#include "tst_flowcoordinators.moc"
