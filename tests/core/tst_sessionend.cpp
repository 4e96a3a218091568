#include "AuthTestFixture.h"

#include "app/ApplicationHooks.h"
#include "core/AuthManager.h"
#include "core/VeruRazaraz.h"
#include "flow/FlowTempFolderStore.h"
#include "core/Constants.h"
#include "platform/Keychain.h"
#include "platform/UserDefaults.h"
#include "support/Wait.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace qs;
using namespace qs::test;

class SessionEndTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        installApplicationHooks();
        QVERIFY(startHomeWithBackend(m_home, m_server, true));
        m_server->route("POST", "/logout", jsonReply("{}"));
        m_token = tokenFor(QStringLiteral("u1"));
        storeSessionToken(m_token);
        storeDeviceSession(QStringLiteral("device-1"));
    }

    void cleanup()
    {
        Keychain::setMemoryBackendUnavailableForTesting(false);
        tearDownClient(m_server, m_home);
    }

    // GIVEN a signed-in user
    // WHEN a backend request is answered 401
    // THEN the matching notice is posted on the main thread, the user is
    //      signed out, and the caller still gets the HTTP error.
    void unauthorizedReplyEndsTheSession_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("revoked");

        QTest::newRow("error says revoked") << QByteArray(R"({"error":"session_revoked"})") << true;
        QTest::newRow("message says revoked") << QByteArray(R"({"message":"session_revoked"})") << true;
        QTest::newRow("other error") << QByteArray(R"({"error":"token_expired"})") << false;
        QTest::newRow("web page") << QByteArray("<html>Unauthorized</html>") << false;
        QTest::newRow("empty body") << QByteArray() << false;
    }

    void unauthorizedReplyEndsTheSession()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, revoked);
        m_server->route("GET", "/get_profile", Reply{.status = 401, .body = body});
        NotificationRecorder revokedPosts(Notifications::quillstoneSessionRevoked);
        NotificationRecorder invalidatedPosts(Notifications::quillstoneSessionInvalidated);

        AuthManager manager;
        QCoro::waitFor(manager.continueOfflineFromChecking());
        QVERIFY(manager.authState().isAuthenticated());

        std::atomic<int> httpStatus{0};
        VeruRazaraz::shared().getUserProfile([&](std::optional<UserProfile>, std::optional<QString> error) {
            httpStatus = error ? 401 : -1;
        });
        QVERIFY(waitUntil([&] { return manager.authState() == AuthState::unauthenticated(); }));
        QVERIFY(waitUntil([&] { return httpStatus.load() != 0; }));
        QCOMPARE(httpStatus.load(), 401);

        QCOMPARE(revokedPosts.count.load(), revoked ? 1 : 0);
        QCOMPARE(invalidatedPosts.count.load(), revoked ? 0 : 1);
        QVERIFY(revokedPosts.onMainThread && invalidatedPosts.onMainThread);
        QCOMPARE(manager.wasSignedOutByAnotherDevice(), revoked);
        QVERIFY(!keychainHas(QStringLiteral("authToken")));
        QVERIFY(!keychainHas(QStringLiteral("deviceSession")));
        QVERIFY(m_server->waitForRequests(2));
        QVERIFY(waitUntil([&] { return m_server->requestCount(QStringLiteral("/logout")) == 1; }));
    }

    // Clients with their own transport report the body and the token they
    // sent; "error" wins over "message" when it holds a string.
    void ownTransportUnauthorized_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("tokenStillCurrent");
        QTest::addColumn<int>("revokedPosts");
        QTest::addColumn<int>("invalidatedPosts");

        QTest::newRow("message says revoked") << QByteArray(R"({"message":"session_revoked"})") << true << 1 << 0;
        QTest::newRow("error wins over message")
            << QByteArray(R"({"error":"other","message":"session_revoked"})") << true << 0 << 1;
        QTest::newRow("empty error string wins") << QByteArray(R"({"error":"","message":"session_revoked"})")
                                                 << true << 0 << 1;
        QTest::newRow("not an object") << QByteArray(R"(["session_revoked"])") << true << 0 << 1;
        QTest::newRow("token already replaced") << QByteArray(R"({"error":"session_revoked"})") << false << 0 << 0;
    }

    void ownTransportUnauthorized()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, tokenStillCurrent);
        QFETCH(int, revokedPosts);
        QFETCH(int, invalidatedPosts);
        NotificationRecorder revoked(Notifications::quillstoneSessionRevoked);
        NotificationRecorder invalidated(Notifications::quillstoneSessionInvalidated);

        const QString sent = tokenStillCurrent ? m_token : tokenFor(QStringLiteral("old"));
        VeruRazaraz::shared().handleAuthoritativeUnauthorized(body, sent);
        // Posted later, from the main thread's event loop.
        QCOMPARE(revoked.count.load() + invalidated.count.load(), 0);
        QTest::qWait(50);

        QCOMPARE(revoked.count.load(), revokedPosts);
        QCOMPARE(invalidated.count.load(), invalidatedPosts);
        QVERIFY(revoked.onMainThread && invalidated.onMainThread);
    }

    // A report queued before the session ended must not end the next one.
    void reportOutlivedBySignOutPostsNothing()
    {
        NotificationRecorder invalidated(Notifications::quillstoneSessionInvalidated);
        VeruRazaraz::shared().handleAuthoritativeUnauthorized("{}", m_token);
        VeruRazaraz::shared().logout();
        QTest::qWait(50);
        QCOMPARE(invalidated.count.load(), 0);
    }

    // While start-up validation runs, the state machine decides alone.
    void notificationOutsideSignedInStateChangesNothing()
    {
        AuthManager manager;
        NotificationCenter::defaultCenter().post(Notifications::quillstoneSessionRevoked);
        NotificationCenter::defaultCenter().post(Notifications::quillstoneSessionInvalidated);
        QTest::qWait(50);
        QCOMPARE(manager.authState(), AuthState::checking());
        QVERIFY(!manager.wasSignedOutByAnotherDevice());
        QVERIFY(keychainHas(QStringLiteral("authToken")));
    }

    // Two 401s of one session: both may post, one sign-out tells the backend.
    void repeatedUnauthorizedSignsOutOnce()
    {
        AuthManager manager;
        QCoro::waitFor(manager.continueOfflineFromChecking());
        VeruRazaraz::shared().handleAuthoritativeUnauthorized(R"({"error":"session_revoked"})", m_token);
        VeruRazaraz::shared().handleAuthoritativeUnauthorized(R"({"error":"session_revoked"})", m_token);
        QVERIFY(waitUntil([&] { return manager.authState() == AuthState::unauthenticated(); }));
        QVERIFY(manager.wasSignedOutByAnotherDevice());
        QTest::qWait(200);
        QCOMPARE(m_server->requestCount(QStringLiteral("/logout")), 1);
    }

    // GIVEN a backend that takes seconds to answer "/logout"
    // THEN logout() ends the session locally without waiting for it.
    void logoutNeverWaitsForTheBackend()
    {
        m_server->route("POST", "/logout", Reply{.body = "{}", .delayMs = 3000});
        UserDefaults::standard().set(QStringLiteral("userDisplayName"), QStringLiteral("Ana"));
        UserDefaults::standard().set(QStringLiteral("userName"), QStringLiteral("ana"));
        VeruRazaraz &client = VeruRazaraz::shared();
        const quint64 epoch = client.currentAuthSessionEpoch();

        QElapsedTimer timer;
        timer.start();
        client.logout();
        // Well under the backend's delay, with room for a loaded machine.
        QVERIFY(timer.elapsed() < 2000);

        QVERIFY(!client.currentSessionToken());
        QVERIFY(!client.currentDeviceSession());
        QVERIFY(!client.getUserIdFromKeychain());
        QCOMPARE(client.currentAuthSessionEpoch(), epoch + 1);
        QVERIFY(!UserDefaults::standard().contains(QStringLiteral("userDisplayName")));
        QVERIFY(!UserDefaults::standard().contains(QStringLiteral("userName")));

        QVERIFY(m_server->waitForRequests(1));
        const RecordedRequest sent = m_server->requests().constFirst();
        QCOMPARE(sent.method, QByteArray("POST"));
        QCOMPARE(sent.path, QStringLiteral("/logout"));
        QCOMPARE(sent.header("Authorization"), QByteArray("Bearer " + m_token.toUtf8()));
        QCOMPARE(sent.header("X-Device-Session"), QByteArray("device-1"));
        QCOMPARE(QJsonDocument::fromJson(sent.body).object(), QJsonObject());
        // Let the delayed reply go out before the server shuts down.
        QTest::qWait(3200);
    }

    void logoutWithoutSessionSendsNothing()
    {
        VeruRazaraz &client = VeruRazaraz::shared();
        client.logout();
        const quint64 epoch = client.currentAuthSessionEpoch();
        client.logout();
        QCOMPARE(client.currentAuthSessionEpoch(), epoch + 1);
        QTest::qWait(100);
        QCOMPARE(m_server->requestCount(QStringLiteral("/logout")), 1);
    }

    // A token that could not be deleted is hidden until a later save or
    // deletion succeeds, so a restart never restores it.
    void undeletableTokenIsNeverRestored()
    {
        VeruRazaraz &client = VeruRazaraz::shared();
        Keychain::setMemoryBackendUnavailableForTesting(true);
        client.logout();
        Keychain::setMemoryBackendUnavailableForTesting(false);

        QVERIFY(keychainHas(QStringLiteral("authToken")));
        QVERIFY(UserDefaults::standard().boolValue(VeruRazaraz::forceReauthDefaultsKey));
        QVERIFY(!client.currentSessionToken());

        client.logout();
        QVERIFY(!keychainHas(QStringLiteral("authToken")));
        QVERIFY(!UserDefaults::standard().contains(VeruRazaraz::forceReauthDefaultsKey));
    }

    // The account-scoped resets run a little after logout(), unless a new
    // session began first.
    void delayedResetsSkipANewSession_data()
    {
        QTest::addColumn<bool>("signInAtOnce");
        QTest::newRow("stays signed out") << false;
        QTest::newRow("new sign-in at once") << true;
    }

    void delayedResetsSkipANewSession()
    {
        QFETCH(bool, signInAtOnce);
        FlowTempFolderStore::shared().activateUser(QStringLiteral("u1"));
        VeruRazaraz::shared().logout();
        if (signInAtOnce)
            storeSessionToken(tokenFor(QStringLiteral("u2")));
        QTest::qWait(100);
        QCOMPARE(FlowTempFolderStore::shared().activeUserID().has_value(), signInAtOnce);
    }

private:
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<LoopbackHttpServer> m_server;
    QString m_token;
};

QTEST_GUILESS_MAIN(SessionEndTest)
#include "tst_sessionend.moc"
