#include "BackendTestFixture.h"

#include "core/VeruRazaraz.h"
#include "core/Constants.h"
#include "platform/Crypto.h"
#include "platform/DeviceIdentity.h"
#include "platform/Json.h"
#include "platform/Keychain.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestHome.h"
#include "support/Wait.h"

#include <QTest>

#include <memory>

using namespace qs;
using qs::test::LoopbackHttpServer;
using qs::test::RecordedRequest;
using qs::test::Reply;
using qs::test::awaitTask;

namespace {

Reply jsonReply(int status, const QByteArray &body)
{
    return Reply{.status = status, .headers = {{"Content-Type", "application/json"}}, .body = body};
}

QString tokenFor(const QByteArray &payload)
{
    const auto b64 = [](const QByteArray &b) {
        return QString::fromLatin1(b.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    };
    return b64("{}") + "." + b64(payload) + ".sig";
}

boost::json::object bodyOf(const RecordedRequest &request)
{
    return json::parseObject(request.body).value();
}

} // namespace

class AuthCallsTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        qs::test::freshClientHome(m_home);
        QVERIFY(qs::test::startLoopback(m_server));
        VeruRazaraz::shared().setBaseURLForTesting(m_server->url(QStringLiteral("/")).toString());
    }
    void cleanup()
    {
        qs::test::tearDownClient(m_server, m_home);
    }

    // GIVEN a backend accepting the password WHEN the user signs in THEN the
    // token is returned, stored, and the body carried the device fields.
    void loginSucceedsAndSendsDeviceFields()
    {
        const QString token = tokenFor(R"({"sub":"user-1"})");
        m_server->route("POST", "/login",
                        jsonReply(200, QStringLiteral(R"({"status":true,"id_token":"%1","device_session":"dev-9"})")
                                      .arg(token).toUtf8()));
        Result<QString> result = awaitTask(
            VeruRazaraz::shared().login(QStringLiteral("a@b.c"), QStringLiteral("pw"), true));
        QVERIFY(result.ok());
        QCOMPARE(result.value(), token);
        QCOMPARE(VeruRazaraz::shared().currentSessionToken(), std::optional<QString>(token));
        QCOMPARE(VeruRazaraz::shared().currentDeviceSession(), std::optional<QString>("dev-9"));
        QCOMPARE(VeruRazaraz::shared().getUserIdFromKeychain(), std::optional<QString>("user-1"));

        const RecordedRequest sent = m_server->requests().constLast();
        const boost::json::object body = bodyOf(sent);
        QCOMPARE(json::stringAt(body, "email"), std::optional<QString>("a@b.c"));
        QCOMPARE(json::stringAt(body, "device_id"),
                 std::optional<QString>(crypto::sha256Hex(deviceIdentifier().toUtf8())));
        QVERIFY(json::stringAt(body, "device_name").has_value());
        QCOMPARE(sent.header("content-type"), QByteArray("application/json"));
    }

    void sessionCallRefusals_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("textStart");
        QTest::addColumn<QString>("textEnd");
        QTest::addColumn<QString>("slug");
        QTest::addColumn<QString>("appealToken");

        QTest::newRow("empty token") << 200 << QByteArray(R"({"status":true,"id_token":""})") << -1
                                     << "Server did not return a session token." << "" << "" << "";
        QTest::newRow("suspended with date and appeal")
            << 403
            << QByteArray(R"({"status":false,"error":"account_suspended","reason":"Spam",)"
                          R"("suspended_until":"2030-01-02T03:04:05Z","appeal_token":"ap-1"})")
            << 403 << "Your account is suspended until " << "Reason: Spam\n\nYou can submit an appeal right here in the app."
            << "account_suspended" << "ap-1";
        QTest::newRow("suspended without date or appeal")
            << 403 << QByteArray(R"({"status":false,"error":"account_suspended","reason":"Spam"})") << 403
            << "Your account has been suspended.\nReason: Spam\n\n"
            << "Check your email for details and your personal appeal link." << "account_suspended" << "";
        QTest::newRow("html 502") << 502 << QByteArray("<html>bad gateway</html>") << 502
                                  << "Server error (HTTP 502). Response was not valid JSON." << "" << "" << "";
        QTest::newRow("html 200") << 200 << QByteArray("<html>hi</html>") << 200
                                  << "Unexpected response from server (not JSON). Check API URL and server status."
                                  << "" << "" << "";
        QTest::newRow("status of the wrong type") << 401 << QByteArray(R"({"status":"false","error":"x"})") << 401
                                                  << "Server error (HTTP 401). Response was not valid JSON." << ""
                                                  << "" << "";
        QTest::newRow("unknown slug shown as sent")
            << 401 << QByteArray(R"({"status":false,"error":"Wrong password"})") << 401 << "Wrong password" << ""
            << "Wrong password" << "";
        QTest::newRow("refused without slug") << 401 << QByteArray(R"({"status":false})") << 401
                                              << "Request failed." << "" << "" << "";
        QTest::newRow("neither status nor error") << 200 << QByteArray(R"({"id_token":"t"})") << -1
                                                  << "Unexpected response format" << "" << "" << "";
        QTest::newRow("rate limited, status absent")
            << 429 << QByteArray(R"({"error":"rate_limited"})") << 429
            << "Too many attempts. Please wait a minute and try again." << "" << "rate_limited" << "";
        QTest::newRow("token with an error status") << 401 << QByteArray(R"({"status":true,"id_token":"t"})") << 401
                                                    << "Request failed." << "" << "" << "";
        QTest::newRow("verification required")
            << 403 << QByteArray(R"({"status":false,"error":"verification_required"})") << 403
            << "We detected unusual account sharing activity." << "" << "verification_required" << "";
    }
    void sessionCallRefusals()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, code);
        QFETCH(QString, textStart);
        QFETCH(QString, textEnd);
        QFETCH(QString, slug);
        QFETCH(QString, appealToken);

        m_server->route("POST", "/login", jsonReply(status, body));
        Result<QString> result = awaitTask(
            VeruRazaraz::shared().login(QStringLiteral("a@b.c"), QStringLiteral("pw"), true));
        QVERIFY(!result.ok());
        QCOMPARE(result.error().domain, QStringLiteral("LoginError"));
        QCOMPARE(result.error().code, code);
        QVERIFY2(result.error().description.startsWith(textStart), qPrintable(result.error().description));
        QVERIFY2(result.error().description.endsWith(textEnd), qPrintable(result.error().description));
        QCOMPARE(result.error().userInfoString(kErrorSlugKey), slug);
        QCOMPARE(result.error().userInfoString(kAppealTokenKey), appealToken);
        // Nothing is stored for a refused sign-in.
        QCOMPARE(VeruRazaraz::shared().currentSessionToken(), std::nullopt);
    }

    void sessionCallsUseTheirOwnDomains()
    {
        m_server->route("POST", "/register_verify", jsonReply(400, R"({"status":false,"error":"resend_cooldown"})"));
        m_server->route("POST", "/security/verify", jsonReply(400, R"({"status":false})"));
        Result<QString> registered = awaitTask(VeruRazaraz::shared().verifyRegistration(
            "a@b.c", "pw", RegistrationChallenge{"rid", "rsecret"}, "123456", false));
        QCOMPARE(registered.error().domain, QStringLiteral("RegisterError"));
        QCOMPARE(registered.error().description, QStringLiteral("Please wait before requesting another code."));
        const boost::json::object sent = bodyOf(m_server->requests().constLast());
        QCOMPARE(json::stringAt(sent, "registration_secret"), std::optional<QString>("rsecret"));
        QCOMPARE(sent.at("registration_protocol").as_int64(), 2);

        Result<QString> verified =
            awaitTask(VeruRazaraz::shared().completeSecurityVerification("a@b.c", "pw", "1", false));
        QCOMPARE(verified.error().domain, QStringLiteral("SecurityVerifyError"));
        QCOMPARE(verified.error().code, 400);
    }

    void requestRegistration_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("challenge");
        QTest::addColumn<QString>("message");
        const QByteArray complete = R"({"registration_id":"r1","registration_secret":"s1"})";
        QTest::newRow("200 with a challenge") << 200 << complete << true << "";
        QTest::newRow("201 is not success") << 201 << complete << false << "Couldn't start registration.";
        QTest::newRow("status false") << 200
                                      << QByteArray(R"({"status":false,"registration_id":"r","registration_secret":"s"})")
                                      << false << "Couldn't start registration.";
        QTest::newRow("empty secret") << 200 << QByteArray(R"({"registration_id":"r","registration_secret":""})")
                                      << false << "Couldn't start registration.";
        QTest::newRow("known slug") << 429 << QByteArray(R"({"error":"too_many_verification_emails"})") << false
                                    << "Too many verification emails were requested. Please wait and try again.";
        QTest::newRow("rate_limited stays a slug") << 429 << QByteArray(R"({"error":"rate_limited"})") << false
                                                   << "rate_limited";
    }
    void requestRegistration()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, challenge);
        QFETCH(QString, message);
        m_server->route("POST", "/register_request", jsonReply(status, body));
        const auto [result, text] = awaitTask(VeruRazaraz::shared().requestRegistration("a@b.c"));
        QCOMPARE(result.has_value(), challenge);
        if (challenge)
            QCOMPARE(*result, (RegistrationChallenge{"r1", "s1"}));
        QCOMPARE(text.value_or(QString()), message);
        const boost::json::object sent = bodyOf(m_server->requests().constLast());
        QCOMPARE(sent.at("age_confirmed").as_bool(), true);
    }

    void messageCalls_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message");

        QTest::newRow("verify email, empty body") << "verifyEmail" << 200 << QByteArray() << true << "";
        QTest::newRow("verify email, error text") << "verifyEmail" << 400 << QByteArray(R"({"error":"Bad code"})")
                                                  << false << "Bad code";
        QTest::newRow("verify email, 204") << "verifyEmail" << 204 << QByteArray() << false
                                           << "Couldn't verify the code.";
        QTest::newRow("resend verification, status false") << "resendVerification" << 200
                                                           << QByteArray(R"({"status":false})") << false
                                                           << "Couldn't resend the code.";
        QTest::newRow("security request without status") << "securityRequest" << 200 << QByteArray("{}") << false
                                                         << "Couldn't send the code — try again.";
        QTest::newRow("security request ok") << "securityRequest" << 200
                                             << QByteArray(R"({"status":true,"message":"Sent"})") << true << "Sent";
        QTest::newRow("appeal ok whatever status") << "appeal" << 200
                                                   << QByteArray(R"({"status":false,"message":"Got it"})") << true
                                                   << "Got it";
        QTest::newRow("appeal rate limited") << "appeal" << 429 << QByteArray(R"({"error":"rate_limited"})")
                                             << false << "Too many attempts. Please wait a bit and try again.";
        QTest::newRow("appeal message wins") << "appeal" << 400
                                             << QByteArray(R"({"error":"rate_limited","message":"Already filed"})")
                                             << false << "Already filed";
        QTest::newRow("resend registration slug") << "resendRegistration" << 400
                                                  << QByteArray(R"({"error":"invalid_registration_challenge"})")
                                                  << false
                                                  << "This registration challenge expired or was already used. Please start again.";
    }
    void messageCalls()
    {
        QFETCH(QString, call);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, success);
        QFETCH(QString, message);

        const QHash<QString, QString> paths = {{"verifyEmail", "/verify_email"},
                                               {"resendVerification", "/resend_verification"},
                                               {"securityRequest", "/security/verify_request"},
                                               {"appeal", "/appeal"},
                                               {"resendRegistration", "/register_resend"}};
        m_server->route("POST", paths.value(call), Reply{.status = status, .body = body});
        VeruRazaraz &client = VeruRazaraz::shared();
        std::pair<bool, std::optional<QString>> result;
        if (call == "verifyEmail")
            result = awaitTask(client.verifyEmailCode("123"));
        else if (call == "resendVerification")
            result = awaitTask(client.resendVerificationCode());
        else if (call == "securityRequest")
            result = awaitTask(client.requestSecurityVerification("a@b.c", "pw"));
        else if (call == "appeal")
            result = awaitTask(client.submitAppeal("ap-1", "please"));
        else
            result = awaitTask(client.resendRegistration(RegistrationChallenge{"r", "s"}));
        QCOMPARE(result.first, success);
        QCOMPARE(result.second.value_or(QString()), message);
    }

    void messageCallsReportNetworkErrors()
    {
        m_server.reset(); // nothing listens on the port any more
        const auto [ok, message] = awaitTask(VeruRazaraz::shared().verifyEmailCode("1"));
        QVERIFY(!ok);
        QCOMPARE(message, std::optional<QString>("Network error — try again."));
        const auto [challenge, text] = awaitTask(VeruRazaraz::shared().requestRegistration("a@b.c"));
        QVERIFY(!challenge);
        QCOMPARE(text, std::optional<QString>("Network error — try again."));
    }

    void validateSessionToken()
    {
        m_server->route("POST", "/validate_token", jsonReply(200, R"({"valid":true,"user_id":"u7","exp":1})"));
        auto [valid, uid] = awaitTask(VeruRazaraz::shared().validateSessionToken("tok"));
        QVERIFY(valid);
        QCOMPARE(uid, std::optional<QString>("u7"));
        QCOMPARE(json::stringAt(bodyOf(m_server->requests().constLast()), "token"), std::optional<QString>("tok"));

        m_server->route("POST", "/validate_token", jsonReply(200, R"({"user_id":"u7"})"));
        std::tie(valid, uid) = awaitTask(VeruRazaraz::shared().validateSessionToken("tok"));
        QVERIFY(!valid);
        QCOMPARE(uid, std::nullopt);
    }

    void backendDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("msecsSinceEpoch"); // -1: no date
        QTest::newRow("empty") << "" << qint64(-1);
        QTest::newRow("date only") << "2025-03-12" << qint64(-1);
        QTest::newRow("millis and Z") << "2025-03-12T10:00:00.250Z" << qint64(1741773600250);
        QTest::newRow("offset +05:30") << "2025-03-12T15:30:00+05:30" << qint64(1741773600000);
        QTest::newRow("six digits, no zone, UTC") << "2025-03-12T10:00:00.123456" << qint64(1741773600123);
        QTest::newRow("plain, no zone") << "2025-03-12T10:00:00" << qint64(1741773600000);
        QTest::newRow("slashes") << "12/03/2025" << qint64(-1);
        QTest::newRow("not trimmed") << " 2025-03-12T10:00:00Z" << qint64(-1);
        QTest::newRow("invalid day") << "2025-02-30T10:00:00Z" << qint64(-1);
    }
    void backendDates()
    {
        QFETCH(QString, text);
        QFETCH(qint64, msecsSinceEpoch);
        const std::optional<QDateTime> date = FlowDateParsing::parse(text);
        QCOMPARE(date.has_value(), msecsSinceEpoch >= 0);
        if (date)
            QCOMPARE(date->toMSecsSinceEpoch(), msecsSinceEpoch);
    }

private:
    std::unique_ptr<qs::test::TestHome> m_home;
    std::unique_ptr<LoopbackHttpServer> m_server;
};

QTEST_GUILESS_MAIN(AuthCallsTest)
#include "tst_authcalls.moc"
