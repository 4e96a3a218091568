#include "support/LoopbackHttpServer.h"
#include "support/LoopbackSseServer.h"
#include "support/LoopbackWebSocketServer.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QWebSocket>

using namespace qs::test;

namespace {

struct Fetched {
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int status = 0;
    QByteArray body;
    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
    QHash<QByteArray, QByteArray> headers;
};

Fetched fetch(const QUrl &url, const QByteArray &method = "GET", const QByteArray &body = {},
              const QList<QPair<QByteArray, QByteArray>> &headers = {})
{
    QNetworkAccessManager nam;
    QNetworkRequest request(url);
    for (const auto &h : headers)
        request.setRawHeader(h.first, h.second);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(3000);
    QNetworkReply *reply = nam.sendCustomRequest(request, method, body);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!finished.wait(5000))
        qWarning("no reply");
    Fetched out;
    out.error = reply->error();
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll();
    for (const auto &pair : reply->rawHeaderPairs())
        out.headers.insert(pair.first.toLower(), pair.second);
    delete reply;
    return out;
}

// Sends raw bytes on one connection and reads until the server has sent
// `responses` complete (Content-Length framed) responses.
QByteArray rawExchange(quint16 port, const QByteArray &bytes, int responses)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(3000))
        return {};
    socket.write(bytes);
    QByteArray received;
    QDeadlineTimer deadline(5000);
    while (received.count("HTTP/1.1 ") < responses || !received.endsWith("ok")) {
        if (deadline.hasExpired())
            break;
        if (socket.bytesAvailable() || socket.waitForReadyRead(100))
            received += socket.readAll();
    }
    return received;
}

} // namespace

class TestLoopback : public QObject {
    Q_OBJECT

private slots:
    void routesAndRecordsRequests()
    {
        LoopbackHttpServer server;
        QVERIFY(server.start());
        server.route("POST", "/items", Reply{.status = 201, .headers = {{"X-One", "1"}, {"X-Two", "2"}}, .body = "made"});
        server.route("*", "/any", Reply{.body = "any"});
        server.route("GET", "/echo", [](const RecordedRequest &r) {
            return Reply{.body = r.query.toUtf8() + '|' + r.header("x-custom")};
        });

        const Fetched made = fetch(server.url("/items?x=1"), "POST", "payload", {{"X-Custom", "v"}});
        QCOMPARE(made.status, 201);
        QCOMPARE(made.body, QByteArray("made"));
        QCOMPARE(made.header("x-two"), QByteArray("2"));
        QCOMPARE(fetch(server.url("/any"), "DELETE").body, QByteArray("any"));
        QCOMPARE(fetch(server.url("/echo?a=%20b"), "GET", {}, {{"X-Custom", "seen"}}).body, QByteArray("a=%20b|seen"));
        // A route is chosen by method as well as path.
        QCOMPARE(fetch(server.url("/items"), "GET").status, 404);
        QCOMPARE(fetch(server.url("/nothing")).status, 404);

        const QList<RecordedRequest> requests = server.requests();
        QCOMPARE(requests.size(), 5);
        QCOMPARE(requests[0].method, QByteArray("POST"));
        QCOMPARE(requests[0].path, QStringLiteral("/items"));
        QCOMPARE(requests[0].query, QStringLiteral("x=1"));
        QCOMPARE(requests[0].body, QByteArray("payload"));
        QCOMPARE(requests[0].header("X-CUSTOM"), QByteArray("v"));
        QVERIFY(!requests[0].hasHeader("Authorization"));
        QCOMPARE(server.requestCount("/items"), 2);
    }

    void parsesChunkedBodiesAndKeepsConnectionsAlive()
    {
        LoopbackHttpServer server;
        QVERIFY(server.startOnThread()); // the raw exchange below blocks this thread
        server.route("*", "/up", [](const RecordedRequest &r) { return Reply{.body = "got " + r.body + " ok"}; });
        const QByteArray chunked = "POST /up HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                                   "5\r\nhello\r\n6;ext=1\r\n world\r\n0\r\nTrailer: t\r\n\r\n";
        const QByteArray plain = "PUT /up HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc";
        const QByteArray received = rawExchange(server.port(), chunked + plain, 2);
        QVERIFY2(received.contains("got hello world ok"), received.constData());
        QVERIFY2(received.contains("got abc ok"), received.constData());
        QCOMPARE(server.connectionCount(), 1);
        QCOMPARE(server.requests().value(0).body, QByteArray("hello world"));
    }

    void servesFaults_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<QByteArray>("body");

        const QByteArray body(3000, 'x');
        QTest::newRow("delayed") << Reply{.body = "late", .delayMs = 200} << false << QByteArray("late");
        QTest::newRow("slow chunked") << Reply{.body = body, .chunked = true, .chunkSize = 1000, .chunkDelayMs = 50} << false << body;
        QTest::newRow("slow with length") << Reply{.body = body, .chunkSize = 700, .chunkDelayMs = 20} << false << body;
        QTest::newRow("gzip") << Reply{.headers = {{"Content-Encoding", "gzip"}}, .body = Reply::gzip(body)} << false << body;
        QTest::newRow("deflate") << Reply{.headers = {{"Content-Encoding", "deflate"}}, .body = Reply::deflate(body)} << false << body;
        QTest::newRow("drop after headers") << Reply{.body = body, .dropAfterHeaders = true} << true << QByteArray();
        QTest::newRow("drop mid body") << Reply{.body = body, .dropAfterBytes = 100} << true << QByteArray();
        QTest::newRow("drop mid chunked") << Reply{.body = body, .chunked = true, .chunkSize = 1000, .dropAfterBytes = 1500} << true << QByteArray();
        QTest::newRow("no response") << Reply{.closeWithoutResponse = true} << true << QByteArray();
        QTest::newRow("declared longer") << Reply{.body = "short", .declaredLength = 50} << true << QByteArray();
    }

    void servesFaults()
    {
        QFETCH(Reply, reply);
        QFETCH(bool, failed);
        QFETCH(QByteArray, body);
        LoopbackHttpServer server;
        QVERIFY(server.start());
        server.route("GET", "/f", reply);
        const Fetched got = fetch(server.url("/f"));
        if (failed) {
            // Qt's client sometimes reports a cut body as complete; the cut
            // itself is what the server promises.
            QVERIFY(got.error != QNetworkReply::NoError || got.body.size() < 3000);
        } else {
            QCOMPARE(got.error, QNetworkReply::NoError);
            QCOMPARE(got.body, body);
        }
    }

    void declaredShorterLengthCutsTheBody()
    {
        LoopbackHttpServer server;
        QVERIFY(server.start());
        server.route("GET", "/f", Reply{.body = "abcdef", .declaredLength = 3});
        QCOMPARE(fetch(server.url("/f")).body, QByteArray("abc"));
    }

    void redirectHelper()
    {
        LoopbackHttpServer server;
        QVERIFY(server.start());
        server.redirect("/old", 307, "/new");
        const Fetched got = fetch(server.url("/old"), "POST", "b");
        QCOMPARE(got.status, 307);
        QCOMPARE(got.header("location"), QByteArray("/new"));
    }

    void servesTls()
    {
        LoopbackHttpServer::trustTestCertificate();
        LoopbackHttpServer server;
        QVERIFY(server.startTls());
        server.route("GET", "/s", Reply{.body = "secret"});
        QCOMPARE(server.url("/s").scheme(), QStringLiteral("https"));
        const Fetched got = fetch(server.url("/s"));
        QCOMPARE(got.error, QNetworkReply::NoError);
        QCOMPARE(got.body, QByteArray("secret"));
    }

    void threadedServerAnswersABlockedCaller()
    {
        LoopbackHttpServer server;
        QVERIFY(server.startOnThread());
        server.route("GET", "/b", Reply{.body = "ok"});
        // The calling thread blocks in waitForReadyRead and never runs its loop.
        const QByteArray received = rawExchange(server.port(), "GET /b HTTP/1.1\r\nHost: x\r\n\r\n", 1);
        QVERIFY2(received.startsWith("HTTP/1.1 200 OK\r\n"), received.constData());
        QVERIFY(server.waitForRequests(1, 100));
    }

    void webSocketScriptsAndRecords()
    {
        LoopbackWebSocketServer server;
        QVERIFY(server.start());
        server.onTextMessage([](const QString &text) { return QList<QString>{"echo:" + text, "second"}; });

        QWebSocket client;
        QStringList got;
        connect(&client, &QWebSocket::textMessageReceived, this, [&](const QString &t) { got.append(t); });
        QNetworkRequest request(server.url("/ws/chat?conv_id=a%20b"));
        request.setRawHeader("Authorization", "Bearer t");
        client.open(request);
        QSignalSpy connected(&client, &QWebSocket::connected);
        QVERIFY(connected.wait(3000));
        QVERIFY(server.waitForConnections(1));
        QCOMPARE(server.upgrades().value(0).path, QStringLiteral("/ws/chat"));
        QCOMPARE(server.upgrades().value(0).query, QStringLiteral("conv_id=a%20b"));
        QCOMPARE(server.upgrades().value(0).header("authorization"), QByteArray("Bearer t"));

        client.sendTextMessage("hi");
        QVERIFY(QTest::qWaitFor([&] { return got.size() == 2; }, 3000));
        QCOMPARE(got, (QStringList{"echo:hi", "second"}));
        server.sendToAll("push");
        QVERIFY(QTest::qWaitFor([&] { return got.size() == 3; }, 3000));
        client.sendBinaryMessage("bin");
        QVERIFY(server.waitForMessages(2));
        QCOMPARE(server.receivedBinaryMessages(), QList<QByteArray>{"bin"});

        QSignalSpy disconnected(&client, &QWebSocket::disconnected);
        server.closeAll(QWebSocketProtocol::CloseCodeGoingAway, "bye");
        QVERIFY(disconnected.wait(3000));
        QCOMPARE(client.closeCode(), QWebSocketProtocol::CloseCodeGoingAway);
        QCOMPARE(server.openConnectionCount(), 0);
    }

    void webSocketRecordsClientClose()
    {
        LoopbackWebSocketServer server;
        QVERIFY(server.start());
        QWebSocket client;
        client.open(server.url());
        QSignalSpy connected(&client, &QWebSocket::connected);
        QVERIFY(connected.wait(3000));
        QVERIFY(server.waitForConnections(1));
        client.close(QWebSocketProtocol::CloseCodePolicyViolated);
        QVERIFY(QTest::qWaitFor([&] { return server.receivedCloseCodes().size() == 1; }, 3000));
        QCOMPARE(server.receivedCloseCodes().value(0), int(QWebSocketProtocol::CloseCodePolicyViolated));
    }

    void sseStreamsEvents_data()
    {
        QTest::addColumn<int>("dropAfter");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<int>("events");
        QTest::newRow("whole stream") << -1 << false << 3;
        QTest::newRow("dropped after one") << 1 << true << 1;
    }

    void sseStreamsEvents()
    {
        QFETCH(int, dropAfter);
        QFETCH(bool, failed);
        QFETCH(int, events);
        LoopbackSseServer server;
        QVERIFY(server.start());
        server.stream("POST", "/ai_chat_stream",
                      SseStream{.events = {{"status", "working", "1", 0}, {"delta", "two\nlines", "", 50}, {"final", "{}", "", 50}},
                                .dropAfterEvents = dropAfter});

        QNetworkAccessManager nam;
        QNetworkRequest request(server.url("/ai_chat_stream"));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        QNetworkReply *reply = nam.post(request, QByteArray("{}"));
        QByteArray received;
        connect(reply, &QNetworkReply::readyRead, this, [&] { received += reply->readAll(); });
        QSignalSpy finished(reply, &QNetworkReply::finished);
        QVERIFY(finished.wait(5000));
        received += reply->readAll();
        // Qt's client does not always flag a chunked body cut by a close, so
        // the drop shows in what arrived rather than in the reply's error.
        if (!failed)
            QCOMPARE(reply->error(), QNetworkReply::NoError);
        QVERIFY(reply->header(QNetworkRequest::ContentTypeHeader).toString().contains("text/event-stream"));
        QCOMPARE(int(received.count("\n\n")), events);
        if (!failed)
            QVERIFY(received.endsWith("event: final\ndata: {}\n\n"));
        QVERIFY(received.startsWith("id: 1\nevent: status\ndata: working\n\n"));
        QVERIFY(!failed || !received.contains("delta"));
        delete reply;
    }
};

QTEST_GUILESS_MAIN(TestLoopback)
#include "tst_loopback.moc"
