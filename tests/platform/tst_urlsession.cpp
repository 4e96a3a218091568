#include "platform/Files.h"
#include "platform/UrlSession.h"
#include "support/LoopbackHttpServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QUuid>
#include <QNetworkProxy>
#include <QTcpServer>

#include <thread>

using namespace qs;
using namespace qs::test;

namespace {

// Records what a delegate sees, in order.
struct Recorder {
    QStringList events;
    QByteArray body;
    std::optional<UrlResponse> response;
    std::optional<Error> error;
    int completions = 0;
    QList<qint64> sentTotals;
    QList<qint64> writtenTotals;
    QByteArray downloaded;
    QString downloadPath;

    UrlTaskDelegate delegate()
    {
        UrlTaskDelegate d;
        d.didReceiveResponse = [this](UrlTask &, const UrlResponse &r) {
            events << QStringLiteral("response %1").arg(r.statusCode);
            response = r;
            return UrlTaskDelegate::Disposition::Allow;
        };
        d.didReceiveData = [this](UrlTask &, const QByteArray &chunk) {
            events << QStringLiteral("data");
            body += chunk;
            return true;
        };
        d.didSendBodyData = [this](UrlTask &, qint64, qint64 total, qint64) { sentTotals << total; };
        d.didWriteData = [this](UrlTask &, qint64, qint64 total, qint64) { writtenTotals << total; };
        d.didFinishDownloadingTo = [this](UrlTask &, const QString &path) {
            downloadPath = path;
            QFile f(path);
            if (f.open(QIODevice::ReadOnly))
                downloaded = f.readAll();
        };
        d.didComplete = [this](UrlTask &, const std::optional<Error> &e) {
            events << QStringLiteral("complete");
            error = e;
            ++completions;
        };
        return d;
    }

    bool waitDone(int timeoutMs = 5000) { return QTest::qWaitFor([this] { return completions > 0; }, timeoutMs); }
    int code() const { return error ? error->code : 0; }
};

Result<UrlDataResult> fetch(UrlSession &session, UrlRequest request, qint64 maxBytes)
{
    std::optional<Result<UrlDataResult>> out;
    auto task = session.data(std::move(request), maxBytes);
    auto done = task.then([&](Result<UrlDataResult> r) { out.emplace(std::move(r)); });
    if (!QTest::qWaitFor([&] { return out.has_value(); }, 10000))
        return UrlError::make(UrlError::Unknown, QStringLiteral("no result"));
    return *out;
}

UrlRequest post(const QUrl &url, const QByteArray &body)
{
    UrlRequest r(url);
    r.method = "POST";
    r.body = body;
    r.setHeader("Content-Type", "text/plain");
    return r;
}

} // namespace

class TestUrlSession : public QObject {
    Q_OBJECT

private slots:
    void deliversResponseChunksThenOneCompletion_data()
    {
        QTest::addColumn<Reply>("reply");
        const QByteArray body(4000, 'b');
        QTest::newRow("chunked slowly") << Reply{.body = body, .chunked = true, .chunkSize = 1000, .chunkDelayMs = 30};
        QTest::newRow("length slowly") << Reply{.body = body, .chunkSize = 1000, .chunkDelayMs = 30};
        // Error statuses are responses, not transport errors.
        QTest::newRow("404 with body") << Reply{.status = 404, .body = body, .chunkSize = 2000, .chunkDelayMs = 30};
        QTest::newRow("500 chunked") << Reply{.status = 500, .body = body, .chunked = true, .chunkSize = 2000, .chunkDelayMs = 30};
        // A 401 is no login prompt here; the caller needs the body (its error slug).
        QTest::newRow("401 with challenge") << Reply{.status = 401, .headers = {{"WWW-Authenticate", "Bearer"}}, .body = body, .chunkSize = 2000, .chunkDelayMs = 30};
    }

    void deliversResponseChunksThenOneCompletion()
    {
        QFETCH(Reply, reply);
        LoopbackHttpServer server;
        QVERIFY(server.start());
        server.route("GET", "/r", reply);
        UrlSession session;
        Recorder rec;
        auto task = session.dataTask(UrlRequest(server.url("/r")), rec.delegate());
        QCOMPARE(task->state(), UrlTask::State::Suspended);
        task->resume();
        QVERIFY(rec.waitDone());
        QTest::qWait(100);
        QCOMPARE(rec.completions, 1);
        QVERIFY2(!rec.error, qPrintable(rec.error ? rec.error->description : QString()));
        QCOMPARE(rec.events.first(), QStringLiteral("response %1").arg(reply.status));
        QCOMPARE(rec.events.last(), QStringLiteral("complete"));
        QVERIFY(rec.events.count(QStringLiteral("data")) >= (reply.status == 401 ? 1 : 2));
        QCOMPARE(rec.body, reply.body);
        QCOMPARE(task->state(), UrlTask::State::Completed);
        QCOMPARE(task->countOfBytesReceived(), reply.body.size());
        QCOMPARE(rec.response->expectedContentLength, reply.chunked ? -1 : reply.body.size());
    }

    void capsTheBody_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QByteArray>("requestEncoding");
        QTest::addColumn<qint64>("cap");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("bodySize");

        const QByteArray big(100000, 'z');
        QTest::newRow("declared equal to cap") << Reply{.body = big} << QByteArray() << qint64(100000) << 0 << 100000;
        QTest::newRow("declared one over cap") << Reply{.body = big} << QByteArray() << qint64(99999) << -1103 << 0;
        QTest::newRow("chunked over cap") << Reply{.body = big, .chunked = true, .chunkSize = 10000} << QByteArray() << qint64(50000) << -1103 << 0;
        QTest::newRow("lying short length") << Reply{.body = big, .declaredLength = 10} << QByteArray() << qint64(50000) << 0 << 10;
        QTest::newRow("error status over cap") << Reply{.status = 500, .body = big} << QByteArray() << qint64(1000) << -1103 << 0;
        // The cap counts decoded bytes when the caller asked for an encoding.
        QTest::newRow("gzip inflated under cap") << Reply{.headers = {{"Content-Encoding", "gzip"}}, .body = Reply::gzip(big)}
                                                 << QByteArray("gzip") << qint64(100000) << 0 << 100000;
        QTest::newRow("gzip inflated over cap") << Reply{.headers = {{"Content-Encoding", "gzip"}}, .body = Reply::gzip(big)}
                                                << QByteArray("gzip") << qint64(60000) << -1103 << 0;
        QTest::newRow("deflate inflated") << Reply{.headers = {{"Content-Encoding", "deflate"}}, .body = Reply::deflate(big)}
                                          << QByteArray("gzip, deflate") << qint64(100000) << 0 << 100000;
        QTest::newRow("corrupt gzip") << Reply{.headers = {{"Content-Encoding", "gzip"}}, .body = QByteArray(500, 'x')}
                                      << QByteArray("gzip") << qint64(100000) << -1016 << 0;
        // Without an explicit header the session asks for gzip and decodes it.
        QTest::newRow("gzip asked for by the session") << Reply{.headers = {{"Content-Encoding", "gzip"}}, .body = Reply::gzip(big)}
                                            << QByteArray() << qint64(100000) << 0 << 100000;
    }

    void capsTheBody()
    {
        QFETCH(Reply, reply);
        QFETCH(QByteArray, requestEncoding);
        QFETCH(qint64, cap);
        QFETCH(int, code);
        QFETCH(int, bodySize);
        LoopbackHttpServer server;
        QVERIFY(server.start());
        server.route("GET", "/big", reply);
        UrlSession session;
        UrlRequest request(server.url("/big"));
        if (!requestEncoding.isEmpty())
            request.setHeader("Accept-Encoding", requestEncoding);
        const auto result = fetch(session, request, cap);
        if (code == 0) {
            QVERIFY2(result.ok(), qPrintable(result.ok() ? QString() : result.error().description));
            QCOMPARE(result->body.size(), bodySize);
            QCOMPARE(result->response.statusCode, reply.status);
        } else {
            QVERIFY(!result.ok());
            QCOMPARE(result.error().domain, UrlError::Domain);
            QCOMPARE(result.error().code, code);
        }
        if (!requestEncoding.isEmpty())
            QCOMPARE(server.requests().value(0).header("Accept-Encoding"), requestEncoding);
    }

    void declaredLengthOverCapReadsNoBody()
    {
        LoopbackHttpServer server;
        QVERIFY(server.start());
        server.route("GET", "/big", Reply{.body = QByteArray(5000, 'x'), .delayMs = 0, .chunkSize = 100, .chunkDelayMs = 50});
        UrlSession session;
        Recorder rec;
        UrlTaskDelegate d = rec.delegate();
        d.didReceiveResponse = [&](UrlTask &task, const UrlResponse &r) {
            if (r.expectedContentLength > 1000)
                task.cancel(UrlError::make(UrlError::DataLengthExceedsMaximum));
            return UrlTaskDelegate::Disposition::Cancel;
        };
        session.dataTask(UrlRequest(server.url("/big")), d)->resume();
        QVERIFY(rec.waitDone());
        QCOMPARE(rec.code(), -1103);
        QCOMPARE(rec.body.size(), 0);
        QCOMPARE(rec.events, QStringList{"complete"});
    }

    void followsRedirects_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("followedMethod");
        QTest::addColumn<bool>("keepsBody");
        QTest::newRow("301 POST") << 301 << QByteArray("POST") << QByteArray("GET") << false;
        QTest::newRow("302 POST") << 302 << QByteArray("POST") << QByteArray("GET") << false;
        QTest::newRow("303 POST") << 303 << QByteArray("POST") << QByteArray("GET") << false;
        QTest::newRow("303 PUT") << 303 << QByteArray("PUT") << QByteArray("GET") << false;
        QTest::newRow("302 PUT") << 302 << QByteArray("PUT") << QByteArray("PUT") << true;
        QTest::newRow("307 POST") << 307 << QByteArray("POST") << QByteArray("POST") << true;
        QTest::newRow("308 PATCH") << 308 << QByteArray("PATCH") << QByteArray("PATCH") << true;
    }

    void followsRedirects()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, followedMethod);
        QFETCH(bool, keepsBody);
        LoopbackHttpServer server;
        QVERIFY(server.start());
        server.redirect("/from", status, "/to?x=1");
        server.route("*", "/to", Reply{.body = "arrived"});
        UrlSession session;
        UrlRequest request = post(server.url("/from"), "the body");
        request.method = method;
        request.setHeader("Authorization", "Bearer same-origin");
        const auto result = fetch(session, request, 1000);
        QVERIFY(result.ok());
        QCOMPARE(result->body, QByteArray("arrived"));
        QCOMPARE(result->response.url, server.url("/to?x=1"));
        const RecordedRequest followed = server.requests().value(1);
        QCOMPARE(followed.method, followedMethod);
        QCOMPARE(followed.body, keepsBody ? QByteArray("the body") : QByteArray());
        QCOMPARE(followed.hasHeader("Content-Type"), keepsBody);
        QCOMPARE(followed.query, QStringLiteral("x=1"));
        QCOMPARE(followed.header("Authorization"), QByteArray("Bearer same-origin"));
    }

    void crossOriginRedirectDropsCredentials()
    {
        LoopbackHttpServer first, second;
        QVERIFY(first.start());
        QVERIFY(second.start());
        first.redirect("/go", 302, second.url("/land").toString());
        second.route("GET", "/land", Reply{.body = "ok"});
        UrlSession session;
        UrlRequest request(first.url("/go"));
        // (A cookie set by hand never follows a redirect at all; see below.)
        for (const QByteArray name : {"Authorization", "X-Device-Session", "X-Quillstone-Dev-Key", "X-Other"})
            request.setHeader(name, "secret");
        QVERIFY(fetch(session, request, 100).ok());
        const RecordedRequest landed = second.requests().value(0);
        QVERIFY(!landed.hasHeader("Authorization"));
        QVERIFY(!landed.hasHeader("X-Device-Session"));
        QVERIFY(!landed.hasHeader("X-Quillstone-Dev-Key"));
        QCOMPARE(landed.header("X-Other"), QByteArray("secret"));
        QCOMPARE(first.requests().value(0).header("Authorization"), QByteArray("secret"));
    }

    void httpsNeverFollowsToHttp()
    {
        LoopbackHttpServer::trustTestCertificate();
        LoopbackHttpServer secure, plain;
        QVERIFY(secure.startTls());
        QVERIFY(plain.start());
        secure.redirect("/down", 302, plain.url("/land").toString());
        secure.redirect("/up", 302, "/secure-land");
        secure.route("GET", "/secure-land", Reply{.body = "secure"});
        plain.route("GET", "/land", Reply{.body = "plain"});
        UrlSession session;

        const auto down = fetch(session, UrlRequest(secure.url("/down")), 100);
        QVERIFY(!down.ok());
        QCOMPARE(down.error().code, int(UrlError::RequiresSecureConnection));
        QCOMPARE(plain.requestCount(), 0);

        const auto up = fetch(session, UrlRequest(secure.url("/up")), 100);
        QVERIFY2(up.ok(), qPrintable(up.ok() ? QString() : up.error().description));
        QCOMPARE(up->body, QByteArray("secure"));

        // Not even a delegate can turn a secure redirect into an insecure one.
        Recorder rec;
        UrlTaskDelegate d = rec.delegate();
        d.willPerformRedirect = [&](UrlTask &, const UrlResponse &, const UrlRequest &next) -> std::optional<UrlRequest> {
            UrlRequest changed = next;
            changed.url = plain.url("/land");
            return changed;
        };
        session.dataTask(UrlRequest(secure.url("/up")), d)->resume();
        QVERIFY(rec.waitDone());
        QCOMPARE(rec.code(), int(UrlError::RequiresSecureConnection));
        QCOMPARE(plain.requestCount(), 0);
    }

    void delegateDecidesEachRedirect()
    {
        LoopbackHttpServer server;
        QVERIFY(server.start());
        server.redirect("/a", 302, "/b");
        server.route("GET", "/b", Reply{.body = "b"});

        // Refused: the redirect reply itself completes the task.
        {
            UrlSession session;
            Recorder rec;
            UrlTaskDelegate d = rec.delegate();
            int asked = 0;
            d.willPerformRedirect = [&](UrlTask &, const UrlResponse &r, const UrlRequest &next) -> std::optional<UrlRequest> {
                ++asked;
                [&] { QCOMPARE(r.statusCode, 302); QCOMPARE(next.url, server.url("/b")); }();
                return std::nullopt;
            };
            session.dataTask(UrlRequest(server.url("/a")), d)->resume();
            QVERIFY(rec.waitDone());
            QCOMPARE(asked, 1);
            QVERIFY(!rec.error);
            QCOMPARE(rec.response->statusCode, 302);
            QCOMPARE(rec.body, QByteArray("redirect"));
            QCOMPARE(server.requestCount("/b"), 0);
        }
        // Changed: the request the delegate returns is the one sent.
        {
            UrlSession session;
            Recorder rec;
            UrlTaskDelegate d = rec.delegate();
            d.willPerformRedirect = [](UrlTask &, const UrlResponse &, const UrlRequest &next) -> std::optional<UrlRequest> {
                UrlRequest changed = next;
                changed.setHeader("X-Hop", "1");
                return changed;
            };
            session.dataTask(UrlRequest(server.url("/a")), d)->resume();
            QVERIFY(rec.waitDone());
            QCOMPARE(rec.body, QByteArray("b"));
            QCOMPARE(server.requests().last().header("X-Hop"), QByteArray("1"));
        }
    }

    void delegateCannotCarryCredentialsToAnotherOrigin()
    {
        LoopbackHttpServer first, second;
        QVERIFY(first.start());
        QVERIFY(second.start());
        first.redirect("/go", 302, second.url("/land").toString());
        second.route("GET", "/land", Reply{.body = "ok"});
        UrlSession session;
        Recorder rec;
        UrlTaskDelegate d = rec.delegate();
        d.willPerformRedirect = [](UrlTask &, const UrlResponse &, const UrlRequest &next) -> std::optional<UrlRequest> {
            UrlRequest changed = next;
            changed.setHeader("Authorization", "Bearer put-back");
            changed.setHeader("X-Hop", "1");
            return changed;
        };
        UrlRequest request(first.url("/go"));
        request.setHeader("Authorization", "Bearer original");
        session.dataTask(request, d)->resume();
        QVERIFY(rec.waitDone(20000));
        QVERIFY(!rec.error);
        QCOMPARE(rec.body, QByteArray("ok"));
        const RecordedRequest landed = second.requests().value(0);
        QVERIFY(!landed.hasHeader("Authorization"));
        QCOMPARE(landed.header("X-Hop"), QByteArray("1"));
    }

    void handSetCookieRefusesRedirects()
    {
        LoopbackHttpServer server;
        QVERIFY(server.start());
        server.redirect("/login", 302, "/home");
        server.route("GET", "/home", Reply{.body = "home"});
        UrlSession session;

        // Without a delegate: the redirect reply is the answer.
        UrlRequest request(server.url("/login"));
        request.setHeader("Cookie", "session=abc");
        const auto plain = fetch(session, request, 100);
        QVERIFY(plain.ok());
        QCOMPARE(plain->response.statusCode, 302);
        QCOMPARE(server.requestCount("/home"), 0);

        // A delegate is not even asked.
        Recorder rec;
        UrlTaskDelegate d = rec.delegate();
        int asked = 0;
        d.willPerformRedirect = [&](UrlTask &, const UrlResponse &, const UrlRequest &next) -> std::optional<UrlRequest> {
            ++asked;
            return next;
        };
        session.dataTask(request, d)->resume();
        QVERIFY(rec.waitDone(20000));
        QVERIFY(!rec.error);
        QCOMPARE(rec.response->statusCode, 302);
        QCOMPARE(asked, 0);
        QCOMPARE(server.requestCount("/home"), 0);
        QCOMPARE(server.requests().value(0).header("Cookie"), QByteArray("session=abc"));
    }

    void redirectLoopStopsAfterSixteen()
    {
        LoopbackHttpServer server;
        QVERIFY(server.start());
        server.route("GET", "/loop", [](const RecordedRequest &r) {
            const int n = r.query.toInt();
            return Reply{.status = 302, .headers = {{"Location", "/loop?" + QByteArray::number(n + 1)}}};
        });
        UrlSession session;
        const auto result = fetch(session, UrlRequest(server.url("/loop?0")), 100);
        QVERIFY(!result.ok());
        QCOMPARE(result.error().code, int(UrlError::HTTPTooManyRedirects));
        QCOMPARE(server.requestCount("/loop"), 17);
    }

    void cancellationCompletesOnceWithCancelled()
    {
        LoopbackHttpServer server;
        QVERIFY(server.start());
        server.route("GET", "/slow", Reply{.body = QByteArray(10, 'x'), .delayMs = 2000});
        server.route("GET", "/trickle", Reply{.body = QByteArray(5000, 'x'), .chunked = true, .chunkSize = 100, .chunkDelayMs = 40});
        UrlSession session;

        // While waiting for the response.
        Recorder waiting;
        auto t1 = session.dataTask(UrlRequest(server.url("/slow")), waiting.delegate());
        t1->resume();
        QVERIFY(server.waitForRequests(1));
        t1->cancel();
        t1->cancel();
        QVERIFY(waiting.waitDone());
        QCOMPARE(waiting.code(), int(UrlError::Cancelled));
        QCOMPARE(waiting.error->domain, UrlError::Domain);

        // From inside a data callback, with the caller's own error.
        Recorder reading;
        UrlTaskDelegate d = reading.delegate();
        d.didReceiveData = [&](UrlTask &task, const QByteArray &chunk) {
            reading.body += chunk;
            task.cancel(UrlError::make(UrlError::DataLengthExceedsMaximum));
            return false;
        };
        session.dataTask(UrlRequest(server.url("/trickle")), d)->resume();
        QVERIFY(reading.waitDone());
        QCOMPARE(reading.code(), int(UrlError::DataLengthExceedsMaximum));

        // Stopping without an error of one's own gives -999.
        Recorder stopped;
        UrlTaskDelegate s = stopped.delegate();
        s.didReceiveData = [](UrlTask &, const QByteArray &) { return false; };
        session.dataTask(UrlRequest(server.url("/trickle")), s)->resume();
        QVERIFY(stopped.waitDone());
        QCOMPARE(stopped.code(), int(UrlError::Cancelled));

        // Before it was ever resumed, and from another thread.
        Recorder never;
        auto t3 = session.dataTask(UrlRequest(server.url("/slow")), never.delegate());
        std::thread([t3] { t3->cancel(); }).join();
        QVERIFY(never.waitDone());
        QCOMPARE(never.code(), int(UrlError::Cancelled));

        QTest::qWait(150);
        QCOMPARE(waiting.completions + reading.completions + stopped.completions + never.completions, 4);
        QCOMPARE(waiting.events, QStringList{"complete"});
    }

    void lateResultsAreDroppedWithTheirContext()
    {
        LoopbackHttpServer server;
        QVERIFY(server.start());
        server.route("GET", "/slow", Reply{.body = "x", .delayMs = 300});
        UrlSession session;
        int calls = 0;
        auto *context = new QObject;
        UrlTaskDelegate d;
        d.context = context;
        d.bindToContext = true;
        d.didReceiveResponse = [&](UrlTask &, const UrlResponse &) {
            ++calls;
            return UrlTaskDelegate::Disposition::Allow;
        };
        d.didComplete = [&](UrlTask &, const std::optional<Error> &) { ++calls; };
        auto task = session.dataTask(UrlRequest(server.url("/slow")), d);
        task->resume();
        delete context;
        QVERIFY(QTest::qWaitFor([&] { return task->state() == UrlTask::State::Completed; }, 3000));
        QCOMPARE(calls, 0);
    }

    void idleTimeout_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<int>("code");
        QTest::newRow("no response") << Reply{.body = "late", .delayMs = 3000} << int(UrlError::TimedOut);
        QTest::newRow("stalls mid body") << Reply{.parts = {{"a", 0}, {"b", 3000}}, .declaredLength = 2} << int(UrlError::TimedOut);
        QTest::newRow("length never reached") << Reply{.body = "abc", .declaredLength = 10} << int(UrlError::TimedOut);
        // Slow but steady is not idle: the limit is between chunks, not in total.
        QTest::newRow("steady trickle") << Reply{.body = QByteArray(8, 'x'), .chunked = true, .chunkSize = 1, .chunkDelayMs = 150} << 0;
    }

    void idleTimeout()
    {
        QFETCH(Reply, reply);
        QFETCH(int, code);
        LoopbackHttpServer server;
        QVERIFY(server.start());
        server.route("GET", "/t", reply);
        UrlSession session;
        UrlRequest request(server.url("/t"));
        request.timeoutSeconds = 0.5;
        QElapsedTimer clock;
        clock.start();
        const auto result = fetch(session, request, 1000);
        QCOMPARE(result.ok() ? 0 : result.error().code, code);
        if (code != 0)
            QVERIFY(clock.elapsed() < 2500);
    }

    void resourceTimeoutBoundsTheWholeTransfer()
    {
        LoopbackHttpServer server;
        QVERIFY(server.start());
        server.route("GET", "/t", Reply{.body = QByteArray(40, 'x'), .chunked = true, .chunkSize = 1, .chunkDelayMs = 50});
        UrlSessionConfiguration config;
        config.timeoutIntervalForResource = 0.5;
        UrlSession session(config);
        const auto result = fetch(session, UrlRequest(server.url("/t")), 1000);
        QVERIFY(!result.ok());
        QCOMPARE(result.error().code, int(UrlError::TimedOut));
    }

    void droppedConnectionsAreErrors_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<int>("code");
        const QByteArray body(3000, 'x');
        QTest::newRow("closed before response") << Reply{.closeWithoutResponse = true} << int(UrlError::NetworkConnectionLost);
        QTest::newRow("closed after head") << Reply{.body = body, .dropAfterHeaders = true} << int(UrlError::NetworkConnectionLost);
        QTest::newRow("closed mid body") << Reply{.body = body, .dropAfterBytes = 1000} << int(UrlError::NetworkConnectionLost);
    }

    void droppedConnectionsAreErrors()
    {
        QFETCH(Reply, reply);
        QFETCH(int, code);
        LoopbackHttpServer server;
        QVERIFY(server.start());
        server.route("GET", "/d", reply);
        UrlSession session;
        for (int i = 0; i < 5; ++i) { // repeated: the outcome must not depend on timing
            const auto result = fetch(session, UrlRequest(server.url("/d")), 100000);
            QVERIFY(!result.ok());
            QCOMPARE(result.error().code, code);
        }
    }

    void unreachableAndUnsupported_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<int>("code");
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost, 0);
        const quint16 port = closed.serverPort();
        closed.close();
        QTest::newRow("refused") << QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port)) << int(UrlError::CannotConnectToHost);
        QTest::newRow("file scheme") << QUrl("file:///etc/passwd") << int(UrlError::UnsupportedURL);
        QTest::newRow("no host") << QUrl("http:///x") << int(UrlError::BadURL);
    }

    void unreachableAndUnsupported()
    {
        QFETCH(QUrl, url);
        QFETCH(int, code);
        UrlSession session;
        const auto result = fetch(session, UrlRequest(url), 100);
        QVERIFY(!result.ok());
        QCOMPARE(result.error().code, code);
    }

    void uploadsReportProgress()
    {
        LoopbackHttpServer server;
        QVERIFY(server.start());
        server.route("POST", "/up", [](const RecordedRequest &r) { return Reply{.body = QByteArray::number(r.body.size())}; });
        server.redirect("/moved", 307, "/up");
        const QByteArray payload(2 * 1024 * 1024, 'u');
        UrlSession session;

        Recorder fromBytes;
        auto task = session.uploadTask(post(server.url("/up"), {}), payload, fromBytes.delegate());
        task->resume();
        QVERIFY(fromBytes.waitDone());
        QVERIFY(!fromBytes.error);
        QCOMPARE(fromBytes.body, QByteArray::number(payload.size()));
        QVERIFY(!fromBytes.sentTotals.isEmpty());
        QCOMPARE(fromBytes.sentTotals.last(), payload.size());
        QVERIFY(std::is_sorted(fromBytes.sentTotals.cbegin(), fromBytes.sentTotals.cend()));
        QCOMPARE(task->countOfBytesSent(), payload.size());

        // A file body, streamed and sent again after a 307.
        QTemporaryDir dir;
        QFile file(dir.filePath("attachment.bin"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(payload);
        file.close();
        Recorder fromFile;
        session.uploadTask(post(server.url("/moved"), {}), file.fileName(), fromFile.delegate())->resume();
        QVERIFY(fromFile.waitDone());
        QVERIFY(!fromFile.error);
        QCOMPARE(fromFile.body, QByteArray::number(payload.size()));
        QCOMPARE(server.requests().last().body, payload);

        Recorder missing;
        session.uploadTask(post(server.url("/up"), {}), dir.filePath("gone.bin"), missing.delegate())->resume();
        QVERIFY(missing.waitDone());
        QCOMPARE(missing.code(), int(UrlError::FileDoesNotExist));
    }

    void downloadsToAPrivateFile()
    {
        LoopbackHttpServer server;
        QVERIFY(server.start());
        const QByteArray payload(300000, 'd');
        server.route("GET", "/file", Reply{.body = payload, .chunkSize = 50000, .chunkDelayMs = 10});
        server.route("GET", "/cut", Reply{.body = payload, .dropAfterBytes = 1000});
        UrlSessionConfiguration config;
        config.downloadFilePrefix = QStringLiteral("QsTest_%1_").arg(QUuid::createUuid().toString(QUuid::Id128));
        UrlSession session(config);
        const QString tempDir = files::privateTempDir().value();
        const auto leftovers = [&] {
            return QDir(tempDir).entryList({config.downloadFilePrefix + u'*'}, QDir::Files);
        };

        Recorder ok;
        session.downloadTask(UrlRequest(server.url("/file")), ok.delegate())->resume();
        QVERIFY(ok.waitDone());
        QVERIFY(!ok.error);
        QCOMPARE(ok.downloaded, payload);
        QVERIFY(ok.downloadPath.startsWith(tempDir));
        QVERIFY(QFileInfo(ok.downloadPath).fileName().startsWith(config.downloadFilePrefix));
        QCOMPARE(ok.writtenTotals.last(), payload.size());
        QVERIFY(ok.body.isEmpty());
        QVERIFY(leftovers().isEmpty());

        Recorder cut;
        session.downloadTask(UrlRequest(server.url("/cut")), cut.delegate())->resume();
        QVERIFY(cut.waitDone());
        QCOMPARE(cut.code(), int(UrlError::NetworkConnectionLost));
        QVERIFY(cut.downloadPath.isEmpty());
        QVERIFY(leftovers().isEmpty());

        // A delegate that moves the file keeps it.
        QTemporaryDir keep;
        Recorder moved;
        UrlTaskDelegate d = moved.delegate();
        d.didFinishDownloadingTo = [&](UrlTask &, const QString &path) { QFile::rename(path, keep.filePath("kept")); };
        session.downloadTask(UrlRequest(server.url("/file")), d)->resume();
        QVERIFY(moved.waitDone());
        QCOMPARE(QFileInfo(keep.filePath("kept")).size(), payload.size());
    }

    void ephemeralSessionsKeepNoCookies()
    {
        LoopbackHttpServer server;
        QVERIFY(server.start());
        server.route("GET", "/set", Reply{.headers = {{"Set-Cookie", "sid=abc; Path=/"}}, .body = "set"});
        server.route("GET", "/check", Reply{.body = "check"});

        UrlSession ephemeral;
        QVERIFY(fetch(ephemeral, UrlRequest(server.url("/set")), 100).ok());
        QVERIFY(fetch(ephemeral, UrlRequest(server.url("/check")), 100).ok());
        QVERIFY(!server.requests().value(1).hasHeader("Cookie"));

        UrlSessionConfiguration config;
        config.ephemeral = false;
        UrlSession persistent(config);
        QVERIFY(fetch(persistent, UrlRequest(server.url("/set")), 100).ok());
        QVERIFY(fetch(persistent, UrlRequest(server.url("/check")), 100).ok());
        QCOMPARE(server.requests().value(3).header("Cookie"), QByteArray("sid=abc"));
    }

    // The shared session keeps cookies, but each goes back only to the
    // origin that set it: not to another port of the same host, not after a
    // redirect, whatever its Domain attribute says.
    void cookiesStayWithTheOriginThatSetThem()
    {
        LoopbackHttpServer a, b;
        QVERIFY(a.start());
        QVERIFY(b.start());
        a.route("GET", "/set", Reply{.headers = {{"Set-Cookie", "sid=abc; Path=/"},
                                                 {"Set-Cookie", "wide=1; Domain=127.0.0.1; Path=/"}},
                                     .body = "set"});
        a.route("GET", "/clear", Reply{.headers = {{"Set-Cookie", "sid=gone; Max-Age=0; Path=/"}}, .body = "cleared"});
        a.route("GET", "/check", Reply{.body = "a"});
        a.redirect("/go", 302, b.url("/land").toString());
        b.route("GET", "/land", Reply{.body = "b"});
        UrlSession &session = *UrlSession::shared();

        QVERIFY(fetch(session, UrlRequest(a.url("/set")), 100).ok());
        const auto followed = fetch(session, UrlRequest(a.url("/go")), 100);
        QVERIFY(followed.ok());
        QCOMPARE(followed->body, QByteArray("b"));
        QCOMPARE(a.requests().constLast().header("Cookie"), QByteArray("sid=abc; wide=1"));
        QVERIFY(fetch(session, UrlRequest(b.url("/land")), 100).ok());
        for (const RecordedRequest &landed : b.requests())
            QVERIFY(!landed.hasHeader("Cookie"));

        QVERIFY(fetch(session, UrlRequest(a.url("/clear")), 100).ok());
        QVERIFY(fetch(session, UrlRequest(a.url("/check")), 100).ok());
        QCOMPARE(a.requests().constLast().header("Cookie"), QByteArray("wide=1"));
    }

    // Requests go through the proxy Qt's network classes would use (here an
    // application proxy, a loopback server that sees the absolute URL).
    void followsTheProxyQtChooses()
    {
        LoopbackHttpServer proxy;
        QVERIFY(proxy.start());
        proxy.route("GET", "/via-proxy", Reply{.body = "proxied"});
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.port(),
                                                         QStringLiteral("user:1"), QStringLiteral("p@ss")));
        UrlSession session;
        const auto result = fetch(session, UrlRequest(QUrl("http://quillstone.invalid/via-proxy")), 100);
        QNetworkProxyFactory::setUseSystemConfiguration(true);
        QVERIFY2(result.ok(), qPrintable(result.ok() ? QString() : result.error().description));
        QCOMPARE(result->body, QByteArray("proxied"));
        const RecordedRequest seen = proxy.requests().value(0);
        QCOMPARE(seen.header("Host"), QByteArray("quillstone.invalid"));
        QCOMPARE(seen.header("Proxy-Authorization"), "Basic " + QByteArray("user:1:p@ss").toBase64());
    }

    void limitsTransfersPerHost()
    {
        LoopbackHttpServer server;
        QVERIFY(server.start());
        server.route("GET", "/slow", Reply{.body = "x", .delayMs = 300});
        UrlSessionConfiguration config;
        config.maxConcurrentPerHost = 1;
        UrlSession session(config);
        Recorder a, b;
        session.dataTask(UrlRequest(server.url("/slow")), a.delegate())->resume();
        session.dataTask(UrlRequest(server.url("/slow")), b.delegate())->resume();
        QTest::qWait(150);
        QCOMPARE(server.requestCount(), 1);
        QVERIFY(a.waitDone());
        QVERIFY(b.waitDone());
        QCOMPARE(server.requestCount(), 2);
        QVERIFY(!a.error && !b.error);
    }

    void destroyingTheSessionCompletesItsTasks()
    {
        LoopbackHttpServer server;
        QVERIFY(server.start());
        server.route("GET", "/slow", Reply{.body = "x", .delayMs = 2000});
        Recorder rec;
        auto session = std::make_unique<UrlSession>();
        auto task = session->dataTask(UrlRequest(server.url("/slow")), rec.delegate());
        task->resume();
        QVERIFY(server.waitForRequests(1));
        session.reset();
        QCOMPARE(rec.completions, 1);
        QCOMPARE(rec.code(), int(UrlError::Cancelled));
        task->cancel();
        QTest::qWait(50);
        QCOMPARE(rec.completions, 1);
    }
};

QTEST_GUILESS_MAIN(TestUrlSession)
#include "tst_urlsession.moc"
