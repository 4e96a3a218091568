#include "FlowCacheFixture.h"
#include "SyncTestFixture.h"

#include "core/FlowMerge.h"
#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/NotificationCenter.h"

#include <QtTest>

#include <memory>

using namespace qs;
using namespace qs::test;

namespace {

SavedFlow uploadedFlow(const RecordedRequest &request)
{
    Result<boost::json::object> body = json::parseObject(request.body);
    if (!body)
        return {};
    Result<SavedFlow> flow = SavedFlow::decode(body.value());
    return flow ? flow.value() : SavedFlow{};
}

QList<RecordedRequest> requestsTo(const LoopbackHttpServer &server, const QString &path)
{
    QList<RecordedRequest> out;
    for (const RecordedRequest &request : server.requests())
        if (request.path == path)
            out.append(request);
    return out;
}

} // namespace

class SyncFlowTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(startSyncBackend(m_home, m_backend));
        QVERIFY(activate(m_uid));
    }

    void cleanup()
    {
        stopSyncBackend(m_backend, m_home);
    }

    // A reply about another flow, or another owner's flow, must never be
    // merged and uploaded under this flow's id.
    void foreignReplyIsRefused_data()
    {
        QTest::addColumn<bool>("otherId");
        QTest::addColumn<QString>("replyOwner");
        QTest::newRow("another flow id") << true << m_uid;
        QTest::newRow("another owner") << false << QStringLiteral("someone-else");
    }

    void foreignReplyIsRefused()
    {
        QFETCH(bool, otherId);
        QFETCH(QString, replyOwner);

        const SavedFlow local = ownedFlow(m_uid, QStringLiteral("Mine"));
        QVERIFY(saveLocally(local, m_uid));
        SavedFlow foreign = local;
        if (otherId)
            foreign.id = QUuid::createUuid();
        foreign.owner = replyOwner;
        foreign.ownerId = replyOwner;
        foreign.rev = 9;
        foreign.lastModified = QDateTime::currentDateTimeUtc();
        foreign.flowData = {{QStringLiteral("stolen")}};
        m_backend->route("POST", QStringLiteral("/fetch_flow"), jsonReply(flowReply(foreign)));
        m_backend->route("POST", QStringLiteral("/save_flow"), jsonReply(saveReceipt(10)));

        LogCapture log;
        SyncManager manager(fastTimings());
        await(manager.syncPendingFlows());

        QCOMPARE(log.count(QStringLiteral("⚠️ Authoritative remote read failed for ")
                           + local.id.toString(QUuid::WithoutBraces).toUpper()),
                 1);
        QCOMPARE(m_backend->requestCount(QStringLiteral("/save_flow")), 0);
        QVERIFY(LocalCacheManager::shared().isFlowPendingSync(local.id));
        QCOMPARE(LocalCacheManager::shared().loadLocalFlow(local.id)->flowData, local.flowData);
    }

    // GIVEN a flow the server has at the same revision, not modified later
    // WHEN it syncs
    // THEN the local copy is uploaded as it is, without a conflict report.
    void notNewerRemoteUploadsAsIs()
    {
        SavedFlow local = ownedFlow(m_uid, QStringLiteral("Plain"));
        local.rev = 3;
        QVERIFY(saveLocally(local, m_uid));
        SavedFlow remote = local;
        remote.flowData = {{QStringLiteral("older")}};
        remote.lastModified = local.lastModified.addSecs(-60);
        m_backend->route("POST", QStringLiteral("/fetch_flow"), jsonReply(flowReply(remote)));
        m_backend->route("POST", QStringLiteral("/save_flow"), jsonReply(saveReceipt(4)));
        NotificationRecorder conflicts(SyncManager::kFlowConflictDetected);

        SyncManager manager(fastTimings());
        await(manager.syncPendingFlows());

        const QList<RecordedRequest> saves = requestsTo(*m_backend, QStringLiteral("/save_flow"));
        QCOMPARE(saves.size(), 1);
        QCOMPARE(uploadedFlow(saves.first()).flowData, local.flowData);
        QVERIFY(!LocalCacheManager::shared().isFlowPendingSync(local.id));
        QTest::qWait(20);
        QCOMPARE(conflicts.count.load(), 0);
    }

    // GIVEN a synced flow whose cells this device and the server then
    //       changed in different places
    // WHEN it syncs
    // THEN the merge holds both changes, is uploaded with a new modification
    //      time and replaces the pending generation.
    void differentCellsAreMergedAndUploaded()
    {
        const SavedFlow base = ownedFlow(m_uid, QStringLiteral("Merge me"),
                                         {{QStringLiteral("A"), QStringLiteral("B")}});
        SyncManager manager(fastTimings());
        QVERIFY(uploadFirstCopy(base, manager));

        SavedFlow local = *LocalCacheManager::shared().loadLocalFlow(base.id);
        local.flowData = {{QStringLiteral("A"), QStringLiteral("local")}};
        QVERIFY(saveLocally(local, m_uid));
        SavedFlow remote = local;
        remote.flowData = {{QStringLiteral("server"), QStringLiteral("B")}};
        remote.rev = 2;
        remote.lastModified = QDateTime::currentDateTimeUtc().addSecs(-5);
        m_backend->route("POST", QStringLiteral("/fetch_flow"), jsonReply(flowReply(remote)));
        m_backend->route("POST", QStringLiteral("/save_flow"), jsonReply(saveReceipt(3)));
        NotificationRecorder conflicts(SyncManager::kFlowConflictDetected);

        const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
        await(manager.syncPendingFlows());

        const QList<RecordedRequest> saves = requestsTo(*m_backend, QStringLiteral("/save_flow"));
        QCOMPARE(saves.size(), 2);
        const SavedFlow merged = uploadedFlow(saves.last());
        const FlowGrid expected{{QStringLiteral("server"), QStringLiteral("local")}};
        QCOMPARE(merged.flowData, expected);
        QVERIFY(merged.lastModified >= before);
        QVERIFY(!LocalCacheManager::shared().isFlowPendingSync(base.id));
        QCOMPARE(LocalCacheManager::shared().loadLocalFlow(base.id)->flowData, expected);
        QVERIFY(waitUntil([&] { return conflicts.count.load() == 1; }));
    }

    // GIVEN a row added offline while the server changed a cell
    // WHEN it syncs
    // THEN the offline version is kept as a recovered copy, a conflict is
    //      reported and the flow takes the server's grid; nothing is uploaded.
    void structuralConflictKeepsCopyAndAdoptsRemote()
    {
        const SavedFlow base = ownedFlow(m_uid, QStringLiteral("Octos Aff"), {{QStringLiteral("A")}});
        SyncManager manager(fastTimings());
        const std::optional<StructuralConflict> conflict = prepareStructuralConflict(base, manager);
        QVERIFY(conflict);
        const auto &[local, remote, ticket] = *conflict;
        NotificationRecorder conflicts(SyncManager::kFlowConflictDetected);

        await(manager.syncPendingFlows());

        QCOMPARE(m_backend->requestCount(QStringLiteral("/save_flow")), 1);
        QCOMPARE(LocalCacheManager::shared().loadLocalFlow(base.id)->flowData, remote.flowData);
        QVERIFY(!LocalCacheManager::shared().isFlowPendingSync(base.id));
        const QUuid copyID = SyncManager::legacyConflictRecoveryID(ticket.accountID, base.id, ticket.generation);
        const std::optional<SavedFlow> copy = LocalCacheManager::shared().loadLocalFlow(copyID);
        QVERIFY(copy);
        QCOMPARE(copy->name, QStringLiteral("Recovered offline copy — Octos Aff"));
        QCOMPARE(copy->flowData, local.flowData);
        QVERIFY(LocalCacheManager::shared().isFlowPendingSync(copyID));
        QVERIFY(waitUntil([&] { return conflicts.count.load() == 1; }));
    }

    // GIVEN a row added offline while the server changed a cell
    // WHEN the copy that would keep the offline version cannot be written
    // THEN nothing is adopted or uploaded and the offline edits stay pending;
    //      the next run, with the disk writable again, keeps the copy.
    void conflictCopyThatCannotBeSavedLeavesTheFlowPending()
    {
        const SavedFlow base = ownedFlow(m_uid, QStringLiteral("Fragile"), {{QStringLiteral("A")}});
        SyncManager manager(fastTimings());
        const std::optional<StructuralConflict> conflict = prepareStructuralConflict(base, manager);
        QVERIFY(conflict);
        const auto &[local, remote, ticket] = *conflict;
        NotificationRecorder conflicts(SyncManager::kFlowConflictDetected);
        const QUuid copyID = SyncManager::legacyConflictRecoveryID(ticket.accountID, base.id, ticket.generation);

        LogCapture log;
        {
            RenameHook diskFull([](int) { return false; });
            await(manager.syncPendingFlows());
        }
        QCOMPARE(log.count(QStringLiteral("⛔ Could not protect an ambiguous structural Ziri conflict; leaving it pending")),
                 1);
        QVERIFY(!LocalCacheManager::shared().loadLocalFlow(copyID));
        QVERIFY(LocalCacheManager::shared().isTicketCurrent(ticket));
        QCOMPARE(LocalCacheManager::shared().loadLocalFlow(base.id)->flowData, local.flowData);
        QCOMPARE(m_backend->requestCount(QStringLiteral("/save_flow")), 1);
        QVERIFY(waitUntil([&] { return manager.syncStatus() == SyncStatus::error(QStringLiteral("1 flows failed to sync")); }));
        QCOMPARE(conflicts.count.load(), 0);

        await(manager.syncPendingFlows());
        const std::optional<SavedFlow> copy = LocalCacheManager::shared().loadLocalFlow(copyID);
        QVERIFY(copy);
        QCOMPARE(copy->flowData, local.flowData);
        QCOMPARE(LocalCacheManager::shared().loadLocalFlow(base.id)->flowData, remote.flowData);
        QVERIFY(!LocalCacheManager::shared().isFlowPendingSync(base.id));
        QVERIFY(waitUntil([&] { return conflicts.count.load() == 1; }));
    }

    // Which server copy counts as newer than the pending one: a revision the
    // local copy does not have, or a later modification time. A newer copy
    // with the same content is adopted without any upload; otherwise the
    // local copy is uploaded as it is.
    void remoteNewerRule_data()
    {
        QTest::addColumn<int>("localRev"); // -1: none
        QTest::addColumn<int>("remoteRev");
        QTest::addColumn<int>("remoteAgeSecs"); // positive: older than the local copy
        QTest::addColumn<bool>("newer");
        QTest::newRow("same rev, older") << 3 << 3 << 60 << false;
        QTest::newRow("same rev, same time") << 3 << 3 << 0 << false;
        QTest::newRow("rev only on the server") << -1 << 1 << 60 << true;
        QTest::newRow("another rev") << 3 << 4 << 60 << true;
        QTest::newRow("no server rev, later") << 3 << -1 << -60 << true;
        QTest::newRow("no server rev, older") << 3 << -1 << 60 << false;
    }

    void remoteNewerRule()
    {
        QFETCH(int, localRev);
        QFETCH(int, remoteRev);
        QFETCH(int, remoteAgeSecs);
        QFETCH(bool, newer);

        SavedFlow local = ownedFlow(m_uid, QStringLiteral("Same content"));
        // Whole seconds, so "same time" survives every date encoding.
        local.lastModified = QDateTime::fromSecsSinceEpoch(local.lastModified.toSecsSinceEpoch(), Qt::UTC);
        if (localRev >= 0)
            local.rev = localRev;
        QVERIFY(saveLocally(local, m_uid));
        local = *LocalCacheManager::shared().loadLocalFlow(local.id);
        SavedFlow remote = local;
        remote.rev.reset();
        if (remoteRev >= 0)
            remote.rev = remoteRev;
        remote.lastModified = local.lastModified.addSecs(-remoteAgeSecs);
        m_backend->route("POST", QStringLiteral("/fetch_flow"), jsonReply(flowReply(remote)));
        m_backend->route("POST", QStringLiteral("/save_flow"), jsonReply(saveReceipt(9)));
        QVariantMap conflict;
        const NotificationCenter::ObserverId observer = NotificationCenter::defaultCenter().addObserver(
            SyncManager::kFlowConflictDetected, nullptr, [&](const Notification &n) { conflict = n.userInfo; });

        LogCapture log;
        SyncManager manager(fastTimings());
        await(manager.syncPendingFlows());

        QVERIFY(!LocalCacheManager::shared().isFlowPendingSync(local.id));
        if (newer) {
            QCOMPARE(m_backend->requestCount(QStringLiteral("/save_flow")), 0);
            QCOMPARE(log.count(QStringLiteral("⚠️ Conflict for flow Same content: remote is newer and merge preserves "
                                              "no local edits — adopting remote")),
                     1);
            QVERIFY(waitUntil([&] { return !conflict.isEmpty(); }));
            QCOMPARE(conflict.value(QStringLiteral("localFlow")).value<SavedFlow>().id, local.id);
            QCOMPARE(conflict.value(QStringLiteral("remoteFlow")).value<SavedFlow>().rev, remote.rev);
            QCOMPARE(LocalCacheManager::shared().loadLocalFlow(local.id)->rev, remote.rev);
        } else {
            QCOMPARE(m_backend->requestCount(QStringLiteral("/save_flow")), 1);
            QCOMPARE(log.count(QStringLiteral("Conflict")), 0);
            QTest::qWait(20);
            QVERIFY(conflict.isEmpty());
        }
        NotificationCenter::defaultCenter().removeObserver(observer);
    }

    // GIVEN a synced flow whose cell this device and the server both changed
    // WHEN it syncs
    // THEN the server's text wins, nothing is uploaded and the flow takes
    //      the server's copy.
    void sameCellChangedOnBothSidesAdoptsRemote()
    {
        const SavedFlow base = ownedFlow(m_uid, QStringLiteral("Both"), {{QStringLiteral("A"), QStringLiteral("B")}});
        SyncManager manager(fastTimings());
        QVERIFY(uploadFirstCopy(base, manager));

        SavedFlow local = *LocalCacheManager::shared().loadLocalFlow(base.id);
        local.flowData = {{QStringLiteral("mine"), QStringLiteral("B")}};
        QVERIFY(saveLocally(local, m_uid));
        SavedFlow remote = local;
        remote.flowData = {{QStringLiteral("theirs"), QStringLiteral("B")}};
        remote.rev = 2;
        m_backend->route("POST", QStringLiteral("/fetch_flow"), jsonReply(flowReply(remote)));
        NotificationRecorder conflicts(SyncManager::kFlowConflictDetected);

        LogCapture log;
        await(manager.syncPendingFlows());

        QCOMPARE(m_backend->requestCount(QStringLiteral("/save_flow")), 1);
        QCOMPARE(log.count(QStringLiteral("adopting remote")), 1);
        QCOMPARE(LocalCacheManager::shared().loadLocalFlow(base.id)->flowData, remote.flowData);
        QVERIFY(!LocalCacheManager::shared().isFlowPendingSync(base.id));
        QVERIFY(waitUntil([&] { return conflicts.count.load() == 1; }));
    }

    // GIVEN an older cache whose baseline holds only the grid
    // WHEN the flow was renamed offline and the server has a newer copy
    // THEN the name cannot be merged: the offline version is kept as a copy
    //      and the flow takes the server's name.
    void bareGridBaseKeepsCopyOfRenamedFlow()
    {
        const SavedFlow base = ownedFlow(m_uid, QStringLiteral("Old name"), {{QStringLiteral("A"), QStringLiteral("B")}});
        SyncManager manager(fastTimings());
        QVERIFY(uploadFirstCopy(base, manager));
        const QString baseline = files::supportRoot() + QStringLiteral("/accounts/")
            + LocalCacheManager::accountDirectoryComponent(m_uid) + QStringLiteral("/flow_cache/baselines/")
            + base.id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".json");
        {
            QFile file(baseline);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(R"([["A","B"]])");
        }
        QVERIFY(!LocalCacheManager::shared().loadSyncedDocumentBaseline(base.id));
        QVERIFY(LocalCacheManager::shared().loadSyncedBaseline(base.id));

        SavedFlow local = *LocalCacheManager::shared().loadLocalFlow(base.id);
        local.name = QStringLiteral("Renamed offline");
        const std::optional<FlowCacheTicket> ticket = saveLocally(local, m_uid);
        QVERIFY(ticket);
        SavedFlow remote = local;
        remote.name = QStringLiteral("Old name");
        remote.rev = 2;
        m_backend->route("POST", QStringLiteral("/fetch_flow"), jsonReply(flowReply(remote)));

        await(manager.syncPendingFlows());

        const QUuid copyID = SyncManager::legacyConflictRecoveryID(ticket->accountID, base.id, ticket->generation);
        const std::optional<SavedFlow> copy = LocalCacheManager::shared().loadLocalFlow(copyID);
        QVERIFY(copy);
        QCOMPARE(copy->name, QStringLiteral("Recovered offline copy — Renamed offline"));
        QCOMPARE(LocalCacheManager::shared().loadLocalFlow(base.id)->name, QStringLiteral("Old name"));
        QVERIFY(!LocalCacheManager::shared().isFlowPendingSync(base.id));
        QCOMPARE(m_backend->requestCount(QStringLiteral("/save_flow")), 1);
    }

    void staleTicketSendsNothing()
    {
        const SavedFlow local = ownedFlow(m_uid, QStringLiteral("Racing"));
        QVERIFY(saveLocally(local, m_uid));
        // The user saves again while the fetch is on its way; a backend on a
        // thread of its own holds the fetch until that save is durable.
        HeldBackend held;
        QVERIFY(held.start());
        useSyncBackend(originOf(held.server));
        held.hold("POST", QStringLiteral("/fetch_flow"), Reply{.status = 404});
        held.server.route("POST", QStringLiteral("/save_flow"), jsonReply(saveReceipt(1)));
        SyncManager manager(fastTimings());
        manager.triggerManualSync();
        QVERIFY(held.server.waitForRequests(1));
        SavedFlow newer = local;
        newer.name = QStringLiteral("Racing, newer");
        QVERIFY(saveLocally(newer, m_uid));
        held.release();
        QVERIFY(waitUntil([&] { return !manager.isSyncing(); }));
        QCOMPARE(held.server.requestCount(QStringLiteral("/save_flow")), 0);
        QVERIFY(LocalCacheManager::shared().isFlowPendingSync(local.id));
    }

    // A flow the server no longer has is recreated only when this account
    // owns it: never a flow shared with it, never another account's flow.
    void foreignFlowMissingOnServerIsNeverRecreated_data()
    {
        QTest::addColumn<QString>("accessType");
        QTest::newRow("shared with this user") << QStringLiteral("shared");
        QTest::newRow("another account's flow") << QStringLiteral("owned");
    }

    void foreignFlowMissingOnServerIsNeverRecreated()
    {
        QFETCH(QString, accessType);
        SavedFlow shared = ownedFlow(QStringLiteral("owner-x"), QStringLiteral("Shared"));
        shared.accessType = accessType;
        QVERIFY(saveLocally(shared, m_uid));
        m_backend->route("POST", QStringLiteral("/fetch_flow"), Reply{.status = 404});
        SyncManager manager(fastTimings());
        await(manager.syncPendingFlows());
        await(manager.syncPendingFlows());
        QCOMPARE(m_backend->requestCount(QStringLiteral("/save_flow")), 0);
        QVERIFY(waitUntil([&] { return manager.syncStatus() == SyncStatus::error(QStringLiteral("1 flows failed to sync")); }));
    }

private:
    // Saves `base` offline and lets one run upload it, so the flow has a
    // synced baseline at revision 1.
    bool uploadFirstCopy(const SavedFlow &base, SyncManager &manager)
    {
        if (!saveLocally(base, m_uid))
            return false;
        m_backend->route("POST", QStringLiteral("/fetch_flow"), Reply{.status = 404});
        m_backend->route("POST", QStringLiteral("/save_flow"), jsonReply(saveReceipt(1)));
        await(manager.syncPendingFlows());
        return !LocalCacheManager::shared().isFlowPendingSync(base.id);
    }

    struct StructuralConflict {
        SavedFlow local;
        SavedFlow remote;
        FlowCacheTicket ticket;
    };

    // After a first upload of `base`, a row added offline (pending, with its
    // ticket) while the server, at revision 2, changed a cell.
    std::optional<StructuralConflict> prepareStructuralConflict(const SavedFlow &base, SyncManager &manager)
    {
        if (!uploadFirstCopy(base, manager))
            return std::nullopt;
        SavedFlow local = *LocalCacheManager::shared().loadLocalFlow(base.id);
        local.flowData = {{QStringLiteral("A")}, {QStringLiteral("offline row")}};
        const std::optional<FlowCacheTicket> ticket = saveLocally(local, m_uid, true);
        if (!ticket)
            return std::nullopt;
        SavedFlow remote = local;
        remote.flowData = {{QStringLiteral("server edit")}};
        remote.rev = 2;
        remote.lastModified = QDateTime::currentDateTimeUtc();
        m_backend->route("POST", QStringLiteral("/fetch_flow"), jsonReply(flowReply(remote)));
        return StructuralConflict{std::move(local), std::move(remote), *ticket};
    }

    const QString m_uid = QStringLiteral("user-flow");
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<LoopbackHttpServer> m_backend;
};

QTEST_GUILESS_MAIN(SyncFlowTest)
#include "tst_syncflow.moc"
