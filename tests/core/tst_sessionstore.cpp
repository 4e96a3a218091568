#include "BackendTestFixture.h"

#include "core/VeruRazaraz.h"
#include "platform/Json.h"
#include "platform/Keychain.h"
#include "platform/UserDefaults.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestHome.h"
#include "support/Wait.h"

#include <QDateTime>
#include <QTest>

#include <memory>

using qs::Keychain;
using qs::UserDefaults;
using qs::Result;
using qs::VeruRazaraz;
using qs::test::awaitTask;
using qs::test::collectInto;

namespace {

QString b64url(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString jwt(const QByteArray &payloadJson)
{
    return b64url(R"({"alg":"HS256","typ":"JWT"})") + QLatin1Char('.') + b64url(payloadJson)
        + QStringLiteral(".c2lnbmF0dXJl");
}

std::optional<QByteArray> keychainItem(const QString &account)
{
    return Keychain::read(Keychain::Service, account).value();
}

void storeToken(const QString &token)
{
    QVERIFY(Keychain::write(Keychain::Service, QStringLiteral("authToken"), token.toUtf8()).ok());
}

} // namespace

class SessionStoreTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        qs::test::freshClientHome(m_home);
    }
    void cleanup()
    {
        qs::test::tearDownClient(m_server, m_home);
    }

    void userIdFollowsClaimRules_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("expected"); // empty: no user id

        QTest::newRow("user_id") << jwt(R"({"user_id":"u1","sub":"s1"})") << "u1";
        QTest::newRow("numeric user_id falls to sub") << jwt(R"({"user_id":5,"sub":"s1"})") << "s1";
        QTest::newRow("empty user_id stops") << jwt(R"({"user_id":"","sub":"s1"})") << "";
        QTest::newRow("uid last") << jwt(R"({"uid":"x9"})") << "x9";
        QTest::newRow("no claim") << jwt(R"({"email":"a@b.c"})") << "";
        QTest::newRow("payload not an object") << jwt(R"(["u1"])") << "";
        QTest::newRow("payload not json") << jwt("not json") << "";
        QTest::newRow("two segments") << QString(b64url("{}") + "." + b64url(R"({"sub":"s"})")) << "";
        QTest::newRow("empty signature segment")
            << QString(b64url("{}") + "." + b64url(R"({"sub":"s"})") + ".") << "";
        QTest::newRow("double dot counts three pieces")
            << QString(b64url("{}") + ".." + b64url(R"({"sub":"s2"})") + ".sig") << "s2";
        QTest::newRow("not base64") << QStringLiteral("a.%%%%.c") << "";
    }
    void userIdFollowsClaimRules()
    {
        QFETCH(QString, token);
        QFETCH(QString, expected);
        storeToken(token);
        const std::optional<QString> uid = VeruRazaraz::shared().getUserIdFromKeychain();
        QCOMPARE(uid.value_or(QString()), expected);
        QCOMPARE(uid.has_value(), !expected.isEmpty());
    }

    void userIdMemoFollowsTheToken()
    {
        storeToken(jwt(R"({"sub":"first"})"));
        QCOMPARE(VeruRazaraz::shared().getUserIdFromKeychain(), std::optional<QString>("first"));
        storeToken(jwt(R"({"sub":"second"})"));
        QCOMPARE(VeruRazaraz::shared().getUserIdFromKeychain(), std::optional<QString>("second"));
        QVERIFY(Keychain::remove(Keychain::Service, QStringLiteral("authToken")).ok());
        QCOMPARE(VeruRazaraz::shared().getUserIdFromKeychain(), std::nullopt);
    }

    void expiryWithLeeway_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("expired");
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        QTest::newRow("30 s ahead is inside the leeway")
            << jwt(QStringLiteral(R"({"exp":%1})").arg(now + 30).toUtf8()) << true;
        QTest::newRow("two minutes ahead")
            << jwt(QStringLiteral(R"({"exp":%1})").arg(now + 120).toUtf8()) << false;
        QTest::newRow("fractional exp in the past")
            << jwt(QStringLiteral(R"({"exp":%1.5})").arg(now - 1000).toUtf8()) << true;
        QTest::newRow("string exp never expires")
            << jwt(QStringLiteral(R"({"exp":"%1"})").arg(now - 1000).toUtf8()) << false;
        QTest::newRow("no exp") << jwt(R"({"sub":"a"})") << false;
        QTest::newRow("not a token") << QStringLiteral("opaque") << false;
    }
    void expiryWithLeeway()
    {
        QFETCH(QString, token);
        QFETCH(bool, expired);
        QCOMPARE(VeruRazaraz::shared().isTokenExpired(token, 60), expired);
    }

    void emailClaimIsNormalised_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("expected");
        QTest::newRow("trimmed and lower-cased") << QByteArray(R"({"email":"  Ann@Example.ORG \n"})")
                                                 << "ann@example.org";
        QTest::newRow("starts with @") << QByteArray(R"({"email":"@example.org"})") << "";
        QTest::newRow("ends with @") << QByteArray(R"({"email":"ann@"})") << "";
        QTest::newRow("no @") << QByteArray(R"({"email":"ann"})") << "";
        QTest::newRow("over 320 bytes")
            << QByteArray(R"({"email":")" + QByteArray(316, 'a') + R"(@b.co"})") << "";
        QTest::newRow("not a string") << QByteArray(R"({"email":7})") << "";
    }
    void emailClaimIsNormalised()
    {
        QFETCH(QByteArray, payload);
        QFETCH(QString, expected);
        storeToken(jwt(payload));
        QCOMPARE(VeruRazaraz::shared().currentUserEmail().value_or(QString()), expected);
    }

    void displayNameFallbacks()
    {
        VeruRazaraz &client = VeruRazaraz::shared();
        QCOMPARE(client.currentUserDisplayName(), QStringLiteral("Anonymous"));
        UserDefaults::standard().set(QStringLiteral("userDisplayName"), QStringLiteral("  aNoNyMoUs "));
        UserDefaults::standard().set(QStringLiteral("userName"), QStringLiteral("  Ann Lee \n"));
        QCOMPARE(client.currentUserDisplayName(), QStringLiteral("Ann Lee"));
        UserDefaults::standard().set(QStringLiteral("userDisplayName"), QStringLiteral(" Bo "));
        QCOMPARE(client.currentUserDisplayName(), QStringLiteral("Bo"));
    }

    void forceReauthHidesAStoredToken()
    {
        const QString token = jwt(R"({"sub":"u"})");
        storeToken(token);
        VeruRazaraz &client = VeruRazaraz::shared();
        QCOMPARE(client.currentSessionToken(), std::optional<QString>(token));

        UserDefaults::standard().set(VeruRazaraz::forceReauthDefaultsKey, true);
        QCOMPARE(client.currentSessionToken(), std::nullopt);
        QCOMPARE(client.getUserIdFromKeychain(), std::nullopt);
        QCOMPARE(client.getAuthTokenFromKeychain(), std::optional<QString>(token));
    }

    void unreadableKeychainIsNoToken()
    {
        storeToken(jwt(R"({"sub":"u"})"));
        QVERIFY(Keychain::write(Keychain::Service, QStringLiteral("deviceSession"), "dev-1").ok());
        Keychain::setMemoryBackendUnavailableForTesting(true);
        QCOMPARE(VeruRazaraz::shared().currentSessionToken(), std::nullopt);
        QCOMPARE(VeruRazaraz::shared().currentDeviceSession(), std::nullopt);
        Keychain::setMemoryBackendUnavailableForTesting(false);
        QCOMPARE(VeruRazaraz::shared().currentDeviceSession(), std::optional<QString>("dev-1"));
    }

    // Sign-ins against a backend whose "/login" answers with the token named
    // in the password, after the delay given in the e-mail's local part.
    void signInStoresTheSession_data()
    {
        QTest::addColumn<bool>("persist");
        QTest::newRow("persisted") << true;
        QTest::newRow("volatile") << false;
    }
    void signInStoresTheSession()
    {
        QFETCH(bool, persist);
        startBackend();
        const QString token = jwt(R"({"sub":"u1"})");
        storeToken(QStringLiteral("older-token"));
        QVERIFY(Keychain::write(Keychain::Service, QStringLiteral("deviceSession"), "old-device").ok());

        Result<QString> result = awaitTask(VeruRazaraz::shared().login(QStringLiteral("0@x"), token, persist));
        QVERIFY(result.ok());
        VeruRazaraz &client = VeruRazaraz::shared();
        QCOMPARE(client.currentSessionToken(), std::optional<QString>(token));
        QCOMPARE(client.currentDeviceSession(), std::optional<QString>("device-of-" + token.left(8)));
        QVERIFY(!UserDefaults::standard().contains(VeruRazaraz::forceReauthDefaultsKey));
        // Persisted: the keychain holds it; volatile: the older item is gone too.
        QCOMPARE(keychainItem(QStringLiteral("authToken")),
                 persist ? std::optional<QByteArray>(token.toUtf8()) : std::nullopt);

        // A restart keeps only a persisted session.
        VeruRazaraz::resetSharedForTesting();
        QCOMPARE(VeruRazaraz::shared().currentSessionToken(),
                 persist ? std::optional<QString>(token) : std::nullopt);
    }

    void tokenLeftBehindIsNeverRestored()
    {
        startBackend();
        storeToken(QStringLiteral("persisted-A"));
        // A locked keyring: the persisted token can be neither replaced nor removed.
        Keychain::setMemoryBackendUnavailableForTesting(true);
        const QString volatileToken = jwt(R"({"sub":"u2"})");
        Result<QString> result = awaitTask(VeruRazaraz::shared().login(QStringLiteral("0@x"), volatileToken, true));
        QVERIFY(result.ok());
        QCOMPARE(VeruRazaraz::shared().currentSessionToken(), std::optional<QString>(volatileToken));
        QCOMPARE(UserDefaults::standard().boolValue(VeruRazaraz::forceReauthDefaultsKey), true);
        Keychain::setMemoryBackendUnavailableForTesting(false);

        // After a restart the item is still there but is not used.
        VeruRazaraz::resetSharedForTesting();
        QCOMPARE(VeruRazaraz::shared().getAuthTokenFromKeychain(), std::optional<QString>("persisted-A"));
        QCOMPARE(VeruRazaraz::shared().currentSessionToken(), std::nullopt);

        // The next successful save clears the flag.
        VeruRazaraz::shared().setBaseURLForTesting(m_server->url().toString());
        const QString next = jwt(R"({"sub":"u3"})");
        QVERIFY(awaitTask(VeruRazaraz::shared().login(QStringLiteral("0@x"), next, true)).ok());
        QVERIFY(!UserDefaults::standard().contains(VeruRazaraz::forceReauthDefaultsKey));
        QCOMPARE(VeruRazaraz::shared().currentSessionToken(), std::optional<QString>(next));
    }

    void overlappingSignInsInstallOnlyTheFirst()
    {
        startBackend();
        const QString slow = jwt(R"({"sub":"slow"})");
        const QString fast = jwt(R"({"sub":"fast"})");
        std::optional<Result<QString>> slowResult;
        std::optional<Result<QString>> fastResult;
        QCoro::Task<void> a = collectInto(VeruRazaraz::shared().login(QStringLiteral("400@x"), slow, true), &slowResult);
        QCoro::Task<void> b = collectInto(VeruRazaraz::shared().login(QStringLiteral("0@x"), fast, true), &fastResult);
        QVERIFY(qs::test::waitUntil([&] { return slowResult && fastResult; }, 10000));
        QVERIFY(fastResult->ok());
        QVERIFY(!slowResult->ok());
        QCOMPARE(slowResult->error().code, -999);
        QCOMPARE(slowResult->error().description,
                 QStringLiteral("This sign-in attempt was superseded by another session action."));
        QCOMPARE(VeruRazaraz::shared().currentSessionToken(), std::optional<QString>(fast));
    }

    void replyWithoutDeviceSessionDeletesTheStoredOne()
    {
        startBackend();
        m_server->route("POST", "/login", qs::test::Reply{.body = R"({"status":true,"id_token":"t.o.k"})"});
        QVERIFY(Keychain::write(Keychain::Service, QStringLiteral("deviceSession"), "old-device").ok());
        QVERIFY(awaitTask(VeruRazaraz::shared().login(QStringLiteral("a@x"), QStringLiteral("pw"), true)).ok());
        QCOMPARE(VeruRazaraz::shared().currentDeviceSession(), std::nullopt);
    }

private:
    void startBackend()
    {
        QVERIFY(qs::test::startLoopback(m_server));
        m_server->route("POST", "/login", [](const qs::test::RecordedRequest &request) {
            const auto body = qs::json::parseObject(request.body).value();
            const QString token = qs::json::stringAt(body, "password").value_or(QString());
            const int delay = qs::json::stringAt(body, "email").value_or("0@").section('@', 0, 0).toInt();
            return qs::test::Reply{
                .body = QStringLiteral(R"({"status":true,"id_token":"%1","device_session":"device-of-%2"})")
                            .arg(token, token.left(8))
                            .toUtf8(),
                .delayMs = delay};
        });
        VeruRazaraz::shared().setBaseURLForTesting(m_server->url().toString());
    }

    std::unique_ptr<qs::test::LoopbackHttpServer> m_server;
    std::unique_ptr<qs::test::TestHome> m_home;
};

QTEST_GUILESS_MAIN(SessionStoreTest)
#include "tst_sessionstore.moc"
