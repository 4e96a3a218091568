#include "ManualScheduler.h"

#include "core/FlowServiceFixture.h"
#include "core/SyncTestFixture.h"
#include "flow/ActiveFlowSessionCoordinator.h"
#include "flow/FlowEditorModel.h"
#include "flow/NearbyFlowSessionManager.h"
#include "platform/UserDefaults.h"

#include <QTest>

#include <memory>

using namespace qs;
using namespace qs::test;

// The flow editor over the real flow service, local cache and a backend on
// 127.0.0.1: what the toolbar shows after a save, and that a write the cache
// refuses keeps the editor open.
class FlowEditorLiveTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_env = std::make_unique<FlowServiceEnvironment>();
        QVERIFY(m_env->start());
        m_scheduler = std::make_shared<ManualScheduler>();
        m_backs.clear();
        NearbyFlowSessionManager::shared().resetForTesting();
        ActiveFlowSessionCoordinator::shared().resetForTesting();
    }
    void cleanup()
    {
        m_model.reset();
        ActiveFlowSessionCoordinator::shared().resetForTesting();
        m_env.reset();
    }

    void uploadedSaveShowsSaved()
    {
        m_env->server.route("POST", QStringLiteral("/save_flow"), jsonReply(saveReceipt(1)));
        open();
        m_model->setCell(0, 0, QStringLiteral("uploaded"));
        m_model->saveCurrentFlow();
        QVERIFY(waitUntil([&] { return m_model->saveStatus() != SaveStatus::Saving; }, 10000));
        QCOMPARE(m_model->saveStatus(), SaveStatus::Saved);
        QVERIFY(!LocalCacheManager::shared().isFlowPendingSync(m_model->editableFlow().id));
    }

    void offlineSaveShowsUnsaved()
    {
        // GIVEN no reachable backend
        SyncManager::shared().setOnline(false);
        open();
        // WHEN an edit is saved
        m_model->setCell(0, 0, QStringLiteral("kept locally"));
        m_model->saveCurrentFlow();
        QVERIFY(waitUntil([&] { return m_model->saveStatus() != SaveStatus::Saving; }, 10000));
        // THEN it is durable in the cache, but the toolbar does not claim "saved"
        QCOMPARE(m_model->saveStatus(), SaveStatus::Unsaved);
        QVERIFY(!m_model->hasUnsavedChanges()); // nothing for autosave to redo
        QVERIFY(LocalCacheManager::shared().isFlowPendingSync(m_model->editableFlow().id));
        const auto cached = LocalCacheManager::shared().loadLocalFlow(m_model->editableFlow().id);
        QVERIFY(cached);
        QCOMPARE(cached->flowData[0][0], QStringLiteral("kept locally"));
    }

    void refusedWriteKeepsTheEditorOpen()
    {
        SyncManager::shared().setOnline(false);
        open();
        m_model->handleFlowViewAppear();
        m_model->setCell(0, 0, QStringLiteral("belongs to alice"));
        // The cache moved to another account: this editor's save is refused.
        QVERIFY(QCoro::waitFor(LocalCacheManager::shared().activateUser(QStringLiteral("bob"), std::nullopt)));
        m_model->handleBack();
        QVERIFY(waitUntil([&] { return m_model->alert.has_value(); }, 10000));
        QVERIFY(m_backs.isEmpty());
        QVERIFY(m_model->hasUnsavedChanges());
        QCOMPARE(m_model->saveStatus(), SaveStatus::Unsaved);
        QVERIFY(ActiveFlowSessionCoordinator::shared().hasActiveSession());
    }

    void guestSafetyCopyReachesTheCache()
    {
        // GIVEN a signed-in user with an e-mail, offline, editing a private flow
        SyncManager::shared().setOnline(false);
        QVERIFY(LocalCacheManager::shared().cacheUserProfile(kAccount, QStringLiteral("Alice"), std::nullopt,
                                                             QStringLiteral("alice@example.org")));
        open();
        m_model->handleFlowViewAppear();
        m_model->setCell(0, 0, QStringLiteral("my own flow"));
        // WHEN the user joins a nearby host
        m_model->beginNearbyGuestSession(QStringLiteral("ABCD-EFGHIJ"));
        // THEN the session starts only once the flow is on disk, held as the safety copy
        QVERIFY(waitUntil([&] { return NearbyFlowSessionManager::shared().isGuestSession(); }, 10000));
        QVERIFY(m_model->nearbyGuestOriginalFlow());
        const auto cached = LocalCacheManager::shared().loadLocalFlow(m_model->editableFlow().id);
        QVERIFY(cached);
        QCOMPARE(cached->flowData[0][0], QStringLiteral("my own flow"));
        QVERIFY(!m_model->autoSaveTimer());
    }

    void guestSafetyCopyRefusedForAnotherAccount()
    {
        // GIVEN an editor opened for alice, while the cache has moved on to bob
        SyncManager::shared().setOnline(false);
        open();
        m_model->handleFlowViewAppear();
        QVERIFY(QCoro::waitFor(LocalCacheManager::shared().activateUser(QStringLiteral("bob"), std::nullopt)));
        QVERIFY(LocalCacheManager::shared().cacheUserProfile(QStringLiteral("bob"), QStringLiteral("Bob"),
                                                             std::nullopt, QStringLiteral("bob@example.org")));
        // WHEN a nearby join is prepared
        m_model->beginNearbyGuestSession(QStringLiteral("ABCD-EFGHIJ"));
        QVERIFY(m_model->nearbyGuestPreparationID());
        // THEN the copy is refused for alice's editor: no session, and the editor saves again
        QVERIFY(waitUntil([&] { return !m_model->nearbyGuestPreparationID(); }, 10000));
        QVERIFY(!m_model->nearbyStartError);
        QVERIFY(!NearbyFlowSessionManager::shared().role());
        QVERIFY(!m_model->nearbyGuestOriginalFlow());
        QVERIFY(m_model->autoSaveTimer() && m_model->autoSaveTimer()->isActive());
    }

private:
    void open()
    {
        SavedFlow flow = serverFlow(QStringLiteral("Octas"));
        flow.owner = kAccount;
        flow.ownerId = kAccount;
        m_model = std::make_unique<FlowEditorModel>(
            flow, [this](const SavedFlow &kept) { m_backs.append(kept); }, FlowEditorServices::live(), m_scheduler,
            UserDefaults::standard());
    }

    std::unique_ptr<FlowServiceEnvironment> m_env;
    std::shared_ptr<ManualScheduler> m_scheduler;
    std::unique_ptr<FlowEditorModel> m_model;
    QList<SavedFlow> m_backs;
};

QTEST_GUILESS_MAIN(FlowEditorLiveTest)
#include "tst_floweditorlive.moc"
