// Deleting the account: the backend is asked only once a durable marker
// exists, and every local trace goes, or is finished at the next launch.

#include "AccountLifecycleFixture.h"

#include "app/ApplicationHooks.h"
#include "flow/CollaborationSessionAccess.h"
#include "core/SyncManager.h"
#include "support/Wait.h"

#include <QTimer>

using namespace qs;
using namespace qs::test;

class TestAccountDeletion : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void nothingToDeleteWithoutAnAccount();
    void deletedAccountLeavesNoLocalTrace_data();
    void deletedAccountLeavesNoLocalTrace();
    void onlyTheKeychainSessionNamesTheAccount();
    void markerThatCannotBeWrittenStopsTheDeletion();
    void refusalClearsTheMarkerAndKeepsTheData_data();
    void refusalClearsTheMarkerAndKeepsTheData();
    void refusalWhoseMarkerStaysDoesNotWipeNextLaunch();
    void noReplyKeepsTheMarkerForNextLaunch();
    void replyAfterASessionChangeDefersTheCleanup();
    void failedStoreWipeKeepsTheMarker();
    void signInDuringTheWipeKeepsTheNewSession();

private:
    struct Completion {
        bool done = false;
        bool success = false;
        std::optional<QString> message;
    };
    Completion deleteAndWait(AuthManager &manager);

    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<LoopbackHttpServer> m_server;
};

void TestAccountDeletion::init()
{
    installApplicationHooks();
    m_home = std::make_unique<TestHome>();
    useFreshDefaults();
    m_server = std::make_unique<LoopbackHttpServer>();
    QVERIFY(m_server->start());
    m_server->route("POST", "/logout", Reply{.status = 200, .body = "{}"});
    useBackend(originOf(*m_server));
    SyncManager::shared().setOnline(true);
}

void TestAccountDeletion::cleanup()
{
    m_server.reset();
    m_home.reset();
}

TestAccountDeletion::Completion TestAccountDeletion::deleteAndWait(AuthManager &manager)
{
    Completion result;
    manager.deleteAccount([&result](bool success, std::optional<QString> message) {
        QVERIFY(!result.done); // exactly once
        result = {true, success, std::move(message)};
    });
    waitUntil([&] { return result.done; }, 10000);
    return result;
}

void TestAccountDeletion::nothingToDeleteWithoutAnAccount()
{
    AuthManager manager;
    const auto result = deleteAndWait(manager);
    QVERIFY(result.done && !result.success);
    QCOMPARE(result.message, std::optional<QString>("Could not identify the local account data to remove."));
    QCOMPARE(m_server->requestCount("/delete_account"), 0);
    QVERIFY(AuthManager::pendingDeletedAccountCleanupMarkers().isEmpty());
}

void TestAccountDeletion::deletedAccountLeavesNoLocalTrace_data()
{
    QTest::addColumn<bool>("restored");
    QTest::addColumn<QString>("lastActive");
    QTest::newRow("signed in") << true << "alice";
    QTest::newRow("keychain session only") << false << "alice";
    QTest::newRow("another account recorded as last active") << false << "bob";
}

void TestAccountDeletion::deletedAccountLeavesNoLocalTrace()
{
    QFETCH(bool, restored);
    QFETCH(QString, lastActive);
    // GIVEN alice's data on this machine and a backend that deletes her
    const QString token = tokenFor(QStringLiteral("alice"));
    storeSessionToken(token);
    UserDefaults::standard().set(AuthManager::kLastActiveUIDKey, lastActive);
    UserDefaults::standard().set(QStringLiteral("quillstone.hiddenSharedDocuments.alice"), true);
    UserDefaults::standard().set(QStringLiteral("flowWorkspace.docTabs.F1"), QStringLiteral("x"));
    Keychain::write(Keychain::Service, QStringLiteral("biometricCredentials"), "secret");
    Keychain::write(Keychain::Service, QStringLiteral("googleDocsOAuth.alice"), R"({"access_token":"t"})");
    const QStringList aliceFiles = seedAccountFiles(QStringLiteral("alice"));
    const QStringList bobFiles = seedAccountFiles(QStringLiteral("bob"));
    std::atomic<bool> markerWasDurable{false};
    const QString marker = markerPath(QStringLiteral("alice"));
    m_server->route("POST", "/delete_account", [&](const RecordedRequest &) {
        markerWasDurable = QFileInfo::exists(marker);
        return Reply{.status = 200, .body = "{}"};
    });
    AuthManager manager;
    if (restored) {
        QCoro::waitFor(manager.continueOfflineFromChecking());
        QVERIFY(manager.authState().isAuthenticated());
    }

    // WHEN the account is deleted
    const auto result = deleteAndWait(manager);

    // THEN the marker was on disk before the request, and nothing of alice is left
    QVERIFY(result.done);
    QVERIFY2(result.success, qPrintable(result.message.value_or(QString())));
    QVERIFY(!result.message);
    QVERIFY(markerWasDurable);
    QCOMPARE(m_server->requestCount("/delete_account"), 1);
    QCOMPARE(m_server->requests().first().header("Authorization"), "Bearer " + token.toUtf8());
    for (const QString &path : aliceFiles)
        QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
    for (const QString &path : bobFiles)
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
    QVERIFY(!QFileInfo::exists(marker));
    auto &defaults = UserDefaults::standard();
    // Only the deleted account's record goes.
    if (lastActive == QStringLiteral("alice"))
        QVERIFY(!defaults.contains(AuthManager::kLastActiveUIDKey));
    else
        QCOMPARE(defaults.string(AuthManager::kLastActiveUIDKey), std::optional<QString>(lastActive));
    QVERIFY(!defaults.contains(QStringLiteral("quillstone.hiddenSharedDocuments.alice")));
    QVERIFY(!defaults.contains(QStringLiteral("flowWorkspace.docTabs.F1")));
    QVERIFY(!keychainHas(QStringLiteral("authToken")));
    QVERIFY(!keychainHas(QStringLiteral("biometricCredentials")));
    QVERIFY(!keychainHas(QStringLiteral("googleDocsOAuth.alice")));
    QCOMPARE(manager.authState(), AuthState::unauthenticated());
}

void TestAccountDeletion::onlyTheKeychainSessionNamesTheAccount()
{
    // GIVEN no session, only the id of the last active account
    UserDefaults::standard().set(AuthManager::kLastActiveUIDKey, QStringLiteral("alice"));
    const QStringList files = seedAccountFiles(QStringLiteral("alice"));
    m_server->route("POST", "/delete_account", Reply{.status = 200, .body = "{}"});
    AuthManager manager;

    // WHEN the user asks to delete the account
    const auto result = deleteAndWait(manager);

    // THEN nothing is asked of the backend and no one's data is touched
    QVERIFY(result.done && !result.success);
    QCOMPARE(result.message, std::optional<QString>("Could not identify the local account data to remove."));
    QCOMPARE(m_server->requestCount("/delete_account"), 0);
    QVERIFY(AuthManager::pendingDeletedAccountCleanupMarkers().isEmpty());
    for (const QString &path : files)
        QVERIFY(QFileInfo::exists(path));
}

void TestAccountDeletion::markerThatCannotBeWrittenStopsTheDeletion()
{
    // GIVEN a disk that fails the marker's write just before it is in place
    signInAs(QStringLiteral("alice"));
    m_server->route("POST", "/delete_account", Reply{.status = 200, .body = "{}"});
    const QStringList files = seedAccountFiles(QStringLiteral("alice"));
    files::testing::setBeforeRenameHook([] { return false; });
    AuthManager manager;

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^❌ Could not persist deleted-account cleanup marker: "));
    const auto result = deleteAndWait(manager);
    files::testing::setBeforeRenameHook({});

    // THEN nothing is asked of the backend and nothing is left for the next
    // launch to replay
    QVERIFY(result.done && !result.success);
    QCOMPARE(result.message, std::optional<QString>("Could not secure local cleanup. No deletion request was sent."));
    QCOMPARE(m_server->requestCount("/delete_account"), 0);
    QVERIFY(markerFolderIsEmpty());
    for (const QString &path : files)
        QVERIFY(QFileInfo::exists(path));
}

void TestAccountDeletion::refusalClearsTheMarkerAndKeepsTheData_data()
{
    QTest::addColumn<bool>("online");
    QTest::addColumn<int>("requests");
    QTest::addColumn<QString>("message");
    QTest::newRow("offline") << false << 0 << "You need an internet connection to delete your account.";
    QTest::newRow("server error") << true << 1 << "The server could not delete your account (500). Please try again.";
}

void TestAccountDeletion::refusalClearsTheMarkerAndKeepsTheData()
{
    QFETCH(bool, online);
    QFETCH(int, requests);
    QFETCH(QString, message);
    signInAs(QStringLiteral("alice"));
    SyncManager::shared().setOnline(online);
    m_server->route("POST", "/delete_account", Reply{.status = 500, .body = R"({"error":"nope"})"});
    const QStringList files = seedAccountFiles(QStringLiteral("alice"));
    AuthManager manager;

    if (online)
        QTest::ignoreMessage(QtWarningMsg, "❌ Account deletion failed (500)");
    const auto result = deleteAndWait(manager);
    QVERIFY(result.done && !result.success);
    QCOMPARE(result.message, std::optional<QString>(message));
    QCOMPARE(m_server->requestCount("/delete_account"), requests);
    QVERIFY(AuthManager::pendingDeletedAccountCleanupMarkers().isEmpty());
    for (const QString &path : files)
        QVERIFY(QFileInfo::exists(path));
    QVERIFY(keychainHas(QStringLiteral("authToken")));
}

void TestAccountDeletion::refusalWhoseMarkerStaysDoesNotWipeNextLaunch()
{
    // GIVEN a backend that refuses, and a marker folder where the marker of
    // this request cannot be removed (a folder stands in its place), while
    // a copy of it lies under another name
    signInAs(QStringLiteral("alice"));
    const QStringList files = seedAccountFiles(QStringLiteral("alice"));
    const QString marker = markerPath(QStringLiteral("alice"));
    m_server->route("POST", "/delete_account", [&](const RecordedRequest &) {
        QFile source(marker);
        if (source.open(QIODevice::ReadOnly))
            writeMarker("copy.json", source.readAll());
        source.close();
        QFile::remove(marker);
        writeFile(marker + "/keep");
        return Reply{.status = 403, .body = R"({"error":"nope"})"};
    });
    AuthManager manager;

    QTest::ignoreMessage(QtWarningMsg, "❌ Account deletion failed (403)");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^❌ Deleted-account cleanup marker retained for retry"));
    const auto result = deleteAndWait(manager);
    QVERIFY(result.done && !result.success);
    QCOMPARE(result.message,
             std::optional<QString>("The server could not delete your account (403). Please try again. The local "
                                    "deletion marker could not be cleared; quit is not recommended."));

    // WHEN the next launch replays what is left
    QCOMPARE(AuthManager::pendingDeletedAccountCleanupMarkers().size(), 1);
    QCOMPARE(QCoro::waitFor(AuthManager::replayPendingDeletedAccountCleanups()), AccountActivationOutcome::Activated);

    // THEN the account that still exists keeps its data and session
    for (const QString &path : files)
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
    QVERIFY(keychainHas(QStringLiteral("authToken")));
    QVERIFY(AuthManager::pendingDeletedAccountCleanupMarkers().isEmpty());
}

void TestAccountDeletion::noReplyKeepsTheMarkerForNextLaunch()
{
    signInAs(QStringLiteral("alice"));
    m_server->route("POST", "/delete_account", Reply{.closeWithoutResponse = true});
    const QStringList files = seedAccountFiles(QStringLiteral("alice"));
    AuthManager manager;

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^❌ Account deletion error:"));
    QTest::ignoreMessage(QtWarningMsg, "⚠️ Account deletion outcome unknown — durable local cleanup marker retained");
    const auto result = deleteAndWait(manager);
    QVERIFY(result.done && !result.success);
    QVERIFY(result.message->endsWith(" The deletion status is uncertain; local cleanup will resume on next launch."));
    QVERIFY(result.message->size() > 80);
    QCOMPARE(AuthManager::pendingDeletedAccountCleanupMarkers().size(), 1);
    for (const QString &path : files)
        QVERIFY(QFileInfo::exists(path));
    QVERIFY(keychainHas(QStringLiteral("authToken")));
}

void TestAccountDeletion::replyAfterASessionChangeDefersTheCleanup()
{
    signInAs(QStringLiteral("alice"));
    m_server->route("POST", "/delete_account", Reply{.status = 200, .body = "{}", .delayMs = 400});
    const QStringList files = seedAccountFiles(QStringLiteral("alice"));
    AuthManager manager;
    // Bob signs in on this machine while the request is in flight.
    m_server->route("POST", "/login",
                    Reply{.body = QStringLiteral(R"({"status":true,"id_token":"%1"})")
                                      .arg(tokenFor(QStringLiteral("bob")))
                                      .toUtf8()});
    QTimer::singleShot(100, [] {
        VeruRazaraz::shared().login(QStringLiteral("bob@example.org"), QStringLiteral("pw"), true);
    });

    QTest::ignoreMessage(QtWarningMsg, "⚠️ Deleted account response arrived after session change — cleanup deferred");
    const auto result = deleteAndWait(manager);
    QVERIFY(result.done && !result.success);
    QCOMPARE(result.message, std::optional<QString>("Account deleted; local cleanup is safely queued for next launch."));
    const auto markers = AuthManager::pendingDeletedAccountCleanupMarkers();
    QCOMPARE(markers.size(), 1);
    QCOMPARE(markers[0].uid, QStringLiteral("alice"));
    for (const QString &path : files)
        QVERIFY(QFileInfo::exists(path));
    QCOMPARE(VeruRazaraz::shared().getUserIdFromKeychain(), std::optional<QString>("bob"));
}

void TestAccountDeletion::failedStoreWipeKeepsTheMarker()
{
    signInAs(QStringLiteral("alice"));
    UserDefaults::standard().set(AuthManager::kLastActiveUIDKey, QStringLiteral("alice"));
    m_server->route("POST", "/delete_account", Reply{.status = 200, .body = "{}"});
    const QStringList files = seedAccountFiles(QStringLiteral("alice"));
    plantLinkInMessageAttachments(QStringLiteral("alice"), m_home->path());
    AuthManager manager;

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Deleted-account file cleanup incomplete"));
    QTest::ignoreMessage(QtWarningMsg, "❌ Deleted-account scoped cleanup verification failed; marker retained");
    const auto result = deleteAndWait(manager);
    QVERIFY(result.done && !result.success);
    QCOMPARE(result.message,
             std::optional<QString>("Account deleted, but local cleanup was interrupted and will resume next launch."));
    QCOMPARE(AuthManager::pendingDeletedAccountCleanupMarkers().size(), 1);
    QCOMPARE(UserDefaults::standard().string(AuthManager::kLastActiveUIDKey), std::optional<QString>("alice"));
    // The other stores were still wiped; the session is over.
    QVERIFY(!QFileInfo::exists(files[3])); // AI chats
    QCOMPARE(manager.authState(), AuthState::unauthenticated());

    // The next launch finishes the job once the obstacle is gone.
    QVERIFY(QFile::remove(*files::privateTempDir() + "/Quillstone-Messages/" + storageKey("alice") + "/link"));
    QCOMPARE(QCoro::waitFor(AuthManager::replayPendingDeletedAccountCleanups()), AccountActivationOutcome::Activated);
    QVERIFY(AuthManager::pendingDeletedAccountCleanupMarkers().isEmpty());
    for (const QString &path : files)
        QVERIFY(!QFileInfo::exists(path));
}

void TestAccountDeletion::signInDuringTheWipeKeepsTheNewSession()
{
    signInAs(QStringLiteral("alice"));
    m_server->route("POST", "/delete_account", Reply{.status = 200, .body = "{}"});
    seedAccountFiles(QStringLiteral("alice"));
    AuthManager manager;
    // As soon as the session has ended and the wipe starts, bob signs in.
    QObject context;
    connect(&sharedCollaborationManager(), &FlowCollaborationManager::sessionEnded, &context, [] {
        QTimer::singleShot(0, [] {
            signInAs(QStringLiteral("bob"));
            AuthManager::beginAccountTransition();
        });
    });

    const auto result = deleteAndWait(manager);
    QVERIFY(result.done && !result.success);
    QCOMPARE(result.message,
             std::optional<QString>("Account deleted, but local cleanup was interrupted and will resume next launch."));
    QVERIFY(manager.authState().isChecking()); // left to bob's sign-in
    QCOMPARE(AuthManager::pendingDeletedAccountCleanupMarkers().size(), 1);
}

QTEST_GUILESS_MAIN(TestAccountDeletion)
#include "tst_accountdeletion.moc"
