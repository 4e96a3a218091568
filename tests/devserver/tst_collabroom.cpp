// Two collaboration sessions (the application's own client) editing one
// shared flow through the development backend's room until they agree.

#include "DevServerFixture.h"

#include "core/JsonDecoding.h"
#include "core/SavedFlow.h"
#include "flow/FlowCollaborationManager.h"
#include "platform/Json.h"
#include "support/TestHome.h"

#include <QSignalSpy>
#include <QTest>

using namespace qs;
using namespace qs::test;

namespace {

const QString kPassword = QStringLiteral("correct horse battery");

struct Session {
    FlowCollaborationManager manager;

    Session(const QString &origin, const QString &token, const QString &account)
    {
        manager.setAccountProvider([account] { return std::optional<QString>(account); });
        manager.socketClient().setClientIdentityForTesting(QStringLiteral("client-") + account);
        manager.configure(origin, QString(), [token] { return std::optional<QString>(token); });
    }

    QString cell(int row, int col) const
    {
        const auto &flow = manager.liveFlow();
        if (!flow || flow->flowData.size() <= row || flow->flowData[row].size() <= col)
            return {};
        return flow->flowData[row][col];
    }
};

} // namespace

class TestCollabRoom : public QObject {
    Q_OBJECT

private slots:
    void twoSessionsEditOneFlowAndConverge()
    {
        TestHome home;
        DevServerProcess server;
        QVERIFY2(server.start(home.path() + QStringLiteral("/devserver")), qPrintable(server.output()));
        const QString ownerToken = registerByHand(server, QStringLiteral("captain@example.org"), kPassword);
        const QString partnerToken = registerByHand(server, QStringLiteral("partner@example.org"), kPassword);
        QVERIFY(!ownerToken.isEmpty() && !partnerToken.isEmpty());

        SavedFlow flow;
        flow.name = QStringLiteral("Final round");
        flow.format = QStringLiteral("Policy");
        flow.flowData = {{QStringLiteral("1AC"), QStringLiteral("1NC")}, {QStringLiteral("plan"), QString()}};
        flow.dateCreated = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
        flow.lastModified = flow.dateCreated;
        const QJsonObject body = QJsonDocument::fromJson(json::writeCompact(flow.to_dict())).object();
        QCOMPARE(postJson(server.origin(), QStringLiteral("/save_flow"), body, ownerToken).status, 200);
        const HttpAnswer share = postJson(server.origin(), QStringLiteral("/share_flow"),
                                          {{QStringLiteral("flow_id"), decoding::upperUuidText(flow.id)}}, ownerToken);
        QCOMPARE(share.status, 200);
        const HttpAnswer joined = postJson(server.origin(), QStringLiteral("/join_flow"),
                                           {{QStringLiteral("share_code"), share.body.value(QStringLiteral("share_code"))}},
                                           partnerToken);
        QCOMPARE(joined.status, 200);
        const QString ownerId = share.body.value(QStringLiteral("owner_id")).toString();
        flow.ownerId = ownerId;
        flow.owner = ownerId;
        flow.isShared = true;

        Session captain(server.origin(), ownerToken, ownerId);
        Session partner(server.origin(), partnerToken, QStringLiteral("partner"));
        for (Session *session : {&captain, &partner}) {
            session->manager.connect();
            session->manager.join(flow, session == &captain ? QStringLiteral("Captain") : QStringLiteral("Partner"));
        }
        QVERIFY2(waitUntil([&] { return captain.manager.isJoined() && partner.manager.isJoined()
                                        && captain.manager.liveFlow() && partner.manager.liveFlow(); }, 20000),
                 qPrintable(server.output().right(2000)));
        QCOMPARE(captain.manager.myRole(), CollabRole::Owner);
        QCOMPARE(partner.manager.myRole(), CollabRole::Editor);

        // Each edits, each sees the other's change.
        const QString id = decoding::upperUuidText(flow.id);
        QSignalSpy partnerBatches(&partner.manager, &FlowCollaborationManager::deltaBatchReceived);
        QSignalSpy captainBatches(&captain.manager, &FlowCollaborationManager::deltaBatchReceived);
        captain.manager.queueCellEdit(*captain.manager.liveFlow(), 0, 0, QStringLiteral("1AC: inherency"));
        partner.manager.queueCellEdit(*partner.manager.liveFlow(), 1, 1, QStringLiteral("perm do both"));
        QVERIFY(waitUntil([&] { return partnerBatches.count() >= 1 && captainBatches.count() >= 1; }, 20000));
        QCOMPARE(partner.manager.lastDeltaBatch()->deltas, (QList<FlowCellDelta>{{0, 0, QStringLiteral("1AC: inherency")}}));
        QCOMPARE(captain.manager.lastDeltaBatch()->deltas, (QList<FlowCellDelta>{{1, 1, QStringLiteral("perm do both")}}));

        // Both edit one cell; once both outboxes drain, the room's canonical
        // flow is the same for both.
        captain.manager.queueCellEdit(*captain.manager.liveFlow(), 1, 0, QStringLiteral("captain's"));
        partner.manager.queueCellEdit(*partner.manager.liveFlow(), 1, 0, QStringLiteral("partner's"));
        QVERIFY(waitUntil([&] { return !captain.manager.hasPendingWrites() && !partner.manager.hasPendingWrites(); }, 20000));
        QVERIFY(!captain.manager.journalConflictReason() && !partner.manager.journalConflictReason());
        // The room answers "request_state" with its canonical flow.
        captain.manager.socketClient().requestState();
        partner.manager.socketClient().requestState();
        QVERIFY(waitUntil([&] {
            return captain.cell(1, 0) == partner.cell(1, 0) && captain.cell(0, 0) == partner.cell(0, 0)
                   && captain.cell(1, 1) == QLatin1String("perm do both") && !captain.cell(1, 0).isEmpty()
                   && captain.manager.liveFlow()->rev == partner.manager.liveFlow()->rev;
        }, 20000));
        QCOMPARE(captain.cell(0, 0), QStringLiteral("1AC: inherency"));

        captain.manager.endSession(id);
        partner.manager.endSession(id);
    }
};

QTEST_GUILESS_MAIN(TestCollabRoom)
#include "tst_collabroom.moc"
