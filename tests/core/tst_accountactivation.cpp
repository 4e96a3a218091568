// Binding every per-account store to the session's user, and the capture
// step that makes the outgoing account's open flow durable first.

#include "AccountLifecycleFixture.h"

#include "ai/EvidenceCardHistoryStore.h"
#include "ai/EvidenceCardJobCenter.h"
#include "ai/QuillstoneAIChatStore.h"
#include "app/ApplicationHooks.h"
#include "app/ThemeStore.h"
#include "dashboard/PersonalCalendarStore.h"
#include "flow/ActiveFlowSessionCoordinator.h"
#include "flow/CollaborationSessionAccess.h"
#include "flow/FlowTempFolderStore.h"
#include "flow/SpeechDraftCaptureCoordinator.h"
#include "formats/CustomTemplateStore.h"
#include "library/CaseLibraryStore.h"
#include "messages/MessagesStore.h"
#include "research/TabroomAccount.h"
#include "support/Wait.h"

#include <QTimer>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

using namespace qs;
using namespace qs::test;

class TestAccountActivation : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstActivationSwitchesStoresInOrder();
    void sameAccountAgainSkipsCaptureAndClearing();
    void sessionOfAnotherUserIsSuperseded();
    void failedLocalSaveStopsTheSwitch();
    void outgoingFlowIsNeverSavedIntoAnotherAccount();
    void collaborativeFlowIsQueuedBeforeTheSessionEnds();
    void newerActivationSupersedesOneWaitingInCapture();
    void switchClearsSharedStateAndRecordings();
    void recordingRemovalIsBounded();

private:
    QCoro::Task<AccountActivationOutcome> activate(const QString &uid)
    {
        return AuthManager::activateAccountForSession(uid);
    }

    std::unique_ptr<TestHome> m_home;
    int m_captureCalls = 0;
};

void TestAccountActivation::init()
{
    installApplicationHooks();
    m_home = std::make_unique<TestHome>();
    useFreshDefaults();
    useBackend(refusedOrigin());
    m_captureCalls = 0;
    ActiveFlowSessionCoordinator::shared().capture = nullptr;
    ActiveFlowSessionCoordinator::shared().hasStructuralEdits = nullptr;
}

void TestAccountActivation::cleanup()
{
    ActiveFlowSessionCoordinator::shared().capture = nullptr;
    m_home.reset();
}

void TestAccountActivation::firstActivationSwitchesStoresInOrder()
{
    // GIVEN a machine that never had an account, with a flow open
    signInAs(QStringLiteral("alice"));
    UserDefaults::standard().set(QStringLiteral("userName"), QStringLiteral("kept"));
    ActiveFlowSessionCoordinator::shared().capture = [this]() -> std::optional<SavedFlow> {
        ++m_captureCalls;
        return std::nullopt;
    };
    QStringList order;
    const QString uid = QStringLiteral("alice");
    // Each store, as it switches, sees the ones before it already switched.
    auto record = [&](const QString &name, bool ready) { order << (ready ? name : name + "(too early)"); };
    QObject context;
    connect(&QuillstoneAIChatStore::shared(), &QuillstoneAIChatStore::conversationsChanged, &context,
            [&] { record("ai", LocalCacheManager::shared().activeUserID() == uid); });
    connect(&EvidenceCardHistoryStore::shared(), &EvidenceCardHistoryStore::historyChanged, &context,
            [&] { record("cards", QuillstoneAIChatStore::shared().activeUserID() == uid); });
    connect(&CustomTemplateStore::shared(), &CustomTemplateStore::templatesChanged, &context,
            [&] { record("templates", EvidenceCardHistoryStore::shared().activeUserID() == uid); });
    connect(&PersonalCalendarStore::shared(), &PersonalCalendarStore::eventsChanged, &context,
            [&] { record("calendar", CustomTemplateStore::shared().activeUserID() == uid); });
    connect(&MessagesStore::shared(), &MessagesStore::accountChanged, &context,
            [&] { record("messages", PersonalCalendarStore::shared().activeUserID() == uid); });
    connect(&CaseLibraryStore::shared(), &CaseLibraryStore::documentsChanged, &context,
            [&] { record("library", MessagesStore::shared().activeUserID() == uid); });
    connect(&ThemeStore::shared(), &ThemeStore::appearanceChanged, &context, [&] {
        record("theme", CaseLibraryStore::shared().activeUserID() == uid
                            && FlowTempFolderStore::shared().activeUserID() == uid
                            && TabroomAccount::shared().activeUserID() == uid);
    });

    // WHEN the account is activated
    const auto outcome = QCoro::waitFor(activate(uid));

    // THEN the capture ran, every store switched in order, nothing shared was cleared
    QCOMPARE(outcome, AccountActivationOutcome::Activated);
    QVERIFY(m_captureCalls > 0);
    QCOMPARE(order, (QStringList{"ai", "cards", "templates", "calendar", "messages", "library", "theme"}));
    QCOMPARE(UserDefaults::standard().string(AuthManager::kLastActiveUIDKey), std::optional<QString>(uid));
    QCOMPARE(UserDefaults::standard().string(QStringLiteral("userName")), std::optional<QString>("kept"));
    QVERIFY(QFileInfo(files::supportRoot() + "/accounts/" + storageKey(uid) + "/flow_cache/flows").isDir());
    QVERIFY(QFileInfo(files::supportRoot() + "/users/" + storageKey(uid) + "/case_library").isDir());
}

void TestAccountActivation::sameAccountAgainSkipsCaptureAndClearing()
{
    signInAs(QStringLiteral("alice"));
    QCOMPARE(QCoro::waitFor(activate("alice")), AccountActivationOutcome::Activated);
    ActiveFlowSessionCoordinator::shared().capture = [this]() -> std::optional<SavedFlow> {
        ++m_captureCalls;
        return std::nullopt;
    };
    UserDefaults::standard().set(QStringLiteral("userName"), QStringLiteral("kept"));
    int themeActivations = 0;
    QObject context;
    connect(&ThemeStore::shared(), &ThemeStore::appearanceChanged, &context, [&] { ++themeActivations; });

    QCOMPARE(QCoro::waitFor(activate("alice")), AccountActivationOutcome::Activated);
    QCOMPARE(m_captureCalls, 0);
    QCOMPARE(themeActivations, 1);
    QVERIFY(UserDefaults::standard().contains(QStringLiteral("userName")));
}

void TestAccountActivation::sessionOfAnotherUserIsSuperseded()
{
    signInAs(QStringLiteral("bob"));
    const quint64 before = AuthManager::accountTransitionGeneration();
    QCOMPARE(QCoro::waitFor(activate("alice")), AccountActivationOutcome::Superseded);
    QCOMPARE(AuthManager::accountTransitionGeneration(), before);
    QVERIFY(!UserDefaults::standard().contains(AuthManager::kLastActiveUIDKey));
}

void TestAccountActivation::failedLocalSaveStopsTheSwitch()
{
    // GIVEN alice is active with a private flow open, and her cache cannot
    // take the flow (its folder was replaced by a file)
    signInAs(QStringLiteral("alice"));
    QCOMPARE(QCoro::waitFor(activate("alice")), AccountActivationOutcome::Activated);
    const QString flows = files::supportRoot() + "/accounts/" + storageKey("alice") + "/flow_cache/flows";
    QVERIFY(QDir(flows).removeRecursively());
    writeFile(flows);
    SavedFlow open;
    open.id = QUuid::createUuid();
    open.name = QStringLiteral("R1");
    ActiveFlowSessionCoordinator::shared().capture = [open]() -> std::optional<SavedFlow> { return open; };
    sharedCollaborationManager().beginSession(open.id);

    // WHEN bob signs in on this machine
    signInAs(QStringLiteral("bob"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Failed to journal pending Ziri payload"));
    QTest::ignoreMessage(QtWarningMsg,
                         "⛔ Account switch paused because the outgoing Ziri could not be made durable");
    const auto outcome = QCoro::waitFor(activate("bob"));

    // THEN nothing was switched or torn down
    QCOMPARE(outcome, AccountActivationOutcome::Failed);
    QCOMPARE(UserDefaults::standard().string(AuthManager::kLastActiveUIDKey), std::optional<QString>("alice"));
    QCOMPARE(sharedCollaborationManager().sessionFlowID(), std::optional<QUuid>(open.id));
    QCOMPARE(CustomTemplateStore::shared().activeUserID(), std::optional<QString>("alice"));
    QCOMPARE(LocalCacheManager::shared().activeUserID(), std::optional<QString>("alice"));
}

void TestAccountActivation::outgoingFlowIsNeverSavedIntoAnotherAccount()
{
    // GIVEN alice was the last active account, but a switch to bob stopped
    // after bob's flow cache had been activated; alice's flow is still open
    signInAs(QStringLiteral("alice"));
    QCOMPARE(QCoro::waitFor(activate("alice")), AccountActivationOutcome::Activated);
    QVERIFY(QCoro::waitFor(LocalCacheManager::shared().activateUser(QStringLiteral("bob"), std::nullopt)));
    SavedFlow open;
    open.id = QUuid::createUuid();
    open.name = QStringLiteral("Alice private round");
    ActiveFlowSessionCoordinator::shared().capture = [open]() -> std::optional<SavedFlow> { return open; };

    // WHEN carol's account is activated
    signInAs(QStringLiteral("carol"));
    QTest::ignoreMessage(QtWarningMsg,
                         "⛔ Account switch paused because the outgoing Ziri could not be made durable");
    const auto outcome = QCoro::waitFor(activate("carol"));

    // THEN alice's flow was not filed in bob's cache, and the switch stopped
    QCOMPARE(outcome, AccountActivationOutcome::Failed);
    QVERIFY(!someFileHolds(files::supportRoot() + "/accounts/" + storageKey("bob"), "Alice private round"));
    QCOMPARE(UserDefaults::standard().string(AuthManager::kLastActiveUIDKey), std::optional<QString>("alice"));
}

void TestAccountActivation::collaborativeFlowIsQueuedBeforeTheSessionEnds()
{
    signInAs(QStringLiteral("alice"));
    SavedFlow shared;
    shared.id = QUuid::createUuid();
    shared.name = QStringLiteral("Shared");
    shared.isShared = true;
    ActiveFlowSessionCoordinator::shared().capture = [shared]() -> std::optional<SavedFlow> { return shared; };
    SpeechDraftCaptureCoordinator::shared().registerEditor(
        shared.id, []() -> QCoro::Task<SpeechDraftCaptureOutcome> { co_return SpeechDraftCaptureOutcome::Captured; });
    auto &collaboration = sharedCollaborationManager();
    collaboration.beginSession(shared.id);
    QStringList events;
    std::optional<SavedFlow> queued;
    bool withSpeechDoc = false;
    QObject context;
    connect(&collaboration, &FlowCollaborationManager::localFlowUpdateQueued, &context,
            [&](const SavedFlow &flow, bool includesSpeechDoc) {
                events << "queued";
                queued = flow;
                withSpeechDoc = includesSpeechDoc;
            });
    connect(&collaboration, &FlowCollaborationManager::sessionEnded, &context, [&] { events << "ended"; });

    QCOMPARE(QCoro::waitFor(activate("alice")), AccountActivationOutcome::Activated);
    SpeechDraftCaptureCoordinator::shared().unregisterEditor(shared.id);
    QCOMPARE(events, (QStringList{"queued", "ended"}));
    QCOMPARE(queued, std::optional<SavedFlow>(shared));
    QVERIFY(withSpeechDoc);
    QVERIFY(!collaboration.sessionFlowID());
}

void TestAccountActivation::newerActivationSupersedesOneWaitingInCapture()
{
    signInAs(QStringLiteral("alice"));
    QCOMPARE(QCoro::waitFor(activate("alice")), AccountActivationOutcome::Activated);
    SavedFlow open;
    open.id = QUuid::createUuid();
    open.name = QStringLiteral("R1");
    ActiveFlowSessionCoordinator::shared().capture = [open]() -> std::optional<SavedFlow> { return open; };
    SpeechDraftCaptureCoordinator::shared().registerEditor(open.id, []() -> QCoro::Task<SpeechDraftCaptureOutcome> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
        co_return SpeechDraftCaptureOutcome::NoChanges;
    });

    signInAs(QStringLiteral("bob"));
    auto first = activate("bob");
    signInAs(QStringLiteral("carol"));
    auto second = activate("carol");
    QCOMPARE(QCoro::waitFor(std::move(first)), AccountActivationOutcome::Superseded);
    QCOMPARE(QCoro::waitFor(std::move(second)), AccountActivationOutcome::Activated);
    SpeechDraftCaptureCoordinator::shared().unregisterEditor(open.id);
    QCOMPARE(UserDefaults::standard().string(AuthManager::kLastActiveUIDKey), std::optional<QString>("carol"));
    QCOMPARE(CustomTemplateStore::shared().activeUserID(), std::optional<QString>("carol"));
}

void TestAccountActivation::switchClearsSharedStateAndRecordings()
{
    // GIVEN alice was active, with recordings and shared state on the machine
    signInAs(QStringLiteral("alice"));
    QCOMPARE(QCoro::waitFor(activate("alice")), AccountActivationOutcome::Activated);
    auto &defaults = UserDefaults::standard();
    defaults.set(QStringLiteral("userName"), QStringLiteral("alice"));
    defaults.set(QStringLiteral("userDisplayName"), QStringLiteral("Alice"));
    Keychain::write(Keychain::Service, QStringLiteral("biometricCredentials"), "secret");
    defaults.set(QStringLiteral("quillstoneBiometricEnabled"), true);
    EvidenceCardJobCenter::shared().beginJob(QStringLiteral("job-1"));
    const QString docs = AuthManager::recordingsDirectory();
    QVERIFY(docs.startsWith(files::supportRoot() + "/"));
    writeFile(docs + "/recording_1.m4a");
    writeFile(docs + "/recording_2.M4A");
    writeFile(docs + "/recording_3.m4a.txt");
    writeFile(docs + "/sub/recording_4.m4a");
    writeFile(docs + "/notes.m4a");
    writeFile(m_home->path() + "/elsewhere.m4a");
    QVERIFY(QFile::link(m_home->path() + "/elsewhere.m4a", docs + "/recording_5.m4a"));
    // A file of the user's own with the same kind of name is not ours.
    const QString usersOwn = files::documentsDir() + "/recording_6.m4a";
    writeFile(usersOwn);

    // WHEN bob's account is activated
    signInAs(QStringLiteral("bob"));
    QCOMPARE(QCoro::waitFor(activate("bob")), AccountActivationOutcome::Activated);

    // THEN alice's traces that belong to no store are cleared
    QVERIFY(!defaults.contains(QStringLiteral("userName")));
    QVERIFY(!defaults.contains(QStringLiteral("userDisplayName")));
    QVERIFY(!defaults.contains(QStringLiteral("quillstoneBiometricEnabled")));
    QVERIFY(!keychainHas(QStringLiteral("biometricCredentials")));
    QVERIFY(!EvidenceCardJobCenter::shared().jobID());
    QVERIFY(waitUntil([&] { return !QFileInfo::exists(docs + "/recording_1.m4a"); }));
    for (const char *kept : {"/recording_2.M4A", "/recording_3.m4a.txt", "/sub/recording_4.m4a", "/notes.m4a"})
        QVERIFY2(QFileInfo::exists(docs + kept), kept);
    QVERIFY(QFileInfo(docs + "/recording_5.m4a").isSymLink());
    QVERIFY(QFileInfo::exists(m_home->path() + "/elsewhere.m4a"));
    QVERIFY(QFileInfo::exists(usersOwn));
}

void TestAccountActivation::recordingRemovalIsBounded()
{
    const QString dir = m_home->path() + "/many";
    QDir().mkpath(dir);
    for (int i = 0; i < 10001; ++i)
        writeFile(dir + QStringLiteral("/recording_%1.m4a").arg(i), {});
    QCOMPARE(AuthManager::removeTopLevelRecordings(dir), 10000);
    QCOMPARE(QDir(dir).entryList(QDir::Files).size(), 1);
}

QTEST_GUILESS_MAIN(TestAccountActivation)
#include "tst_accountactivation.moc"
