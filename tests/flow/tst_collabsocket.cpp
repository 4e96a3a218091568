// The collaboration socket against real WebSocket and HTTP servers on
// 127.0.0.1: room URL and handshake, frame bounds, terminal outcomes and the
// reconnect back-off.

#include "flow/FlowSocketClient.h"
#include "platform/Json.h"
#include "support/LoopbackHttpServer.h"
#include "support/LoopbackWebSocketServer.h"
#include "support/TestHome.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace qs;
using namespace qs::test;

namespace {

QByteArray nested(int depth)
{
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

// An envelope of exactly `size` bytes: {"event":"x","data":{"p":"aaa..."}}.
QByteArray envelopeOfSize(qint64 size, const QByteArray &event = "presence_update")
{
    const QByteArray head = "{\"event\":\"" + event + "\",\"data\":{\"ok\":true,\"p\":\"";
    const QByteArray tail = "\"}}";
    return head + QByteArray(size - head.size() - tail.size(), 'a') + tail;
}

QString frame(const QString &event, const QJsonObject &data)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("event"), event}, {QStringLiteral("data"), data}})
                                 .toJson(QJsonDocument::Compact));
}

// A scheduler that keeps what it is given, so a test runs each piece of
// work when it chooses.
struct HeldWork {
    QList<int> delaysMs;
    QList<std::function<void()>> work;

    FlowSocketClient::Scheduler scheduler()
    {
        return [this](int delayMs, QObject *, std::function<void()> item) {
            delaysMs.append(delayMs);
            work.append(std::move(item));
        };
    }
    void runNext()
    {
        auto item = work.takeFirst();
        item();
    }
};

struct Events {
    QStringList errors;
    QStringList sendFailures;
    int connected = 0;
    int reconnected = 0;
    int disconnected = 0;
    QList<int> refusedStatuses;
    QList<boost::json::object> presence;
    QList<boost::json::object> joined;

    void bind(FlowSocketClient &client)
    {
        client.onError = [this](const QString &message) { errors.append(message); };
        client.onSendFailure = [this](const QString &event) { sendFailures.append(event); };
        client.onConnected = [this] { ++connected; };
        client.onReconnected = [this] { ++reconnected; };
        client.onDisconnected = [this] { ++disconnected; };
        client.onHandshakeRefused = [this](int status) { refusedStatuses.append(status); };
        client.onPresenceUpdate = [this](const boost::json::object &data) { presence.append(data); };
        client.onJoinedFlow = [this](const boost::json::object &data) { joined.append(data); };
    }
};

FlowSocketClient::Configuration configFor(const QString &base)
{
    return {QUrl(base), [] { return std::optional<QString>(QStringLiteral("token-1")); },
            [] { return std::optional<QString>(QStringLiteral("device-1")); }};
}

// The client under test with its callbacks recorded. With heldWork its
// retries wait in `held` until the test runs them.
struct Subject {
    FlowSocketClient client;
    Events events;
    HeldWork held;

    explicit Subject(bool heldWork = false)
    {
        events.bind(client);
        if (heldWork)
            client.setSchedulerForTesting(held.scheduler());
    }

    // Points the client at 127.0.0.1:port and joins room F1 as Ann.
    void joinF1(quint16 port)
    {
        client.configure(configFor(QStringLiteral("http://127.0.0.1:%1").arg(port)));
        client.joinFlow(QStringLiteral("F1"), std::nullopt, std::nullopt, QStringLiteral("Ann"));
    }
};

} // namespace

class TestCollabSocket : public QObject {
    Q_OBJECT

private slots:
    void socketURL_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("ownerId");
        QTest::addColumn<QString>("flowPath");
        QTest::addColumn<QString>("userName");
        QTest::addColumn<QString>("expected");
        QTest::newRow("http with path") << "http://h.test/api/" << "" << "" << "Ann"
                                        << "ws://h.test/api/ws?flow_id=F1&user_name=Ann";
        QTest::newRow("https") << "https://h.test" << "" << "" << "Ann" << "wss://h.test/ws?flow_id=F1&user_name=Ann";
        QTest::newRow("upper-case WSS kept") << "WSS://h.test/" << "" << "" << "Ann"
                                             << "wss://h.test/ws?flow_id=F1&user_name=Ann";
        QTest::newRow("other scheme") << "ftp://h.test" << "" << "" << "Ann" << "wss://h.test/ws?flow_id=F1&user_name=Ann";
        QTest::newRow("owner, path and space")
            << "https://h.test/x?old=1" << "u1" << "flow_users/u1/flows/f1" << "Ann Lee"
            << "wss://h.test/x/ws?flow_id=F1&owner_id=u1&flow_path=flow_users%2Fu1%2Fflows%2Ff1&user_name=Ann%20Lee";
    }

    void socketURL()
    {
        QFETCH(QString, base);
        QFETCH(QString, ownerId);
        QFETCH(QString, flowPath);
        QFETCH(QString, userName);
        QFETCH(QString, expected);
        FlowSocketClient::RoomIdentity room{QStringLiteral("F1"),
                                            ownerId.isEmpty() ? std::nullopt : std::optional<QString>(ownerId),
                                            flowPath.isEmpty() ? std::nullopt : std::optional<QString>(flowPath),
                                            userName};
        const auto url = FlowSocketClient::socketURL(QUrl(base), room);
        QVERIFY(url);
        QCOMPARE(url->toString(QUrl::FullyEncoded), expected);
    }

    void parseFrame_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("outcome"); // ignored, oversized or the event name
        QTest::newRow("64 levels") << QByteArray("{\"event\":\"x\",\"data\":" + nested(62) + "}") << "x";
        QTest::newRow("65 levels") << QByteArray("{\"event\":\"x\",\"data\":" + nested(64) + "}") << "ignored";
        QTest::newRow("array root") << QByteArray("[1,2]") << "ignored";
        QTest::newRow("text after root") << QByteArray("{\"event\":\"x\"} x") << "ignored";
        QTest::newRow("second root") << QByteArray("{\"event\":\"x\"}{}") << "ignored";
        QTest::newRow("control byte in string") << QByteArray("{\"event\":\"a\nb\"}") << "ignored";
        QTest::newRow("unterminated string") << QByteArray("{\"event\":\"x}") << "ignored";
        QTest::newRow("bare value of 257 bytes")
            << QByteArray("{\"event\":\"x\",\"n\":" + QByteArray(257, '1') + "}") << "ignored";
        QTest::newRow("bare value of 256 bytes")
            << QByteArray("{\"event\":\"x\",\"n\":" + QByteArray(256, '1') + "}") << "x";
        QTest::newRow("name of 80") << QByteArray("{\"event\":\"" + QByteArray(80, 'e') + "\"}") << QString(80, u'e');
        QTest::newRow("name of 81") << QByteArray("{\"event\":\"" + QByteArray(81, 'e') + "\"}") << "ignored";
        QTest::newRow("event not a string") << QByteArray("{\"event\":3}") << "ignored";
        QTest::newRow("data not an object") << QByteArray("{\"event\":\"x\",\"data\":[]}") << "x";
        QTest::newRow("exactly the cap") << envelopeOfSize(FlowSocketClient::kMaxInboundFrameBytes) << "presence_update";
        QTest::newRow("one byte over") << envelopeOfSize(FlowSocketClient::kMaxInboundFrameBytes + 1) << "oversized";
    }

    void parseFrame()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, outcome);
        const auto parsed = FlowSocketClient::parseFrame(bytes);
        if (outcome == QLatin1String("ignored"))
            QVERIFY(std::holds_alternative<FlowSocketClient::Ignored>(parsed));
        else if (outcome == QLatin1String("oversized"))
            QVERIFY(std::holds_alternative<FlowSocketClient::Oversized>(parsed));
        else
            QCOMPARE(std::get<FlowSocketClient::Event>(parsed).name, outcome);
    }

    void terminalClassification_data()
    {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<int>("expected"); // 0 none, 1 deleted, 2 revoked
        QTest::newRow("code 404 as text") << QByteArray(R"({"code":"404"})") << 1;
        QTest::newRow("code 404.0") << QByteArray(R"({"code":404.0})") << 1;
        QTest::newRow("code 403") << QByteArray(R"({"code":403,"message":"nope"})") << 0;
        QTest::newRow("reason in capitals") << QByteArray(R"({"reason":"FLOW_REPLACED"})") << 1;
        QTest::newRow("message") << QByteArray(R"({"message":"Flow No Longer Exists"})") << 1;
        QTest::newRow("revoked reason") << QByteArray(R"({"reason":"access_revoked"})") << 2;
        QTest::newRow("revoked message") << QByteArray(R"({"message":"Access to this flow was removed"})") << 2;
        QTest::newRow("other") << QByteArray(R"({"reason":"busy","code":"4x4"})") << 0;
    }

    void terminalClassification()
    {
        QFETCH(QByteArray, payload);
        QFETCH(int, expected);
        const auto outcome = FlowSocketClient::terminalFlowAccessFailure(*json::parseObject(payload));
        const int got = !outcome ? 0 : (*outcome == FlowSocketClient::TerminalFlowAccessFailure::Deleted ? 1 : 2);
        QCOMPARE(got, expected);
    }

    void connectNeedsConfigurationAndRoom()
    {
        FlowSocketClient client;
        Events events;
        events.bind(client);
        client.connect();
        QCOMPARE(events.errors, QStringList{QStringLiteral("Socket client is not configured")});
        QVERIFY(!client.hasTask());

        client.configure(configFor(QStringLiteral("http://127.0.0.1:1")));
        client.connect();
        QVERIFY(client.shouldReconnect());
        QVERIFY(!client.hasTask()); // no room yet
    }

    void handshakeCarriesTokenAndRoomAndJoinsOnOpenSocket()
    {
        TestHome home;
        LoopbackWebSocketServer server;
        QVERIFY(server.start());
        Subject s;
        s.client.configure(configFor(QStringLiteral("http://127.0.0.1:%1/api/").arg(server.port())));
        s.client.joinFlow(QStringLiteral("F1"), QStringLiteral("u1"), std::nullopt, QStringLiteral("Ann"));
        QTRY_COMPARE(s.events.connected, 1);
        QCOMPARE(server.upgrades().first().path, QStringLiteral("/api/ws"));
        QCOMPARE(server.upgrades().first().query, QStringLiteral("flow_id=F1&owner_id=u1&user_name=Ann"));
        QCOMPARE(server.upgrades().first().header("Authorization"), QByteArray("Bearer token-1"));
        QCOMPARE(server.upgrades().first().header("X-Device-Session"), QByteArray("device-1"));

        // The same room under another user name: "join_flow" on the open socket.
        s.client.joinFlow(QStringLiteral("F1"), QStringLiteral("u1"), std::nullopt, QStringLiteral("Ann L"));
        QVERIFY(server.waitForMessages(1));
        const QJsonObject join = QJsonDocument::fromJson(server.receivedMessages().first().toUtf8()).object();
        QCOMPARE(join.value(QStringLiteral("event")).toString(), QStringLiteral("join_flow"));
        QCOMPARE(join.value(QStringLiteral("data")).toObject().value(QStringLiteral("user_name")).toString(),
                 QStringLiteral("Ann L"));
        QVERIFY(!join.value(QStringLiteral("data")).toObject().contains(QStringLiteral("flow_path")));
        QCOMPARE(server.connectionCount(), 1);

        // Another room: the socket is closed normally and a new one opens;
        // the old socket's close is not reported as a drop.
        s.client.joinFlow(QStringLiteral("F2"), std::nullopt, std::nullopt, QStringLiteral("Ann"));
        QVERIFY(server.waitForConnections(2));
        QTRY_COMPARE(server.receivedCloseCodes(), QList<int>{1000});
        QTRY_COMPARE(s.events.reconnected, 1);
        QCOMPARE(s.events.disconnected, 0);
        QCOMPARE(server.upgrades().last().query, QStringLiteral("flow_id=F2&user_name=Ann"));
    }

    void inboundFramesAtAndOverTheCap()
    {
        TestHome home;
        LoopbackWebSocketServer server;
        QVERIFY(server.start());
        Subject s;
        s.joinF1(server.port());
        QTRY_COMPARE(s.events.connected, 1);

        server.sendToAll(QString::fromLatin1(envelopeOfSize(FlowSocketClient::kMaxInboundFrameBytes)));
        QTRY_COMPARE_WITH_TIMEOUT(s.events.presence.size(), 1, 20000);
        QVERIFY(s.client.isConnected());

        server.sendToAll(QString::fromLatin1(envelopeOfSize(FlowSocketClient::kMaxInboundFrameBytes + 1)));
        QTRY_COMPARE_WITH_TIMEOUT(s.events.errors,
                                  QStringList{QStringLiteral("Collaboration sent an oversized frame and was closed.")},
                                  20000);
        QVERIFY(!s.client.shouldReconnect());
        QVERIFY(!s.client.hasTask());
        QCOMPARE(s.events.disconnected, 0);
        QTest::qWait(50);
        QCOMPARE(server.connectionCount(), 1);
    }

    void outboundFramesAtAndOverTheCap()
    {
        TestHome home;
        LoopbackWebSocketServer server;
        QVERIFY(server.start());
        Subject s;
        s.joinF1(server.port());
        QTRY_COMPARE(s.events.connected, 1);

        // {"event":"cursor","data":{"p":"..."}} at exactly the cap, then one more.
        const qint64 overhead = QByteArray(R"({"event":"cursor","data":{"p":""}})").size();
        boost::json::object data;
        data["p"] = std::string(size_t(FlowSocketClient::kMaxOutboundFrameBytes - overhead), 'a');
        QVERIFY(s.client.emitEvent(QStringLiteral("cursor"), data));
        QVERIFY(server.waitForMessages(1, 20000));
        QCOMPARE(server.receivedMessages().first().size(), FlowSocketClient::kMaxOutboundFrameBytes);

        data["p"] = std::string(size_t(FlowSocketClient::kMaxOutboundFrameBytes - overhead + 1), 'a');
        QVERIFY(!s.client.emitEvent(QStringLiteral("cursor"), data));
        QCOMPARE(s.events.sendFailures, QStringList{QStringLiteral("cursor")});
    }

    // What ends a room for good, and what does not.
    void terminalOutcomes()
    {
        TestHome home;
        LoopbackWebSocketServer server;
        QVERIFY(server.start());
        Subject s(true);
        s.joinF1(server.port());
        QTRY_COMPARE(s.events.connected, 1);

        // A failed join without a terminal sign keeps the connection.
        server.sendToAll(frame(QStringLiteral("joined_flow"), {{QStringLiteral("ok"), false}, {QStringLiteral("message"), QStringLiteral("Busy")}}));
        server.sendToAll(frame(QStringLiteral("error"), {{QStringLiteral("code"), 403}, {QStringLiteral("message"), QStringLiteral("Denied")}}));
        QTRY_COMPARE(s.events.errors, (QStringList{QStringLiteral("Busy"), QStringLiteral("Denied")}));
        QVERIFY(s.client.isConnected());
        // A state without "ok" true is dropped.
        int states = 0;
        s.client.onFlowState = [&states](const boost::json::object &, const std::optional<QString> &, std::optional<qint64>) { ++states; };
        server.sendToAll(frame(QStringLiteral("flow_state"), {{QStringLiteral("flow"), QJsonObject{}}}));
        server.sendToAll(frame(QStringLiteral("flow_state"), {{QStringLiteral("ok"), true}, {QStringLiteral("flow"), 3}}));
        server.sendToAll(frame(QStringLiteral("flow_state"), {{QStringLiteral("ok"), true}, {QStringLiteral("flow"), QJsonObject{}}}));
        QTRY_COMPARE(states, 1);

        server.sendToAll(frame(QStringLiteral("flow_deleted"), {}));
        QTRY_COMPARE(s.events.errors.size(), 3);
        QCOMPARE(s.events.errors.last(), QStringLiteral("This shared flow no longer exists."));
        QVERIFY(!s.client.shouldReconnect());
        QVERIFY(s.held.work.isEmpty());

        // A close reason "flow_deleted" ends it the same way.
        s.client.joinFlow(QStringLiteral("F1"), std::nullopt, std::nullopt, QStringLiteral("Ann"));
        QTRY_COMPARE(server.openConnectionCount(), 1);
        QTRY_VERIFY(s.client.isConnected());
        server.closeAll(QWebSocketProtocol::CloseCodeNormal, QStringLiteral("flow_deleted"));
        QTRY_COMPARE(s.events.errors.size(), 4);
        QCOMPARE(s.events.errors.last(), QStringLiteral("This shared flow no longer exists."));
        QVERIFY(!s.client.shouldReconnect());
        QVERIFY(s.held.work.isEmpty());

        // A revoked join never reconnects.
        s.client.joinFlow(QStringLiteral("F1"), std::nullopt, std::nullopt, QStringLiteral("Ann"));
        QTRY_VERIFY(s.client.isConnected());
        server.sendToAll(frame(QStringLiteral("joined_flow"), {{QStringLiteral("ok"), false}, {QStringLiteral("reason"), QStringLiteral("access_revoked")}}));
        QTRY_COMPARE(s.events.errors.last(), QStringLiteral("Your access to this shared flow was revoked."));
        QVERIFY(!s.client.shouldReconnect());
        QVERIFY(!s.client.hasTask());
    }

    void refusedHandshakes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("retries");
        QTest::newRow("401") << 401 << "Unauthorized (HTTP 401)" << true;
        QTest::newRow("403") << 403 << "Your access to this shared flow was revoked (HTTP 403)." << false;
        QTest::newRow("404") << 404 << "This shared flow no longer exists (HTTP 404)." << false;
        QTest::newRow("503") << 503 << "Connection refused (HTTP 503)" << true;
    }

    void refusedHandshakes()
    {
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(bool, retries);
        TestHome home;
        LoopbackHttpServer http;
        QVERIFY(http.start());
        http.route("GET", QStringLiteral("/ws"), Reply{.status = status});
        Subject s(true);
        s.joinF1(http.port());
        QTRY_COMPARE(s.events.errors, QStringList{message});
        QCOMPARE(s.events.refusedStatuses, QList<int>{status});
        QCOMPARE(s.client.shouldReconnect(), retries);
        QCOMPARE(s.held.work.size(), retries ? 1 : 0);
        QCOMPARE(s.events.disconnected, 0);
    }

    // Refused connections back off 1, 2, 4, 8, 16, 30, 30 s; an open resets it.
    void backOffAndReset()
    {
        TestHome home;
        LoopbackHttpServer http;
        QVERIFY(http.start());
        http.route("GET", QStringLiteral("/ws"), Reply{.status = 502});
        LoopbackWebSocketServer server;
        QVERIFY(server.start());
        Subject s(true);
        s.joinF1(http.port());
        for (int i = 1; i < 7; ++i) {
            QTRY_COMPARE(s.held.work.size(), 1);
            s.held.runNext();
        }
        QTRY_COMPARE(s.held.work.size(), 1);
        QCOMPARE(s.held.delaysMs, (QList<int>{1000, 2000, 4000, 8000, 16000, 30000, 30000}));

        // The next attempt reaches a working room; a later drop starts at 1 s.
        s.client.configure(configFor(QStringLiteral("http://127.0.0.1:%1").arg(server.port())));
        s.held.runNext();
        QTRY_COMPARE(s.events.connected, 1);
        QCOMPARE(s.client.reconnectAttempt(), 0);
        server.abortAll();
        QTRY_COMPARE(s.events.disconnected, 1);
        QTRY_COMPARE(s.held.work.size(), 1);
        QCOMPARE(s.held.delaysMs.last(), 1000);
        s.held.runNext();
        QTRY_COMPARE(s.events.reconnected, 1);
    }
};

QTEST_GUILESS_MAIN(TestCollabSocket)
#include "tst_collabsocket.moc"
