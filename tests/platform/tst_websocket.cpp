#include "platform/WebSocketTask.h"
#include "support/LoopbackHttpServer.h"
#include "support/LoopbackWebSocketServer.h"

#include <QTcpServer>
#include <QTest>

using namespace qs;
using namespace qs::test;

namespace {

struct SocketRecorder {
    QStringList events;
    QStringList texts;
    QList<QByteArray> binaries;
    int closes = 0;
    int closeCode = -1;
    QString closeReason;
    std::optional<Error> error;

    WebSocketTaskDelegate delegate()
    {
        WebSocketTaskDelegate d;
        d.didOpen = [this](WebSocketTask &) { events << "open"; };
        d.didReceiveText = [this](WebSocketTask &, const QString &t) { texts << t; };
        d.didReceiveBinary = [this](WebSocketTask &, const QByteArray &b) { binaries << b; };
        d.didReceivePong = [this](WebSocketTask &, quint64, const QByteArray &payload) { events << "pong " + QString::fromUtf8(payload); };
        d.didClose = [this](WebSocketTask &, int code, const QString &reason, const std::optional<Error> &e) {
            events << "close";
            ++closes;
            closeCode = code;
            closeReason = reason;
            error = e;
        };
        return d;
    }
    bool waitClosed(int ms = 5000) { return QTest::qWaitFor([this] { return closes > 0; }, ms); }
    bool waitOpen(int ms = 5000) { return QTest::qWaitFor([this] { return events.contains("open"); }, ms); }
    int code() const { return error ? error->code : 0; }
};

} // namespace

class TestWebSocket : public QObject {
    Q_OBJECT

private slots:
    void echoesAndClosesOnce()
    {
        LoopbackWebSocketServer server;
        QVERIFY(server.start());
        server.onTextMessage([](const QString &t) { return QList<QString>{"echo:" + t}; });
        SocketRecorder rec;
        UrlRequest request(server.url("/ws/inbox"));
        request.setHeader("Authorization", "Bearer token");
        WebSocketTask task(request, rec.delegate());
        QVERIFY(!task.sendText("too early"));
        task.resume();
        QVERIFY(rec.waitOpen());
        QCOMPARE(server.upgrades().value(0).path, QStringLiteral("/ws/inbox"));
        QCOMPARE(server.upgrades().value(0).header("Authorization"), QByteArray("Bearer token"));

        QVERIFY(task.sendText("hello"));
        QVERIFY(QTest::qWaitFor([&] { return rec.texts.size() == 1; }, 3000));
        QCOMPARE(rec.texts.first(), QStringLiteral("echo:hello"));
        QVERIFY(task.sendBinary("raw"));
        QVERIFY(server.waitForMessages(2));
        QCOMPARE(server.receivedBinaryMessages(), QList<QByteArray>{"raw"});
        server.sendBinaryToAll("down");
        QVERIFY(QTest::qWaitFor([&] { return rec.binaries.size() == 1; }, 3000));
        QVERIFY(task.sendPing("p1"));
        QVERIFY(QTest::qWaitFor([&] { return rec.events.contains("pong p1"); }, 3000));

        task.cancel(1000, "done");
        task.cancel(1000, "again");
        QVERIFY(rec.waitClosed());
        QTest::qWait(100);
        QCOMPARE(rec.closes, 1);
        QCOMPARE(rec.closeCode, 1000);
        QCOMPARE(rec.code(), int(UrlError::Cancelled));
        QCOMPARE(task.state(), WebSocketTask::State::Completed);
        QVERIFY(QTest::qWaitFor([&] { return server.receivedCloseCodes() == QList<int>{1000}; }, 3000));
        QVERIFY(!task.sendText("too late"));
    }

    void reportsHowTheConnectionEnded_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("closeCode");
        QTest::addColumn<int>("code");
        QTest::newRow("server close frame") << "close" << 4001 << 0;
        QTest::newRow("connection dropped") << "abort" << 0 << int(UrlError::NetworkConnectionLost);
        QTest::newRow("message over maximum") << "big" << 1009 << int(UrlError::DataLengthExceedsMaximum);
    }

    void reportsHowTheConnectionEnded()
    {
        QFETCH(QString, how);
        QFETCH(int, closeCode);
        QFETCH(int, code);
        LoopbackWebSocketServer server;
        QVERIFY(server.start());
        SocketRecorder rec;
        WebSocketTask task(UrlRequest(server.url()), rec.delegate());
        task.setMaximumMessageSize(1000);
        task.resume();
        QVERIFY(rec.waitOpen());
        QVERIFY(server.waitForConnections(1));
        if (how == "close")
            server.closeAll(QWebSocketProtocol::CloseCode(4001), "bye");
        else if (how == "abort")
            server.abortAll();
        else
            server.sendToAll(QString(2000, u'x'));
        QVERIFY(rec.waitClosed());
        QTest::qWait(100);
        QCOMPARE(rec.closes, 1);
        QCOMPARE(rec.closeCode, closeCode);
        QCOMPARE(rec.code(), code);
        if (how == "close")
            QCOMPARE(rec.closeReason, QStringLiteral("bye"));
        QVERIFY(rec.texts.isEmpty());
    }

    void failsToConnect_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("status");
        QTest::newRow("refused port") << "refused" << int(UrlError::CannotConnectToHost) << 0;
        QTest::newRow("handshake 401") << "401" << int(UrlError::BadServerResponse) << 401;
        QTest::newRow("handshake 429") << "429" << int(UrlError::BadServerResponse) << 429;
        QTest::newRow("handshake never answered") << "silent" << int(UrlError::TimedOut) << 0;
    }

    void failsToConnect()
    {
        QFETCH(QString, how);
        QFETCH(int, code);
        QFETCH(int, status);
        LoopbackHttpServer http;
        QVERIFY(http.start());
        http.route("GET", "/ws", Reply{.status = how.toInt(), .headers = {{"Retry-After", "3"}}, .body = "no"});
        http.route("GET", "/silent", Reply{.body = "x", .delayMs = 5000});
        QUrl url = http.url(how == "silent" ? "/silent" : "/ws");
        url.setScheme("ws");
        if (how == "refused") {
            QTcpServer closed;
            closed.listen(QHostAddress::LocalHost, 0);
            url = QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(closed.serverPort()));
        }
        SocketRecorder rec;
        UrlRequest request(url);
        request.timeoutSeconds = 0.5;
        WebSocketTask task(request, rec.delegate());
        task.resume();
        QVERIFY(rec.waitClosed());
        QTest::qWait(100);
        QCOMPARE(rec.closes, 1);
        QCOMPARE(rec.events, QStringList{"close"});
        QCOMPARE(rec.code(), code);
        QCOMPARE(task.handshakeStatusCode(), status);
    }

    void cancelBeforeOpenAndLostContext()
    {
        LoopbackWebSocketServer server;
        QVERIFY(server.start());
        SocketRecorder early;
        WebSocketTask first(UrlRequest(server.url()), early.delegate());
        first.resume();
        first.cancel();
        QCOMPARE(early.closes, 0); // never from inside the call
        QVERIFY(early.waitClosed());
        QCOMPARE(early.code(), int(UrlError::Cancelled));
        QVERIFY(!early.events.contains("open"));

        // Messages for a receiver that is gone are dropped, and so is the close.
        SocketRecorder late;
        auto *context = new QObject;
        WebSocketTaskDelegate d = late.delegate();
        d.context = context;
        d.bindToContext = true;
        WebSocketTask second(UrlRequest(server.url()), d);
        second.resume();
        QVERIFY(late.waitOpen());
        delete context;
        server.sendToAll("anyone?");
        QTest::qWait(200);
        server.closeAll();
        QTest::qWait(200);
        QVERIFY(late.texts.isEmpty());
        QCOMPARE(late.closes, 0);
    }
};

QTEST_GUILESS_MAIN(TestWebSocket)
#include "tst_websocket.moc"
