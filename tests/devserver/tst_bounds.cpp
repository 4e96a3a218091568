// The development backend's own limits and refusals, seen over plain HTTP
// and WebSocket: what it refuses, with which status and error body, and what
// survives a restart.

#include "DevServerFixture.h"

#include "support/TestHome.h"

#include <QTest>

using namespace qs::test;

namespace {

const QString kPassword = QStringLiteral("correct horse battery");

QJsonObject flowBody(const QString &id, const QJsonArray &grid)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("name"), QStringLiteral("Bounds")},
            {QStringLiteral("format"), QStringLiteral("Policy")},
            {QStringLiteral("flowData"), grid},
            {QStringLiteral("dateCreated"), QStringLiteral("2026-01-02T03:04:05Z")},
            {QStringLiteral("lastModified"), QStringLiteral("2026-01-02T03:04:05Z")}};
}

QByteArray compactJson(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

class DevServerBounds : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    DevServerProcess m_server;
    QString m_token;

    QString dataFolder() const { return m_home->path() + QStringLiteral("/devserver"); }

private slots:
    // One server for the whole program: starting one is the slow part.
    void initTestCase()
    {
        m_home = std::make_unique<TestHome>();
        QVERIFY(m_server.start(dataFolder()));
        m_token = registerByHand(m_server, QStringLiteral("bounds@example.org"), kPassword);
        QVERIFY(!m_token.isEmpty());
    }

    void cleanupTestCase()
    {
        m_server.stop();
        m_home.reset();
    }

    // Every refusal carries a slug under "error" and a sentence under "message".
    void refusals_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");

        const QString id = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");
        QJsonArray wideRow;
        for (int i = 0; i < 17; ++i)
            wideRow.append(QStringLiteral("cell"));
        QJsonObject undated = flowBody(id, {});
        undated.remove(QStringLiteral("dateCreated"));

        QTest::newRow("not an object") << QByteArray("POST") << "/login" << QByteArray("[1,2]") << false << 400
                                       << "invalid_json";
        QTest::newRow("nested too deep")
            << QByteArray("POST") << "/login"
            << QByteArray("{\"a\":" + QByteArray(100, '[') + QByteArray(100, ']') + "}") << false << 400
            << "invalid_json";
        QTest::newRow("body over the cap")
            << QByteArray("POST") << "/login"
            << QByteArray("{\"email\":\"" + QByteArray(70000, 'a') + "\"}") << false << 413 << "payload_too_large";
        QTest::newRow("wrong method") << QByteArray("GET") << "/login" << QByteArray() << false << 405
                                      << "method_not_allowed";
        QTest::newRow("unknown route") << QByteArray("GET") << "/no_such_route" << QByteArray() << true << 404
                                       << "not_found";
        QTest::newRow("no session") << QByteArray("GET") << "/get_profile" << QByteArray() << false << 401
                                    << "missing_token";
        QTest::newRow("old registration protocol")
            << QByteArray("POST") << "/register_request"
            << compactJson({{QStringLiteral("email"), QStringLiteral("x@example.org")},
                            {QStringLiteral("age_confirmed"), true},
                            {QStringLiteral("registration_protocol"), 1}})
            << false << 400 << "registration_protocol_required";
        QTest::newRow("row of 17 cells")
            << QByteArray("POST") << "/save_flow" << compactJson(flowBody(id, QJsonArray{wideRow})) << true << 400
            << "invalid_flow";
        QTest::newRow("cell over 1 MiB")
            << QByteArray("POST") << "/save_flow"
            << compactJson(flowBody(id, QJsonArray{QJsonArray{QString(1048577, u'x')}})) << true << 400
            << "invalid_flow";
        QTest::newRow("flow without dates") << QByteArray("POST") << "/save_flow" << compactJson(undated) << true
                                            << 400 << "invalid_flow";
        QTest::newRow("flow id not a UUID")
            << QByteArray("POST") << "/save_flow" << compactJson(flowBody(QStringLiteral("../x"), {})) << true << 400
            << "invalid_flow";
        QTest::newRow("unknown flow") << QByteArray("POST") << "/fetch_flow"
                                      << compactJson({{QStringLiteral("id"), id}}) << true << 404 << "not_found";
        QTest::newRow("unknown share code")
            << QByteArray("POST") << "/join_flow"
            << compactJson({{QStringLiteral("share_code"), QStringLiteral("FLOW-abc-") + id + QStringLiteral("-ABCDEF12")}})
            << true << 404 << "invalid_share_code";
        QTest::newRow("team formats") << QByteArray("GET") << "/team/formats" << QByteArray() << true << 404
                                      << "no_team";
        QTest::newRow("AI call") << QByteArray("POST") << "/debate_chat" << QByteArray("{}") << true << 503
                                 << "unavailable";
    }

    void refusals()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(bool, signedIn);
        QFETCH(int, status);
        QFETCH(QString, error);
        const HttpAnswer answer = httpCall(m_server.origin(), method, path, body, signedIn ? m_token : QString());
        QCOMPARE(answer.status, status);
        QCOMPARE(answer.body.value(QStringLiteral("error")).toString(), error);
        QVERIFY(!answer.body.value(QStringLiteral("message")).toString().isEmpty());
    }

    // Guessing passwords stops after ten failures; resending a code waits.
    void quotas()
    {
        const QJsonObject guess{{QStringLiteral("email"), QStringLiteral("guesser@example.org")},
                                {QStringLiteral("password"), QStringLiteral("wrong guess")}};
        for (int i = 0; i < 10; ++i)
            QCOMPARE(postJson(m_server.origin(), QStringLiteral("/login"), guess).status, 401);
        const HttpAnswer limited = postJson(m_server.origin(), QStringLiteral("/login"), guess);
        QCOMPARE(limited.status, 429);
        QCOMPARE(limited.body.value(QStringLiteral("error")).toString(), QStringLiteral("rate_limited"));
        QCOMPARE(limited.body.value(QStringLiteral("status")).toBool(true), false);

        const HttpAnswer challenge = postJson(m_server.origin(), QStringLiteral("/register_request"),
                                              {{QStringLiteral("email"), QStringLiteral("later@example.org")},
                                               {QStringLiteral("age_confirmed"), true},
                                               {QStringLiteral("registration_protocol"), 2}});
        QCOMPARE(challenge.status, 200);
        QJsonObject resend{{QStringLiteral("registration_id"), challenge.body.value(QStringLiteral("registration_id"))},
                           {QStringLiteral("registration_secret"), challenge.body.value(QStringLiteral("registration_secret"))},
                           {QStringLiteral("registration_protocol"), 2}};
        const HttpAnswer tooSoon = postJson(m_server.origin(), QStringLiteral("/register_resend"), resend);
        QCOMPARE(tooSoon.status, 429);
        QCOMPARE(tooSoon.body.value(QStringLiteral("error")).toString(), QStringLiteral("resend_cooldown"));
        resend.insert(QStringLiteral("registration_secret"), QStringLiteral("not the secret"));
        const HttpAnswer forged = postJson(m_server.origin(), QStringLiteral("/register_resend"), resend);
        QCOMPARE(forged.body.value(QStringLiteral("error")).toString(), QStringLiteral("invalid_registration_challenge"));
    }

    // Accounts, sessions and flows live in the data folder: a restarted
    // server knows them, and tokens it signed before still pass.
    void dataSurvivesARestart()
    {
        const QString id = QStringLiteral("7C9E6679-7425-40DE-944B-E07FC1F90AE7");
        const HttpAnswer saved = postJson(m_server.origin(), QStringLiteral("/save_flow"),
                                          flowBody(id, QJsonArray{QJsonArray{QStringLiteral("kept")}}), m_token);
        QCOMPARE(saved.status, 200);

        m_server.stop();
        QVERIFY(m_server.start(dataFolder()));
        QVERIFY(!m_server.output().contains(QStringLiteral("schema migrated")));

        const HttpAnswer fetched =
            postJson(m_server.origin(), QStringLiteral("/fetch_flow"), {{QStringLiteral("id"), id}}, m_token);
        QCOMPARE(fetched.status, 200);
        QCOMPARE(fetched.body.value(QStringLiteral("flowData")).toArray().first().toArray().first().toString(),
                 QStringLiteral("kept"));
        const HttpAnswer signedIn = postJson(m_server.origin(), QStringLiteral("/login"),
                                             {{QStringLiteral("email"), QStringLiteral("bounds@example.org")},
                                              {QStringLiteral("password"), kPassword}});
        QCOMPARE(signedIn.status, 200);
    }

    // A socket needs a session and access to the flow it names; frames it
    // cannot read are answered with an error, and the socket stays.
    void socketRefusals()
    {
        const QString id = QStringLiteral("16FD2706-8BAF-433B-82EB-8C7FADA847DA");
        QCOMPARE(postJson(m_server.origin(), QStringLiteral("/save_flow"), flowBody(id, {}), m_token).status, 200);

        RoomClient anonymous;
        QVERIFY(!anonymous.connectTo(m_server.origin(), QString(), id, QStringLiteral("Nobody")));
        const QString stranger = registerByHand(m_server, QStringLiteral("stranger@example.org"), kPassword);
        RoomClient outsider;
        QVERIFY(!outsider.connectTo(m_server.origin(), stranger, id, QStringLiteral("Stranger")));
        // Refused at the handshake, with the statuses the client's socket reads.
        QVERIFY(waitUntil([&] { return m_server.output().contains(QStringLiteral("GET /ws (upgrade) 401")); }));
        QVERIFY(waitUntil([&] { return m_server.output().contains(QStringLiteral("GET /ws (upgrade) 404")); }));

        RoomClient owner;
        QVERIFY(owner.connectTo(m_server.origin(), m_token, id, QStringLiteral("Owner")));
        QVERIFY(owner.waitFor(QStringLiteral("connected")));
        owner.sendRaw("{\"event\":" + QByteArray(100, '[') + QByteArray(100, ']') + "}");
        QVERIFY(owner.waitFor(QStringLiteral("error")));
        owner.send(QStringLiteral("flow_delta"), {{QStringLiteral("flow_id"), id}});
        QVERIFY(owner.waitFor(QStringLiteral("error"), 1));
        owner.send(QStringLiteral("join_flow"), {{QStringLiteral("flow_id"), id}});
        const std::optional<RoomClient::Event> joined = owner.waitFor(QStringLiteral("joined_flow"));
        QVERIFY(joined);
        QCOMPARE(joined->data.value(QStringLiteral("ok")).toBool(), true);
        QVERIFY(owner.isOpen());

        // Outside the grid's bounds the whole mutation is refused.
        owner.send(QStringLiteral("flow_delta"),
                   {{QStringLiteral("flow_id"), id},
                    {QStringLiteral("writer_id"), QStringLiteral("w")},
                    {QStringLiteral("mutation_id"), QStringLiteral("m1")},
                    {QStringLiteral("mutation_seq"), 1},
                    {QStringLiteral("deltas"), QJsonArray{QJsonObject{{QStringLiteral("r"), 0},
                                                                      {QStringLiteral("c"), 16},
                                                                      {QStringLiteral("t"), QStringLiteral("x")},
                                                                      {QStringLiteral("v"), 1},
                                                                      {QStringLiteral("op_id"), QStringLiteral("o1")}}}}});
        const std::optional<RoomClient::Event> ack = owner.waitFor(QStringLiteral("flow_delta_ack"));
        QVERIFY(ack);
        QCOMPARE(ack->data.value(QStringLiteral("ok")).toBool(true), false);
        QCOMPARE(ack->data.value(QStringLiteral("reason")).toString(), QStringLiteral("invalid_delta"));

        // Signing out closes the session's sockets.
        QCOMPARE(postJson(m_server.origin(), QStringLiteral("/logout"), {}, m_token).status, 200);
        QVERIFY(waitUntil([&] { return !owner.isOpen(); }));
    }
};

QTEST_GUILESS_MAIN(DevServerBounds)
#include "tst_bounds.moc"
