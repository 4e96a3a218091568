#include "AuthTestFixture.h"

#include "app/ApplicationHooks.h"
#include "core/AuthManager.h"
#include "flow/CollaborationSessionAccess.h"
#include "core/LocalCacheManager.h"
#include "core/VeruRazaraz.h"
#include "flow/ActiveFlowSessionCoordinator.h"
#include "flow/FlowCollaborationManager.h"
#include "flow/FlowGridFlushCoordinator.h"
#include "flow/SpeechDraftCaptureCoordinator.h"
#include "platform/Files.h"
#include "platform/UserDefaults.h"
#include "support/Wait.h"

#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace qs;
using namespace qs::test;

Q_DECLARE_METATYPE(qs::SpeechDraftCaptureOutcome)

namespace {

// The open flow as the workspace would hand it over: the hooks read the
// current value, the grid flush writes a pending cell edit into it.
struct OpenFlowWorkspace {
    SavedFlow flow;
    QString pendingEdit;
    bool tokenPresentAtFlush = false;

    void install()
    {
        ActiveFlowSessionCoordinator::shared().capture = [this] { return std::optional<SavedFlow>(flow); };
        FlowGridFlushCoordinator::shared().setFlushAction([this] {
            tokenPresentAtFlush = keychainHas(QStringLiteral("authToken"));
            if (!pendingEdit.isEmpty())
                flow.name = pendingEdit;
        });
    }

    ~OpenFlowWorkspace()
    {
        ActiveFlowSessionCoordinator::shared().capture = nullptr;
        FlowGridFlushCoordinator::shared().clearFlushAction();
        SpeechDraftCaptureCoordinator::shared().unregisterEditor(flow.id);
    }
};

// Whether any file under `folder` holds `text`.
bool someFileHolds(const QString &folder, const QByteArray &text)
{
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
            return true;
    }
    return false;
}

} // namespace

class SignOutTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        installApplicationHooks();
        QVERIFY(startHomeWithBackend(m_home, m_server, true));
        m_server->route("POST", "/logout", jsonReply("{}"));
        storeSessionToken(tokenFor(QStringLiteral("u1")));
        m_manager = std::make_unique<AuthManager>();
        QCoro::waitFor(m_manager->continueOfflineFromChecking());
        QVERIFY(m_manager->authState().isAuthenticated());
    }

    void cleanup()
    {
        m_manager.reset();
        tearDownClient(m_server, m_home);
    }

    // With no flow open the whole sign-out happens before signOut() returns.
    void withNoFlowOpenSignsOutAtOnce()
    {
        m_manager->signOut();

        QCOMPARE(m_manager->authState(), AuthState::unauthenticated());
        QVERIFY(!m_manager->userProfile());
        QVERIFY(!keychainHas(QStringLiteral("authToken")));
        QVERIFY(!m_manager->wasSignedOutByAnotherDevice());
        // The next sign-in of the same account reuses its local data.
        QCOMPARE(UserDefaults::standard().string(QStringLiteral("quillstone.lastActiveUID")),
                 std::optional<QString>(QStringLiteral("u1")));
        QVERIFY(waitUntil([&] { return m_server->requestCount(QStringLiteral("/logout")) == 1; }));
    }

    void secondSignOutSendsNoLogout()
    {
        m_manager->signOut();
        m_manager->signOut();
        QCOMPARE(m_manager->authState(), AuthState::unauthenticated());
        QTest::qWait(200);
        QCOMPARE(m_server->requestCount(QStringLiteral("/logout")), 1);
    }

    void offlineSignOutStillEndsTheSession()
    {
        useBackend(refusedOrigin());
        m_manager->signOut();
        QCOMPARE(m_manager->authState(), AuthState::unauthenticated());
        QVERIFY(!keychainHas(QStringLiteral("authToken")));
    }

    // GIVEN a private flow with a cell edit still in the grid
    // WHEN the user signs out
    // THEN the grid is flushed and the flow saved to the account's cache
    //      while the session still exists.
    void privateFlowIsSavedLocallyFirst()
    {
        OpenFlowWorkspace workspace;
        workspace.flow.id = QUuid::createUuid();
        workspace.flow.name = QStringLiteral("Round 1");
        workspace.pendingEdit = QStringLiteral("Round 1 with unsaved edit");
        workspace.install();

        m_manager->signOut();
        QVERIFY(waitUntil([&] { return m_manager->authState() == AuthState::unauthenticated(); }));

        QVERIFY(workspace.tokenPresentAtFlush);
        QVERIFY(someFileHolds(m_home->dataHome(), "Round 1 with unsaved edit"));
    }

    // GIVEN u1 is signed in, but a switch that stopped half-way left the flow
    //       cache on u2
    // WHEN u1 signs out with a private flow open
    // THEN the flow is not filed in u2's cache, and the sign-out completes.
    void privateFlowIsNeverSavedIntoAnotherAccount()
    {
        QVERIFY(QCoro::waitFor(LocalCacheManager::shared().activateUser(QStringLiteral("u2"), std::nullopt)));
        OpenFlowWorkspace workspace;
        workspace.flow.id = QUuid::createUuid();
        workspace.flow.name = QStringLiteral("u1 private round");
        workspace.install();

        m_manager->signOut();
        QVERIFY(waitUntil([&] { return m_manager->authState() == AuthState::unauthenticated(); }));

        QVERIFY(!someFileHolds(files::supportRoot() + "/accounts/"
                                   + LocalCacheManager::accountDirectoryComponent(QStringLiteral("u2")),
                               "u1 private round"));
        QVERIFY(!keychainHas(QStringLiteral("authToken")));
    }

    // A collaborative flow goes out with the next collaboration send, and
    // only when its speech draft was just captured.
    void collaborativeFlowIsQueuedOnlyAfterCapture_data()
    {
        QTest::addColumn<SpeechDraftCaptureOutcome>("draft");
        QTest::addColumn<int>("queued");
        QTest::newRow("captured") << SpeechDraftCaptureOutcome::Captured << 1;
        QTest::newRow("no changes") << SpeechDraftCaptureOutcome::NoChanges << 0;
        QTest::newRow("capture failed") << SpeechDraftCaptureOutcome::Failed << 0;
    }

    void collaborativeFlowIsQueuedOnlyAfterCapture()
    {
        QFETCH(SpeechDraftCaptureOutcome, draft);
        QFETCH(int, queued);
        OpenFlowWorkspace workspace;
        workspace.flow.id = QUuid::createUuid();
        workspace.flow.name = QStringLiteral("Shared round");
        workspace.flow.isShared = true;
        workspace.install();
        SpeechDraftCaptureCoordinator::shared().registerEditor(
            workspace.flow.id, [draft]() -> QCoro::Task<SpeechDraftCaptureOutcome> { co_return draft; });
        FlowCollaborationManager &collaboration = sharedCollaborationManager();
        collaboration.beginSession(workspace.flow.id);
        QSignalSpy queuedUpdates(&collaboration, &FlowCollaborationManager::localFlowUpdateQueued);
        QStringList events;
        QObject context;
        connect(&collaboration, &FlowCollaborationManager::localFlowUpdateQueued, &context,
                [&] { events << QStringLiteral("queued"); });
        connect(&collaboration, &FlowCollaborationManager::sessionEnded, &context,
                [&] { events << QStringLiteral("ended"); });

        m_manager->signOut();
        QVERIFY(waitUntil([&] { return m_manager->authState() == AuthState::unauthenticated(); }));

        QCOMPARE(queuedUpdates.count(), queued);
        if (queued) {
            QCOMPARE(queuedUpdates.constFirst().at(0).value<SavedFlow>(), workspace.flow);
            QVERIFY(queuedUpdates.constFirst().at(1).toBool());
        }
        // Queued while the session still runs, so it goes out with it.
        QCOMPARE(events.constLast(), QStringLiteral("ended"));
        QCOMPARE(events.count(QStringLiteral("ended")), 1);
        QVERIFY(!collaboration.sessionFlowID());
    }

private:
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<LoopbackHttpServer> m_server;
    std::unique_ptr<AuthManager> m_manager;
};

QTEST_GUILESS_MAIN(SignOutTest)
#include "tst_signout.moc"
