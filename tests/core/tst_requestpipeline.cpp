#include "BackendTestFixture.h"

#include "app/ApplicationHooks.h"
#include "core/OfflineState.h"
#include "core/VeruRazaraz.h"
#include "core/Constants.h"
#include "platform/Dispatch.h"
#include "platform/Json.h"
#include "platform/Keychain.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestHome.h"
#include "support/Wait.h"

#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>

using namespace qs;
using qs::test::LoopbackHttpServer;
using qs::test::PipelineOutcome;
using qs::test::RecordedRequest;
using qs::test::Reply;
using qs::test::awaitTask;

namespace {

QString tokenFor(const char *sub)
{
    const QByteArray payload = QByteArray(R"({"sub":")") + sub + "\"}";
    return QStringLiteral("e30.") + QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding |
                                                                        QByteArray::OmitTrailingEquals))
        + QStringLiteral(".sig");
}

void signInLocally(const QString &token, const QByteArray &deviceSession = "dev-1")
{
    QVERIFY(Keychain::write(Keychain::Service, QStringLiteral("authToken"), token.toUtf8()).ok());
    QVERIFY(Keychain::write(Keychain::Service, QStringLiteral("deviceSession"), deviceSession).ok());
}

} // namespace

class RequestPipelineTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        qs::installApplicationHooks();
        QVERIFY(qs::test::startClientBackend(m_home, m_server));
        client().setRetryDelayForTesting(20);
    }
    void cleanup()
    {
        qs::test::tearDownClient(m_server, m_home);
    }

    void limitsAndTimeoutsByPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<double>("timeout");
        const qint64 MiB = 1048576;
        QTest::newRow("AI prefix") << "/get_round_analysis" << 16 * MiB << 90.0;
        QTest::newRow("AI prefix, upper case") << "/GET_ROUND_ANALYSIS" << 16 * MiB << 30.0;
        QTest::newRow("fetch_flow") << "/fetch_flow" << 16 * MiB << 30.0;
        QTest::newRow("save_flow") << "/save_flow" << 16 * MiB << 30.0;
        QTest::newRow("flows") << "/flows" << 32 * MiB << 30.0;
        QTest::newRow("join_flow") << "/join_flow" << 64 * 1024LL << 30.0;
        QTest::newRow("share_flow") << "/share_flow" << 64 * 1024LL << 30.0;
        QTest::newRow("team resources beat flow") << "/team/resources/flow.pdf" << 50 * MiB << 30.0;
        QTest::newRow("download") << "/download_card" << 50 * MiB << 30.0;
        QTest::newRow("debate chat") << "/debate_chat/x" << 16 * MiB << 90.0;
        QTest::newRow("profile") << "/get_profile" << 8 * MiB << 30.0;
    }
    void limitsAndTimeoutsByPath()
    {
        QFETCH(QString, path);
        QFETCH(qint64, limit);
        QFETCH(double, timeout);
        Result<UrlRequest> request = client().createURLRequest(path, "GET");
        QVERIFY(request.ok());
        QCOMPARE(VeruRazaraz::responseByteLimit(request.value()), limit);
        QCOMPARE(request->timeoutSeconds, timeout);
    }

    void requestsCarryTheSessionButNeverTheDevelopmentKey()
    {
        const QString token = tokenFor("u1");
        signInLocally(token);
        m_server->route("POST", "/save_flow", Reply{.body = "{}"});
        boost::json::object body;
        body["title"] = "Round 1";
        Result<UrlRequest> request = client().createURLRequest("/save_flow", "POST", body);
        QVERIFY(request.ok());
        request->setHeader("X-Quillstone-Dev-Key", "should-not-leave");
        PipelineOutcome outcome;
        client().performRequest(request.value(), outcome.completion());
        QVERIFY(outcome.wait());
        QVERIFY(outcome.value().ok());

        const RecordedRequest sent = m_server->requests().constLast();
        QCOMPARE(sent.header("Authorization"), "Bearer " + token.toUtf8());
        QCOMPARE(sent.header("X-Device-Session"), QByteArray("dev-1"));
        QCOMPARE(sent.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(sent.header("Accept-Encoding"), QByteArray("gzip, deflate"));
        QVERIFY(!sent.hasHeader("X-Quillstone-Dev-Key"));
        QCOMPARE(json::stringAt(json::parseObject(sent.body).value(), "title"), std::optional<QString>("Round 1"));
    }

    void buildersRefuseAnUnusableURL()
    {
        client().setBaseURLForTesting(QStringLiteral("not a url"));
        Result<UrlRequest> built = client().createURLRequest("/x", "GET");
        QVERIFY(!built.ok());
        QCOMPARE(built.error().domain, QStringLiteral("VeruRazaraz"));
        QCOMPARE(built.error().description, QStringLiteral("Invalid URL: not a url/x"));
        // The raw builder fails the same way instead of handing out an inert request.
        Result<UrlRequest> raw = client().makeRequest("/delete_account", "POST");
        QVERIFY(!raw.ok());
        QCOMPARE(raw.error().code, -1);
    }

    void buildersRefuseABodyWithoutJSONForm_data()
    {
        QTest::addColumn<double>("number");
        QTest::addColumn<bool>("nested");
        QTest::newRow("NaN at the top") << std::nan("") << false;
        QTest::newRow("infinity inside an array") << std::numeric_limits<double>::infinity() << true;
    }
    void buildersRefuseABodyWithoutJSONForm()
    {
        // Regression: a NaN went out as null, a body other than the caller's.
        QFETCH(double, number);
        QFETCH(bool, nested);
        boost::json::object body;
        body["title"] = "Round 1";
        if (nested)
            body["cells"] = boost::json::array{1, boost::json::object{{"x", number}}};
        else
            body["score"] = number;
        for (const bool raw : {false, true}) {
            Result<UrlRequest> built = raw ? client().makeRequest("/fetch_flow", "POST", body)
                                           : client().createURLRequest("/save_flow", "POST", body);
            QVERIFY(!built.ok());
            QCOMPARE(built.error().domain, QStringLiteral("VeruRazaraz"));
            QCOMPARE(built.error().code, -1);
            QCOMPARE(built.error().description, QStringLiteral("Failed to serialize request body"));
        }
        body.erase(nested ? "cells" : "score");
        QVERIFY(client().makeRequest("/fetch_flow", "POST", body).ok());
        QVERIFY(client().createURLRequest("/save_flow", "POST", body).ok());
    }

    void retries_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("fault"); // "503", "timeout", "drop"
        QTest::addColumn<int>("failures");
        QTest::addColumn<int>("expectedSends");
        QTest::addColumn<int>("expectedCode"); // 0: success

        QTest::newRow("GET 503 three times then 200") << QByteArray("GET") << "503" << 3 << 4 << 0;
        QTest::newRow("GET 503 four times") << QByteArray("GET") << "503" << 4 << 4 << 503;
        QTest::newRow("POST 503 is final") << QByteArray("POST") << "503" << 1 << 1 << 503;
        QTest::newRow("GET time-outs") << QByteArray("GET") << "timeout" << 9 << 4 << -1001;
        QTest::newRow("POST time-out is final") << QByteArray("POST") << "timeout" << 9 << 1 << -1001;
        QTest::newRow("GET dropped connection retried") << QByteArray("GET") << "drop" << 2 << 3 << 0;
        QTest::newRow("DELETE dropped connection final") << QByteArray("DELETE") << "drop" << 9 << 1 << -1005;
        QTest::newRow("GET 404 not retried") << QByteArray("GET") << "404" << 9 << 1 << 404;
    }
    void retries()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, fault);
        QFETCH(int, failures);
        QFETCH(int, expectedSends);
        QFETCH(int, expectedCode);

        auto count = std::make_shared<std::atomic<int>>(0);
        m_server->route("*", "/list", [=](const RecordedRequest &) {
            if (count->fetch_add(1) >= failures)
                return Reply{.body = "ok"};
            if (fault == "503")
                return Reply{.status = 503, .body = R"({"error":"busy"})"};
            if (fault == "404")
                return Reply{.status = 404};
            if (fault == "timeout")
                return Reply{.body = "late", .delayMs = 1500};
            // Cut mid-body: the head arrived, so nothing below us resends it.
            return Reply{.body = "partial", .declaredLength = 100, .dropAfterHeaders = true};
        });
        Result<UrlRequest> request = client().createURLRequest("/list", method);
        QVERIFY(request.ok());
        request->timeoutSeconds = 0.3;
        PipelineOutcome outcome;
        client().performRequest(request.value(), outcome.completion());
        QVERIFY(outcome.wait(15000));
        QTest::qWait(100);
        QCOMPARE(count->load(), expectedSends);
        QCOMPARE(*outcome.calls, 1);
        if (expectedCode == 0) {
            QVERIFY(outcome.value().ok());
        } else {
            QVERIFY(!outcome.value().ok());
            QCOMPARE(outcome.value().error().code, expectedCode);
        }
    }

    // A GET waiting out its back-off keeps the session it was first sent
    // under: once that session ends, the retry is refused, not sent.
    // Every other test here shortens the back-off; the application's own
    // client waits one second before each retry.
    void applicationClientWaitsOneSecondBeforeARetry()
    {
        QCOMPARE(client().retryDelayMs(), 20);
        VeruRazaraz::resetSharedForTesting();
        QCOMPARE(VeruRazaraz::shared().retryDelayMs(), 1000);
    }

    void retryAfterSignOutIsNeverSent()
    {
        signInLocally(tokenFor("u1"));
        // A back-off long enough that a loaded machine still signs out inside it.
        client().setRetryDelayForTesting(3000);
        m_server->route("GET", "/team/hub", Reply{.status = 503, .body = R"({"error":"busy"})"});
        m_server->route("POST", "/logout", Reply{.body = "{}"});
        PipelineOutcome outcome;
        client().performRequest(client().createURLRequest("/team/hub", "GET").value(), outcome.completion());
        QVERIFY(m_server->waitForRequests(1));
        QTest::qWait(300);
        client().logout();
        QVERIFY(outcome.wait());
        QVERIFY(!outcome.value().ok());
        QCOMPARE(outcome.value().error().code, -999);
        QCOMPARE(outcome.value().error().description, QStringLiteral("Request belonged to a previous sign-in session"));
        QTest::qWait(3300);
        QCOMPARE(m_server->requestCount("/team/hub"), 1);
        QCOMPARE(*outcome.calls, 1);
    }

    void failedRepliesBecomeHTTPErrors_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("serverMessage");
        QTest::newRow("error and message") << 400 << QByteArray(R"({"error":"bad_title","message":"Title too long"})")
                                           << "bad_title" << "Title too long";
        QTest::newRow("message only") << 409 << QByteArray(R"({"message":"Stale"})") << "Stale" << "Stale";
        QTest::newRow("status text") << 403 << QByteArray(R"({"status":"forbidden","error":""})") << "forbidden" << "";
        QTest::newRow("empty body") << 404 << QByteArray() << "HTTP 404" << "";
        QTest::newRow("html page") << 418 << QByteArray("<html></html>") << "HTTP 418" << "";
    }
    void failedRepliesBecomeHTTPErrors()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, description);
        QFETCH(QString, serverMessage);
        m_server->route("POST", "/x", Reply{.status = status, .body = body});
        PipelineOutcome outcome;
        client().performRequest(client().createURLRequest("/x", "POST").value(), outcome.completion());
        QVERIFY(outcome.wait());
        const Error &error = outcome.value().error();
        QCOMPARE(error.domain, QStringLiteral("HTTPError"));
        QCOMPARE(error.code, status);
        QCOMPARE(error.description, description);
        QCOMPARE(error.userInfoString(kServerMessageKey), serverMessage);
        QCOMPARE(error.userInfo.contains(kServerMessageKey), !serverMessage.isEmpty());
    }

    void unauthorizedRepliesEndTheSession_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("notification");
        QTest::addColumn<QString>("description");
        QTest::newRow("error slug") << QByteArray(R"({"error":"session_revoked"})")
                                    << Notifications::quillstoneSessionRevoked << "session_revoked";
        QTest::newRow("message slug") << QByteArray(R"({"message":"session_revoked"})")
                                      << Notifications::quillstoneSessionRevoked << "session_revoked";
        QTest::newRow("error wins over message") << QByteArray(R"({"error":"expired","message":"session_revoked"})")
                                                 << Notifications::quillstoneSessionInvalidated << "expired";
        QTest::newRow("empty body") << QByteArray() << Notifications::quillstoneSessionInvalidated << "HTTP 401";
    }
    void unauthorizedRepliesEndTheSession()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, notification);
        QFETCH(QString, description);
        signInLocally(tokenFor("u1"));
        QStringList posted;
        QObject context;
        for (const QString &name : {Notifications::quillstoneSessionRevoked, Notifications::quillstoneSessionInvalidated})
            NotificationCenter::defaultCenter().addObserver(name, &context,
                                                            [&](const Notification &n) { posted.append(n.name); });
        m_server->route("GET", "/team/hub", Reply{.status = 401, .body = body});
        PipelineOutcome outcome;
        client().performRequest(client().createURLRequest("/team/hub", "GET").value(), outcome.completion());
        QVERIFY(outcome.wait());
        QCOMPARE(outcome.value().error().code, 401);
        QCOMPARE(outcome.value().error().description, description);
        QVERIFY(qs::test::waitUntil([&] { return !posted.isEmpty(); }));
        QTest::qWait(50);
        QCOMPARE(posted, QStringList{notification});
    }

    void replyOfAnEarlierSignInIsRefused()
    {
        signInLocally(tokenFor("first"));
        m_server->route("GET", "/slow", Reply{.body = "ok", .delayMs = 600});
        m_server->route("POST", "/login", Reply{.body = QStringLiteral(R"({"status":true,"id_token":"%1"})")
                                                            .arg(tokenFor("second"))
                                                            .toUtf8()});
        PipelineOutcome outcome;
        client().performRequest(client().createURLRequest("/slow", "GET").value(), outcome.completion());
        QVERIFY(m_server->waitForRequests(1));
        QVERIFY(awaitTask(client().login("a@b.c", "pw", true)).ok());
        QVERIFY(outcome.wait());
        QVERIFY(!outcome.value().ok());
        QCOMPARE(outcome.value().error().domain, UrlError::Domain);
        QCOMPARE(outcome.value().error().code, -999);
        QCOMPARE(outcome.value().error().description, QStringLiteral("Request belonged to a previous sign-in session"));
    }

    void replyArrivingAfterSignOutIsRefused()
    {
        signInLocally(tokenFor("u1"));
        m_server->route("GET", "/team/hub", Reply{.body = "{}", .delayMs = 600});
        m_server->route("POST", "/logout", Reply{.body = "{}"});
        PipelineOutcome outcome;
        client().performRequest(client().createURLRequest("/team/hub", "GET").value(), outcome.completion());
        QVERIFY(m_server->waitForRequests(1));
        client().logout();
        QVERIFY(outcome.wait());
        QVERIFY(!outcome.value().ok());
        QCOMPARE(outcome.value().error().code, -999);
        QCOMPARE(outcome.value().error().description, QStringLiteral("Request belonged to a previous sign-in session"));
        QCOMPARE(m_server->requestCount("/team/hub"), 1);

        // Also when nothing cancels the transfer: the 200 itself is refused
        // once the session it was sent under is gone.
        signInLocally(tokenFor("u2"));
        PipelineOutcome arrived;
        client().performRequest(client().createURLRequest("/team/hub", "GET").value(), arrived.completion());
        QVERIFY(qs::test::waitUntil([&] { return m_server->requestCount("/team/hub") == 2; }));
        QVERIFY(Keychain::remove(Keychain::Service, QStringLiteral("authToken")).ok());
        QVERIFY(arrived.wait());
        QVERIFY(!arrived.value().ok());
        QCOMPARE(arrived.value().error().code, -999);
        QCOMPARE(arrived.value().error().description, QStringLiteral("Request belonged to a previous sign-in session"));
        QCOMPARE(m_server->requestCount("/team/hub"), 2);
    }

    void requestBuiltBeforeSignOutIsNeverSent()
    {
        signInLocally(tokenFor("u1"));
        m_server->route("GET", "/team/hub", Reply{.body = "{}"});
        m_server->route("POST", "/logout", Reply{.body = "{}"});
        const UrlRequest authenticated = client().createURLRequest("/team/hub", "GET").value();
        client().logout();
        const UrlRequest anonymous = client().createURLRequest("/team/hub", "GET").value();
        QVERIFY(!anonymous.hasHeader("Authorization"));

        PipelineOutcome refused;
        client().performRequest(authenticated, refused.completion());
        QVERIFY(refused.wait());
        QCOMPARE(refused.value().error().code, -999);

        // Requests without a token are never refused as stale.
        PipelineOutcome sent;
        client().performRequest(anonymous, sent.completion());
        QVERIFY(sent.wait());
        QVERIFY(sent.value().ok());
        QCOMPARE(m_server->requestCount("/team/hub"), 1);
    }

    void byteCapsApplyBeforeStatusMapping_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<int>("expectedCode"); // 0: success
        QTest::newRow("join_flow at 64 KiB") << "/join_flow" << 200 << 65536 << false << 0;
        QTest::newRow("join_flow declared one over") << "/join_flow" << 200 << 65537 << false << -1103;
        QTest::newRow("join_flow streamed over") << "/join_flow" << 200 << 70000 << true << -1103;
        QTest::newRow("error reply over 1 MiB") << "/get_profile" << 500 << 1048577 << false << -1103;
        QTest::newRow("error reply at 1 MiB") << "/get_profile" << 404 << 1048576 << false << 404;
    }
    void byteCapsApplyBeforeStatusMapping()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(int, size);
        QFETCH(bool, chunked);
        QFETCH(int, expectedCode);
        Reply reply{.status = status, .body = QByteArray(size, 'a'), .chunked = chunked};
        if (chunked)
            reply.chunkSize = 4096;
        m_server->route("POST", path, reply);
        PipelineOutcome outcome;
        client().performRequest(client().createURLRequest(path, "POST").value(), outcome.completion());
        QVERIFY(outcome.wait());
        if (expectedCode == 0) {
            QCOMPARE(outcome.value()->data.size(), size);
        } else {
            QCOMPARE(outcome.value().error().code, expectedCode);
        }
    }

    void cancelAllRequestsCompletesEachOnce()
    {
        m_server->route("GET", "/slow", Reply{.body = "ok", .delayMs = 3000});
        QList<PipelineOutcome> outcomes(3);
        for (const PipelineOutcome &outcome : outcomes)
            client().performRequest(client().createURLRequest("/slow", "GET").value(), outcome.completion());
        QVERIFY(m_server->waitForRequests(3));
        QCOMPARE(client().activeRequestCount(), 3);
        client().cancelAllRequests();
        QCOMPARE(client().activeRequestCount(), 0);
        for (const PipelineOutcome &outcome : outcomes) {
            QVERIFY(outcome.wait(2000));
            QCOMPARE(outcome.value().error().code, -999);
        }
        QTest::qWait(100);
        for (const PipelineOutcome &outcome : outcomes)
            QCOMPARE(*outcome.calls, 1);
        QCOMPARE(m_server->requestCount("/slow"), 3); // cancellation is not retried
    }

    void rawRequestsSkipFencingAndStatusMapping()
    {
        signInLocally(tokenFor("u1"));
        m_server->route("POST", "/delete_account", Reply{.status = 500, .body = "down"});
        m_server->route("POST", "/logout", Reply{.body = "bye", .delayMs = 400});

        std::optional<std::tuple<std::optional<QByteArray>, std::optional<UrlResponse>, std::optional<Error>>> raw;
        auto task = client().startBoundedRawRequest(
            client().makeRequest("/delete_account", "POST").value(), std::nullopt, true,
            [&](std::optional<QByteArray> d, std::optional<UrlResponse> r, std::optional<Error> e) {
                qs::dispatch::toMain([&, d, r, e] { raw.emplace(d, r, e); });
            });
        QCOMPARE(m_server->requestCount("/delete_account"), 0); // returned unstarted
        task->resume();
        QVERIFY(qs::test::waitUntil([&] { return raw.has_value(); }));
        QCOMPARE(std::get<1>(*raw)->statusCode, 500);
        QCOMPARE(*std::get<0>(*raw), QByteArray("down"));
        QVERIFY(!std::get<2>(*raw));

        // An untracked transfer survives cancelAllRequests().
        std::atomic<bool> untrackedDone{false};
        std::optional<Error> untrackedError;
        auto untracked = client().startBoundedRawRequest(
            client().makeRequest("/logout", "POST").value(), 1048576, false,
            [&](std::optional<QByteArray>, std::optional<UrlResponse>, std::optional<Error> e) {
                untrackedError = e;
                untrackedDone = true;
            });
        untracked->resume();
        QVERIFY(m_server->waitForRequests(2));
        client().cancelAllRequests();
        QVERIFY(qs::test::waitUntil([&] { return untrackedDone.load(); }));
        QVERIFY(!untrackedError);
    }

    void releasedClientFailsItsTransfers()
    {
        m_server->route("GET", "/slow", Reply{.body = "ok", .delayMs = 500});
        PipelineOutcome outcome;
        client().performRequestWithRetry(client().createURLRequest("/slow", "GET").value(), 0, std::nullopt,
                                         outcome.completion());
        QVERIFY(m_server->waitForRequests(1));
        VeruRazaraz::resetSharedForTesting();
        QVERIFY(outcome.wait());
        QCOMPARE(outcome.value().error().code, -999);
    }

    void offlineModeIsPublishedOnTheMainThread()
    {
        QSignalSpy spy(&OfflineState::shared(), &OfflineState::isOfflineChanged);
        client().setOfflineMode(true);
        QVERIFY(client().isOfflineMode());
        QVERIFY(qs::test::waitUntil([] { return OfflineState::shared().isOffline(); }));
        client().setOfflineMode(true);
        client().setOfflineMode(false);
        QVERIFY(qs::test::waitUntil([] { return !OfflineState::shared().isOffline(); }));
        QCOMPARE(spy.count(), 2);
    }

    void backendOriginIsConfigurable_data()
    {
        QTest::addColumn<QString>("environment");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("expected");
        QTest::newRow("production by default") << "" << "" << APIConfig::kProductionBaseURL;
        QTest::newRow("setting, path dropped") << "" << "https://staging.example.test/api/" << "https://staging.example.test";
        QTest::newRow("environment wins") << "http://127.0.0.1:8123/" << "https://staging.example.test"
                                          << "http://127.0.0.1:8123";
        QTest::newRow("unusable setting ignored") << "" << "ftp://files.example.test" << APIConfig::kProductionBaseURL;
        QTest::newRow("credentials in the origin ignored") << "" << "https://user:pw@example.test"
                                                           << APIConfig::kProductionBaseURL;
    }
    void backendOriginIsConfigurable()
    {
        QFETCH(QString, environment);
        QFETCH(QString, setting);
        QFETCH(QString, expected);
        const QByteArray saved = qgetenv("QUILLSTONE_BACKEND_URL");
        qputenv("QUILLSTONE_BACKEND_URL", environment.toUtf8());
        if (!setting.isEmpty())
            UserDefaults::standard().set(APIConfig::kBaseURLDefaultsKey, setting);
        APIConfig::resetForTesting();
        QCOMPARE(APIConfig::baseURL(), expected);
        QVERIFY(!APIConfig::usesDevelopmentBackend());
        qputenv("QUILLSTONE_BACKEND_URL", saved);
        APIConfig::resetForTesting();

        UrlRequest request(QUrl("https://example.test/x"));
        request.setHeader("X-Quillstone-Dev-Key", "k");
        request.setHeader("X-Other", "o");
        const UrlRequest sent = APIConfig::applyingDevelopmentAccess(request);
        QVERIFY(!sent.hasHeader("X-Quillstone-Dev-Key"));
        QCOMPARE(sent.header("X-Other"), QByteArray("o"));
    }

private:
    static VeruRazaraz &client() { return VeruRazaraz::shared(); }

    std::unique_ptr<qs::test::TestHome> m_home;
    std::unique_ptr<LoopbackHttpServer> m_server;
};

QTEST_GUILESS_MAIN(RequestPipelineTest)
#include "tst_requestpipeline.moc"
