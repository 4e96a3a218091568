#include "AuthTestFixture.h"

#include "app/ApplicationHooks.h"
#include "core/AuthManager.h"
#include "core/LocalCacheManager.h"
#include "core/VeruRazaraz.h"
#include "core/Constants.h"
#include "platform/UserDefaults.h"
#include "support/Wait.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

using namespace qs;
using namespace qs::test;

namespace {

QByteArray validation(bool valid, const QString &uid = {})
{
    QJsonObject body{{QStringLiteral("valid"), valid}};
    if (!uid.isEmpty())
        body.insert(QStringLiteral("user_id"), uid);
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// An origin that accepts every connection and hangs up a little later,
// without answering: a slow "no network".
class StallingOrigin {
public:
    StallingOrigin()
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++connections;
                QTimer::singleShot(300, socket, [socket] { socket->abort(); });
            }
        });
    }
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

    int connections = 0;

private:
    QTcpServer m_server;
};

} // namespace

class AuthManagerTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        installApplicationHooks();
        m_home = std::make_unique<TestHome>();
        m_server = std::make_unique<LoopbackHttpServer>();
        QVERIFY(m_server->startOnThread());
        // Any answer from the backend origin means the network is usable.
        m_server->route("*", "/", Reply{});
        m_server->route("GET", "/get_profile", jsonReply(R"({"displayName":"Server Name"})"));
    }

    void cleanup() { tearDownClient(m_server, m_home); }

    // GIVEN a stored session and no usable network
    // WHEN the app starts
    // THEN the user is signed in from the local cache without any request.
    void storedSessionIsRestoredOfflineAtOnce_data()
    {
        QTest::addColumn<bool>("hasCachedProfile");
        QTest::newRow("cached profile") << true;
        QTest::newRow("nothing cached") << false;
    }

    void storedSessionIsRestoredOfflineAtOnce()
    {
        QFETCH(bool, hasCachedProfile);
        useBackend(refusedOrigin());
        storeSessionToken(tokenFor(QStringLiteral("u1")));
        if (hasCachedProfile) {
            QVERIFY(QCoro::waitFor(LocalCacheManager::shared().activateUser(QStringLiteral("u1"), std::nullopt)));
            LocalCacheManager::shared().cacheUserProfile(QStringLiteral("u1"), QStringLiteral("Ana"), std::nullopt,
                                                         QStringLiteral("ana@example.org"));
        }

        AuthManager manager;
        QCoro::waitFor(manager.validateTokenOnStartup());

        QCOMPARE(manager.authState(), AuthState::authenticated(QStringLiteral("u1")));
        QVERIFY(manager.userProfile());
        UserProfile expected;
        if (hasCachedProfile) {
            expected.displayName = QStringLiteral("Ana");
            expected.email = QStringLiteral("ana@example.org");
        }
        QCOMPARE(*manager.userProfile(), expected);

        // The background check finds no network and leaves the session be.
        QTest::qWait(300);
        QCOMPARE(manager.authState(), AuthState::authenticated(QStringLiteral("u1")));
        QVERIFY(keychainHas(QStringLiteral("authToken")));
    }

    // GIVEN a stored session and a backend that confirms it
    // THEN the restored state is confirmed with the backend's id, the profile
    // reloaded and flow lists told to reload once.
    void restoredSessionIsConfirmedInTheBackground()
    {
        useBackend(originOf(*m_server));
        m_server->route("POST", "/validate_token", jsonReply(validation(true, QStringLiteral("u1"))));
        storeSessionToken(tokenFor(QStringLiteral("u1")));
        NotificationRecorder flowsChanged(Notifications::flowsDidChange);

        AuthManager manager;
        QCoro::waitFor(manager.validateTokenOnStartup());
        QCOMPARE(manager.authState(), AuthState::authenticated(QStringLiteral("u1")));

        QVERIFY(waitUntil([&] {
            return manager.userProfile() && manager.userProfile()->displayName == QStringLiteral("Server Name");
        }));
        QCOMPARE(flowsChanged.count.load(), 1);
        QCOMPARE(manager.authState(), AuthState::authenticated(QStringLiteral("u1")));
        QCOMPARE(m_server->requestCount(QStringLiteral("/validate_token")), 1);
    }

    // A successful reply saying "not valid" keeps the restored session;
    // only a 401 ends it (through the session-end path).
    void refusedValidationKeepsRestoredSession_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("sessionKept");
        QTest::newRow("reply says not valid") << 200 << true;
        QTest::newRow("401") << 401 << false;
    }
    void refusedValidationKeepsRestoredSession()
    {
        QFETCH(int, status);
        QFETCH(bool, sessionKept);
        useBackend(originOf(*m_server));
        m_server->route("POST", "/validate_token", jsonReply(validation(false), status));
        m_server->route("POST", "/logout", jsonReply("{}"));
        storeSessionToken(tokenFor(QStringLiteral("u1")));

        AuthManager manager;
        QCoro::waitFor(manager.validateTokenOnStartup());
        QVERIFY(m_server->waitForRequests(1));
        QVERIFY(waitUntil([&] { return m_server->requestCount(QStringLiteral("/validate_token")) == 1; }));
        if (!sessionKept) {
            QVERIFY(waitUntil([&] { return manager.authState() == AuthState::unauthenticated(); }, 10000));
            QVERIFY(!keychainHas(QStringLiteral("authToken")));
            return;
        }
        QTest::qWait(200);

        QCOMPARE(manager.authState(), AuthState::authenticated(QStringLiteral("u1")));
        QVERIFY(keychainHas(QStringLiteral("authToken")));
        QCOMPARE(m_server->requestCount(QStringLiteral("/get_profile")), 0);
    }

    void expiredTokenEndsTheSessionOnlyWithNetwork_data()
    {
        QTest::addColumn<bool>("networkUsable");
        QTest::newRow("network") << true;
        QTest::newRow("no network") << false;
    }

    void expiredTokenEndsTheSessionOnlyWithNetwork()
    {
        QFETCH(bool, networkUsable);
        useBackend(networkUsable ? originOf(*m_server) : refusedOrigin());
        // Expiry allows a minute of leeway: 30 s left already counts.
        storeSessionToken(tokenFor(QStringLiteral("u1"), 30));

        AuthManager manager;
        QCoro::waitFor(manager.validateTokenOnStartup());
        // Restored offline first, whatever the network.
        QCOMPARE(manager.authState(), AuthState::authenticated(QStringLiteral("u1")));

        if (networkUsable) {
            QVERIFY(waitUntil([&] { return manager.authState() == AuthState::unauthenticated(); }));
            QVERIFY(!manager.userProfile());
            QVERIFY(!keychainHas(QStringLiteral("authToken")));
            QCOMPARE(m_server->requestCount(QStringLiteral("/validate_token")), 0);
        } else {
            QTest::qWait(300);
            QCOMPARE(manager.authState(), AuthState::authenticated(QStringLiteral("u1")));
            QVERIFY(keychainHas(QStringLiteral("authToken")));
        }
    }

    void noUsableSessionIsSignedOutOrOffline_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("forceReauth");
        QTest::addColumn<bool>("networkUsable");
        QTest::addColumn<int>("expectedKind");

        const QString noUID = makeToken({{QStringLiteral("email"), QStringLiteral("a@b.org")}});
        const QString u1 = tokenFor(QStringLiteral("u1"));
        const auto signedOut = int(AuthState::Kind::Unauthenticated);
        const auto offline = int(AuthState::Kind::Offline);
        QTest::newRow("no token, network") << QString() << false << true << signedOut;
        QTest::newRow("no token, no network") << QString() << false << false << offline;
        QTest::newRow("token without user id") << noUID << false << true << signedOut;
        QTest::newRow("token without user id, no network") << noUID << false << false << offline;
        QTest::newRow("forced re-authentication") << u1 << true << true << signedOut;
        QTest::newRow("forced re-authentication, no network") << u1 << true << false << offline;
    }

    void noUsableSessionIsSignedOutOrOffline()
    {
        QFETCH(QString, token);
        QFETCH(bool, forceReauth);
        QFETCH(bool, networkUsable);
        QFETCH(int, expectedKind);
        useBackend(networkUsable ? originOf(*m_server) : refusedOrigin());
        if (!token.isEmpty())
            storeSessionToken(token);
        if (forceReauth)
            UserDefaults::standard().set(VeruRazaraz::forceReauthDefaultsKey, true);

        AuthManager manager;
        QCoro::waitFor(manager.validateTokenOnStartup());

        QCOMPARE(int(manager.authState().kind), expectedKind);
        QVERIFY(!manager.userProfile());
        // A token that cannot be used is removed, not left for a later start.
        QVERIFY(!keychainHas(QStringLiteral("authToken")));
    }

    // GIVEN a start-up validation without a session, waiting for the
    //       network verdict
    // WHEN a sign-in stores a token and validation is retried meanwhile
    // THEN the late verdict of the first run is dropped; the retry decides.
    void retryOvertakesFirstValidation()
    {
        StallingOrigin stalling;
        useBackend(stalling.origin());

        AuthManager manager;
        bool firstFinished = false;
        QCoro::connect(manager.validateTokenOnStartup(), &manager, [&] { firstFinished = true; });
        QVERIFY(waitUntil([&] { return stalling.connections >= 1; }));
        QCOMPARE(manager.authState(), AuthState::checking());

        storeSessionToken(tokenFor(QStringLiteral("u1")));
        QCoro::waitFor(manager.retryAuthentication());
        QCOMPARE(manager.authState(), AuthState::authenticated(QStringLiteral("u1")));

        QVERIFY(waitUntil([&] { return firstFinished; }));
        QCOMPARE(manager.authState(), AuthState::authenticated(QStringLiteral("u1")));
    }

    void continueOfflineFromChecking_data()
    {
        QTest::addColumn<bool>("hasToken");
        QTest::newRow("stored session") << true;
        QTest::newRow("no session") << false;
    }

    void continueOfflineFromChecking()
    {
        QFETCH(bool, hasToken);
        useBackend(refusedOrigin());
        if (hasToken)
            storeSessionToken(tokenFor(QStringLiteral("u1")));

        AuthManager manager;
        QCoro::waitFor(manager.continueOfflineFromChecking());
        QCOMPARE(manager.authState(),
                 hasToken ? AuthState::authenticated(QStringLiteral("u1")) : AuthState::offline());
    }

    void establishSessionFromLogin_data()
    {
        QTest::addColumn<bool>("networkUsable");
        QTest::addColumn<QByteArray>("validationReply");
        QTest::addColumn<int>("expectedKind");
        QTest::addColumn<bool>("tokenKept");

        QTest::newRow("confirmed") << true << validation(true, QStringLiteral("u1"))
                                   << int(AuthState::Kind::Authenticated) << true;
        QTest::newRow("refused") << true << validation(false) << int(AuthState::Kind::Unauthenticated) << false;
        QTest::newRow("no user id") << true << validation(true) << int(AuthState::Kind::Unauthenticated) << false;
        QTest::newRow("no network") << false << QByteArray() << int(AuthState::Kind::Offline) << true;
    }

    void establishSessionFromLogin()
    {
        QFETCH(bool, networkUsable);
        QFETCH(QByteArray, validationReply);
        QFETCH(int, expectedKind);
        QFETCH(bool, tokenKept);
        useBackend(networkUsable ? originOf(*m_server) : refusedOrigin());
        m_server->route("POST", "/validate_token", jsonReply(validationReply));
        const QString token = tokenFor(QStringLiteral("u1"));
        storeSessionToken(token);

        AuthManager manager;
        QSignalSpy states(&manager, &AuthManager::authStateChanged);
        QCoro::waitFor(manager.establishSessionFromLogin(token));

        QCOMPARE(int(manager.authState().kind), expectedKind);
        QCOMPARE(keychainHas(QStringLiteral("authToken")), tokenKept);
        if (expectedKind == int(AuthState::Kind::Authenticated)) {
            QCOMPARE(manager.authState().userId, QStringLiteral("u1"));
            QVERIFY(waitUntil([&] { return manager.userProfile().has_value(); }));
            // A later offline start finds a cached profile.
            QVERIFY(LocalCacheManager::shared().getCachedUserProfile());
        }
    }

    void loginWithAnotherTokenChangesNothing()
    {
        useBackend(originOf(*m_server));
        storeSessionToken(tokenFor(QStringLiteral("u1")));
        AuthManager manager;
        QSignalSpy states(&manager, &AuthManager::authStateChanged);
        const quint64 generation = AuthManager::accountTransitionGeneration();

        QCoro::waitFor(manager.establishSessionFromLogin(tokenFor(QStringLiteral("u2"))));

        QCOMPARE(states.count(), 0);
        QCOMPARE(AuthManager::accountTransitionGeneration(), generation);
        QCOMPARE(m_server->requestCount(), 0);
    }

    // GIVEN a sign-in waiting for the network verdict
    // WHEN the user signs out meanwhile
    // THEN the late verdict is dropped and the user stays signed out.
    void signOutDropsLateSignInResult()
    {
        StallingOrigin stalling;
        useBackend(stalling.origin());
        const QString token = tokenFor(QStringLiteral("u1"));
        storeSessionToken(token);

        AuthManager manager;
        bool finished = false;
        QCoro::connect(manager.establishSessionFromLogin(token), &manager, [&] { finished = true; });
        QVERIFY(waitUntil([&] { return stalling.connections >= 1; }));
        QCOMPARE(manager.authState(), AuthState::checking());
        manager.signOut();
        QCOMPARE(manager.authState(), AuthState::unauthenticated());

        QVERIFY(waitUntil([&] { return finished; }));
        QCOMPARE(manager.authState(), AuthState::unauthenticated());
    }

    void transitionGenerationFence()
    {
        const quint64 first = AuthManager::beginAccountTransition();
        QVERIFY(AuthManager::accountTransitionIsCurrent(first));
        const quint64 second = AuthManager::beginAccountTransition();
        QCOMPARE(second, first + 1);
        QVERIFY(!AuthManager::accountTransitionIsCurrent(first));
        QVERIFY(AuthManager::accountTransitionIsCurrent(second));

        useBackend(refusedOrigin());
        QVERIFY(!AuthManager::activeSessionBelongs(QStringLiteral("u1")));
        storeSessionToken(tokenFor(QStringLiteral("u1")));
        QVERIFY(AuthManager::activeSessionBelongs(QStringLiteral("u1")));
        QVERIFY(!AuthManager::activeSessionBelongs(QStringLiteral("u2")));
    }

private:
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<LoopbackHttpServer> m_server;
};

QTEST_GUILESS_MAIN(AuthManagerTest)
#include "tst_authmanager.moc"
