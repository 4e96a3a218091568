#include "EditorServiceStandIn.h"
#include "ManualScheduler.h"

#include "flow/ActiveFlowSessionCoordinator.h"
#include "flow/FlowEditorModel.h"
#include "flow/NearbyFlowSessionManager.h"
#include "flow/SpeechDraftCaptureCoordinator.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "support/TestHome.h"
#include "support/Wait.h"

#include <qcoro/qcorotimer.h>

#include <QCoreApplication>
#include <QTimer>
#include <QTest>

#include <memory>

using namespace qs;
using namespace qs::test;

namespace {

SavedFlow privateFlow()
{
    SavedFlow flow;
    flow.name = QStringLiteral("Round 1");
    flow.flowData = {{QStringLiteral("a"), QStringLiteral("b")}};
    return flow;
}

SavedFlow sharedFlow()
{
    SavedFlow flow = privateFlow();
    flow.accessType = QStringLiteral("shared");
    return flow;
}

QCoro::Task<SpeechDraftCaptureOutcome> noChanges()
{
    co_return SpeechDraftCaptureOutcome::NoChanges;
}

// A speech draft capture the test releases; `returned` is set once its
// outcome went back to the caller's next step.
struct HeldCapture {
    bool released = false;
    bool returned = false;
};

QCoro::Task<SpeechDraftCaptureOutcome> heldCapture(std::shared_ptr<HeldCapture> hold, SpeechDraftCaptureOutcome outcome)
{
    while (!hold->released) {
        QTimer pause;
        pause.setSingleShot(true);
        pause.start(5);
        auto waiting = qCoro(pause).waitForTimeout();
        co_await waiting;
    }
    hold->returned = true;
    co_return outcome;
}

} // namespace

// The open flow editor's rules: what it opens with, when it saves, what the
// toolbar shows, and that closing never drops the last edits.
class FlowEditorModelTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_services = ServiceStandIn{};
        m_scheduler = std::make_shared<ManualScheduler>();
        m_backs.clear();
        NearbyFlowSessionManager::shared().resetForTesting();
        ActiveFlowSessionCoordinator::shared().resetForTesting();
    }
    void cleanup()
    {
        m_model.reset();
        NearbyFlowSessionManager::shared().resetForTesting();
        ActiveFlowSessionCoordinator::shared().resetForTesting();
        m_home.reset();
    }

    void openingState_data()
    {
        QTest::addColumn<QVariant>("splitView");
        QTest::addColumn<QVariant>("sidebarWidth");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<bool>("collapsed");
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("status");
        QTest::newRow("defaults") << QVariant() << QVariant() << false << false << 248.0 << int(SaveStatus::Saved);
        QTest::newRow("restored split") << QVariant(true) << QVariant(500.0) << false << true << 340.0
                                        << int(SaveStatus::Saved);
        QTest::newRow("narrow sidebar, pending cache") << QVariant(false) << QVariant(100.0) << true << false
                                                       << 212.0 << int(SaveStatus::Unsaved);
        QTest::newRow("negative width") << QVariant() << QVariant(-4.0) << false << false << 248.0
                                        << int(SaveStatus::Saved);
    }
    void openingState()
    {
        QFETCH(QVariant, splitView);
        QFETCH(QVariant, sidebarWidth);
        QFETCH(bool, pending);
        UserDefaults::standard().set(QStringLiteral("flowWorkspace.splitView"), splitView);
        UserDefaults::standard().set(QStringLiteral("flowWorkspace.sidebarWidth"), sidebarWidth);
        m_services.pendingInCache = pending;
        open(privateFlow());
        QTEST(m_model->isSidebarCollapsed, "collapsed");
        QCOMPARE(m_model->sidebarAutoCollapsedForSplit, m_model->isSidebarCollapsed);
        QTEST(m_model->sidebarWidth, "width");
        QTEST(int(m_model->saveStatus()), "status");
        QCOMPARE(m_model->hasUnsavedChanges(), pending);
        QCOMPARE(m_model->localAccountIDAtOpen, std::optional<QString>(QStringLiteral("account-a")));
    }

    void autoSaveInterval_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<double>("interval");
        QTest::newRow("absent") << QVariant() << 10.0;
        QTest::newRow("zero") << QVariant(0) << 10.0;
        QTest::newRow("negative") << QVariant(-5) << 10.0;
        QTest::newRow("below the floor") << QVariant(1) << 2.0;
        QTest::newRow("above the ceiling") << QVariant(1000) << 300.0;
        QTest::newRow("in range") << QVariant(45) << 45.0;
    }
    void autoSaveInterval()
    {
        QFETCH(QVariant, stored);
        UserDefaults::standard().set(QStringLiteral("autoSaveInterval"), stored);
        open(privateFlow());
        m_model->handleFlowViewAppear();
        QVERIFY(m_model->autoSaveTimer());
        QTEST(m_model->autoSaveTimer()->interval, "interval");
        QVERIFY(!m_model->refreshTimer());
    }

    void autosaveSavesOnlyWhatChanged()
    {
        open(privateFlow());
        m_model->handleFlowViewAppear();
        m_scheduler->advance(30);
        QCOMPARE(m_services.saves.size(), 0); // nothing unsaved: ticks send nothing

        m_model->setCell(0, 1, QStringLiteral("edited"));
        QCOMPARE(m_model->saveStatus(), SaveStatus::Unsaved);
        m_scheduler->advance(10);
        QCOMPARE(m_services.saves.size(), 1);
        QCOMPARE(m_services.saves.first().flow.flowData[0][1], QStringLiteral("edited"));
        QCOMPARE(m_services.saves.first().account, std::optional<QString>(QStringLiteral("account-a")));
        QCOMPARE(m_model->saveStatus(), SaveStatus::Saving);
        m_scheduler->advance(10); // still in flight, nothing new: no second save
        QCOMPARE(m_services.saves.size(), 1);
    }

    void saveStatusAfterSave_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("pendingInCache");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("unsaved");
        QTest::newRow("uploaded") << true << false << int(SaveStatus::Saved) << false;
        QTest::newRow("offline, local only") << true << true << int(SaveStatus::Unsaved) << false;
        QTest::newRow("failed write") << false << false << int(SaveStatus::Unsaved) << true;
    }
    void saveStatusAfterSave()
    {
        QFETCH(bool, ok);
        QFETCH(bool, pendingInCache);
        open(privateFlow());
        m_model->setCell(0, 0, QStringLiteral("x"));
        m_model->saveCurrentFlow();
        m_services.pendingInCache = pendingInCache;
        m_services.answer(ok, ok ? std::nullopt : std::optional<QString>(QStringLiteral("Failed to save flow locally")));
        QTEST(int(m_model->saveStatus()), "status");
        QTEST(m_model->hasUnsavedChanges(), "unsaved");

        // A background upload that later clears the cache's flag shows saved.
        m_services.pendingInCache = false;
        m_model->refreshSaveStatusFromCache();
        if (ok)
            QCOMPARE(m_model->saveStatus(), SaveStatus::Saved);
    }

    void staleSaveResultIsFenced()
    {
        open(privateFlow());
        m_model->setCell(0, 0, QStringLiteral("one"));
        m_model->saveCurrentFlow();
        m_model->setCell(0, 0, QStringLiteral("two"));
        m_model->saveCurrentFlow();
        m_services.answer(false); // the older save fails after a newer one started
        QCOMPARE(m_model->saveStatus(), SaveStatus::Saving);
        m_services.answer(true);
        QCOMPARE(m_model->saveStatus(), SaveStatus::Saved);
    }

    void backWaitsForTheLocalSave()
    {
        // GIVEN a private flow with an edit
        open(privateFlow());
        m_model->handleFlowViewAppear();
        m_model->setCell(0, 0, QStringLiteral("last words"));
        // WHEN back is pressed twice
        m_model->handleBack();
        m_model->handleBack();
        QVERIFY(waitUntil([&] { return m_services.saves.size() == 1; }));
        QCoreApplication::processEvents();
        QCOMPARE(m_services.saves.size(), 1);
        // THEN the editor leaves only once the write landed
        QVERIFY(m_backs.isEmpty());
        m_services.answer(true);
        QCOMPARE(m_backs.size(), 1);
        QCOMPARE(m_backs.first().flowData[0][0], QStringLiteral("last words"));
    }

    void backStaysOpenWhenTheSaveFails()
    {
        open(privateFlow());
        m_model->handleFlowViewAppear();
        m_model->setCell(0, 0, QStringLiteral("unsaved"));
        m_model->handleBack();
        QVERIFY(waitUntil([&] { return m_services.saves.size() == 1; }));
        m_services.answer(false, QStringLiteral("Failed to save flow locally"));
        QVERIFY(m_backs.isEmpty());
        QVERIFY(m_model->alert);
        QCOMPARE(m_model->alert->button, QStringLiteral("Keep Ziri Open"));
        QVERIFY(!m_model->isBackNavigationInFlight());
        QVERIFY(m_model->hasUnsavedChanges());
        // Pressing back again tries again.
        m_model->handleBack();
        QVERIFY(waitUntil([&] { return m_services.saves.size() == 1; }));
        m_services.answer(true);
        QCOMPARE(m_backs.size(), 1);
    }

    void backStaysOpenWhenTheSpeechDraftFails()
    {
        open(privateFlow());
        auto &speech = SpeechDraftCaptureCoordinator::shared();
        const QUuid token = QUuid::createUuid();
        auto hold = std::make_shared<HeldCapture>();
        hold->released = true;
        speech.registerEditor(token, m_model->editableFlow().id, nullptr, nullptr,
                              [hold] { return heldCapture(hold, SpeechDraftCaptureOutcome::Failed); });
        m_model->handleBack();
        QVERIFY(waitUntil([&] { return m_model->alert.has_value(); }));
        speech.unregisterEditor(token);
        QCOMPARE(m_model->alert->title, QStringLiteral("Quillstone couldn't prepare your latest speech edits"));
        QVERIFY(m_services.saves.isEmpty());
        QVERIFY(m_backs.isEmpty());
        QVERIFY(!m_model->isBackNavigationInFlight());
    }

    void disappearWaitsForTheLocalSave()
    {
        open(privateFlow());
        m_model->handleFlowViewAppear();
        QVERIFY(ActiveFlowSessionCoordinator::shared().hasActiveSession());
        m_model->setCell(0, 0, QStringLiteral("edit"));

        std::optional<bool> closed;
        m_model->handleFlowViewDisappear([&](bool ok) { closed = ok; });
        QVERIFY(!closed);
        QCOMPARE(m_services.saves.size(), 1);
        // A full disk: the editor stays open, registered, with autosave back.
        m_services.answer(false, QStringLiteral("Failed to save flow locally"));
        QCOMPARE(closed, std::optional<bool>(false));
        QVERIFY(m_model->alert);
        QVERIFY(!m_model->isFlowViewDisappearing());
        QVERIFY(m_model->autoSaveTimer() && m_model->autoSaveTimer()->isActive());
        QVERIFY(ActiveFlowSessionCoordinator::shared().hasActiveSession());
        QCOMPARE(ActiveFlowSessionCoordinator::shared().captureAnyFlow()->flowData[0][0], QStringLiteral("edit"));

        closed.reset();
        m_model->handleFlowViewDisappear([&](bool ok) { closed = ok; });
        m_services.answer(true);
        QCOMPARE(closed, std::optional<bool>(true));
        QVERIFY(!ActiveFlowSessionCoordinator::shared().hasActiveSession());
        QVERIFY(!m_model->autoSaveTimer());
    }

    void sharedFlowDebouncesItsSave()
    {
        open(sharedFlow());
        m_model->handleFlowViewAppear();
        QCOMPARE(m_services.joins, 1);
        QVERIFY(!m_model->autoSaveTimer());
        QCOMPARE(m_model->refreshTimer()->interval, 2.0);
        m_services.pendingWrites = true;
        m_services.connectedAndJoined = true;

        int changes = 0;
        connect(m_model.get(), &FlowEditorModel::changed, this, [&] { ++changes; });
        for (int i = 0; i < 5; ++i) {
            m_model->scheduleCollaborativeAutosave();
            QCOMPARE(m_model->saveStatus(), SaveStatus::Saving);
            m_scheduler->advance(0.5);
        }
        QCOMPARE(m_scheduler->activeTimers(1.0, false), 1);
        QCOMPARE(m_services.queuedUpdates, 0);
        const int before = changes;
        m_scheduler->advance(0.5); // 1.0 s after the last call
        QCOMPARE(m_scheduler->activeTimers(1.0, false), 0);
        QVERIFY(changes > before);
        QCOMPARE(m_model->saveStatus(), SaveStatus::Saving); // acknowledged writes still outstanding
        m_services.connectedAndJoined = false;
        m_model->scheduleCollaborativeAutosave();
        m_scheduler->advance(1.0);
        QCOMPARE(m_model->saveStatus(), SaveStatus::Unsaved); // queued while disconnected
    }

    void sharedEditsQueueOneUpdatePerPause()
    {
        open(sharedFlow());
        m_model->handleFlowViewAppear();
        for (const QString &text : {QStringLiteral("T"), QStringLiteral("Tu"), QStringLiteral("Turn")}) {
            m_model->setCell(0, 0, text);
            m_scheduler->advance(0.2);
        }
        QCOMPARE(m_services.queuedUpdates, 0);
        QCOMPARE(m_model->saveStatus(), SaveStatus::Saving);
        m_scheduler->advance(1.0);
        QCOMPARE(m_services.queuedUpdates, 1);
        QVERIFY(m_services.saves.isEmpty()); // shared flows never take the private save path
    }

    void privateFlowHasNoDebounce()
    {
        open(privateFlow());
        m_model->scheduleCollaborativeAutosave();
        QCOMPARE(m_model->saveStatus(), SaveStatus::Saved);
        QVERIFY(!m_model->collaborativeSaveWorkItem());
    }

    void refreshPrefersTheSocket()
    {
        open(sharedFlow());
        m_model->handleFlowViewAppear();
        m_services.connectedAndJoined = true;
        m_scheduler->advance(2.0);
        QCOMPARE(m_services.canonicalRequests, 1);
        QCOMPARE(m_services.sharedFetches, 0);
        m_services.connectedAndJoined = false;
        m_scheduler->advance(2.0);
        QCOMPARE(m_services.sharedFetches, 1);
        m_scheduler->advance(2.0); // one REST refresh at a time
        QCOMPARE(m_services.sharedFetches, 1);
    }

    void fetchGuards_data()
    {
        QTest::addColumn<bool>("pendingInCache");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<bool>("online");
        QTest::addColumn<int>("fetches");
        QTest::newRow("nothing pending") << false << false << true << 1;
        QTest::newRow("pending cached change") << true << false << true << 0;
        QTest::newRow("offline mode") << false << true << true << 0;
        QTest::newRow("network down") << false << false << false << 0;
    }
    void fetchGuards()
    {
        QFETCH(bool, pendingInCache);
        QFETCH(bool, offline);
        QFETCH(bool, online);
        m_services.pendingInCache = pendingInCache;
        m_services.offlineMode = offline;
        m_services.online = online;
        open(privateFlow());
        m_model->handleFlowViewAppear();
        QTEST(m_services.fetches, "fetches");
    }

    void sessionChange()
    {
        open(privateFlow());
        m_model->handleFlowViewAppear();
        m_model->addRow();
        QCOMPARE(m_model->structuralEditEpoch(), 1);
        m_model->selectedCells = {CellIndex{0, 0}};
        m_model->focusedCell = CellIndex{0, 0};

        // The same flow turning shared keeps selection and its structural edits.
        SavedFlow shared = m_model->editableFlow();
        shared.isShared = true;
        m_model->replaceEditableFlow(shared);
        QVERIFY(!m_model->autoSaveTimer());
        QVERIFY(m_model->refreshTimer());
        QCOMPARE(m_services.joins, 1);
        QCOMPARE(m_model->selectedCells.size(), 1);
        QCOMPARE(m_model->structuralEditEpoch(), 1);

        // Another flow clears them.
        m_model->replaceEditableFlow(privateFlow());
        QVERIFY(m_model->selectedCells.isEmpty());
        QVERIFY(!m_model->focusedCell);
        QCOMPARE(m_model->structuralEditEpoch(), 0);
        QVERIFY(m_model->autoSaveTimer());
        QVERIFY(!m_model->refreshTimer());
        QCOMPARE(m_services.endedSessions, QList<QUuid>{shared.id}); // the old room is left after its drain
    }

    void abandonedGuestJoinRestartsAutosave()
    {
        open(privateFlow());
        m_model->handleFlowViewAppear();
        auto hold = std::make_shared<HeldCapture>();
        const QUuid token = QUuid::createUuid();
        SpeechDraftCaptureCoordinator::shared().registerEditor(
            token, m_model->editableFlow().id, nullptr, nullptr,
            [hold] { return heldCapture(hold, SpeechDraftCaptureOutcome::Captured); });

        m_model->beginNearbyGuestSession(QStringLiteral("ABCD-EFGHIJ"));
        QVERIFY(m_model->nearbyGuestPreparationID());
        QVERIFY(!m_model->autoSaveTimer());
        m_model->beginNearbyGuestSession(QStringLiteral("ABCD-EFGHIJ")); // a second tap starts nothing

        // The user cancels while the draft is still being captured.
        m_model->disconnectNearbyFromPanel();
        QVERIFY(!m_model->nearbyGuestPreparationID());
        QVERIFY(m_model->autoSaveTimer() && m_model->autoSaveTimer()->isActive());

        hold->released = true;
        QVERIFY(waitUntil([&] { return hold->returned; }));
        QCoreApplication::processEvents();
        SpeechDraftCaptureCoordinator::shared().unregisterEditor(token);
        QVERIFY(m_services.saves.isEmpty()); // no safety copy, no session
        QVERIFY(!NearbyFlowSessionManager::shared().role());
        QVERIFY(m_model->autoSaveTimer() && m_model->autoSaveTimer()->isActive());
        m_model->setCell(0, 0, QStringLiteral("after cancel"));
        m_scheduler->advance(10);
        QCOMPARE(m_services.saves.size(), 1);
    }

    void failedSafetyCopyRestartsAutosave()
    {
        open(privateFlow());
        m_model->handleFlowViewAppear();
        m_model->beginNearbyGuestSession(QStringLiteral("ABCD-EFGHIJ"));
        QVERIFY(waitUntil([&] { return m_services.saves.size() == 1; }));
        m_services.answer(false);
        QVERIFY(m_model->nearbyStartError);
        QVERIFY(!m_model->nearbyGuestPreparationID());
        QVERIFY(m_model->autoSaveTimer() && m_model->autoSaveTimer()->isActive());
        QVERIFY(!NearbyFlowSessionManager::shared().role());
    }

    void guestNeverSavesTheHostsFlow()
    {
        open(privateFlow());
        m_model->handleFlowViewAppear();
        const SavedFlow own = m_model->editableFlow();
        m_model->beginNearbyGuestSession(QStringLiteral("ABCD-EFGHIJ"));
        QVERIFY(waitUntil([&] { return m_services.saves.size() == 1; }));
        m_services.answer(true); // the safety copy
        QVERIFY(NearbyFlowSessionManager::shared().isGuestSession());
        QVERIFY(m_model->nearbyGuestOriginalFlow());

        NearbyFlowDocument hosts;
        hosts.name = QStringLiteral("Host's round");
        hosts.flowData = {{QStringLiteral("host cell")}};
        NearbyFlowSessionManager::shared().onRemoteDocument(hosts);
        QCOMPARE(m_model->editableFlow().name, QStringLiteral("Host's round"));

        // Quit and account switches capture the guest's own flow, never the host's.
        QCOMPARE(ActiveFlowSessionCoordinator::shared().captureAnyFlow()->flowData, own.flowData);
        m_model->saveCurrentFlow();
        QCOMPARE(m_model->saveStatus(), SaveStatus::Nearby);
        QCOMPARE(m_services.saves.size(), 0);
        m_scheduler->advance(60);
        QCOMPARE(m_services.saves.size(), 0);

        m_model->disconnectNearbyFromPanel(); // not connected yet: stopped at once, own flow back
        m_scheduler->runPosted();
        QCOMPARE(m_model->editableFlow().flowData, own.flowData);
        QVERIFY(m_model->autoSaveTimer() && m_model->autoSaveTimer()->isActive());
    }

    void splitAndSidebar()
    {
        open(privateFlow());
        m_model->setSplitView(true);
        QVERIFY(m_model->isSidebarCollapsed);
        QVERIFY(m_model->sidebarAutoCollapsedForSplit);
        QVERIFY(UserDefaults::standard().boolValue(QStringLiteral("flowWorkspace.splitView")));
        m_scheduler->runPosted();
        m_model->setSplitView(false);
        QVERIFY(!m_model->isSidebarCollapsed);

        // A user toggle (Ctrl+B) while split is on is remembered as the user's.
        m_scheduler->runPosted();
        m_model->setSplitView(true);
        m_scheduler->runPosted();
        m_model->toggleSidebar();
        QVERIFY(!m_model->isSidebarCollapsed);
        QVERIFY(!m_model->sidebarAutoCollapsedForSplit);
        m_model->setSplitView(false);
        QVERIFY(!m_model->isSidebarCollapsed);

        // Already collapsed before split: stays collapsed after it.
        m_model->toggleSidebar();
        m_model->setSplitView(true);
        m_scheduler->runPosted();
        m_model->setSplitView(false);
        QVERIFY(m_model->isSidebarCollapsed);
    }

    void reconcilingRunsOnTheNextTurn()
    {
        open(privateFlow());
        m_model->isSplitView = true;
        m_model->showAIPanel = true;
        m_model->showCommentsPanel = true;
        m_model->reconcileResponsiveLayout(FlowResponsiveLayout::compute(600, 248, false, true, true, true));
        QVERIFY(!m_model->isSidebarCollapsed); // not inside the layout pass
        m_scheduler->runPosted();
        QVERIFY(m_model->isSidebarCollapsed);
        QVERIFY(!m_model->isSplitView);
        QVERIFY(!m_model->sidebarAutoCollapsedForSplit); // leaving split for width forgets the collapse
        QVERIFY(!m_model->showAIPanel);
        QVERIFY(!m_model->isProgrammaticSidebarChange);
    }

    void reconcilingNeverOpensOrTouchesWhatFits()
    {
        open(privateFlow());
        m_model->isSidebarCollapsed = true;
        int changes = 0;
        connect(m_model.get(), &FlowEditorModel::changed, this, [&] { ++changes; });
        // Collapse asked for an already collapsed sidebar, the AI panel closed for a panel that is closed.
        m_model->reconcileResponsiveLayout(FlowResponsiveLayout::compute(600, 248, true, false, true, false));
        QVERIFY(!m_model->isProgrammaticSidebarChange);
        m_scheduler->runPosted();
        QVERIFY(m_model->isSidebarCollapsed);
        QVERIFY(!m_model->isProgrammaticSidebarChange);
        QVERIFY(!m_model->showAIPanel);
        QVERIFY(!m_model->isSplitView);
        QCOMPARE(changes, 0);

        // A wide window reopens nothing.
        m_model->reconcileResponsiveLayout(FlowResponsiveLayout::compute(2400, 248, true, false, false, false));
        m_scheduler->runPosted();
        QVERIFY(m_model->isSidebarCollapsed);
    }

    void remoteCellsAreShownButNeverSentBack()
    {
        open(sharedFlow());
        m_model->handleFlowViewAppear();
        m_services.realtimeActive = true;
        m_model->applyDeltaBatch({{0, 0, QStringLiteral("theirs")}, {3, 2, QStringLiteral("grown")}}, std::nullopt);
        QCOMPARE(m_model->editableFlow().flowData.value(0).value(0), QStringLiteral("theirs"));
        QCOMPARE(m_model->editableFlow().flowData.size(), 4);
        QCOMPARE(m_model->editableFlow().flowData[3].value(2), QStringLiteral("grown"));
        QVERIFY(!m_model->hasUnsavedChanges());
        m_scheduler->runPosted();
        m_scheduler->advance(5);
        QCOMPARE(m_services.queuedUpdates, 0);

        // The user's own edit afterwards is sent as usual.
        m_model->setCell(1, 0, QStringLiteral("mine"));
        QVERIFY(m_model->hasUnsavedChanges());
        m_scheduler->advance(5);
        QCOMPARE(m_services.queuedUpdates, 1);
    }

    void liveFlowAdoption()
    {
        open(sharedFlow());
        m_model->handleFlowViewAppear();
        SavedFlow live = m_model->editableFlow();
        live.flowData = {{QStringLiteral("server cell")}};
        live.format = QStringLiteral("Policy - PFp");
        live.rev = 7;
        live.speechDocContent = QStringLiteral("server speech");

        // Another flow's copy is ignored.
        SavedFlow other = live;
        other.id = QUuid::createUuid();
        m_model->adoptLiveFlow(other);
        QVERIFY(m_model->editableFlow().flowData != live.flowData);

        // Unconfirmed local work wins.
        m_services.pendingWrites = true;
        m_model->adoptLiveFlow(live);
        QVERIFY(m_model->editableFlow().flowData != live.flowData);
        m_services.pendingWrites = false;

        // A speech draft still in its editor keeps the speech document.
        const QUuid token = QUuid::createUuid();
        SpeechDraftCaptureCoordinator::shared().registerEditor(
            token, live.id, nullptr, [] { return true; },
            [] { return noChanges(); });
        m_model->adoptLiveFlow(live);
        SpeechDraftCaptureCoordinator::shared().unregisterEditor(token);
        QCOMPARE(m_model->editableFlow().flowData, live.flowData);
        QCOMPARE(m_model->editableFlow().format.wrappedValue(), QStringLiteral("Policy - PF"));
        QCOMPARE(m_model->editableFlow().rev, std::optional<qint64>(7));
        QVERIFY(m_model->editableFlow().speechDocContent != live.speechDocContent);
        QVERIFY(m_model->isApplyingRemoteUpdate());
        m_scheduler->runPosted();
        QVERIFY(!m_model->isApplyingRemoteUpdate());
    }

    void sharedWritesSaveStatus_data()
    {
        QTest::addColumn<bool>("pendingWrites");
        QTest::addColumn<bool>("joined");
        QTest::addColumn<bool>("pendingCache");
        QTest::addColumn<int>("status");
        QTest::newRow("writes await the server") << true << true << false << int(SaveStatus::Saving);
        QTest::newRow("writes queued offline") << true << false << false << int(SaveStatus::Unsaved);
        QTest::newRow("acknowledged, cache pending") << false << true << true << int(SaveStatus::Unsaved);
        QTest::newRow("all confirmed") << false << true << false << int(SaveStatus::Saved);
    }
    void sharedWritesSaveStatus()
    {
        QFETCH(bool, pendingWrites);
        QFETCH(bool, joined);
        QFETCH(bool, pendingCache);
        open(sharedFlow());
        m_services.connectedAndJoined = joined;
        m_services.pendingInCache = pendingCache;
        m_model->handlePendingWritesChanged(pendingWrites);
        QTEST(int(m_model->saveStatus()), "status");
    }

    void staleSaveRefetchesThisFlowOnly()
    {
        open(privateFlow());
        m_model->handleSaveRejectedAsStale(QUuid::createUuid());
        QCOMPARE(m_services.fetches, 0);
        m_model->handleSaveRejectedAsStale(m_model->editableFlow().id);
        QCOMPARE(m_services.fetches, 1);
    }

    void aiDisclaimerShowsUntilAcknowledged()
    {
        open(privateFlow());
        m_model->setShowAIPanel(true);
        QVERIFY(m_model->showAIDisclaimer);
        m_model->acknowledgeAIDisclaimer();
        m_model->setShowAIPanel(false);
        m_model->setShowAIPanel(true);
        QVERIFY(!m_model->showAIDisclaimer);

        // A question about the selection opens the panel with it.
        m_model->setShowAIPanel(false);
        m_model->handleAIQueryFromSelection(QStringLiteral("  Who wins the turn?  "));
        QVERIFY(m_model->showAIPanel);
        QCOMPARE(m_model->aiSelectionQuery->text, QStringLiteral("Who wins the turn?"));
        const QUuid first = m_model->aiSelectionQuery->id;
        m_model->handleAIQueryFromSelection(QStringLiteral("Who wins the turn?"));
        QVERIFY(m_model->aiSelectionQuery->id != first); // the same question again is a new question

        // The round's pause survives reopening the flow.
        m_model->setAIDisabledForRound(true);
        const SavedFlow flow = m_model->editableFlow();
        open(flow);
        m_model->handleFlowViewAppear();
        QVERIFY(m_model->isAIDisabledForRound());
    }

    void backgroundAndForeground()
    {
        // A private flow keeps autosaving in the background.
        open(privateFlow());
        m_model->handleFlowViewAppear();
        m_model->handleScenePhaseChange(FlowEditorModel::ScenePhase::Background);
        QVERIFY(m_model->autoSaveTimer() && m_model->autoSaveTimer()->isActive());

        // A shared flow leaves its room after the drain, keeps refreshing, and joins again on return.
        open(sharedFlow());
        m_model->handleFlowViewAppear();
        m_services.connectedAndJoined = true;
        m_model->handleScenePhaseChange(FlowEditorModel::ScenePhase::Background);
        QCOMPARE(m_services.endedSessions, QList<QUuid>{m_model->editableFlow().id});
        QVERIFY(m_model->refreshTimer() && m_model->refreshTimer()->isActive());
        m_services.connectedAndJoined = false;
        const int joins = m_services.joins;
        m_model->handleScenePhaseChange(FlowEditorModel::ScenePhase::Active);
        QCOMPARE(m_services.joins, joins + 1);
    }

    void sharedSaveFollowsRoleAndWrites_data()
    {
        QTest::addColumn<bool>("canEdit");
        QTest::addColumn<bool>("pendingWrites");
        QTest::addColumn<bool>("pendingCache");
        QTest::addColumn<int>("queued");
        QTest::addColumn<int>("status");
        QTest::newRow("editor, writes in flight") << true << true << false << 1 << int(SaveStatus::Saving);
        QTest::newRow("editor, cache still pending") << true << false << true << 1 << int(SaveStatus::Saving);
        QTest::newRow("editor, all confirmed") << true << false << false << 1 << int(SaveStatus::Saved);
        QTest::newRow("viewer, writes in flight") << false << true << false << 0 << int(SaveStatus::Saving);
        QTest::newRow("viewer, nothing pending") << false << false << true << 0 << int(SaveStatus::Saved);
    }
    void sharedSaveFollowsRoleAndWrites()
    {
        QFETCH(bool, canEdit);
        QFETCH(bool, pendingWrites);
        QFETCH(bool, pendingCache);
        open(sharedFlow());
        m_services.canEdit = canEdit;
        m_services.pendingWrites = pendingWrites;
        m_services.pendingInCache = pendingCache;
        m_model->saveCurrentFlow();
        QTEST(m_services.queuedUpdates, "queued");
        QTEST(int(m_model->saveStatus()), "status");
        QVERIFY(m_services.saves.isEmpty()); // never the private save
    }

    void debouncedCheckOfASharedFlow_data()
    {
        QTest::addColumn<bool>("joined");
        QTest::addColumn<bool>("pendingWrites");
        QTest::addColumn<bool>("pendingCache");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("syncs");
        QTest::newRow("room not joined") << false << false << false << int(SaveStatus::Unsaved) << 0;
        QTest::newRow("writes await the server") << true << true << false << int(SaveStatus::Saving) << 0;
        QTest::newRow("cache still pending") << true << false << true << int(SaveStatus::Unsaved) << 1;
        QTest::newRow("nothing pending") << true << false << false << int(SaveStatus::Saved) << 0;
    }
    void debouncedCheckOfASharedFlow()
    {
        QFETCH(bool, joined);
        QFETCH(bool, pendingWrites);
        QFETCH(bool, pendingCache);
        open(sharedFlow());
        m_model->setCell(0, 0, QStringLiteral("typed"));
        m_services.connectedAndJoined = joined;
        m_services.pendingWrites = pendingWrites;
        m_services.pendingInCache = pendingCache;
        m_scheduler->advance(1.0);
        QCOMPARE(m_services.queuedUpdates, 1); // journalled whether or not the room takes it now
        QTEST(int(m_model->saveStatus()), "status");
        QTEST(m_services.manualSyncs, "syncs");
    }

    void refreshAppliesByRevision_data()
    {
        QTest::addColumn<QVariant>("serverRev");
        QTest::addColumn<QVariant>("localRev");
        QTest::addColumn<bool>("applied");
        QTest::newRow("7 over 8 is older") << QVariant(7) << QVariant(8) << false;
        QTest::newRow("8 over 8") << QVariant(8) << QVariant(8) << true;
        QTest::newRow("9 over 8") << QVariant(9) << QVariant(8) << true;
        QTest::newRow("server without revision") << QVariant() << QVariant(8) << true;
        QTest::newRow("local without revision") << QVariant(3) << QVariant() << true;
    }
    void refreshAppliesByRevision()
    {
        QFETCH(QVariant, serverRev);
        QFETCH(QVariant, localRev);
        QFETCH(bool, applied);
        SavedFlow local = privateFlow();
        if (localRev.isValid())
            local.rev = localRev.toLongLong();
        local.customPrepSeconds = 120;
        open(local);
        m_model->handleFlowViewAppear();
        QCOMPARE(m_services.fetches, 1);

        SavedFlow server = local;
        server.rev = serverRev.isValid() ? std::optional<qint64>(serverRev.toLongLong()) : std::nullopt;
        server.flowData = {{QStringLiteral("from the server")}};
        server.name = QStringLiteral("Renamed");
        server.customPrepSeconds = 300; // not among the fields a refresh brings
        m_services.answerFetch(server);
        QCOMPARE(m_model->editableFlow().flowData == server.flowData, applied);
        QCOMPARE(m_model->editableFlow().name == server.name, applied);
        QCOMPARE(m_model->editableFlow().customPrepSeconds, std::optional<int>(120));
        QCOMPARE(m_model->isApplyingRemoteUpdate(), applied);
        m_scheduler->runPosted();
        QVERIFY(!m_model->isApplyingRemoteUpdate());
        QVERIFY(!m_model->hasUnsavedChanges());
    }

    void refreshIsDroppedOrNarrowedByLocalWork()
    {
        // A fetch answered after the user typed is dropped.
        open(privateFlow());
        m_model->handleFlowViewAppear();
        m_model->setCell(0, 0, QStringLiteral("typed meanwhile"));
        SavedFlow server = m_model->editableFlow();
        server.flowData = {{QStringLiteral("server")}};
        m_services.answerFetch(server);
        QCOMPARE(m_model->editableFlow().flowData[0][0], QStringLiteral("typed meanwhile"));

        // An unflushed speech draft keeps the local speech document, the grid still updates.
        SavedFlow local = privateFlow();
        local.speechDocContent = QStringLiteral("my draft base");
        open(local);
        m_model->handleFlowViewAppear();
        const QUuid token = QUuid::createUuid();
        SpeechDraftCaptureCoordinator::shared().registerEditor(
            token, local.id, nullptr, [] { return true; }, [] { return noChanges(); });
        server = local;
        server.flowData = {{QStringLiteral("server grid")}};
        server.speechDocContent = QStringLiteral("server speech");
        m_services.answerFetch(server);
        SpeechDraftCaptureCoordinator::shared().unregisterEditor(token);
        QCOMPARE(m_model->editableFlow().flowData, server.flowData);
        QCOMPARE(m_model->editableFlow().speechDocContent, std::optional<QString>(QStringLiteral("my draft base")));

        // A stale-save refusal refetches nothing while the refused flow is still pending.
        m_services.pendingInCache = true;
        const int before = m_services.fetches;
        m_model->handleSaveRejectedAsStale(local.id);
        QCOMPARE(m_services.fetches, before);
    }

    void restRefreshRunsOneAtATimeAndYieldsToTheRoom()
    {
        open(sharedFlow());
        m_model->handleFlowViewAppear();
        m_scheduler->advance(2.0);
        QCOMPARE(m_services.sharedFetches, 1);
        QVERIFY(m_model->isRESTRefreshInFlight());
        m_scheduler->advance(2.0); // still in flight: no second request
        QCOMPARE(m_services.sharedFetches, 1);

        // The room joins while the request is out: its answer asks for the canonical state instead.
        m_services.connectedAndJoined = true;
        SavedFlow server = m_model->editableFlow();
        server.flowData = {{QStringLiteral("over REST")}};
        const int canonical = m_services.canonicalRequests;
        m_services.answerSharedFetch(server);
        QVERIFY(!m_model->isRESTRefreshInFlight());
        QCOMPARE(m_services.canonicalRequests, canonical + 1);
        QVERIFY(m_model->editableFlow().flowData != server.flowData);

        // Without the room, the next answer is applied and leaves the save state alone.
        m_services.connectedAndJoined = false;
        m_scheduler->advance(2.0);
        QCOMPARE(m_services.sharedFetches, 2);
        m_services.answerSharedFetch(server);
        QCOMPARE(m_model->editableFlow().flowData, server.flowData);
    }

    void remoteDeltaBatches()
    {
        SavedFlow flow = sharedFlow();
        flow.customSegments = QStringList{QStringLiteral("1AC"), QStringLiteral("1NC"), QStringLiteral("2AC"),
                                          QStringLiteral("2NC"), QStringLiteral("1NR"), QStringLiteral("1AR")};
        flow.flowData = {QStringList(4), QStringList(4), QStringList{QStringLiteral("a"), QStringLiteral("b")}};
        open(flow);

        // Not in the live registry: nothing, even for a shared flow.
        m_model->applyDeltaBatch({{0, 0, QStringLiteral("x")}}, 5);
        QCOMPARE(m_model->editableFlow().flowData, flow.flowData);
        QVERIFY(m_services.markedVisible.isEmpty());

        m_services.realtimeActive = true;
        m_model->applyDeltaBatch({{7, 1, QStringLiteral("seven")},
                                  {2, 15, QStringLiteral("far right")},
                                  {2, 16, QStringLiteral("beyond the columns")},
                                  {5000, 0, QStringLiteral("beyond the rows")}},
                                 5);
        const FlowGrid &grid = m_model->editableFlow().flowData;
        QCOMPARE(grid.size(), 8);
        for (int row = 3; row < 8; ++row)
            QCOMPARE(grid[row].size(), 6); // the format's width, not the widest row's
        QCOMPARE(grid[7][1], QStringLiteral("seven"));
        QCOMPARE(grid[2].size(), 16);
        QCOMPARE(grid[2][15], QStringLiteral("far right"));
        QCOMPARE(grid[0].size(), 4); // other rows are never widened
        QCOMPARE(m_services.markedVisible, QList<qint64>{5});
        QVERIFY(m_model->isApplyingRemoteUpdate());
        m_scheduler->runPosted();
        QVERIFY(!m_model->isApplyingRemoteUpdate());
        QVERIFY(!m_model->hasUnsavedChanges());
    }

    void revisionNeverGoesDown()
    {
        open(sharedFlow());
        m_model->raiseRevision(4); // not live yet
        QVERIFY(!m_model->editableFlow().rev);
        m_services.realtimeActive = true;
        m_model->raiseRevision(0);
        QCOMPARE(m_model->editableFlow().rev, std::optional<qint64>(0));
        m_model->raiseRevision(6);
        m_model->raiseRevision(6);
        m_model->raiseRevision(3);
        QCOMPARE(m_model->editableFlow().rev, std::optional<qint64>(6));
    }

    void flowListChanges_data()
    {
        QTest::addColumn<bool>("shared");
        QTest::addColumn<int>("object"); // 0 none, 1 this flow's id, 2 another id
        QTest::addColumn<bool>("unsaved");
        QTest::addColumn<bool>("pendingCache");
        QTest::addColumn<int>("epoch");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("canonical");
        QTest::newRow("shared, no object, typed edits stay unsaved")
            << true << 0 << true << false << 1 << int(SaveStatus::Saving) << 0;
        QTest::newRow("shared, no object") << true << 0 << false << false << 1 << int(SaveStatus::Saved) << 1;
        QTest::newRow("shared, this flow") << true << 1 << false << false << 0 << int(SaveStatus::Saved) << 1;
        QTest::newRow("shared, another flow") << true << 2 << false << false << 1 << int(SaveStatus::Saved) << 0;
        QTest::newRow("shared, still pending in the cache")
            << true << 1 << false << true << 1 << int(SaveStatus::Saved) << 0;
        QTest::newRow("private, this flow") << false << 1 << false << false << 0 << int(SaveStatus::Saved) << 0;
        QTest::newRow("private, this flow, unsaved edits keep the epoch")
            << false << 1 << true << false << 1 << int(SaveStatus::Unsaved) << 0;
    }
    void flowListChanges()
    {
        QFETCH(bool, shared);
        QFETCH(int, object);
        QFETCH(bool, unsaved);
        QFETCH(bool, pendingCache);
        // GIVEN a flow whose structural edit was saved
        open(shared ? sharedFlow() : privateFlow());
        m_model->addRow();
        m_services.connectedAndJoined = true;
        if (shared) {
            m_scheduler->advance(1.0);
        } else {
            m_model->saveCurrentFlow();
            m_services.answer(true);
        }
        QCOMPARE(m_model->saveStatus(), SaveStatus::Saved);
        // AND maybe an edit typed since
        if (unsaved)
            m_model->setCell(0, 0, QStringLiteral("typed"));
        m_services.pendingInCache = pendingCache;
        // WHEN the flow list reports a change
        const std::optional<QUuid> id = object == 0 ? std::nullopt
            : object == 1                           ? std::optional<QUuid>(m_model->editableFlow().id)
                                                    : std::optional<QUuid>(QUuid::createUuid());
        m_model->handleFlowsDidChange(id);
        // THEN
        QTEST(m_model->structuralEditEpoch(), "epoch");
        QTEST(int(m_model->saveStatus()), "status");
        QTEST(m_services.canonicalRequests, "canonical");
        QCOMPARE(m_model->hasUnsavedChanges(), unsaved);
    }

    void selectionQuestionIsCutAndTrimmed()
    {
        open(privateFlow());
        m_model->handleAIQueryFromSelection(QStringLiteral(" \n\t \n"));
        QVERIFY(!m_model->showAIPanel);
        QVERIFY(!m_model->showAIDisclaimer);

        // 20,000 scalars (40,000 UTF-16 units, 80,000 bytes) at most, never half a pair.
        const QString emoji = QString::fromUcs4(U"\U0001F600");
        QString emojis;
        for (int i = 0; i < 20001; ++i)
            emojis += emoji;
        m_model->handleAIQueryFromSelection(emojis);
        QVERIFY(m_model->showAIPanel);
        QCOMPARE(m_model->aiSelectionQuery->text, emojis.left(40000)); // 20,000 scalars, whole pairs

        // A workspace that owns a nearby session ignores the question.
        m_model->showAIPanel = false;
        NearbyFlowSessionManager::shared().setStateForTesting(NearbyFlowRole::Host, NearbyFlowPhase::Advertising,
                                                              m_model->activeFlowSessionToken,
                                                              m_model->editableFlow().id);
        m_model->handleAIQueryFromSelection(QStringLiteral("why?"));
        QVERIFY(!m_model->showAIPanel);
    }

    void presenceLeavesOutTheSignedInUser()
    {
        open(sharedFlow());
        const QList<FlowPresenceUser> present{{QStringLiteral("me"), QStringLiteral("Me")},
                                              {QStringLiteral("u2"), QStringLiteral("Two")}};
        m_model->setActiveUsers(present, QStringLiteral("me"));
        QCOMPARE(m_model->activeUsers(), QList<FlowPresenceUser>{present[1]});
        m_model->setActiveUsers(present, QString()); // no id known: everyone is listed
        QCOMPARE(m_model->activeUsers(), present);

        // From the room: the signed-in user is the stored session's.
        m_services.signedInUser = QStringLiteral("u2");
        m_model->handlePresence(present);
        QCOMPARE(m_model->activeUsers(), QList<FlowPresenceUser>{present[0]});
    }

    void chatPanelConnectsOfflineSharing()
    {
        open(privateFlow());
        m_model->showCommentsPanel = true;
        int posted = 0;
        QObject context;
        NotificationCenter::defaultCenter().addObserver(
            QStringLiteral("Quillstone.openOfflineRovozErad"), &context, [&](const Notification &) { ++posted; },
            NotificationCenter::Delivery::PostingThread);
        m_model->connectOfflineFlowFromChat();
        QVERIFY(!m_model->showCommentsPanel);
        QCOMPARE(posted, 1);
    }

    void guestSafetyCopyIsWrittenAgainAfterAnEdit()
    {
        open(privateFlow());
        m_model->handleFlowViewAppear();
        m_model->beginNearbyGuestSession(QStringLiteral("ABCD-EFGHIJ"));
        QVERIFY(waitUntil([&] { return m_services.saves.size() == 1; }));
        QVERIFY(m_services.saves.first().localOnly);
        m_model->setCell(0, 0, QStringLiteral("typed during the write"));
        m_services.answer(true);
        QCOMPARE(m_services.saves.size(), 1); // the newer flow goes to disk too
        QCOMPARE(m_services.saves.first().flow.flowData[0][0], QStringLiteral("typed during the write"));
        QVERIFY(!NearbyFlowSessionManager::shared().role());
        m_services.answer(true);
        QVERIFY(NearbyFlowSessionManager::shared().isGuestSession());
        QVERIFY(m_model->nearbyGuestOriginalFlow());
        QCOMPARE(m_model->nearbyGuestOriginalFlow()->flowData[0][0], QStringLiteral("typed during the write"));
        QVERIFY(!m_model->nearbyGuestPreparationID());
    }

    void guestPreparationForAnotherAccountGivesAutosaveBack()
    {
        open(privateFlow());
        m_model->handleFlowViewAppear();
        m_model->beginNearbyGuestSession(QStringLiteral("ABCD-EFGHIJ"));
        QVERIFY(waitUntil([&] { return m_services.saves.size() == 1; }));
        m_services.activeUser = false; // the account changed while the copy was written
        m_services.answer(true);
        QVERIFY(!NearbyFlowSessionManager::shared().role());
        QVERIFY(!m_model->nearbyGuestOriginalFlow());
        QVERIFY(!m_model->nearbyGuestPreparationID());
        QVERIFY(!m_model->nearbyStartError);
        QVERIFY(m_model->autoSaveTimer() && m_model->autoSaveTimer()->isActive());
    }

    void nearbyDocumentsAndCellEdits()
    {
        auto &manager = NearbyFlowSessionManager::shared();
        NearbyFlowDocument hosts;
        hosts.name = QStringLiteral("Host's round");
        hosts.flowData = {{QStringLiteral("h0"), QStringLiteral("h1")}};

        // A host ignores documents; its incoming cell edits mark the flow unsaved.
        open(privateFlow());
        manager.setStateForTesting(NearbyFlowRole::Host, NearbyFlowPhase::Connected, m_model->activeFlowSessionToken,
                                   m_model->editableFlow().id);
        m_model->applyNearbyDocument(hosts);
        QCOMPARE(m_model->editableFlow().name, QStringLiteral("Round 1"));
        manager.setVisibleDocumentForTesting(hosts);
        m_model->applyNearbyDelta({QStringLiteral("d1"), 1, 0, 1, QStringLiteral("ignored text")});
        QCOMPARE(m_model->editableFlow().flowData[0][1], QStringLiteral("h1")); // read from the visible document
        QVERIFY(m_model->hasUnsavedChanges());
        QCOMPARE(m_model->saveStatus(), SaveStatus::Unsaved);
        m_model->applyNearbyDelta({QStringLiteral("d2"), 2, 3, 0, QStringLiteral("x")}); // outside the document
        QCOMPARE(m_model->editableFlow().flowData.size(), 1);

        // A guest without its own flow held takes no document; not connected, no edits.
        open(privateFlow());
        manager.setStateForTesting(NearbyFlowRole::Guest, NearbyFlowPhase::Scanning, m_model->activeFlowSessionToken,
                                   m_model->editableFlow().id);
        m_model->applyNearbyDocument(hosts);
        QCOMPARE(m_model->editableFlow().name, QStringLiteral("Round 1"));
        manager.setVisibleDocumentForTesting(hosts);
        m_model->applyNearbyDelta({QStringLiteral("d3"), 3, 0, 0, QString()});
        QCOMPARE(m_model->editableFlow().flowData[0][0], QStringLiteral("a"));
    }

    void connectedHostSendsItsDocumentAndSavesToo()
    {
        open(privateFlow());
        auto &manager = NearbyFlowSessionManager::shared();
        manager.setStateForTesting(NearbyFlowRole::Host, NearbyFlowPhase::Connected, m_model->activeFlowSessionToken,
                                   m_model->editableFlow().id);
        m_model->setCell(0, 0, QStringLiteral("host edit"));
        m_model->saveCurrentFlow();
        QCOMPARE(manager.visibleDocument(), std::optional<NearbyFlowDocument>(NearbyFlowDocument(m_model->editableFlow())));
        QCOMPARE(m_services.saves.size(), 1);
        QCOMPARE(m_services.saves.first().flow.flowData[0][0], QStringLiteral("host edit"));
        QCOMPARE(m_model->saveStatus(), SaveStatus::Saving);
    }

    void guestCopyNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("saved");
        QTest::newRow("plain name") << QStringLiteral("Round 3") << QStringLiteral("Round 3 — Nearby Copy");
        QTest::newRow("already a copy") << QStringLiteral("round 3 nearby COPY") << QStringLiteral("round 3 nearby COPY");
        const QString long490(490, QLatin1Char('n'));
        QTest::newRow("490 characters") << long490 << (long490 + QStringLiteral(" — Nearby Copy")).left(500);
    }
    void guestCopyNames()
    {
        QFETCH(QString, name);
        open(privateFlow());
        auto &manager = NearbyFlowSessionManager::shared();
        manager.setStateForTesting(NearbyFlowRole::Guest, NearbyFlowPhase::Connected, m_model->activeFlowSessionToken,
                                   m_model->editableFlow().id);
        NearbyFlowDocument hosts;
        hosts.name = name;
        hosts.flowData = {{QStringLiteral("cell")}};
        manager.setVisibleDocumentForTesting(hosts);
        m_model->saveNearbyGuestCopy();
        QCOMPARE(m_services.saves.size(), 1);
        const SavedFlow copy = m_services.saves.first().flow;
        QTEST(copy.name, "saved");
        QVERIFY(copy.id != m_model->editableFlow().id);
        QCOMPARE(copy.ownerId, std::optional<QString>(QStringLiteral("user-1")));
        QVERIFY(!m_services.saves.first().structural);
        m_services.answer(true);
        QCOMPARE(m_model->nearbyCopyResult, std::optional<QString>(QStringLiteral("Saved “%1” to My Flows.").arg(copy.name)));
    }

    void guestCopyNeedsTheUserAndTheSession()
    {
        open(privateFlow());
        m_services.signedInUser.reset();
        m_model->saveNearbyGuestCopy();
        QVERIFY(m_services.saves.isEmpty());
        QVERIFY(!m_model->nearbyCopyResult);

        m_services.signedInUser = QStringLiteral("user-1");
        m_model->saveNearbyGuestCopy(); // no session of this window
        QVERIFY(m_services.saves.isEmpty());
        QVERIFY(m_model->nearbyCopyResult->startsWith(QStringLiteral("That nearby Ziri belongs to another")));
    }

private:
    void open(const SavedFlow &flow)
    {
        m_model = std::make_unique<FlowEditorModel>(
            flow, [this](const SavedFlow &back) { m_backs.append(back); }, m_services.services(), m_scheduler,
            UserDefaults::standard());
    }

    std::unique_ptr<TestHome> m_home;
    std::shared_ptr<ManualScheduler> m_scheduler;
    ServiceStandIn m_services;
    std::unique_ptr<FlowEditorModel> m_model;
    QList<SavedFlow> m_backs;
};

QTEST_GUILESS_MAIN(FlowEditorModelTest)
#include "tst_floweditormodel.moc"
