// The recovery journal: its bounds, crash recovery through a room on
// 127.0.0.1, expiry, isolation of a damaged file and the account wipe.

#include "core/SavedFlow.h"
#include "flow/FlowCollaborationManager.h"
#include "flow/RealtimeJournal.h"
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
const QDateTime kNow = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

SavedFlow sharedFlow()
{
    static const QUuid id = QUuid::createUuid();
    SavedFlow flow;
    flow.id = id;
    flow.name = QStringLiteral("Quarters");
    flow.format = QStringLiteral("Policy");
    flow.flowData = {{QStringLiteral("1AC"), QString()}};
    flow.dateCreated = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    flow.lastModified = flow.dateCreated;
    flow.isShared = true;
    flow.owner = kAccount;
    flow.ownerId = kAccount;
    flow.rev = 1;
    return flow;
}

QString flowIdOf(const SavedFlow &flow) { return flow.id.toString(QUuid::WithoutBraces).toUpper(); }

QString journalPath()
{
    return *FlowCollaborationManager::journalsDirectory(kAccount) + u'/' + flowIdOf(sharedFlow()) + QStringLiteral(".json");
}

QueuedDelta delta(int i, qint64 bytes = 1)
{
    return QueuedDelta{i / 16 % 5000, i % 16, QString(bytes, u'a'), 1, QStringLiteral("op-%1").arg(i), std::nullopt,
                       std::nullopt};
}

RealtimeJournal journalWith(QList<QueuedDelta> pending)
{
    RealtimeJournal journal;
    journal.userId = kAccount;
    journal.flowId = flowIdOf(sharedFlow());
    journal.writerId = QStringLiteral("writer-1");
    journal.nextMutationSeq = 4;
    journal.pendingDeltas = std::move(pending);
    journal.updatedAt = kNow;
    return journal;
}

struct Client {
    std::unique_ptr<FlowCollaborationManager> manager = std::make_unique<FlowCollaborationManager>();
    QDateTime clock = kNow;

    Client()
    {
        manager->setAccountProvider([] { return std::optional<QString>(kAccount); });
        manager->setClockForTesting([this] { return clock; });
        manager->setSchedulerForTesting([](int, QObject *, std::function<void()>) {});
    }

    void join(const CollabRoomServer &room)
    {
        manager->configure(room.baseURL(), QString(), [] { return std::optional<QString>(QStringLiteral("t")); });
        QSignalSpy loaded(manager.get(), &FlowCollaborationManager::journalLoaded);
        manager->connect();
        manager->join(sharedFlow(), QStringLiteral("Ann"));
        QVERIFY(loaded.count() == 1 || loaded.wait(5000));
        QTRY_VERIFY(manager->isJoined());
    }
};

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestCollabJournal : public QObject {
    Q_OBJECT

private slots:
    void bounds_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        const auto deltas = [](int count, qint64 bytes = 1) {
            QList<QueuedDelta> out;
            for (int i = 0; i < count; ++i)
                out.append(delta(i, bytes));
            return out;
        };
        QTest::newRow("20,000 pending") << journalWith(deltas(20'000)).encode() << true;
        QTest::newRow("20,001 pending") << journalWith(deltas(20'001)).encode() << false;

        const auto inFlight = [&](int count) {
            RealtimeJournal journal = journalWith({});
            InFlightDeltaMutation mutation{QStringLiteral("m-1"), 3, kNow, {}};
            for (const QueuedDelta &d : deltas(count)) {
                journal.inFlightDeltas.append({d, kNow, std::nullopt});
                mutation.opIds.append(d.opId);
            }
            journal.inFlightDeltaMutation = mutation;
            return journal.encode();
        };
        QTest::newRow("500 in flight") << inFlight(500) << true;
        QTest::newRow("501 in flight") << inFlight(501) << false;

        RealtimeJournal id512 = journalWith({});
        id512.writerId = QString(512, u'w');
        QTest::newRow("512-byte writer id") << id512.encode() << true;
        RealtimeJournal id513 = journalWith({});
        id513.writerId = QString(511, u'w') + QStringLiteral("é"); // 513 UTF-8 bytes
        QTest::newRow("513-byte writer id") << id513.encode() << false;

        // 48 cells of 1 MiB fill the 48 MiB text budget exactly.
        QTest::newRow("text budget exactly") << journalWith(deltas(48, 1'048'576)).encode() << true;
        QList<QueuedDelta> over = deltas(48, 1'048'576);
        over.append(delta(48, 1));
        QTest::newRow("text budget plus one byte") << journalWith(over).encode() << false;

        QList<QueuedDelta> twice = deltas(2);
        twice[1].opId = twice[0].opId;
        QTest::newRow("op id twice") << journalWith(twice).encode() << false;
        RealtimeJournal orphan = journalWith({});
        orphan.inFlightDeltas.append({delta(1), kNow, std::nullopt});
        QTest::newRow("in-flight delta without its mutation") << orphan.encode() << false;
        QTest::newRow("not JSON") << QByteArray("{\"version\":2,") << false;
    }

    void bounds()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        QCOMPARE(RealtimeJournal::decode(bytes).ok(), valid);
    }

    // A session that ends without a goodbye (a crash) leaves its unacknowledged
    // mutation in the journal; the next session sends it again as it was.
    void crashRecoveryResendsTheSameMutation()
    {
        TestHome home;
        CollabRoomServer room(QJsonDocument::fromJson(json::writeCompact(sharedFlow().encode())).object());
        room.setAcknowledgeDeltas(false);
        QVERIFY(room.start());
        QJsonObject first;
        {
            Client crashed;
            crashed.join(room);
            crashed.manager->queueCellEdit(sharedFlow(), 0, 1, QStringLiteral("NC"));
            QTRY_COMPARE(room.received(QStringLiteral("flow_delta")).size(), 1);
            first = room.received(QStringLiteral("flow_delta")).last().data;
        }
        room.setAcknowledgeDeltas(true);
        Client next;
        next.join(room);
        QTRY_COMPARE(room.received(QStringLiteral("flow_delta")).size(), 2);
        const QJsonObject again = room.received(QStringLiteral("flow_delta")).last().data;
        for (const char *key : {"writer_id", "mutation_id", "mutation_seq", "deltas"})
            QCOMPARE(again.value(QLatin1String(key)), first.value(QLatin1String(key)));
        QTRY_VERIFY(!next.manager->hasPendingWrites());
        QCOMPARE(next.manager->nextMutationSeq(), 2);
    }

    void expiry_data()
    {
        QTest::addColumn<qint64>("age");
        QTest::addColumn<bool>("expired");
        QTest::newRow("30 days") << qint64(30 * 86400) << false;
        QTest::newRow("30 days and 1 s") << qint64(30 * 86400 + 1) << true;
    }

    void expiry()
    {
        QFETCH(qint64, age);
        QFETCH(bool, expired);
        TestHome home;
        CollabRoomServer room(QJsonDocument::fromJson(json::writeCompact(sharedFlow().encode())).object());
        QVERIFY(room.start());
        RealtimeJournal journal = journalWith({QueuedDelta{0, 1, QStringLiteral("kept"), 1, QStringLiteral("op-1"), 1, QList<int>{2}}});
        journal.updatedAt = kNow.addSecs(-age);
        QVERIFY(writeFile(journalPath(), journal.encode()));

        Client client;
        client.join(room);
        if (expired) {
            QCOMPARE(client.manager->journalConflictReason(), std::optional<QString>(QStringLiteral("recovery_journal_expired")));
            QCOMPARE(client.manager->recoveryConflictMessage(),
                     std::optional<QString>(QStringLiteral("An older collaboration recovery copy needs review "
                                                           "(recovery_journal_expired). It remains protected on this Mac.")));
            QTest::qWait(100);
            QVERIFY(room.received(QStringLiteral("flow_delta")).isEmpty());
            QVERIFY(client.manager->hasPendingWrites());
        } else {
            QTRY_COMPARE(room.received(QStringLiteral("flow_delta")).size(), 1);
            const QJsonObject sent = room.received(QStringLiteral("flow_delta")).last().data;
            QCOMPARE(sent.value(QStringLiteral("writer_id")).toString(), QStringLiteral("writer-1"));
            QCOMPARE(sent.value(QStringLiteral("mutation_seq")).toInteger(), 4);
        }
    }

    // A damaged journal is kept as it is and never overwritten.
    void damagedJournalIsIsolated()
    {
        TestHome home;
        CollabRoomServer room(QJsonDocument::fromJson(json::writeCompact(sharedFlow().encode())).object());
        QVERIFY(room.start());
        QVERIFY(writeFile(journalPath(), "{\"version\": 2, \"pendingDeltas\": [oops"));
        Client client;
        client.join(room);
        QCOMPARE(client.manager->journalConflictReason(), std::optional<QString>(QStringLiteral("corrupt_journal_preserved")));
        client.manager->queueCellEdit(sharedFlow(), 0, 0, QStringLiteral("x"));
        bool durable = true;
        client.manager->persistRealtimeJournal([&durable](bool ok) { durable = ok; });
        QVERIFY(!durable);
        QTest::qWait(100);
        QCOMPARE(readFile(journalPath()), QByteArray("{\"version\": 2, \"pendingDeltas\": [oops"));
        QVERIFY(room.received(QStringLiteral("flow_delta")).isEmpty());
    }

    // The wipe runs after the writes queued before it, and no later write
    // brings the account's journal back.
    void wipeComesAfterQueuedWritesAndStays()
    {
        TestHome home;
        CollabRoomServer room(QJsonDocument::fromJson(json::writeCompact(sharedFlow().encode())).object());
        room.setAcknowledgeDeltas(false);
        QVERIFY(room.start());
        Client client;
        client.join(room);
        client.manager->queueCellEdit(sharedFlow(), 0, 1, QStringLiteral("x"));
        client.manager->persistRealtimeJournal();
        const std::optional<bool> wiped = runTask(FlowCollaborationManager::wipeRealtimeJournals(kAccount));
        QCOMPARE(wiped, std::optional<bool>(true));
        QVERIFY(!QFileInfo::exists(*FlowCollaborationManager::journalsDirectory(kAccount)));
        bool durable = true;
        client.manager->persistRealtimeJournal([&durable](bool ok) { durable = ok; });
        QTRY_VERIFY(!durable);
        QVERIFY(!QFileInfo::exists(journalPath()));
    }

    // A grid the room could never take is kept as the recovery copy under a
    // named conflict rather than failing every journal write.
    void oversizedGridIsANamedConflict()
    {
        TestHome home;
        CollabRoomServer room(QJsonDocument::fromJson(json::writeCompact(sharedFlow().encode())).object());
        QVERIFY(room.start());
        Client client;
        client.join(room);
        SavedFlow big = sharedFlow();
        big.flowData = {};
        for (int r = 0; r < 6; ++r)
            big.flowData.append(QStringList{QString(1'000'000, u'g')});
        client.manager->queueLocalFlowUpdate(big, false);
        QCOMPARE(client.manager->journalConflictReason(), std::optional<QString>(QStringLiteral("flow_grid_too_large")));
        QVERIFY(client.manager->pendingLocalUpdates().isEmpty());
        QCOMPARE(client.manager->recoveryFlow()->flowData.size(), 6);
        bool durable = false;
        client.manager->persistRealtimeJournal([&durable](bool ok) { durable = ok; });
        QTRY_VERIFY(durable);
    }
};

QTEST_GUILESS_MAIN(TestCollabJournal)
#include "tst_collabjournal.moc"
