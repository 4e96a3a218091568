// The collaboration session against a flow room on 127.0.0.1: joining and
// adopting the canonical flow, the cell-delta outbox with its journal and
// acknowledgements, remote cell changes, and two clients converging.

#include "core/AccountScopedFile.h"
#include "core/FlowDocument.h"
#include "core/SavedFlow.h"
#include "flow/FlowCollaborationManager.h"
#include "flow/FlowGridFlushCoordinator.h"
#include "flow/RealtimeFlowRegistry.h"
#include "platform/Json.h"
#include "support/CollabRoomServer.h"
#include "support/RunTask.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

using namespace qs;
using namespace qs::test;

namespace {

const QString kAccount = QStringLiteral("user-a");

SavedFlow sharedFlow()
{
    SavedFlow flow;
    flow.name = QStringLiteral("Semis");
    flow.format = QStringLiteral("Policy");
    flow.flowData = {{QStringLiteral("1AC"), QStringLiteral("1NC")}, {QStringLiteral("plan"), QString()}};
    flow.dateCreated = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    flow.lastModified = flow.dateCreated;
    flow.isShared = true;
    flow.owner = kAccount;
    flow.ownerId = kAccount;
    flow.rev = 1;
    return flow;
}

QJsonObject toJson(const SavedFlow &flow)
{
    return QJsonDocument::fromJson(json::writeCompact(flow.encode())).object();
}

QString flowIdOf(const SavedFlow &flow) { return flow.id.toString(QUuid::WithoutBraces).toUpper(); }

// A manager with its clocks held by the test: acknowledgement time-outs are
// kept until the test runs them.
struct Client {
    FlowCollaborationManager manager;
    QList<std::function<void()>> heldTimeouts;
    QDateTime clock = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    QString flowId; // of the flow last joined
    SavedFlow joined;

    explicit Client(const QString &account = kAccount)
    {
        manager.setAccountProvider([account] { return std::optional<QString>(account); });
        // Two clients of one test are two processes to the room.
        manager.socketClient().setClientIdentityForTesting(QStringLiteral("client-") + account);
        manager.setClockForTesting([this] { return clock; });
        manager.setSchedulerForTesting([this](int, QObject *, std::function<void()> work) {
            heldTimeouts.append(std::move(work));
        });
    }

    bool joinRoom(const CollabRoomServer &room, const SavedFlow &flow, const QString &name)
    {
        manager.configure(room.baseURL(), QString(), [] { return std::optional<QString>(QStringLiteral("token")); });
        manager.connect();
        manager.join(flow, name);
        flowId = flowIdOf(flow);
        joined = flow;
        return QTest::qWaitFor([this] { return manager.isJoined() && manager.liveFlow().has_value(); }, 5000);
    }

    // An edit of one cell of the flow as the editor shows it.
    void edit(int row, int col, const QString &text)
    {
        manager.queueCellEdit(manager.liveFlow() ? *manager.liveFlow() : joined, row, col, text);
    }
};

QString journalPath(const QString &account, const SavedFlow &flow)
{
    return *FlowCollaborationManager::journalsDirectory(account) + u'/' + flowIdOf(flow) + QStringLiteral(".json");
}

QJsonObject lastDeltaData(const CollabRoomServer &room) { return room.received(QStringLiteral("flow_delta")).last().data; }

// One cell of a delta as the room sends it; without a version when v < 0.
QJsonObject cellDelta(int r, int c, const QString &text, int v = -1)
{
    QJsonObject o{{QStringLiteral("r"), r}, {QStringLiteral("c"), c}, {QStringLiteral("t"), text}};
    if (v >= 0)
        o.insert(QStringLiteral("v"), v);
    return o;
}

// The room broadcasts a cell-delta event with sequence number seq, written by clientId.
void sendRemoteDeltas(CollabRoomServer &room, int seq, const QString &clientId, const QJsonArray &deltas)
{
    room.send(0, QStringLiteral("flow_delta"),
              {{QStringLiteral("ok"), true}, {QStringLiteral("seq"), seq}, {QStringLiteral("client_id"), clientId},
               {QStringLiteral("deltas"), deltas}});
}

// A fresh home and a room serving the shared flow. Options are set on the
// room before startAndJoin starts it.
struct Session {
    TestHome home;
    const SavedFlow flow = sharedFlow();
    CollabRoomServer room{toJson(flow)};

    bool startAndJoin(Client &client, const QString &name) { return room.start() && client.joinRoom(room, flow, name); }
};

} // namespace

class TestCollabSession : public QObject {
    Q_OBJECT

private slots:
    void joinAdoptsCanonicalFlowAndRole()
    {
        Session s;
        s.room.setCell(1, 1, QStringLiteral("server"));
        s.room.setRole(QStringLiteral("editor"));
        QVERIFY(s.room.start());
        Client a;
        QSignalSpy live(&a.manager, &FlowCollaborationManager::liveFlowChanged);
        QVERIFY(a.joinRoom(s.room, s.flow, QStringLiteral("Ann")));
        QCOMPARE(a.manager.connectionState(), CollaborationConnectionState::Connected);
        QCOMPARE(a.manager.myRole(), CollabRole::Editor);
        QCOMPARE(a.manager.liveFlow()->flowData[1][1], QStringLiteral("server"));
        QCOMPARE(a.manager.canonicalRev(), std::optional<qint64>(2));
        QCOMPARE(a.manager.cellVersion(1, 1), std::optional<qint64>(1));
        QVERIFY(RealtimeFlowRegistry::shared().contains(s.flow.id));
        QCOMPARE(live.count(), 1);

        // A second connect only logs; ending the session leaves the room.
        a.manager.connect();
        a.manager.endSession(flowIdOf(s.flow).toLower());
        QVERIFY(!RealtimeFlowRegistry::shared().contains(s.flow.id));
        QCOMPARE(a.manager.connectionState(), CollaborationConnectionState::Disconnected);
        QTRY_COMPARE(s.room.received(QStringLiteral("leave_flow")).size(), 1);
    }

    // Three quick edits of one cell go out as one delta at version n + 3,
    // journalled before they are sent.
    void burstOfEditsIsOneDelta()
    {
        Session s;
        s.room.setCell(0, 0, QStringLiteral("a"));
        s.room.setCell(0, 0, QStringLiteral("b")); // known version 2
        Client a;
        QVERIFY(s.startAndJoin(a, QStringLiteral("Ann")));
        for (const QString &text : {QStringLiteral("x"), QStringLiteral("xy"), QStringLiteral("xyz")})
            a.manager.queueDelta(flowIdOf(s.flow).toLower(), std::nullopt, std::nullopt, 0, 0, text);
        QVERIFY(a.manager.hasPendingWrites());
        QTRY_COMPARE(s.room.received(QStringLiteral("flow_delta")).size(), 1);
        const QJsonObject sent = lastDeltaData(s.room);
        const QJsonArray deltas = sent.value(QStringLiteral("deltas")).toArray();
        QCOMPARE(deltas.size(), 1);
        QCOMPARE(deltas[0].toObject().value(QStringLiteral("t")).toString(), QStringLiteral("xyz"));
        QCOMPARE(deltas[0].toObject().value(QStringLiteral("v")).toInteger(), 5);
        QCOMPARE(sent.value(QStringLiteral("mutation_seq")).toInteger(), 1);
        QCOMPARE(sent.value(QStringLiteral("writer_id")).toString(), a.manager.writerId());
        QCOMPARE(sent.value(QStringLiteral("client_id")).toString(), a.manager.socketClient().clientIdentity());
        QCOMPARE(sent.value(QStringLiteral("owner_id")).toString(), kAccount);
        QVERIFY(QFile::exists(journalPath(kAccount, s.flow)));
        QTRY_VERIFY(!a.manager.hasPendingWrites());
        QCOMPARE(a.manager.canonicalRev(), std::optional<qint64>(s.room.rev()));
    }

    void editLimits()
    {
        Session s;
        s.room.setAcknowledgeDeltas(false);
        Client a;
        QVERIFY(s.startAndJoin(a, QStringLiteral("Ann")));
        const QString id = flowIdOf(s.flow);
        struct Case {
            int row, col;
            qint64 bytes;
            QList<int> shape;
            bool taken;
        };
        const QList<Case> cases = {
            {4999, 15, 1, {}, true},
            {5000, 0, 1, {}, false},
            {0, 16, 1, {}, false},
            {-1, 0, 1, {}, false},
            {1, 1, 1'048'576, {}, true},
            {1, 2, 1'048'577, {}, false},
            {1, 3, 1, QList<int>(5000, 16), true},
            {1, 4, 1, QList<int>(5001, 16), false},
            {1, 5, 1, {17}, false},
        };
        for (const Case &c : cases) {
            const qsizetype before = a.manager.pendingDeltas().size();
            a.manager.queueDelta(id, std::nullopt, std::nullopt, c.row, c.col, QString(c.bytes, u'a'), std::nullopt,
                                 c.shape.isEmpty() ? std::nullopt : std::optional<QList<int>>(c.shape));
            QCOMPARE(a.manager.pendingDeltas().size() - before, c.taken ? 1 : 0);
        }
        // An edit of another flow, or by a viewer, is ignored.
        a.manager.queueDelta(QUuid::createUuid().toString(QUuid::WithoutBraces), std::nullopt, std::nullopt, 0, 0,
                             QStringLiteral("x"));
        QCOMPARE(a.manager.pendingDeltas().size(), 3);
    }

    // 1,201 edits go out as mutations of 500, 500 and 201, each after the
    // previous acknowledgement, with consecutive sequence numbers.
    void largeOutboxInBatches()
    {
        TestHome home;
        // Cells that exist: edits keep the grid's structure.
        SavedFlow flow = sharedFlow();
        flow.flowData = FlowGrid(76, QStringList(16, QString()));
        CollabRoomServer room(toJson(flow));
        Client a;
        QVERIFY(room.start() && a.joinRoom(room, flow, QStringLiteral("Ann")));
        for (int i = 0; i < 1201; ++i)
            a.edit(i / 16, i % 16, QString::number(i));
        QTRY_COMPARE_WITH_TIMEOUT(room.received(QStringLiteral("flow_delta")).size(), 3, 20000);
        QList<qsizetype> sizes;
        QList<qint64> seqs;
        for (const auto &r : room.received(QStringLiteral("flow_delta"))) {
            sizes.append(r.data.value(QStringLiteral("deltas")).toArray().size());
            seqs.append(r.data.value(QStringLiteral("mutation_seq")).toInteger());
        }
        QCOMPARE(sizes, (QList<qsizetype>{500, 500, 201}));
        QCOMPARE(seqs, (QList<qint64>{1, 2, 3}));
        QTRY_VERIFY(!a.manager.hasPendingWrites());
        QCOMPARE(a.manager.nextMutationSeq(), 4);
    }

    // A failed journal write sends nothing, puts the batch back and reuses
    // its sequence number; without an account nothing is durable at all.
    void journalFailureRollsBack()
    {
        Session s;
        Client a;
        QVERIFY(s.startAndJoin(a, QStringLiteral("Ann")));
        // A folder where the journal file goes makes every write fail.
        const QString path = journalPath(kAccount, s.flow);
        // (The resume after joining writes the journal: take its file away.)
        QTRY_VERIFY([&] {
            QFile::remove(path);
            return QDir().mkpath(path + QStringLiteral("/blocker"));
        }());

        a.edit(0, 0, QStringLiteral("one"));
        a.manager.flushPendingEditsNow();
        QVERIFY(a.manager.inFlightDeltaMutation());
        QTRY_VERIFY(!a.manager.inFlightDeltaMutation());
        QCOMPARE(a.manager.pendingDeltas().size(), 1);
        QCOMPARE(a.manager.nextMutationSeq(), 1);
        QTest::qWait(100);
        QVERIFY(s.room.received(QStringLiteral("flow_delta")).isEmpty());

        QVERIFY(QDir(path).removeRecursively());
        a.manager.flushPendingEditsNow();
        QTRY_COMPARE(s.room.received(QStringLiteral("flow_delta")).size(), 1);
        QCOMPARE(lastDeltaData(s.room).value(QStringLiteral("mutation_seq")).toInteger(), 1);
        QTRY_VERIFY(!a.manager.hasPendingWrites());

        Client anonymous(QString{});
        QVERIFY(anonymous.joinRoom(s.room, s.flow, QStringLiteral("Bo")));
        anonymous.edit(1, 1, QStringLiteral("lost?"));
        anonymous.manager.flushPendingEditsNow();
        QTRY_VERIFY(!anonymous.manager.inFlightDeltaMutation());
        QTest::qWait(100);
        QCOMPARE(s.room.received(QStringLiteral("flow_delta")).size(), 1);
        QCOMPARE(anonymous.manager.pendingDeltas().size(), 1);
    }

    // No acknowledgement: the time-out reconnects and, after the new
    // canonical state, the same mutation goes out with its identity.
    void resendKeepsIdentity()
    {
        Session s;
        s.room.setAcknowledgeDeltas(false);
        Client a;
        QVERIFY(s.startAndJoin(a, QStringLiteral("Ann")));
        a.edit(0, 1, QStringLiteral("kept"));
        QTRY_COMPARE(s.room.received(QStringLiteral("flow_delta")).size(), 1);
        QTRY_COMPARE(a.heldTimeouts.size(), 1);
        const QJsonObject first = lastDeltaData(s.room);

        s.room.setAcknowledgeDeltas(true);
        a.clock = a.clock.addSecs(9);
        a.heldTimeouts.takeLast()();
        QCOMPARE(a.manager.connectionState(), CollaborationConnectionState::Reconnecting);
        QTRY_COMPARE(s.room.received(QStringLiteral("flow_delta")).size(), 2);
        QCOMPARE(s.room.socketServer().connectionCount(), 2);
        const QJsonObject second = lastDeltaData(s.room);
        for (const char *key : {"mutation_id", "mutation_seq", "writer_id", "deltas"})
            QCOMPARE(second.value(QLatin1String(key)), first.value(QLatin1String(key)));
        QTRY_VERIFY(!a.manager.hasPendingWrites());
        QCOMPARE(a.manager.connectionState(), CollaborationConnectionState::Connected);
    }

    // A stale cell version is rejected; the client drops its edit and takes
    // the server's text with the next canonical state.
    void staleCellVersionConverges()
    {
        Session s;
        Client a;
        QVERIFY(s.startAndJoin(a, QStringLiteral("Ann")));
        s.room.setCell(0, 0, QStringLiteral("server text")); // unseen by the client
        a.edit(0, 0, QStringLiteral("mine"));
        QTRY_COMPARE(s.room.received(QStringLiteral("request_state")).size(), 1);
        QTRY_COMPARE(a.manager.liveFlow()->flowData[0][0], QStringLiteral("server text"));
        QVERIFY(!a.manager.journalConflictReason());
        QVERIFY(!a.manager.hasPendingWrites());
    }

    void unrecoverableRejectionHaltsTheOutbox()
    {
        Session s;
        s.room.setRejectDeltasWith(QStringLiteral("grid_too_large"));
        Client a;
        QVERIFY(s.startAndJoin(a, QStringLiteral("Ann")));
        QSignalSpy conflicts(&a.manager, &FlowCollaborationManager::journalConflictRecorded);
        a.edit(0, 0, QStringLiteral("x"));
        QTRY_COMPARE(conflicts.count(), 1);
        QCOMPARE(a.manager.journalConflictReason(), std::optional<QString>(QStringLiteral("grid_too_large")));
        QVERIFY(a.manager.hasPendingWrites());
        // Edits are still kept, nothing more is sent.
        a.edit(0, 1, QStringLiteral("y"));
        a.manager.flushPendingEditsNow();
        QTest::qWait(100);
        QCOMPARE(s.room.received(QStringLiteral("flow_delta")).size(), 1);
        QCOMPARE(a.manager.pendingDeltas().size(), 1);
    }

    // Two clients in one room: each sees the other's edits, an unsent local
    // edit stays on top of a remote one, and both end with the same grid.
    void twoClientsConverge()
    {
        Session s;
        Client a;
        Client b(QStringLiteral("user-b"));
        QVERIFY(s.startAndJoin(a, QStringLiteral("Ann")));
        QVERIFY(b.joinRoom(s.room, s.flow, QStringLiteral("Bo")));
        QSignalSpy bBatches(&b.manager, &FlowCollaborationManager::deltaBatchReceived);

        a.edit(0, 0, QStringLiteral("from A"));
        QTRY_COMPARE(bBatches.count(), 1);
        QCOMPARE(b.manager.lastDeltaBatch()->deltas,
                 (QList<FlowCellDelta>{{0, 0, QStringLiteral("from A")}}));
        QCOMPARE(b.manager.cellVersion(0, 0), std::optional<qint64>(1));

        b.edit(1, 1, QStringLiteral("from B"));
        QSignalSpy aBatches(&a.manager, &FlowCollaborationManager::deltaBatchReceived);
        QTRY_COMPARE(aBatches.count(), 1);
        QCOMPARE(a.manager.lastDeltaBatch()->deltas, (QList<FlowCellDelta>{{1, 1, QStringLiteral("from B")}}));
        QTRY_VERIFY(!a.manager.hasPendingWrites() && !b.manager.hasPendingWrites());

        // Both edit one cell: B's later edit carries the higher version and wins.
        a.edit(1, 0, QStringLiteral("A's"));
        QTRY_COMPARE(bBatches.count(), 2);
        b.edit(1, 0, QStringLiteral("B's"));
        QTRY_COMPARE(aBatches.count(), 2);
        QTRY_VERIFY(!a.manager.hasPendingWrites() && !b.manager.hasPendingWrites());
        QCOMPARE(s.room.flow().value(QStringLiteral("flowData")).toArray()[1].toArray()[0].toString(), QStringLiteral("B's"));
        QCOMPARE(a.manager.lastDeltaBatch()->deltas.last().text, QStringLiteral("B's"));
        QCOMPARE(a.manager.cellVersion(1, 0), b.manager.cellVersion(1, 0));
    }

    // A remote version for a cell with an unsent local edit: the cell is not
    // shown, and the local edit moves one above the merged version.
    void unsentLocalEditStaysOnTop()
    {
        Session s;
        Client a;
        QVERIFY(s.startAndJoin(a, QStringLiteral("Ann")));
        // Kept unsent until the test flushes.
        a.manager.setSendDelay(60);
        a.edit(2, 2, QStringLiteral("local"));
        QSignalSpy batches(&a.manager, &FlowCollaborationManager::deltaBatchReceived);
        sendRemoteDeltas(s.room, 7, QStringLiteral("other"),
                         {cellDelta(2, 2, QStringLiteral("remote"), 8), cellDelta(5000, 0, QStringLiteral("x")),
                          cellDelta(3, 0, QStringLiteral("shown"), 3)});
        QTRY_COMPARE(batches.count(), 1);
        QCOMPARE(a.manager.lastDeltaBatch()->deltas, (QList<FlowCellDelta>{{3, 0, QStringLiteral("shown")}}));
        QCOMPARE(a.manager.cellVersion(2, 2), std::optional<qint64>(9));
        QCOMPARE(a.manager.lastSeq(), 7);
        a.manager.flushPendingEditsNow();
        QTRY_COMPARE(s.room.received(QStringLiteral("flow_delta")).size(), 1);
        const QJsonObject sent = lastDeltaData(s.room).value(QStringLiteral("deltas")).toArray()[0].toObject();
        QCOMPARE(sent.value(QStringLiteral("v")).toInteger(), 9);

        // This client's own echo advances the sequence but shows nothing.
        sendRemoteDeltas(s.room, 12, a.manager.socketClient().clientIdentity(), {cellDelta(0, 0, QStringLiteral("echo"))});
        QTRY_COMPARE(a.manager.lastSeq(), 12);
        QCOMPARE(batches.count(), 1);
    }

    // A missed heartbeat forces one reconnect; ticks while that socket is
    // still opening leave it alone.
    void heartbeatSilenceReconnectsOnce()
    {
        Session s;
        Client a;
        QVERIFY(s.startAndJoin(a, QStringLiteral("Ann")));
        a.clock = a.clock.addSecs(15);
        a.manager.heartbeatTick();
        QTRY_COMPARE(s.room.received(QStringLiteral("heartbeat")).size(), 1);
        QCOMPARE(a.manager.connectionState(), CollaborationConnectionState::Connected);

        a.clock = a.clock.addSecs(36);
        a.manager.heartbeatTick();
        QCOMPARE(a.manager.connectionState(), CollaborationConnectionState::Reconnecting);
        a.clock = a.clock.addSecs(15);
        a.manager.heartbeatTick(); // the new socket is still opening
        QTRY_COMPARE(a.manager.connectionState(), CollaborationConnectionState::Connected);
        QTRY_VERIFY(a.manager.isJoined());
        QCOMPARE(s.room.socketServer().connectionCount(), 2);
    }

    // A structural change goes out as one whole-flow update against the
    // canonical revision; the other client adopts the room's new state.
    void wholeFlowUpdateReachesTheOtherClient()
    {
        Session s;
        Client a;
        Client b(QStringLiteral("user-b"));
        QVERIFY(s.startAndJoin(a, QStringLiteral("Ann")));
        QVERIFY(b.joinRoom(s.room, s.flow, QStringLiteral("Bo")));
        QSignalSpy bLive(&b.manager, &FlowCollaborationManager::liveFlowChanged);

        SavedFlow edited = *a.manager.liveFlow();
        edited.name = QStringLiteral("Semis (renamed)");
        edited.flowData.append({QStringLiteral("new row")});
        edited.speechDocContent = QStringLiteral("speech");
        a.manager.queueLocalFlowUpdate(edited, false);
        QTRY_COMPARE(s.room.received(QStringLiteral("flow_update")).size(), 1);
        const QJsonObject sent = s.room.received(QStringLiteral("flow_update")).last().data;
        QCOMPARE(sent.value(QStringLiteral("base_rev")).toInteger(), 1);
        QCOMPARE(sent.value(QStringLiteral("mutation_seq")).toInteger(), 1);
        const QJsonObject payload = sent.value(QStringLiteral("flow")).toObject();
        QCOMPARE(payload.value(QStringLiteral("name")).toString(), QStringLiteral("Semis (renamed)"));
        QVERIFY(!payload.contains(QStringLiteral("speechDocContent"))); // only the grid and fields were queued
        QVERIFY(!payload.contains(QStringLiteral("id")));
        QTRY_VERIFY(!a.manager.hasPendingWrites());
        QCOMPARE(a.manager.canonicalRev(), std::optional<qint64>(2));
        QTRY_VERIFY(bLive.count() >= 1 && b.manager.liveFlow()->name == QLatin1String("Semis (renamed)"));
        QCOMPARE(b.manager.liveFlow()->flowData.size(), 3);
    }

    // An update written against an older revision is not relabelled over
    // changes its editor never showed: it becomes a protected conflict. Once
    // the editor confirms it shows the newer revision, it is rebased.
    void updateOnAnUnseenRevisionIsNotRelabelled()
    {
        Session s;
        Client a;
        Client b(QStringLiteral("user-b"));
        QVERIFY(s.startAndJoin(a, QStringLiteral("Ann")));
        QVERIFY(b.joinRoom(s.room, s.flow, QStringLiteral("Bo")));
        QSignalSpy aBatches(&a.manager, &FlowCollaborationManager::deltaBatchReceived);
        b.edit(1, 1, QStringLiteral("B's point"));
        QTRY_COMPARE(aBatches.count(), 1);
        QCOMPARE(a.manager.canonicalRev(), std::optional<qint64>(2));

        SavedFlow edited = s.flow; // still revision 1
        edited.name = QStringLiteral("renamed on a stale copy");
        QSignalSpy conflicts(&a.manager, &FlowCollaborationManager::journalConflictRecorded);
        a.manager.queueLocalFlowUpdate(edited, false);
        QTRY_COMPARE(conflicts.count(), 1);
        QCOMPARE(a.manager.journalConflictReason(), std::optional<QString>(QStringLiteral("snapshot_base_revision_changed")));
        QVERIFY(s.room.received(QStringLiteral("flow_update")).isEmpty());
        QCOMPARE(a.manager.recoveryFlow()->name, QStringLiteral("renamed on a stale copy"));

        Client c(QStringLiteral("user-c"));
        QVERIFY(c.joinRoom(s.room, s.flow, QStringLiteral("Cy")));
        c.manager.confirmVisibleCanonicalRevision(*c.manager.liveFlow()->rev); // the editor took it over
        b.edit(0, 1, QStringLiteral("B again"));
        QSignalSpy cBatches(&c.manager, &FlowCollaborationManager::deltaBatchReceived);
        QTRY_COMPARE(cBatches.count(), 1);
        c.manager.confirmVisibleDeltaRevision(*c.manager.lastDeltaBatch()->rev);
        SavedFlow cEdit = *c.manager.liveFlow(); // revision 2, then 3 applied
        cEdit.name = QStringLiteral("renamed on what C sees");
        c.manager.queueLocalFlowUpdate(cEdit, false);
        QTRY_COMPARE(s.room.received(QStringLiteral("flow_update")).size(), 1);
        QCOMPARE(s.room.received(QStringLiteral("flow_update")).last().data.value(QStringLiteral("base_rev")).toInteger(), 3);
        QTRY_VERIFY(!c.manager.hasPendingWrites());
        QVERIFY(!c.manager.journalConflictReason());
    }

    // Presence lists both people, cursors travel, and a role change made by
    // the owner reaches the collaborator, whose edits then stay local.
    void presenceCursorsAndRoles()
    {
        Session s;
        Client a;
        Client b(QStringLiteral("user-b"));
        QVERIFY(s.startAndJoin(a, QStringLiteral("Ann")));
        QVERIFY(b.joinRoom(s.room, s.flow, QStringLiteral("Bo")));
        QTRY_COMPARE(a.manager.activeUsers().size(), 2);
        QStringList names;
        for (const PresenceUser &user : a.manager.activeUsers())
            names.append(user.name);
        names.sort();
        QCOMPARE(names, (QStringList{QStringLiteral("Ann"), QStringLiteral("Bo")}));

        b.manager.sendCursor(3, 2, QStringLiteral("flow"), QStringLiteral("editing"), true);
        b.manager.sendCursor(3, 2, QStringLiteral("flow"), QStringLiteral("editing"), true); // same within 4 s
        QTRY_VERIFY(a.manager.remoteCursors().contains(QStringLiteral("Bo")));
        const RemoteCursor cursor = a.manager.remoteCursors().value(QStringLiteral("Bo"));
        QCOMPARE(cursor.row, std::optional<int>(3));
        QCOMPARE(cursor.col, std::optional<int>(2));
        QVERIFY(cursor.typing);
        QCOMPARE(s.room.received(QStringLiteral("cursor")).size(), 1);

        // Bo's delta moves Bo's cursor on Ann's side.
        b.edit(4, 1, QStringLiteral("x"));
        QTRY_COMPARE(a.manager.remoteCursors().value(QStringLiteral("Bo")).row, std::optional<int>(4));

        QSignalSpy bRole(&b.manager, &FlowCollaborationManager::roleChanged);
        QVERIFY(a.manager.setRole(QStringLiteral("Bo"), QStringLiteral("viewer")));
        QTRY_COMPARE(b.manager.myRole(), CollabRole::Viewer);
        QCOMPARE(b.manager.roles().value(QStringLiteral("Bo")), QStringLiteral("viewer"));
        QCOMPARE(a.manager.myRole(), CollabRole::Owner);
        const qsizetype pending = b.manager.pendingDeltas().size();
        b.edit(0, 0, QStringLiteral("ignored"));
        QCOMPARE(b.manager.pendingDeltas().size(), pending);

        b.manager.endSession(flowIdOf(s.flow));
        QTRY_COMPARE(a.manager.activeUsers().size(), 1);
        QVERIFY(!a.manager.remoteCursors().contains(QStringLiteral("Bo")));
    }

    // Closing a flow drains its writes first; a drain that runs out of time
    // leaves them journalled.
    void drains()
    {
        Session s;
        Client a;
        QVERIFY(s.startAndJoin(a, QStringLiteral("Ann")));
        a.edit(0, 0, QStringLiteral("before closing"));
        a.manager.drainAndEndSession(flowIdOf(s.flow), 2.0);
        QTRY_VERIFY(!RealtimeFlowRegistry::shared().contains(s.flow.id));
        QCOMPARE(s.room.received(QStringLiteral("flow_delta")).size(), 1);
        QTRY_COMPARE(s.room.received(QStringLiteral("leave_flow")).size(), 1);
        QCOMPARE(a.manager.connectionState(), CollaborationConnectionState::Disconnected);

        // Nothing outstanding: the completion still comes, after the call.
        bool drained = false;
        a.manager.drainActivePendingWrites(4.5, [&drained] { drained = true; });
        QVERIFY(!drained);
        QTRY_VERIFY(drained);

        Client b(QStringLiteral("user-b"));
        s.room.setAcknowledgeDeltas(false);
        QVERIFY(b.joinRoom(s.room, s.flow, QStringLiteral("Bo")));
        b.edit(1, 0, QStringLiteral("unanswered"));
        QTRY_COMPARE(s.room.received(QStringLiteral("flow_delta")).size(), 2);
        bool timedOut = false;
        b.heldTimeouts.clear();
        b.manager.drainActivePendingWrites(4.5, [&timedOut] { timedOut = true; });
        QCOMPARE(b.heldTimeouts.size(), 1);
        b.heldTimeouts.takeFirst()();
        QVERIFY(timedOut);
        QVERIFY(b.manager.hasPendingWrites());
        QVERIFY(b.manager.inFlightDeltaMutation());
    }

    void commentsSuggestionsAndSequenceGaps()
    {
        Session s;
        Client a;
        QVERIFY(s.startAndJoin(a, QStringLiteral("Ann")));
        const auto comment = [](const QString &id, int r, const QString &target) {
            QJsonObject o{{QStringLiteral("text"), QStringLiteral("why?")}, {QStringLiteral("r"), r}, {QStringLiteral("c"), 1},
                          {QStringLiteral("target"), target}, {QStringLiteral("color"), 25000}};
            if (!id.isEmpty())
                o.insert(QStringLiteral("id"), id);
            return o;
        };
        s.room.send(0, QStringLiteral("comment_update"),
                  {{QStringLiteral("ok"), true},
                   {QStringLiteral("comments"), QJsonArray{comment(QStringLiteral("c1"), 2, QStringLiteral("flow")),
                                                           comment(QString(), 2, QStringLiteral("flow")),
                                                           comment(QStringLiteral("c3"), 6000, QStringLiteral("flow")),
                                                           comment(QStringLiteral("c4"), 6000, QStringLiteral("speech"))}}});
        QTRY_COMPARE(a.manager.comments().size(), 2);
        QCOMPARE(a.manager.comments()[0].id, QStringLiteral("c1"));
        QCOMPARE(a.manager.comments()[0].colorIndex, 10000);
        QCOMPARE(a.manager.comments()[1].id, QStringLiteral("c4"));
        QCOMPARE(a.manager.comments()[1].row, 0);
        QVERIFY(a.manager.comments()[1].isSpeechComment());
        s.room.send(0, QStringLiteral("comment_update"), {{QStringLiteral("ok"), true}, {QStringLiteral("comments"), QJsonObject{}}});
        QTRY_VERIFY(a.manager.comments().isEmpty());

        QJsonArray many;
        for (int i = 0; i < 2001; ++i)
            many.append(QJsonObject{{QStringLiteral("id"), QString::number(i)}, {QStringLiteral("new_text"), QStringLiteral("t")},
                                    {QStringLiteral("r"), i % 5000}, {QStringLiteral("c"), 0}});
        s.room.send(0, QStringLiteral("suggestion_update"), {{QStringLiteral("ok"), true}, {QStringLiteral("suggestions"), many}});
        QTRY_COMPARE(a.manager.suggestions().size(), 2000);
        QCOMPARE(a.manager.suggestions().first().status, QStringLiteral("pending"));

        // Sequence 1, then 4: events were missed, the room's state is asked for.
        const auto remote = [&s](int seq) {
            sendRemoteDeltas(s.room, seq, QStringLiteral("x"), {cellDelta(0, 0, QStringLiteral("r"))});
        };
        remote(1);
        remote(2);
        QTRY_COMPARE(a.manager.lastSeq(), 2);
        QCOMPARE(s.room.received(QStringLiteral("request_state")).size(), 0);
        remote(5);
        QTRY_COMPARE(s.room.received(QStringLiteral("request_state")).size(), 1);
        remote(9); // within 2 s of the last request
        QTRY_COMPARE(a.manager.lastSeq(), 9);
        a.clock = a.clock.addSecs(2);
        remote(12);
        QTRY_COMPARE(s.room.received(QStringLiteral("request_state")).size(), 2);
    }

    void joinOfAnotherFlowJournalsAndClears()
    {
        Session s;
        s.room.setAcknowledgeDeltas(false);
        Client a;
        QVERIFY(s.startAndJoin(a, QStringLiteral("Ann")));
        const QString writer = a.manager.writerId();
        a.edit(0, 0, QStringLiteral("kept on disk"));
        QTRY_COMPARE(s.room.received(QStringLiteral("flow_delta")).size(), 1);

        SavedFlow other = sharedFlow();
        a.manager.join(other, QStringLiteral("Ann"));
        QVERIFY(!RealtimeFlowRegistry::shared().contains(s.flow.id));
        QVERIFY(RealtimeFlowRegistry::shared().contains(other.id));
        QVERIFY(a.manager.pendingDeltas().isEmpty());
        QVERIFY(!a.manager.inFlightDeltaMutation());
        QVERIFY(a.manager.writerId() != writer);
        QTRY_VERIFY(QFile::exists(journalPath(kAccount, s.flow)));
        QFile file(journalPath(kAccount, s.flow));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject journal = QJsonDocument::fromJson(file.readAll()).object();
        QCOMPARE(journal.value(QStringLiteral("writerId")).toString(), writer);
        QCOMPARE(journal.value(QStringLiteral("inFlightDeltaMutation")).toObject().value(QStringLiteral("mutationSeq")).toInteger(), 1);
    }

    // The visible ancestry moves only through an unbroken run of revisions;
    // as it moves, writes authored on the old revision move with it.
    void visibleAncestryWaitsForGaps()
    {
        TestHome home;
        FlowCollaborationManager m;
        m.setAccountProvider([] { return std::optional<QString>(kAccount); });
        SavedFlow flow = sharedFlow();
        flow.rev = 5;
        m.join(flow, QStringLiteral("Ann")); // offline: nothing is sent
        QTRY_VERIFY(!m.isJournalLoadInProgress());
        m.queueCellEdit(flow, 0, 0, QStringLiteral("on 5"));
        m.queueDelta(flowIdOf(flow), std::nullopt, std::nullopt, 1, 1, QStringLiteral("on 4"), 4, QList<int>{9});
        m.queueLocalFlowUpdate(flow, false);
        QCOMPARE(m.visibleAncestryRevision(), std::optional<qint64>(5));

        m.confirmVisibleDeltaRevision(7);
        QCOMPARE(m.visibleAncestryRevision(), std::optional<qint64>(5));
        QCOMPARE(m.visiblyAppliedMutationRevisions(), QSet<qint64>{7});
        m.confirmVisibleDeltaRevision(6);
        QCOMPARE(m.visibleAncestryRevision(), std::optional<qint64>(7));
        QVERIFY(m.visiblyAppliedMutationRevisions().isEmpty());
        QCOMPARE(m.pendingFullUpdate()->rev, std::optional<qint64>(7));
        QCOMPARE(m.recoveryFlow()->rev, std::optional<qint64>(7));
        QCOMPARE(m.pendingDeltas()[0].authoringRev, std::optional<qint64>(7));
        QCOMPARE(m.pendingDeltas()[0].authoringShape, std::optional<QList<int>>(gridShape(m.recoveryFlow()->flowData)));
        QCOMPARE(m.pendingDeltas()[1].authoringRev, std::optional<qint64>(4));
        QCOMPARE(m.pendingDeltas()[1].authoringShape, std::optional<QList<int>>(QList<int>{9}));

        // Already shown or below: nothing moves.
        m.confirmVisibleDeltaRevision(7);
        m.confirmVisibleDeltaRevision(3);
        QCOMPARE(m.visibleAncestryRevision(), std::optional<qint64>(7));
        QVERIFY(m.visiblyAppliedMutationRevisions().isEmpty());

        // Taking over a canonical flow jumps the ancestry; what waits above
        // it keeps waiting.
        m.confirmVisibleDeltaRevision(12);
        m.confirmVisibleCanonicalRevision(9);
        QCOMPARE(m.visibleAncestryRevision(), std::optional<qint64>(9));
        QCOMPARE(m.visiblyAppliedMutationRevisions(), QSet<qint64>{12});
        QCOMPARE(m.pendingFullUpdate()->rev, std::optional<qint64>(9));
        m.confirmVisibleCanonicalRevision(8);
        QCOMPARE(m.visibleAncestryRevision(), std::optional<qint64>(9));
    }

    // Edits queued before the room's first state go out only when their
    // cell coordinates were written against the room's grid structure, one
    // version above what the room reports for their cell.
    void resumeChecksCoordinateAncestry_data()
    {
        QTest::addColumn<QList<int>>("shape"); // empty: no shape at all
        QTest::addColumn<bool>("structuralUpdateFirst");
        QTest::addColumn<bool>("conflict");
        QTest::newRow("same structure") << QList<int>{2, 2} << false << false;
        QTest::newRow("a row more") << QList<int>{2, 2, 2} << false << true;
        QTest::newRow("no structure known") << QList<int>{} << false << true;
        QTest::newRow("grid update goes first") << QList<int>{2, 2, 2} << true << false;
    }

    void resumeChecksCoordinateAncestry()
    {
        QFETCH(QList<int>, shape);
        QFETCH(bool, structuralUpdateFirst);
        QFETCH(bool, conflict);
        Session s;
        s.room.setCell(1, 1, QStringLiteral("server")); // version 1 in the room
        QVERIFY(s.room.start());
        Client a;
        a.manager.configure(s.room.baseURL(), QString(), [] { return std::optional<QString>(QStringLiteral("token")); });
        // Queued in the same turn as the join: before the room can answer.
        a.manager.join(s.flow, QStringLiteral("Ann"));
        if (structuralUpdateFirst) {
            // A row added: the edit below is written on the new structure.
            SavedFlow current = s.flow;
            current.rev = s.room.rev();
            current.flowData.append({QString(), QString()});
            a.manager.queueLocalFlowUpdate(current, false);
        }
        a.manager.queueDelta(flowIdOf(s.flow), std::nullopt, std::nullopt, 1, 1, QStringLiteral("mine"), s.flow.rev,
                             shape.isEmpty() ? std::nullopt : std::optional<QList<int>>(shape));
        a.manager.connect();
        QTRY_VERIFY(a.manager.isJoined());
        if (conflict) {
            QTRY_COMPARE(a.manager.journalConflictReason(),
                         std::optional<QString>(QStringLiteral("delta_structure_ancestry_changed")));
            QTest::qWait(100);
            QVERIFY(s.room.received(QStringLiteral("flow_delta")).isEmpty());
            return;
        }
        QTRY_COMPARE(s.room.received(QStringLiteral("flow_delta")).size(), 1);
        const QJsonObject delta = lastDeltaData(s.room).value(QStringLiteral("deltas")).toArray().first().toObject();
        QVERIFY(delta.value(QStringLiteral("v")).toInteger() > 1); // above the room's version 1
        QTRY_VERIFY(!a.manager.hasPendingWrites());
        QVERIFY(!a.manager.journalConflictReason());
    }

    // A canonical state that arrived while a write was unacknowledged is
    // asked for again once the outbox drained; without one nothing is asked.
    void canonicalStateSetAsideIsAskedForAfterDrain()
    {
        Session s;
        s.room.setAcknowledgeDeltas(false);
        Client a;
        QVERIFY(s.startAndJoin(a, QStringLiteral("Ann")));
        a.edit(0, 0, QStringLiteral("mine"));
        QTRY_COMPARE(s.room.received(QStringLiteral("flow_delta")).size(), 1);
        const QJsonObject sent = lastDeltaData(s.room);
        QJsonObject canonical = s.room.flow();
        canonical.insert(QStringLiteral("rev"), 2);
        QSignalSpy live(&a.manager, &FlowCollaborationManager::liveFlowChanged);
        s.room.send(0, QStringLiteral("flow_state"), {{QStringLiteral("ok"), true}, {QStringLiteral("flow"), canonical}});
        QTest::qWait(100);
        QCOMPARE(live.count(), 0); // set aside: the edit is not acknowledged yet
        QVERIFY(s.room.received(QStringLiteral("request_state")).isEmpty());

        QJsonArray opIds;
        for (const auto &d : sent.value(QStringLiteral("deltas")).toArray())
            opIds.append(d.toObject().value(QStringLiteral("op_id")));
        s.room.send(0, QStringLiteral("flow_delta_ack"),
                    {{QStringLiteral("mutation_id"), sent.value(QStringLiteral("mutation_id"))},
                     {QStringLiteral("mutation_seq"), sent.value(QStringLiteral("mutation_seq"))},
                     {QStringLiteral("ok"), true}, {QStringLiteral("accepted_op_ids"), opIds}, {QStringLiteral("rev"), 2}});
        QTRY_COMPARE(s.room.received(QStringLiteral("request_state")).size(), 1);
        QTRY_VERIFY(!a.manager.hasPendingWrites());

        s.room.setAcknowledgeDeltas(true);
        a.edit(0, 1, QStringLiteral("next"));
        QTRY_COMPARE(s.room.received(QStringLiteral("flow_delta")).size(), 2);
        QTRY_VERIFY(!a.manager.hasPendingWrites());
        QTest::qWait(100);
        QCOMPARE(s.room.received(QStringLiteral("request_state")).size(), 1);
    }

    // The error text decides: a refused role change, the end of access,
    // a token to renew, or a plain error while the socket stays open.
    void errorsAreClassified_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("roleMessage");
        QTest::addColumn<bool>("accessEnded");
        QTest::addColumn<int>("state");
        const QString refused = QStringLiteral("That role change was refused: only the flow's owner can change collaborator roles.");
        const int connected = int(CollaborationConnectionState::Connected);
        QTest::newRow("role refused") << "ONLY the owner can change roles" << refused << false << connected;
        QTest::newRow("flow gone") << "This shared flow no longer exists." << QString() << true
                                   << int(CollaborationConnectionState::Disconnected);
        QTest::newRow("gone wins over token") << "flow not found (token)" << QString() << true
                                              << int(CollaborationConnectionState::Disconnected);
        QTest::newRow("token") << "Missing auth token" << QString() << false
                               << int(CollaborationConnectionState::Reconnecting);
        QTest::newRow("other, socket open") << "Socket error" << QString() << false << connected;
    }

    void errorsAreClassified()
    {
        QFETCH(QString, message);
        QFETCH(QString, roleMessage);
        QFETCH(bool, accessEnded);
        QFETCH(int, state);
        Session s;
        Client a;
        QVERIFY(s.startAndJoin(a, QStringLiteral("Ann")));
        s.room.send(0, QStringLiteral("error"), {{QStringLiteral("message"), message}});
        QTRY_VERIFY(!a.manager.errorMessage().isEmpty());
        QTRY_COMPARE(int(a.manager.connectionState()), state);
        QCOMPARE(a.manager.roleUpdateMessage().value_or(QString()), roleMessage);
        QCOMPARE(a.manager.terminalAccessMessage().has_value(), accessEnded);
        if (accessEnded) {
            // Nothing was undelivered: the server's text, no recovery copy.
            QTRY_COMPARE(a.manager.myRole(), CollabRole::Viewer);
            QVERIFY(!a.manager.journalConflictReason());
            QVERIFY(!a.manager.socketClient().shouldReconnect());
        } else if (roleMessage.isEmpty()) {
            QCOMPARE(a.manager.errorMessage(), message);
        }
    }

    // Access ends while an edit is undelivered: it is kept as a protected
    // copy, the session never reconnects, and discarding ends it for good.
    void accessEndedKeepsUndeliveredEdits()
    {
        Session s;
        s.room.setAcknowledgeDeltas(false);
        Client a;
        QVERIFY(s.startAndJoin(a, QStringLiteral("Ann")));
        a.edit(1, 1, QStringLiteral("undelivered"));
        QTRY_COMPARE(s.room.received(QStringLiteral("flow_delta")).size(), 1);
        s.room.send(0, QStringLiteral("error"), {{QStringLiteral("message"), QStringLiteral("Your access to this shared flow was revoked.")}});
        QTRY_COMPARE(a.manager.journalConflictReason(), std::optional<QString>(QStringLiteral("access_revoked")));
        QVERIFY(a.manager.recoveryRequiresTerminalExit());
        QVERIFY(!a.manager.terminalAccessMessage());
        QCOMPARE(a.manager.connectionState(), CollaborationConnectionState::Disconnected);
        QCOMPARE(a.manager.myRole(), CollabRole::Viewer);
        QCOMPARE(a.manager.recoveryFlow()->flowData[1][1], QStringLiteral("undelivered"));
        QTRY_COMPARE(s.room.socketServer().connectionCount(), 1);

        QVERIFY(a.manager.discardConflictedRecovery());
        QVERIFY(!a.manager.hasPendingWrites());
        QVERIFY(!a.manager.socketClient().room());
        QCOMPARE(a.manager.connectionState(), CollaborationConnectionState::Disconnected);
    }

    // A protected copy is announced, exported as a .flow file written whole
    // or not at all, and discarded for the server's version.
    void protectedCopyExportAndDiscard()
    {
        Session s;
        s.room.setRejectDeltasWith(QStringLiteral("grid_too_large"));
        Client a;
        QVERIFY(s.startAndJoin(a, QStringLiteral("Ann")));
        a.edit(0, 1, QStringLiteral("kept locally"));
        QTRY_VERIFY(a.manager.hasProtectedRecovery());
        const QString notice = QStringLiteral("A collaboration conflict was stopped before it could overwrite newer "
                                              "work. Your local recovery copy remains protected on this Mac.");
        QCOMPARE(a.manager.recoveryConflictMessage(), std::optional<QString>(notice));
        QCOMPARE(a.manager.errorMessage(), notice);
        a.manager.dismissRecoveryConflictAlert();
        QVERIFY(!a.manager.recoveryConflictMessage());
        a.manager.presentRecoveryConflictAlert();
        QCOMPARE(a.manager.recoveryConflictMessage(), std::optional<QString>(notice));

        QCOMPARE(FlowCollaborationManager::recoveryExportFileName(*a.manager.recoveryFlow()),
                 QStringLiteral("Semis-recovery.flow"));
        const QString target = s.home.path() + QStringLiteral("/Semis-recovery.flow");
        QCOMPARE(runTask(a.manager.exportRecoveryCopy(target)), std::optional<bool>(true));
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const auto exported = FlowDocument::importFlow(file.readAll());
        QVERIFY(exported);
        QCOMPARE(exported->flowData[0][1], QStringLiteral("kept locally"));
        // Cancelled in the panel: no message; unwritable: the message.
        QCOMPARE(runTask(a.manager.exportRecoveryCopy(QString())), std::optional<bool>(false));
        QCOMPARE(a.manager.errorMessage(), notice);
        QCOMPARE(runTask(a.manager.exportRecoveryCopy(s.home.path() + QStringLiteral("/missing/x.flow"))),
                 std::optional<bool>(false));
        QCOMPARE(a.manager.errorMessage(),
                 QStringLiteral("Could not export the protected recovery copy. The original journal is still intact."));
        QVERIFY(a.manager.hasProtectedRecovery());

        QVERIFY(!a.manager.discardConflictedRecovery());
        QVERIFY(!a.manager.hasProtectedRecovery());
        QVERIFY(!a.manager.hasPendingWrites());
        QTRY_COMPARE(s.room.received(QStringLiteral("request_state")).size(), 1);
        QTRY_COMPARE(a.manager.recoveryFlow()->flowData[0][1], QStringLiteral("1NC")); // the server's version
        QVERIFY(!a.manager.discardConflictedRecovery()); // nothing left to discard
    }

    // Typing goes out at once and is cleared 1.8 s after the last keystroke,
    // grid and speech document sharing the one clear; silent cursors lose
    // their typing flag after 4 s and disappear after 30 s.
    void typingAndCursorPruning()
    {
        Session s;
        Client a;
        Client b(QStringLiteral("user-b"));
        QVERIFY(s.startAndJoin(a, QStringLiteral("Ann")));
        QVERIFY(b.joinRoom(s.room, s.flow, QStringLiteral("Bo")));
        b.manager.noteLocalTyping(1, 1, QStringLiteral("flow"), QStringLiteral("editing"));
        b.manager.noteSpeechTyping(QStringLiteral("editing"));
        QTRY_COMPARE_WITH_TIMEOUT(s.room.received(QStringLiteral("cursor")).size(), 3, 5000);
        const auto cursors = s.room.received(QStringLiteral("cursor"));
        QCOMPARE(cursors[0].data.value(QStringLiteral("r")).toInt(), 1);
        QVERIFY(cursors[0].data.value(QStringLiteral("typing")).toBool());
        QCOMPARE(cursors[1].data.value(QStringLiteral("tab")).toString(), QStringLiteral("speech"));
        QVERIFY(cursors[1].data.value(QStringLiteral("typing")).toBool());
        QCOMPARE(cursors[2].data.value(QStringLiteral("tab")).toString(), QStringLiteral("speech"));
        QVERIFY(!cursors[2].data.value(QStringLiteral("typing")).toBool());
        QVERIFY(!cursors[2].data.contains(QStringLiteral("r")));

        b.manager.sendCursor(2, 3, QStringLiteral("flow"), QStringLiteral("editing"), true);
        QTRY_VERIFY(a.manager.remoteCursors().value(QStringLiteral("Bo")).row == 2);
        a.clock = a.clock.addSecs(5);
        a.manager.pruneCursors();
        QVERIFY(!a.manager.remoteCursors().value(QStringLiteral("Bo")).typing);
        a.clock = a.clock.addSecs(24);
        a.manager.pruneCursors();
        QVERIFY(a.manager.remoteCursors().contains(QStringLiteral("Bo")));
        a.clock = a.clock.addSecs(2);
        a.manager.pruneCursors();
        QVERIFY(!a.manager.remoteCursors().contains(QStringLiteral("Bo")));
    }

    // Role changes made offline are kept (the latest per person, at most 32
    // people) and sent after the join while the user owns the flow; a user
    // who no longer owns it is told they were not applied.
    void roleChangesKeptOffline()
    {
        Session s;
        QVERIFY(s.room.start());
        Client a;
        QVERIFY(!a.manager.setRole(QStringLiteral("Bo"), QStringLiteral("editor")));
        QVERIFY(!a.manager.setRole(QStringLiteral("Bo"), QStringLiteral("viewer")));
        for (int i = 0; i < 32; ++i)
            a.manager.setRole(QStringLiteral("user %1").arg(i), QStringLiteral("commenter"));
        QCOMPARE(a.manager.pendingRoleChanges().size(), 32);
        QCOMPARE(a.manager.pendingRoleChanges().value(QStringLiteral("Bo")), QStringLiteral("viewer"));
        QVERIFY(!a.manager.pendingRoleChanges().contains(QStringLiteral("user 31")));
        QCOMPARE(a.manager.roleUpdateMessage(),
                 std::optional<QString>(QStringLiteral(
                     "You're offline. This role change was kept and will be applied as soon as you reconnect.")));
        QVERIFY(a.joinRoom(s.room, s.flow, QStringLiteral("Ann")));
        QTRY_COMPARE(s.room.received(QStringLiteral("set_role")).size(), 32);
        QVERIFY(a.manager.pendingRoleChanges().isEmpty());

        s.room.setRole(QStringLiteral("editor"));
        Client b(QStringLiteral("user-b"));
        b.manager.setRole(QStringLiteral("Ann"), QStringLiteral("viewer"));
        QVERIFY(b.joinRoom(s.room, s.flow, QStringLiteral("Bo")));
        QCOMPARE(b.manager.roleUpdateMessage(),
                 std::optional<QString>(QStringLiteral("A role change you made while offline could not be applied. "
                                                       "Open the collaborator list and set it again.")));
        QCOMPARE(s.room.received(QStringLiteral("set_role")).size(), 32);
        b.manager.dismissRoleUpdateMessage();
        QVERIFY(!b.manager.roleUpdateMessage());
    }

    // Journal writes run one at a time: a newer snapshot takes the place of
    // a queued one and answers its waiter; the 33rd waiter is refused.
    void journalWritesCoalesce()
    {
        TestHome home;
        FlowCollaborationManager m;
        m.setAccountProvider([] { return std::optional<QString>(kAccount); });
        const SavedFlow flow = sharedFlow();
        m.join(flow, QStringLiteral("Ann"));
        QTRY_VERIFY(!m.isJournalLoadInProgress());
        QList<int> answered;
        int answeredWithFirst = -1;
        QVERIFY(m.persistRealtimeJournal([&](bool ok) {
            QVERIFY(ok);
            answered.append(1);
            answeredWithFirst = int(answered.size());
        }));
        QVERIFY(m.persistRealtimeJournal([&](bool ok) { QVERIFY(ok); answered.append(2); }));
        QVERIFY(m.persistRealtimeJournal([&](bool ok) { QVERIFY(ok); answered.append(3); }));
        QTRY_COMPARE(answered.size(), 3);
        QCOMPARE(answered, (QList<int>{1, 2, 3}));
        QCOMPARE(answeredWithFirst, 1);
        QVERIFY(QFile::exists(journalPath(kAccount, flow)));

        int refused = 0;
        int accepted = 0;
        for (int i = 0; i < 33; ++i) {
            if (m.persistRealtimeJournal([&](bool ok) { ok ? ++accepted : ++refused; }))
                continue;
            QCOMPARE(i, 32);
        }
        QCOMPARE(refused, 1);
        QTRY_COMPARE(accepted, 32);
    }

    // An editor demoted while the grid still holds unsent text: the grid is
    // flushed and its flow becomes the protected copy; a demotion with
    // nothing unsent only changes the role.
    void demotionKeepsUnflushedGridText_data()
    {
        QTest::addColumn<bool>("unsentText");
        QTest::newRow("text typed, not sent") << true;
        QTest::newRow("nothing unsent") << false;
    }

    void demotionKeepsUnflushedGridText()
    {
        QFETCH(bool, unsentText);
        Session s;
        s.room.setRole(QStringLiteral("editor"));
        Client a(QStringLiteral("user-b"));
        QVERIFY(s.startAndJoin(a, QStringLiteral("Bo")));
        SavedFlow shown = *a.manager.liveFlow();
        bool flushed = false;
        const QUuid token = QUuid::createUuid();
        FlowGridFlushCoordinator::shared().registerGrid(
            token,
            [&] {
                flushed = true;
                if (unsentText)
                    shown.flowData[1][1] = QStringLiteral("typed, never sent");
            },
            [&] { return std::optional<SavedFlow>(shown); });
        s.room.send(0, QStringLiteral("roles_update"),
                    {{QStringLiteral("ok"), true}, {QStringLiteral("effective_role"), QStringLiteral("viewer")}});
        QTRY_COMPARE(a.manager.myRole(), CollabRole::Viewer);
        FlowGridFlushCoordinator::shared().unregisterGrid(token);
        QVERIFY(flushed);
        if (unsentText) {
            QCOMPARE(a.manager.journalConflictReason(),
                     std::optional<QString>(QStringLiteral("role_changed_with_unflushed_grid")));
            QCOMPARE(a.manager.recoveryFlow()->flowData[1][1], QStringLiteral("typed, never sent"));
        } else {
            QVERIFY(!a.manager.journalConflictReason());
        }
    }

    // A canonical grid arrives as rows of texts or as JSON text of them,
    // within the grid's limits.
    void canonicalGridReading_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("rows"); // -1: no grid
        const QByteArray wideRow = "[" + QByteArray("\"a\",").repeated(16) + "\"a\"]";
        QTest::newRow("rows") << QByteArray("[[\"a\",\"b\"],[\"c\"]]") << 2;
        QTest::newRow("as JSON text") << QByteArray("\"[[\\\"a\\\",\\\"b\\\"],[\\\"c\\\"]]\"") << 2;
        QTest::newRow("empty") << QByteArray("[]") << 0;
        QTest::newRow("5,001 rows") << "[" + QByteArray("[],").repeated(5000) + "[]]" << -1;
        QTest::newRow("17 cells") << "[" + wideRow + "]" << -1;
        QTest::newRow("a number") << QByteArray("[[\"a\"],[1]]") << -1;
        QTest::newRow("text that is not a grid") << QByteArray("\"{\\\"a\\\":1}\"") << -1;
        QTest::newRow("text over 5 MiB") << "\"" + QByteArray(5'242'881, ' ') + "\"" << -1;
    }

    void canonicalGridReading()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, rows);
        const auto value = json::parse(json, 8);
        QVERIFY(value);
        const std::optional<FlowGrid> grid = FlowCollaborationManager::gridFromFlowData(&*value);
        QCOMPARE(grid ? int(grid->size()) : -1, rows);
        if (rows == 2)
            QCOMPARE(*grid, (FlowGrid{{QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("c")}}));
    }
};

QTEST_GUILESS_MAIN(TestCollabSession)
#include "tst_collabsession.moc"
