// Whole user journeys: the application's own client code (backend client,
// account session, flow service) against the development backend.

#include "DevServerSession.h"

#include "core/AuthManager.h"
#include "core/FlowServiceFixture.h"
#include "core/LocalCacheManager.h"
#include "core/SyncManager.h"
#include "core/VeruRazaraz.h"
#include "core/FlowShareCode.h"
#include "platform/NotificationCenter.h"
#include "support/TestHome.h"

#include <QMessageAuthenticationCode>
#include <QTest>

using namespace qs;
using namespace qs::test;

namespace {

SavedFlow newFlow(const QString &name)
{
    SavedFlow flow;
    flow.name = name;
    flow.format = QStringLiteral("Policy");
    flow.flowData = {{QStringLiteral("1AC: inherency"), QStringLiteral("1NC: topicality")},
                     {QStringLiteral("plan text"), QString()}};
    flow.dateCreated = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
    flow.lastModified = flow.dateCreated;
    return flow;
}

using FlowResult = Collected<std::optional<SavedFlow>, std::optional<QString>>;
using BoolResult = Collected<bool, std::optional<QString>>;

// The same claims under a key this server never had.
QString resignedWithAnotherKey(const QString &token)
{
    const QList<QByteArray> parts = token.toLatin1().split('.');
    const QByteArray input = parts.value(0) + '.' + parts.value(1);
    const QByteArray mac = QMessageAuthenticationCode::hash(input, QByteArray(32, 'k'), QCryptographicHash::Sha256);
    return QString::fromLatin1(input + '.'
                               + mac.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// A room participant's view of the grid: the state it joined with, its own
// deltas once acknowledged as accepted, and everyone else's relayed deltas,
// applied in the order the events arrived.
QList<QStringList> replayGrid(const RoomClient &client, const QHash<QString, QJsonObject> &ownDeltas)
{
    QList<QStringList> grid;
    bool haveState = false;
    const auto apply = [&grid](const QJsonObject &delta) {
        const int r = delta.value(QStringLiteral("r")).toInt();
        const int c = delta.value(QStringLiteral("c")).toInt();
        while (grid.size() <= r)
            grid.append(QStringList());
        while (grid[r].size() <= c)
            grid[r].append(QString());
        grid[r][c] = delta.value(QStringLiteral("t")).toString();
    };
    for (const RoomClient::Event &event : client.events) {
        if (event.name == QLatin1String("flow_state") && !haveState) {
            haveState = true;
            for (const QJsonValue &row : event.data.value(QStringLiteral("flow")).toObject().value(QStringLiteral("flowData")).toArray()) {
                QStringList cells;
                for (const QJsonValue &cell : row.toArray())
                    cells.append(cell.toString());
                grid.append(cells);
            }
        } else if (event.name == QLatin1String("flow_delta")) {
            for (const QJsonValue &delta : event.data.value(QStringLiteral("deltas")).toArray())
                apply(delta.toObject());
        } else if (event.name == QLatin1String("flow_delta_ack")) {
            for (const QJsonValue &op : event.data.value(QStringLiteral("accepted_op_ids")).toArray())
                apply(ownDeltas.value(op.toString()));
        }
    }
    return grid;
}

QList<QStringList> gridOf(const QJsonObject &flow)
{
    QList<QStringList> grid;
    for (const QJsonValue &row : flow.value(QStringLiteral("flowData")).toArray()) {
        QStringList cells;
        for (const QJsonValue &cell : row.toArray())
            cells.append(cell.toString());
        grid.append(cells);
    }
    return grid;
}

} // namespace

class DevServerJourneys : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    DevServerProcess m_server;

    std::optional<SavedFlow> fetchFromServer(const QUuid &id)
    {
        FlowResult fetched;
        VeruRazaraz::shared().fetchFlow(id, std::nullopt, false, fetched.callback());
        if (!fetched.wait(20000))
            return std::nullopt;
        auto [flow, message] = fetched.last();
        if (!flow)
            qWarning() << "fetch failed:" << message.value_or(QString());
        return flow;
    }

private slots:
    void init() { startDevServerSession(m_home, m_server); }
    void cleanup() { stopDevServerSession(m_home, m_server); }

    // A newcomer registers, signs in, saves a flow and finds it on the server.
    void registerSignInSaveAndFetch()
    {
        const QString email = QStringLiteral("newcomer@example.org");
        const QString uid = registerWithClient(m_server, email);
        QVERIFY(!uid.isEmpty());

        // A wrong password is refused with the server's sentence.
        Result<QString> wrong = awaitTask(VeruRazaraz::shared().login(email, QStringLiteral("not the password"), true));
        QVERIFY(!wrong);
        QCOMPARE(wrong.error().code, 401);
        QCOMPARE(wrong.error().description, QStringLiteral("Incorrect e-mail address or password."));

        AuthManager manager;
        QVERIFY(signInWithClient(manager, email));
        QCOMPARE(manager.authState().userId, uid);
        QVERIFY(waitUntil([&] { return manager.userProfile().has_value(); }, 20000));
        QCOMPARE(manager.userProfile()->email, std::optional<QString>(email));

        const SavedFlow flow = newFlow(QStringLiteral("Round 1 vs Lincoln"));
        QVERIFY(saveToServer(flow, uid));
        const std::optional<SavedFlow> fetched = fetchFromServer(flow.id);
        QVERIFY(fetched);
        QCOMPARE(fetched->name, flow.name);
        QCOMPARE(fetched->flowData, flow.flowData);
        QCOMPARE(fetched->rev, std::optional<qint64>(1));
        QCOMPARE(fetched->routingOwnerId(), std::optional<QString>(uid));

        // The paged list carries it as a summary row.
        Collected<std::optional<QList<SavedFlow>>, std::optional<QString>> listed;
        VeruRazaraz::shared().fetchFlows(QStringLiteral("Policy"), listed.callback());
        QVERIFY(listed.wait(20000));
        const std::optional<QList<SavedFlow>> flows = std::get<0>(listed.last());
        QVERIFY2(flows, qPrintable(std::get<1>(listed.last()).value_or(QString())));
        QCOMPARE(flows->size(), 1);
        QCOMPARE(flows->first().id, flow.id);
        QVERIFY(flows->first().contentOmitted);
    }

    // An upload built on an older revision is answered 409 and announced.
    void staleSaveIsRejected()
    {
        const QString email = QStringLiteral("stale@example.org");
        const QString uid = registerWithClient(m_server, email);
        QVERIFY(!uid.isEmpty());
        AuthManager manager;
        QVERIFY(signInWithClient(manager, email));
        SavedFlow flow = newFlow(QStringLiteral("Quarterfinal"));
        QVERIFY(saveToServer(flow, uid));
        QVERIFY(fetchFromServer(flow.id));

        // Another device saves on top of revision 1.
        const std::optional<QString> token = VeruRazaraz::shared().currentSessionToken();
        QVERIFY(token);
        QJsonObject other = QJsonDocument::fromJson(json::writeCompact(flow.to_dict())).object();
        other.insert(QStringLiteral("name"), QStringLiteral("Edited elsewhere"));
        other.insert(QStringLiteral("base_rev"), 1);
        const HttpAnswer elsewhere = postJson(m_server.origin(), QStringLiteral("/save_flow"), other, *token);
        QCOMPARE(elsewhere.status, 200);
        QCOMPARE(elsewhere.body.value(QStringLiteral("rev")).toInt(), 2);

        std::atomic<int> rejections{0};
        const auto observer = NotificationCenter::defaultCenter().addObserverForObject(
            QStringLiteral("flowSaveRejectedAsStale"), QVariant::fromValue(flow.id), nullptr,
            [&](const Notification &) { ++rejections; });
        flow.name = QStringLiteral("Edited here");
        QVERIFY(saveToServer(flow, uid)); // the local save stands
        QVERIFY(waitUntil([&] { return rejections.load() == 1; }, 20000));
        NotificationCenter::defaultCenter().removeObserver(observer);

        const std::optional<SavedFlow> onServer = fetchFromServer(flow.id);
        QVERIFY(onServer);
        QCOMPARE(onServer->name, QStringLiteral("Edited elsewhere"));
        QCOMPARE(onServer->rev, std::optional<qint64>(2));
    }

    // Signing out ends the session on the server too; signing in again
    // brings the same account and its flows back, and so does the next start.
    void signOutAndInAgainRestoresTheSession()
    {
        const QString email = QStringLiteral("returning@example.org");
        const QString uid = registerWithClient(m_server, email);
        QVERIFY(!uid.isEmpty());
        auto manager = std::make_unique<AuthManager>();
        QVERIFY(signInWithClient(*manager, email));
        const SavedFlow flow = newFlow(QStringLiteral("Semifinal"));
        QVERIFY(saveToServer(flow, uid));
        QVERIFY(fetchFromServer(flow.id));
        const QString oldToken = VeruRazaraz::shared().currentSessionToken().value_or(QString());

        manager->signOut();
        QVERIFY(waitUntil([&] { return manager->authState().kind == AuthState::Kind::Unauthenticated; }, 20000));
        QVERIFY(!VeruRazaraz::shared().currentSessionToken());
        QVERIFY(waitUntil(
            [&] {
                return httpCall(m_server.origin(), "GET", QStringLiteral("/get_profile"), {}, oldToken).status == 401;
            },
            20000));

        QVERIFY(signInWithClient(*manager, email));
        QCOMPARE(manager->authState().userId, uid);
        Collected<std::optional<QList<SavedFlow>>, std::optional<QString>> listed;
        VeruRazaraz::shared().fetchAllFlows(true, listed.callback());
        QVERIFY(listed.wait(20000));
        const std::optional<QList<SavedFlow>> flows = std::get<0>(listed.last());
        QVERIFY(flows);
        QVERIFY(std::any_of(flows->cbegin(), flows->cend(), [&](const SavedFlow &f) { return f.id == flow.id; }));
        const std::optional<SavedFlow> fetched = fetchFromServer(flow.id);
        QVERIFY(fetched);
        QCOMPARE(fetched->name, flow.name);

        // The next start of the app finds the stored session and the server
        // confirms it.
        const qsizetype validations = m_server.output().count(QStringLiteral("POST /validate_token 200"));
        manager.reset();
        VeruRazaraz::resetSharedForTesting();
        AuthManager restarted;
        QCoro::waitFor(restarted.validateTokenOnStartup());
        QVERIFY(waitUntil([&] { return restarted.authState().isAuthenticated(); }, 20000));
        QCOMPARE(restarted.authState().userId, uid);
        QVERIFY(waitUntil([&] {
            return m_server.output().count(QStringLiteral("POST /validate_token 200")) > validations;
        }));
    }

    // Deleting the account from the app removes it on the server: the
    // e-mail address no longer signs in and the flows are gone.
    void deletingTheAccountRemovesItOnTheServer()
    {
        const QString email = QStringLiteral("leaving@example.org");
        const QString uid = registerWithClient(m_server, email);
        QVERIFY(!uid.isEmpty());
        AuthManager manager;
        QVERIFY(signInWithClient(manager, email));
        const SavedFlow flow = newFlow(QStringLiteral("Last round"));
        QVERIFY(saveToServer(flow, uid));
        QVERIFY(fetchFromServer(flow.id));
        const QString token = VeruRazaraz::shared().currentSessionToken().value_or(QString());

        BoolResult deleted;
        manager.deleteAccount(deleted.callback());
        QVERIFY(deleted.wait(20000));
        QVERIFY2(std::get<0>(deleted.last()), qPrintable(std::get<1>(deleted.last()).value_or(QString())));

        QCOMPARE(httpCall(m_server.origin(), "GET", QStringLiteral("/get_profile"), {}, token).status, 401);
        Result<QString> again = awaitTask(VeruRazaraz::shared().login(email, kPassword, true));
        QVERIFY(!again);
        QCOMPARE(again.error().code, 401);
    }

    // Only tokens this server signed, for sessions it still holds, pass.
    void foreignAndEndedTokensAreRefused()
    {
        const QString token = registerByHand(m_server, QStringLiteral("owner@example.org"), kPassword);
        QVERIFY(!token.isEmpty());
        QCOMPARE(httpCall(m_server.origin(), "GET", QStringLiteral("/get_profile"), {}, token).status, 200);

        DevServerProcess other;
        QVERIFY(other.start(m_home->path() + QStringLiteral("/other-devserver")));
        const QString otherToken = registerByHand(other, QStringLiteral("owner@example.org"), kPassword);
        QVERIFY(!otherToken.isEmpty());

        struct Case {
            const char *name;
            QString token;
            QString slug;
        };
        const Case cases[] = {
            {"another server's key", otherToken, QStringLiteral("invalid_token")},
            {"same claims, another key", resignedWithAnotherKey(token), QStringLiteral("invalid_token")},
            {"not a token", QStringLiteral("abc.def"), QStringLiteral("invalid_token")},
        };
        for (const Case &c : cases) {
            const HttpAnswer answer = httpCall(m_server.origin(), "GET", QStringLiteral("/get_profile"), {}, c.token);
            QVERIFY2(answer.status == 401, c.name);
            QVERIFY2(answer.body.value(QStringLiteral("error")).toString() == c.slug, c.name);
            QVERIFY2(!answer.body.value(QStringLiteral("message")).toString().isEmpty(), c.name);
        }

        // The client's validation call says "not valid" for the foreign token.
        const auto [valid, user] = awaitTask(VeruRazaraz::shared().validateSessionToken(otherToken));
        QVERIFY(!valid);
        QVERIFY(!user);

        QCOMPARE(postJson(m_server.origin(), QStringLiteral("/logout"), {}, token).status, 200);
        const HttpAnswer ended = httpCall(m_server.origin(), "GET", QStringLiteral("/get_profile"), {}, token);
        QCOMPARE(ended.status, 401);
        QCOMPARE(ended.body.value(QStringLiteral("error")).toString(), QStringLiteral("session_expired"));
    }

    // The owner shares a flow through the client; a second user joins with
    // the code, and both edit it live: they see each other, each other's
    // cells, and end with the same grid as the server.
    void twoClientsEditingOneFlowConverge()
    {
        const QString ownerEmail = QStringLiteral("captain@example.org");
        const QString ownerId = registerWithClient(m_server, ownerEmail);
        QVERIFY(!ownerId.isEmpty());
        AuthManager manager;
        QVERIFY(signInWithClient(manager, ownerEmail));
        const SavedFlow flow = newFlow(QStringLiteral("Final round"));
        QVERIFY(saveToServer(flow, ownerId));
        QVERIFY(fetchFromServer(flow.id));
        const QString ownerToken = VeruRazaraz::shared().currentSessionToken().value_or(QString());

        Collected<std::optional<QString>, std::optional<QString>> shared;
        VeruRazaraz::shared().generateShareCode(decoding::upperUuidText(flow.id), shared.callback());
        QVERIFY(shared.wait(20000));
        const std::optional<QString> code = std::get<0>(shared.last());
        QVERIFY2(code, qPrintable(std::get<1>(shared.last()).value_or(QString())));
        const std::optional<FlowShareCodeInput::Identity> identity = FlowShareCodeInput::identity(*code);
        QVERIFY(identity);
        QCOMPARE(identity->ownerID, ownerId);
        QCOMPARE(identity->flowID, flow.id);

        const QString partnerToken = registerByHand(m_server, QStringLiteral("partner@example.org"), kPassword);
        QVERIFY(!partnerToken.isEmpty());
        const HttpAnswer joined =
            postJson(m_server.origin(), QStringLiteral("/join_flow"), {{QStringLiteral("share_code"), *code}}, partnerToken);
        QCOMPARE(joined.status, 200);
        const Result<FlowJoinReceipt> receipt = FlowJoinReceipt::decode(joined.raw);
        QVERIFY(receipt);
        QCOMPARE(receipt->flowID, flow.id);
        QCOMPARE(receipt->ownerID, ownerId);

        const QString flowId = decoding::upperUuidText(flow.id);
        RoomClient owner;
        RoomClient partner;
        QVERIFY2(owner.connectTo(m_server.origin(), ownerToken, flowId, QStringLiteral("Captain")),
                 qPrintable(m_server.output().right(2000)));
        QVERIFY(partner.connectTo(m_server.origin(), partnerToken, flowId, QStringLiteral("Partner")));
        QVERIFY(owner.waitFor(QStringLiteral("connected")));
        owner.send(QStringLiteral("join_flow"), {{QStringLiteral("flow_id"), flowId},
                                                 {QStringLiteral("owner_id"), ownerId},
                                                 {QStringLiteral("user_name"), QStringLiteral("Captain")}});
        partner.send(QStringLiteral("join_flow"), {{QStringLiteral("flow_id"), flowId},
                                                   {QStringLiteral("owner_id"), ownerId},
                                                   {QStringLiteral("user_name"), QStringLiteral("Partner")}});
        const std::optional<RoomClient::Event> ownerJoined = owner.waitFor(QStringLiteral("joined_flow"));
        const std::optional<RoomClient::Event> partnerJoined = partner.waitFor(QStringLiteral("joined_flow"));
        QVERIFY(ownerJoined && partnerJoined);
        QCOMPARE(ownerJoined->data.value(QStringLiteral("role")).toString(), QStringLiteral("owner"));
        QCOMPARE(partnerJoined->data.value(QStringLiteral("role")).toString(), QStringLiteral("editor"));
        QVERIFY(owner.waitFor(QStringLiteral("flow_state")));
        QVERIFY(partner.waitFor(QStringLiteral("flow_state")));
        // Each sees both people in the room.
        QVERIFY(owner.waitFor(QStringLiteral("presence_update"), 0, [](const QJsonObject &data) {
            return data.value(QStringLiteral("active_users")).toArray().size() == 2;
        }));
        const QJsonObject versions = partnerJoined->data.value(QStringLiteral("cell_versions")).toObject();

        QHash<QString, QJsonObject> ownerDeltas;
        QHash<QString, QJsonObject> partnerDeltas;
        int ownerSeq = 0;
        int partnerSeq = 0;
        QHash<QString, QJsonObject> sentMutations;
        const auto edit = [&](RoomClient &client, QHash<QString, QJsonObject> &mine, int &seq, int r, int c,
                              const QString &text, qint64 version) {
            const QString op = QUuid::createUuid().toString(QUuid::WithoutBraces);
            const QJsonObject delta{{QStringLiteral("r"), r}, {QStringLiteral("c"), c}, {QStringLiteral("t"), text},
                                    {QStringLiteral("v"), version}, {QStringLiteral("op_id"), op}};
            mine.insert(op, delta);
            const bool isOwner = &client == &owner;
            const QString mutation = QUuid::createUuid().toString(QUuid::WithoutBraces);
            const QJsonObject payload{
                {QStringLiteral("flow_id"), flowId},
                {QStringLiteral("deltas"), QJsonArray{delta}},
                {QStringLiteral("client_id"), isOwner ? QStringLiteral("c-owner") : QStringLiteral("c-partner")},
                {QStringLiteral("writer_id"), isOwner ? QStringLiteral("w-owner") : QStringLiteral("w-partner")},
                {QStringLiteral("mutation_id"), mutation},
                {QStringLiteral("mutation_seq"), ++seq}};
            sentMutations.insert(mutation, payload);
            client.send(QStringLiteral("flow_delta"), payload);
            return mutation;
        };
        const auto ackFor = [](RoomClient &client, const QString &mutation) {
            return client.waitFor(QStringLiteral("flow_delta_ack"), 0, [mutation](const QJsonObject &data) {
                return data.value(QStringLiteral("mutation_id")).toString() == mutation;
            });
        };

        // Separate cells: both accepted, each relayed to the other.
        const QString a1 = edit(owner, ownerDeltas, ownerSeq, 0, 0, QStringLiteral("1AC: harms, owner"),
                                versions.value(QStringLiteral("0:0")).toInteger() + 1);
        const QString b1 = edit(partner, partnerDeltas, partnerSeq, 3, 2, QStringLiteral("2NC: new row, partner"),
                                versions.value(QStringLiteral("3:2")).toInteger() + 1);
        for (const auto &[client, mutation] : {std::pair{&owner, a1}, std::pair{&partner, b1}}) {
            const std::optional<RoomClient::Event> ack = ackFor(*client, mutation);
            QVERIFY(ack);
            QCOMPARE(ack->data.value(QStringLiteral("ok")).toBool(), true);
            QCOMPARE(ack->data.value(QStringLiteral("accepted_op_ids")).toArray().size(), 1);
        }
        QVERIFY(partner.waitFor(QStringLiteral("flow_delta")));
        QVERIFY(owner.waitFor(QStringLiteral("flow_delta")));

        // The same cell from both at the same version: one wins, the other
        // is told its version is stale, a rejection the client recovers from.
        const qint64 contested = versions.value(QStringLiteral("0:1")).toInteger() + 1;
        const QString a2 = edit(owner, ownerDeltas, ownerSeq, 0, 1, QStringLiteral("owner's answer"), contested);
        const QString b2 = edit(partner, partnerDeltas, partnerSeq, 0, 1, QStringLiteral("partner's answer"), contested);
        const std::optional<RoomClient::Event> ownerAck = ackFor(owner, a2);
        const std::optional<RoomClient::Event> partnerAck = ackFor(partner, b2);
        QVERIFY(ownerAck && partnerAck);
        const int accepted = ownerAck->data.value(QStringLiteral("accepted_op_ids")).toArray().size()
            + partnerAck->data.value(QStringLiteral("accepted_op_ids")).toArray().size();
        QCOMPARE(accepted, 1);
        const RoomClient::Event &loser =
            ownerAck->data.value(QStringLiteral("rejected_op_ids")).toArray().isEmpty() ? *partnerAck : *ownerAck;
        QCOMPARE(loser.data.value(QStringLiteral("ok")).toBool(), true);
        QCOMPARE(loser.data.value(QStringLiteral("rejected")).toArray().first().toObject().value(QStringLiteral("reason")).toString(),
                 QStringLiteral("stale_cell_version"));
        // The loser hears the winner's text for that cell.
        RoomClient &losingClient = &loser == &*ownerAck ? owner : partner;
        QVERIFY(losingClient.waitFor(QStringLiteral("flow_delta"), 0, [](const QJsonObject &data) {
            const QJsonObject delta = data.value(QStringLiteral("deltas")).toArray().first().toObject();
            return delta.value(QStringLiteral("r")).toInt() == 0 && delta.value(QStringLiteral("c")).toInt() == 1;
        }));

        // A resent mutation (same id) is answered again, not applied twice.
        const qsizetype before = owner.events.size();
        owner.send(QStringLiteral("flow_delta"), sentMutations.value(a2));
        const std::optional<RoomClient::Event> replayed =
            owner.waitFor(QStringLiteral("flow_delta_ack"), before, [a2](const QJsonObject &data) {
                return data.value(QStringLiteral("mutation_id")).toString() == a2;
            });
        QVERIFY(replayed);
        QCOMPARE(replayed->data, ownerAck->data);

        // Heartbeats are answered.
        owner.send(QStringLiteral("heartbeat"), {});
        QVERIFY(owner.waitFor(QStringLiteral("heartbeat_ack")));

        const HttpAnswer stored = postJson(m_server.origin(), QStringLiteral("/fetch_flow"),
                                           {{QStringLiteral("id"), flowId}}, partnerToken);
        QCOMPARE(stored.status, 200);
        const QList<QStringList> serverGrid = gridOf(stored.body);
        QCOMPARE(replayGrid(owner, ownerDeltas), serverGrid);
        QCOMPARE(replayGrid(partner, partnerDeltas), serverGrid);
        QCOMPARE(serverGrid.value(0).value(0), QStringLiteral("1AC: harms, owner"));
        QCOMPARE(serverGrid.value(3).value(2), QStringLiteral("2NC: new row, partner"));
        QVERIFY(serverGrid.value(0).value(1) == QStringLiteral("owner's answer")
                || serverGrid.value(0).value(1) == QStringLiteral("partner's answer"));

        // A whole-flow update on a stale revision is refused for a rebase;
        // on the current one it reaches the partner as the new state.
        const qint64 rev = stored.body.value(QStringLiteral("rev")).toInteger();
        const auto update = [&](qint64 baseRev, const QString &mutation) {
            owner.send(QStringLiteral("flow_update"),
                       {{QStringLiteral("flow_id"), flowId},
                        {QStringLiteral("flow"), QJsonObject{{QStringLiteral("name"), QStringLiteral("Final (renamed)")}}},
                        {QStringLiteral("client_id"), QStringLiteral("c-owner")},
                        {QStringLiteral("writer_id"), QStringLiteral("w-owner")},
                        {QStringLiteral("mutation_id"), mutation},
                        {QStringLiteral("mutation_seq"), ++ownerSeq},
                        {QStringLiteral("base_rev"), baseRev}});
            return owner.waitFor(QStringLiteral("flow_update_ack"), 0, [mutation](const QJsonObject &data) {
                return data.value(QStringLiteral("mutation_id")).toString() == mutation;
            });
        };
        const std::optional<RoomClient::Event> staleAck = update(rev - 1, QStringLiteral("m-stale"));
        QVERIFY(staleAck);
        QCOMPARE(staleAck->data.value(QStringLiteral("ok")).toBool(), false);
        QCOMPARE(staleAck->data.value(QStringLiteral("reason")).toString(), QStringLiteral("stale_write"));
        const std::optional<RoomClient::Event> updateAck = update(rev, QStringLiteral("m-current"));
        QVERIFY(updateAck);
        QCOMPARE(updateAck->data.value(QStringLiteral("ok")).toBool(), true);
        QCOMPARE(updateAck->data.value(QStringLiteral("rev")).toInteger(), rev + 1);
        QVERIFY(partner.waitFor(QStringLiteral("flow_state"), 1, [](const QJsonObject &data) {
            return data.value(QStringLiteral("client_id")).toString() == QLatin1String("c-owner")
                && data.value(QStringLiteral("flow")).toObject().value(QStringLiteral("name")).toString()
                == QLatin1String("Final (renamed)");
        }));
    }
};

QTEST_GUILESS_MAIN(DevServerJourneys)
#include "tst_journeys.moc"
