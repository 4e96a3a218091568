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

    // The id is derived from a fixed text ("quillstone-legacy-conflict|",
    // account, upper-case flow id, decimal generation): other devices and
    // later versions must find the same copy.
    void recoveryIDMatchesKnownValues_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<quint64>("generation");
        QTest::addColumn<QString>("expected");
        QTest::newRow("example") << QStringLiteral("user-42") << quint64(17)
                                 << QStringLiteral("03134be2-9f88-580f-adcc-98c943d1bb63");
        QTest::newRow("generation without separators") << QStringLiteral("user-42") << quint64(1000)
                                                       << QStringLiteral("181a0449-5084-5eee-a748-e5160cf16525");
        QTest::newRow("account as UTF-8") << QStringLiteral("us\u00e9r-42") << quint64(1)
                                          << QStringLiteral("d8342d1a-fbaa-53f5-95aa-a7781ebebbbf");
    }

    void recoveryIDMatchesKnownValues()
    {
        QFETCH(QString, account);
        QFETCH(quint64, generation);
        QFETCH(QString, expected);
        // A lower-case flow id is the same flow.
        const QUuid flow = QUuid::fromString(QStringLiteral("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"));
        QCOMPARE(SyncManager::legacyConflictRecoveryID(account, flow, generation).toString(QUuid::WithoutBraces),
                 expected);
    }

    // GIVEN a flow whose offline version was already kept once
    // WHEN a newer offline save (an emptied grid and speech document)
    //      conflicts again
    // THEN a second, different copy keeps that version as it was.
    void newGenerationKeepsASecondCopy()
    {
        SavedFlow base = ownedFlow(m_uid, QStringLiteral("Octos Aff"), {{QStringLiteral("A")}});
        base.speechDocContent = QStringLiteral("speech");
        QVERIFY(saveLocally(base, m_uid));
        m_backend->route("POST", QStringLiteral("/fetch_flow"), Reply{.status = 404});
        m_backend->route("POST", QStringLiteral("/save_flow"), jsonReply(saveReceipt(1)));
        SyncManager manager(fastTimings());
        await(manager.syncPendingFlows());

        QList<QUuid> copies;
        qint64 serverRev = 1;
        const QList<FlowGrid> offlineGrids{{{QStringLiteral("A")}, {QStringLiteral("row")}}, {}};
        for (const FlowGrid &offline : offlineGrids) {
            SavedFlow local = *LocalCacheManager::shared().loadLocalFlow(base.id);
            local.flowData = offline;
            if (offline.isEmpty())
                local.speechDocContent = QString();
            const std::optional<FlowCacheTicket> ticket = saveLocally(local, m_uid, true);
            QVERIFY(ticket);
            SavedFlow remote = local;
            remote.flowData = {{QStringLiteral("server %1").arg(serverRev)}};
            remote.rev = ++serverRev;
            remote.lastModified = QDateTime::currentDateTimeUtc();
            m_backend->route("POST", QStringLiteral("/fetch_flow"), jsonReply(flowReply(remote)));

            await(manager.syncPendingFlows());

            const QUuid copyID = SyncManager::legacyConflictRecoveryID(ticket->accountID, base.id, ticket->generation);
            const std::optional<SavedFlow> copy = LocalCacheManager::shared().loadLocalFlow(copyID);
            QVERIFY(copy);
            QCOMPARE(copy->flowData, offline);
            QCOMPARE(copy->speechDocContent, local.speechDocContent);
            QCOMPARE(LocalCacheManager::shared().loadLocalFlow(base.id)->flowData, remote.flowData);
            copies.append(copyID);
        }
        QCOMPARE(copies.size(), 2);
        QVERIFY(copies[0] != copies[1]);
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
