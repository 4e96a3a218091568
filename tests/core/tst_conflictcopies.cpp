#include "SyncTestFixture.h"

#include <QtTest>

#include <memory>

using namespace qs;
using namespace qs::test;

class ConflictCopiesTest : public QObject {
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

    void recoveryIDIsStableAndNameBased()
    {
        const QUuid flow = QUuid::fromString(QStringLiteral("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0"));
        const QUuid id = SyncManager::legacyConflictRecoveryID(QStringLiteral("user-42"), flow, 17);
        QCOMPARE(SyncManager::legacyConflictRecoveryID(QStringLiteral("user-42"), flow, 17), id);
        QCOMPARE(id.version(), QUuid::Sha1); // version nibble 5
        QCOMPARE(id.variant(), QUuid::DCE);
        QVERIFY(SyncManager::legacyConflictRecoveryID(QStringLiteral("user-42"), flow, 18) != id);
        QVERIFY(SyncManager::legacyConflictRecoveryID(QStringLiteral("user-43"), flow, 17) != id);
        QVERIFY(SyncManager::legacyConflictRecoveryID(QStringLiteral("user-42"), QUuid::createUuid(), 17) != id);
    }

    // GIVEN a synced flow whose speech document and a cell were edited
    //       offline while the server changed its speech document too
    // WHEN the merged upload fails and the next run tries the same
    //      generation again
    // THEN the offline version is kept once, under the same copy id.
    void retryReusesTheSameCopy()
    {
        SavedFlow base = ownedFlow(m_uid, QStringLiteral("Octos Aff"), {{QStringLiteral("A"), QStringLiteral("B")}});
        base.speechDocContent = QStringLiteral("base speech");
        QVERIFY(saveLocally(base, m_uid));
        m_backend->route("POST", QStringLiteral("/fetch_flow"), Reply{.status = 404});
        m_backend->route("POST", QStringLiteral("/save_flow"), jsonReply(saveReceipt(1)));
        SyncTimings timings = fastTimings();
        timings.retryUnit = 100.0;
        SyncManager manager(timings);
        await(manager.syncPendingFlows());
        QVERIFY(!LocalCacheManager::shared().isFlowPendingSync(base.id));

        SavedFlow local = *LocalCacheManager::shared().loadLocalFlow(base.id);
        local.speechDocContent = QStringLiteral("my offline speech");
        local.flowData = {{QStringLiteral("A"), QStringLiteral("offline cell")}};
        const std::optional<FlowCacheTicket> ticket = saveLocally(local, m_uid);
        QVERIFY(ticket);
        SavedFlow remote = local;
        remote.speechDocContent = QStringLiteral("server speech");
        remote.flowData = base.flowData;
        remote.rev = 2;
        remote.lastModified = QDateTime::currentDateTimeUtc();
        m_backend->route("POST", QStringLiteral("/fetch_flow"), jsonReply(flowReply(remote)));
        m_backend->route("POST", QStringLiteral("/save_flow"), Reply{.status = 500});

        LogCapture log;
        await(manager.syncPendingFlows());
        await(manager.syncPendingFlows());

        QCOMPARE(log.count(QStringLiteral("🛟 Preserved ambiguous legacy conflict as Recovered offline copy — Octos Aff")), 1);
        const QUuid copyID = SyncManager::legacyConflictRecoveryID(ticket->accountID, base.id, ticket->generation);
        const std::optional<SavedFlow> copy = LocalCacheManager::shared().loadLocalFlow(copyID);
        QVERIFY(copy);
        QCOMPARE(copy->speechDocContent, local.speechDocContent);
        QCOMPARE(copy->flowData, local.flowData);
        const std::optional<CachedFlowList> list = LocalCacheManager::shared().loadLocalFlowListMetadata(m_uid);
        QVERIFY(list);
        int copies = 0;
        for (const SavedFlow &flow : list->flows)
            copies += flow.name.startsWith(QStringLiteral("Recovered offline copy")) ? 1 : 0;
        QCOMPARE(copies, 1);
        // The offline generation itself is still waiting for a good upload.
        QVERIFY(LocalCacheManager::shared().isTicketCurrent(*ticket));
    }

    // The copy of a flow shared with this user is this user's own flow.
    void copyOfSharedFlowIsOwned()
    {
        const QString owner = QStringLiteral("owner-x");
        SavedFlow shared = ownedFlow(owner, QStringLiteral("Team flow"), {{QStringLiteral("A")}});
        shared.accessType = QStringLiteral("shared");
        shared.isShared = true;
        shared.sharedWith = QStringList{m_uid};
        shared.flowPath = QStringLiteral("flows/owner-x/team");
        shared.rev = 1;
        shared.generationId = kServerGeneration;
        const std::optional<FlowCacheTicket> ticket = saveLocally(shared, m_uid, true);
        QVERIFY(ticket);
        SavedFlow remote = shared;
        remote.flowData = {{QStringLiteral("owner edit")}};
        remote.rev = 2;
        remote.lastModified = QDateTime::currentDateTimeUtc();
        m_backend->route("POST", QStringLiteral("/fetch_flow"), jsonReply(flowReply(remote)));

        SyncManager manager(fastTimings());
        await(manager.syncPendingFlows());

        const QUuid copyID = SyncManager::legacyConflictRecoveryID(ticket->accountID, shared.id, ticket->generation);
        const std::optional<SavedFlow> copy = LocalCacheManager::shared().loadLocalFlow(copyID);
        QVERIFY(copy);
        QCOMPARE(copy->name, QStringLiteral("Recovered offline copy — Team flow"));
        QCOMPARE(copy->owner, m_uid);
        QCOMPARE(copy->accessType, std::optional<QString>(QStringLiteral("owned")));
        QVERIFY(!copy->ownerId && !copy->flowPath && !copy->sharedWith && !copy->rev && !copy->generationId);
        QVERIFY(!copy->isShared);
        QCOMPARE(copy->flowData, shared.flowData);
        QCOMPARE(LocalCacheManager::shared().loadLocalFlow(shared.id)->flowData, remote.flowData);
    }

private:
    const QString m_uid = QStringLiteral("user-copies");
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<LoopbackHttpServer> m_backend;
};

QTEST_GUILESS_MAIN(ConflictCopiesTest)
#include "tst_conflictcopies.moc"
