// The sync ledger around the cache: acknowledgements with their baselines,
// adopted server copies, the deletion journal, list reads, wiping and the
// older single-cache layout.

#include "FlowCacheFixture.h"

#include "support/TestHome.h"

#include <QTest>

#include <sys/wait.h>
#include <unistd.h>

#include <qcoro/qcorotask.h>

using namespace qs;
using namespace qs::test;

Q_DECLARE_METATYPE(qs::CacheMetadata::FlowSyncStatus)

class TestFlowCacheLedger : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void acknowledgementNeedsItsBaselineFirst();
    void adoptingASyncedFlowKeepsItsGeneration();
    void serverCopyIsCachedOnlyWhenNothingLocalWaits();
    void deletionJournal();
    void cachedListComesFromTheLedger();
    void wipeRemovesOnlyWhatItKnows();
    void signInTimeIsWrittenOnlyForItsAccount();
    void olderSingleCacheMovesIntoItsAccount();
    void olderCacheWithALinkIsDeferredUntilItCanMove();
    void olderLedgerAloneIsMergedEntryByEntry();
    void olderLedgerEntriesMerge_data();
    void olderLedgerEntriesMerge();
    void deletionThatCannotBeJournaledTouchesNothing();
    void unreadableLedgerStartsEmptyAndStaysUntilTheNextWrite();
    void wipePastTheScanLimitFinishesOnTheNextTry();
    void crashLeftoversGoWithTheWipeAndStaleOnesAtActivation();
    void switchAwayAndBackBeforeTheFirstActivationFinishes();
    void wipeOfTheAccountBeingActivatedSupersedesIt();
    void serverReceiptWithoutARevision();
    void profileWriteThatFailsKeepsThePreviousProfile();

private:
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<LocalCacheManager> m_cache;
    const QString alice = QStringLiteral("alice");

    std::optional<FlowCacheTicket> save(const SavedFlow &flow)
    {
        return QCoro::waitFor(m_cache->saveFlowLocallyWithTicket(flow, std::nullopt, false));
    }
    bool adoptServer(const SavedFlow &flow, const QString &account = QStringLiteral("alice"))
    {
        return QCoro::waitFor(m_cache->adoptServerFlowIfUnmodifiedAsync(flow, QDateTime::currentDateTimeUtc(), account));
    }
};

void TestFlowCacheLedger::init()
{
    m_home = std::make_unique<TestHome>();
    m_cache = std::make_unique<LocalCacheManager>();
    QVERIFY(QCoro::waitFor(m_cache->activateUser(alice, std::nullopt)));
}

void TestFlowCacheLedger::cleanup()
{
    m_cache.reset();
    m_home.reset();
}

void TestFlowCacheLedger::acknowledgementNeedsItsBaselineFirst()
{
    SavedFlow flow = makeFlow(QStringLiteral("Ack"));
    const auto ticket = save(flow);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    {
        // The baseline is the first write of an acknowledgement.
        RenameHook baselineFails([](int n) { return n != 1; });
        QVERIFY(!m_cache->markFlowAsSynced(*ticket, now, std::nullopt, std::nullopt));
    }
    QVERIFY(m_cache->isFlowPendingSync(flow.id));
    QVERIFY(!m_cache->loadSyncedDocumentBaseline(flow.id));

    SavedFlow elsewhere = flow;
    elsewhere.id = QUuid::createUuid();
    QVERIFY(!m_cache->markFlowAsSynced(*ticket, now, std::nullopt, elsewhere));

    QVERIFY(QCoro::waitFor(m_cache->markFlowAsSyncedAsync(*ticket, now, std::nullopt, std::nullopt)));
    QVERIFY(!m_cache->isFlowPendingSync(flow.id));
    QCOMPARE(m_cache->getPendingSyncCount(), 0);
    QCOMPARE(m_cache->loadSyncedDocumentBaseline(flow.id), std::optional(SyncedFlowBaseline::fromFlow(flow)));
    QCOMPARE(m_cache->loadSyncedBaseline(flow.id), std::optional(flow.flowData));

    QVERIFY(QCoro::waitFor(m_cache->markFlowAsPendingAsync(*ticket)));
    QVERIFY(m_cache->isTicketCurrent(*ticket));
    QCOMPARE(m_cache->getFlowsNeedingSync(), QList<QUuid>{flow.id});

    // No source to take a baseline from: not acknowledged.
    QFile::remove(payloadPath(alice, flow.id));
    QVERIFY(!m_cache->markFlowAsSynced(*ticket, now, std::nullopt, std::nullopt));
    QVERIFY(m_cache->isFlowPendingSync(flow.id));

    // Older caches kept the bare grid.
    QVERIFY(writeFile(baselinePath(alice, flow.id), R"([["x","y"]])"));
    QVERIFY(!m_cache->loadSyncedDocumentBaseline(flow.id));
    QCOMPARE(m_cache->loadSyncedBaseline(flow.id), std::optional(FlowGrid{{QStringLiteral("x"), QStringLiteral("y")}}));
}

void TestFlowCacheLedger::adoptingASyncedFlowKeepsItsGeneration()
{
    SavedFlow flow = makeFlow(QStringLiteral("Local"));
    const auto stale = save(flow);
    const auto ticket = save(flow);
    SavedFlow merged = flow;
    merged.name = QStringLiteral("Merged");
    merged.rev = 12;
    merged.generationId = QStringLiteral("g");
    QVERIFY(!m_cache->adoptSyncedFlow(merged, *stale, QDateTime::currentDateTimeUtc()));
    {
        // Sidecar and payload are written, the baseline is not.
        RenameHook baselineFails([](int n) { return n != 3; });
        QVERIFY(!m_cache->adoptSyncedFlow(merged, *ticket, QDateTime::currentDateTimeUtc()));
    }
    QVERIFY(m_cache->isFlowPendingSync(flow.id));
    QVERIFY(QFile::exists(sidecarPath(alice, flow.id, 2)));

    QVERIFY(m_cache->adoptSyncedFlow(merged, *ticket, QDateTime::currentDateTimeUtc()));
    QVERIFY(m_cache->isTicketCurrent(*ticket));
    QVERIFY(!m_cache->isFlowPendingSync(flow.id));
    QVERIFY(!QFile::exists(sidecarPath(alice, flow.id, 2)));
    const auto ledger = readLedger(alice);
    const auto *status = ledger->status(flow.id);
    QCOMPARE(status->serverRev, std::optional<qint64>(12));
    QCOMPARE(m_cache->loadLocalFlow(flow.id)->name, QStringLiteral("Merged"));
    QCOMPARE(m_cache->loadSyncedDocumentBaseline(flow.id)->name, QStringLiteral("Merged"));
}

void TestFlowCacheLedger::serverCopyIsCachedOnlyWhenNothingLocalWaits()
{
    SavedFlow server = makeFlow(QStringLiteral("Server"));
    server.rev = 9;
    server.generationId = QStringLiteral("g1");
    QVERIFY(adoptServer(server));
    const auto ledger = readLedger(alice);
    const auto *status = ledger->status(server.id);
    QVERIFY(status->isSynced);
    QCOMPARE(status->generation, quint64(1));
    QVERIFY(status->listProjection);
    QVERIFY(m_cache->loadSyncedDocumentBaseline(server.id));

    SavedFlow older = server;
    older.rev = 7;
    QVERIFY(!adoptServer(older));
    SavedFlow otherIncarnation = server;
    otherIncarnation.generationId = QStringLiteral("g2");
    QVERIFY(!adoptServer(otherIncarnation));
    // The encoder refuses revisions beyond ten million, so such a copy is not cached.
    SavedFlow farAhead = server;
    farAhead.rev = 20000000;
    QVERIFY(!adoptServer(farAhead));
    QVERIFY(!adoptServer(server, QStringLiteral("bob")));
    QVERIFY(adoptServer(server));
    QCOMPARE(readLedger(alice)->status(server.id)->generation, quint64(2));

    // Local edits wait for upload: the server copy does not overwrite them.
    SavedFlow local = server;
    local.name = QStringLiteral("Local edit");
    QVERIFY(save(local));
    QVERIFY(!adoptServer(server));
    QCOMPARE(m_cache->loadLocalFlow(server.id)->name, QStringLiteral("Local edit"));

    // No account ready: nothing is queued at all.
    LocalCacheManager notReady;
    QVERIFY(!QCoro::waitFor(notReady.adoptServerFlowIfUnmodifiedAsync(server, QDateTime::currentDateTimeUtc(), alice)));
}

void TestFlowCacheLedger::deletionJournal()
{
    SavedFlow flow = makeFlow(QStringLiteral("Doomed"));
    QVERIFY(save(flow));
    const auto ticket = save(flow);
    QVERIFY(m_cache->markFlowAsSynced(*ticket, QDateTime::currentDateTimeUtc(), std::nullopt, std::nullopt));
    QVERIFY(save(flow)); // generation 3
    QVERIFY(writeFile(sidecarPath(alice, flow.id, 9, true), "{}"));

    const QString longOwner(600, QLatin1Char('o'));
    const auto tombstone = QCoro::waitFor(
        m_cache->beginFlowDeletionAsync(flow.id, longOwner, QStringLiteral("sg"), alice));
    QVERIFY(tombstone);
    QCOMPARE(tombstone->generation, quint64(4));
    QVERIFY(!QFile::exists(payloadPath(alice, flow.id)));
    QVERIFY(!QFile::exists(sidecarPath(alice, flow.id, 9, true)));
    QVERIFY(!QFile::exists(baselinePath(alice, flow.id)));
    QVERIFY(!m_cache->loadLocalFlow(flow.id));
    QVERIFY(m_cache->loadLocalFlowListMetadata(std::nullopt)->flows.isEmpty());

    const auto deletions = m_cache->getPendingDeletions();
    QCOMPARE(deletions.size(), 1);
    QCOMPARE(deletions.front().ownerID->size(), 512);
    QCOMPARE(deletions.front().serverGenerationID, std::optional<QString>(QStringLiteral("sg")));
    QCOMPARE(deletions.front().ticket, *tombstone);
    QCOMPARE(m_cache->getPendingSyncCount(), 1);
    QVERIFY(m_cache->getFlowsNeedingSync().isEmpty());
    QVERIFY(!m_cache->isFlowPendingSync(flow.id));
    QVERIFY(!QCoro::waitFor(m_cache->markFlowAsPendingAsync(*tombstone)));

    QVERIFY(QCoro::waitFor(m_cache->completeFlowDeletionAsync(*tombstone)));
    QVERIFY(!readLedger(alice)->status(flow.id));
    QVERIFY(!QCoro::waitFor(m_cache->completeFlowDeletionAsync(*tombstone)));

    // A save after the deletion began supersedes it.
    const auto unknown = QCoro::waitFor(m_cache->beginFlowDeletionAsync(flow.id, std::nullopt, std::nullopt, alice));
    QCOMPARE(unknown->generation, quint64(1));
    QVERIFY(save(flow));
    QVERIFY(m_cache->getPendingDeletions().isEmpty());
    QVERIFY(!QCoro::waitFor(m_cache->completeFlowDeletionAsync(*unknown)));

    // Only for the ready account.
    QVERIFY(!QCoro::waitFor(m_cache->beginFlowDeletionAsync(flow.id, std::nullopt, std::nullopt, QStringLiteral("bob"))));
}

void TestFlowCacheLedger::cachedListComesFromTheLedger()
{
    SavedFlow older = makeFlow(QStringLiteral("Older"));
    SavedFlow newer = makeFlow(QStringLiteral("Newer"));
    newer.lastModified = older.lastModified.addSecs(60);
    QVERIFY(save(older));
    QVERIFY(save(newer));
    const auto list = m_cache->loadLocalFlowListMetadata(std::nullopt);
    QVERIFY(list);
    QCOMPARE(list->flows.size(), 2);
    QCOMPARE(list->flows[0].name, QStringLiteral("Newer"));
    QVERIFY(list->flows[0].contentOmitted);
    QVERIFY(list->flows[0].flowData.isEmpty());

    QVERIFY(!m_cache->loadLocalFlowListMetadata(QStringLiteral("bob")));
    QVERIFY(!QCoro::waitFor(m_cache->loadLocalFlowListMetadataAsync(QStringLiteral("bob"))));
    const auto async = QCoro::waitFor(m_cache->loadLocalFlowListMetadataAsync(QStringLiteral(" alice ")));
    QVERIFY(async);
    QCOMPARE(async->generation, list->generation);
    QVERIFY(save(older));
    QVERIFY(m_cache->loadLocalFlowListMetadata(std::nullopt)->generation > list->generation);
    QCOMPARE(QCoro::waitFor(m_cache->loadLocalFlowAsync(newer.id, alice))->name, QStringLiteral("Newer"));
    QVERIFY(!QCoro::waitFor(m_cache->loadLocalFlowAsync(newer.id, QStringLiteral("bob"))));

    // A status without a projection is listed as a placeholder.
    const QUuid bare = QUuid::createUuid();
    CacheMetadata ledger = *readLedger(alice);
    ledger.flowSyncStatus.insert(CacheMetadata::key(bare),
                                 CacheMetadata::FlowSyncStatus::make(false, {}, older.lastModified, false, 1, {}, {}, {},
                                                                     {}, {}, false, std::nullopt));
    QVERIFY(writeFile(cacheDir(alice) + QStringLiteral("/cache_metadata.json"), ledger.encodedBytes()));
    QVERIFY(QCoro::waitFor(m_cache->activateUser(alice, std::nullopt)));
    const auto withPlaceholder = m_cache->loadLocalFlowListMetadata(alice);
    const auto it = std::find_if(withPlaceholder->flows.cbegin(), withPlaceholder->flows.cend(),
                                 [&](const SavedFlow &f) { return f.id == bare; });
    QVERIFY(it != withPlaceholder->flows.cend());
    QCOMPARE(it->name, QStringLiteral("Cached Ziri"));
    QCOMPARE(it->status, QStringLiteral("Pending Sync"));
    QCOMPARE(it->flowPath, std::optional(QStringLiteral("flow_users/alice/flows/") + decoding::upperUuidText(bare)));
}

void TestFlowCacheLedger::wipeRemovesOnlyWhatItKnows()
{
    const SavedFlow flow = makeFlow(QStringLiteral("Gone"));
    QVERIFY(save(flow));
    const QString accountFolder = QFileInfo(cacheDir(alice)).path();
    QVERIFY(writeFile(accountFolder + QStringLiteral("/custom_templates.json"), "[]"));

    QVERIFY(QCoro::waitFor(m_cache->wipeLocalData(alice)));
    QVERIFY(m_cache->isActiveUser(alice));
    QVERIFY(QFileInfo(cacheDir(alice) + QStringLiteral("/flows")).isDir());
    QVERIFY(!QFile::exists(payloadPath(alice, flow.id)));
    QVERIFY(!QFile::exists(cacheDir(alice) + QStringLiteral("/cache_metadata.json")));
    QVERIFY(QFile::exists(accountFolder + QStringLiteral("/custom_templates.json")));
    QVERIFY(save(flow));

    // A link inside "flows" stops the wipe; its target is never touched.
    const QString target = m_home->path() + QStringLiteral("/outside.txt");
    QVERIFY(writeFile(target, "outside"));
    QVERIFY(QFile::link(target, cacheDir(alice) + QStringLiteral("/flows/link.json")));
    QVERIFY(!QCoro::waitFor(m_cache->wipeLocalData(alice)));
    QCOMPARE(readAll(target), QByteArray("outside"));
    QVERIFY(!m_cache->isActiveUser(alice));
    QFile::remove(cacheDir(alice) + QStringLiteral("/flows/link.json"));

    // A stray entry beside the known three is left, and the wipe fails.
    QVERIFY(writeFile(cacheDir(alice) + QStringLiteral("/stray.txt"), "x"));
    QVERIFY(!QCoro::waitFor(m_cache->wipeLocalData(alice)));
    QVERIFY(QFile::exists(cacheDir(alice) + QStringLiteral("/stray.txt")));
    QVERIFY(!QFileInfo::exists(cacheDir(alice) + QStringLiteral("/flows")));

    // Another account's wipe leaves the scope alone.
    QFile::remove(cacheDir(alice) + QStringLiteral("/stray.txt"));
    QVERIFY(QCoro::waitFor(m_cache->activateUser(alice, std::nullopt)));
    QVERIFY(QCoro::waitFor(m_cache->wipeLocalData(QStringLiteral("bob"))));
    QVERIFY(m_cache->isActiveUser(alice));
}

void TestFlowCacheLedger::signInTimeIsWrittenOnlyForItsAccount()
{
    const QDateTime when = QDateTime::fromSecsSinceEpoch(1750000000, Qt::UTC);
    m_cache->setLastAuthTimestamp(QStringLiteral("bob"), when);
    QVERIFY(!QFile::exists(cacheDir(alice) + QStringLiteral("/cache_metadata.json")));
    m_cache->setLastAuthTimestamp(alice, when);
    QCOMPARE(readLedger(alice)->lastAuthTimestamp, std::optional(when));
}

void TestFlowCacheLedger::olderSingleCacheMovesIntoItsAccount()
{
    const QString root = files::supportRoot();
    const SavedFlow shared = makeFlow(QStringLiteral("Both, old copy"));
    SavedFlow newerOld = shared;
    newerOld.name = QStringLiteral("Both, newer old copy");
    newerOld.lastModified = shared.lastModified.addSecs(30);
    const SavedFlow orphan = makeFlow(QStringLiteral("Only old, no ledger entry"));
    // The destination holds the shared flow at its older time.
    QVERIFY(save(shared));
    QVERIFY(writeFile(root + QStringLiteral("/flows/") + decoding::upperUuidText(shared.id) + QStringLiteral(".json"),
                      LocalCacheManagerTestAccess::encode(*m_cache, newerOld)));
    QVERIFY(writeFile(root + QStringLiteral("/flows/") + decoding::upperUuidText(orphan.id) + QStringLiteral(".json"),
                      LocalCacheManagerTestAccess::encode(*m_cache, orphan)));
    QVERIFY(writeFile(root + QStringLiteral("/flows/notes.txt"), "skip"));
    QVERIFY(writeFile(root + QStringLiteral("/baselines/") + decoding::upperUuidText(orphan.id) + QStringLiteral(".json"),
                      SyncedFlowBaseline::fromFlow(orphan).encodedBytes()));
    // Same time on both sides, and a baseline on both sides: the account's
    // own copies are never replaced by the older cache's.
    const SavedFlow tied = makeFlow(QStringLiteral("Tied, account copy"));
    const auto tiedTicket = save(tied);
    QVERIFY(tiedTicket);
    QVERIFY(m_cache->markFlowAsSynced(*tiedTicket, QDateTime::currentDateTimeUtc(), std::nullopt, std::nullopt));
    SavedFlow tiedOld = tied;
    tiedOld.name = QStringLiteral("Tied, old copy");
    QVERIFY(writeFile(root + QStringLiteral("/flows/") + decoding::upperUuidText(tied.id) + QStringLiteral(".json"),
                      LocalCacheManagerTestAccess::encode(*m_cache, tiedOld)));
    QVERIFY(writeFile(root + QStringLiteral("/baselines/") + decoding::upperUuidText(tied.id) + QStringLiteral(".json"),
                      SyncedFlowBaseline::fromFlow(tiedOld).encodedBytes()));
    CacheMetadata oldLedger;
    oldLedger.lastAuthTimestamp = QDateTime::fromSecsSinceEpoch(1760000000, Qt::UTC);
    QVERIFY(writeFile(root + QStringLiteral("/cache_metadata.json"), oldLedger.encodedBytes()));

    QVERIFY(QCoro::waitFor(m_cache->activateUser(alice, std::nullopt)));
    QVERIFY(!QFileInfo::exists(root + QStringLiteral("/flows")));
    QVERIFY(!QFileInfo::exists(root + QStringLiteral("/baselines")));
    QVERIFY(!QFileInfo::exists(root + QStringLiteral("/cache_metadata.json")));
    QCOMPARE(m_cache->loadLocalFlow(shared.id)->name, QStringLiteral("Both, newer old copy"));
    QCOMPARE(m_cache->loadLocalFlow(orphan.id)->name, orphan.name);
    QCOMPARE(m_cache->loadLocalFlow(tied.id)->name, tied.name);
    QCOMPARE(m_cache->loadSyncedDocumentBaseline(tied.id)->name, tied.name);
    QVERIFY(m_cache->loadSyncedDocumentBaseline(orphan.id));
    const auto ledger = readLedger(alice);
    QCOMPARE(ledger->status(orphan.id)->generation, quint64(0));
    QVERIFY(ledger->status(orphan.id)->isPending());
    QCOMPARE(ledger->lastAuthTimestamp, oldLedger.lastAuthTimestamp);
    QVERIFY(!QFile::exists(cacheDir(alice) + QStringLiteral("/flows/notes.txt")));
}

void TestFlowCacheLedger::olderCacheWithALinkIsDeferredUntilItCanMove()
{
    const QString root = files::supportRoot();
    const SavedFlow flow = makeFlow(QStringLiteral("Old"));
    const QString oldPayload = root + QStringLiteral("/flows/") + decoding::upperUuidText(flow.id) + QStringLiteral(".json");
    QVERIFY(writeFile(oldPayload, LocalCacheManagerTestAccess::encode(*m_cache, flow)));
    // A link named like a payload is never copied: the run stops and the
    // older cache stays where it is.
    const QString target = m_home->path() + QStringLiteral("/elsewhere.json");
    QVERIFY(writeFile(target, LocalCacheManagerTestAccess::encode(*m_cache, makeFlow(QStringLiteral("Elsewhere")))));
    const QString link = root + QStringLiteral("/flows/") + decoding::upperUuidText(QUuid::createUuid()) + QStringLiteral(".json");
    QVERIFY(QFile::link(target, link));
    CacheMetadata oldLedger;
    oldLedger.lastAuthTimestamp = QDateTime::fromSecsSinceEpoch(1760000000, Qt::UTC);
    QVERIFY(writeFile(root + QStringLiteral("/cache_metadata.json"), oldLedger.encodedBytes()));

    QTest::ignoreMessage(QtWarningMsg, "❌ Legacy flow-cache migration deferred: The selected item is not a regular file.");
    QVERIFY(QCoro::waitFor(m_cache->activateUser(alice, std::nullopt)));
    QVERIFY(QFile::exists(oldPayload));
    QVERIFY(QFile::exists(root + QStringLiteral("/cache_metadata.json")));
    QVERIFY(!readLedger(alice) || !readLedger(alice)->lastAuthTimestamp);

    // Once the link is gone the next activation finishes the move.
    QVERIFY(QFile::remove(link));
    QVERIFY(QCoro::waitFor(m_cache->activateUser(alice, std::nullopt)));
    QVERIFY(!QFileInfo::exists(root + QStringLiteral("/flows")));
    QVERIFY(!QFileInfo::exists(root + QStringLiteral("/cache_metadata.json")));
    QCOMPARE(m_cache->loadLocalFlow(flow.id)->name, flow.name);
    QCOMPARE(readLedger(alice)->lastAuthTimestamp, oldLedger.lastAuthTimestamp);
    QCOMPARE(readAll(target).isEmpty(), false);
}

void TestFlowCacheLedger::olderLedgerAloneIsMergedEntryByEntry()
{
    // The account already holds S, acknowledged; the older ledger knows S
    // as pending at a later generation, and a flow X the account never saw.
    SavedFlow s = makeFlow(QStringLiteral("S"));
    const auto ticket = save(s);
    QVERIFY(m_cache->markFlowAsSynced(*ticket, QDateTime::currentDateTimeUtc(), std::nullopt, std::nullopt));
    const QUuid x = QUuid::createUuid();
    CacheMetadata oldLedger;
    oldLedger.flowSyncStatus.insert(CacheMetadata::key(s.id),
                                    CacheMetadata::FlowSyncStatus::make(false, std::nullopt, s.lastModified.addSecs(-60),
                                                                        false, 5, {}, {}, {}, {}, {}, false, std::nullopt));
    const auto xStatus = CacheMetadata::FlowSyncStatus::make(false, std::nullopt, s.lastModified, false, 7, {}, {},
                                                             QStringLiteral("digest-x"), {}, {}, true, std::nullopt);
    oldLedger.flowSyncStatus.insert(CacheMetadata::key(x), xStatus);
    const QString root = files::supportRoot();
    QVERIFY(writeFile(root + QStringLiteral("/cache_metadata.json"), oldLedger.encodedBytes()));

    QTest::ignoreMessage(QtInfoMsg, "📦 Migrated legacy flow cache into its owning account");
    QVERIFY(QCoro::waitFor(m_cache->activateUser(alice, std::nullopt)));
    QVERIFY(!QFileInfo::exists(root + QStringLiteral("/cache_metadata.json")));
    const auto ledger = readLedger(alice);
    QVERIFY(ledger);
    QCOMPARE(*ledger->status(x), xStatus);
    // S is pending again at the larger generation, with the account's own
    // payload digest, so its payload is offered for upload.
    QCOMPARE(ledger->status(s.id)->generation, quint64(5));
    QVERIFY(ledger->status(s.id)->isPending());
    const auto snapshots = m_cache->getPendingFlowSnapshots();
    const auto it = std::find_if(snapshots.cbegin(), snapshots.cend(),
                                 [&](const PendingFlowSnapshot &p) { return p.flow.id == s.id; });
    QVERIFY(it != snapshots.cend());
    QCOMPARE(it->ticket.generation, quint64(5));
}

void TestFlowCacheLedger::olderLedgerEntriesMerge_data()
{
    using Status = CacheMetadata::FlowSyncStatus;
    QTest::addColumn<Status>("destination");
    QTest::addColumn<Status>("old");
    QTest::addColumn<Status>("merged");

    const QDateTime t1 = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    const QDateTime t2 = t1.addSecs(60);
    auto status = [](bool synced, const QDateTime &modified, quint64 generation) {
        return Status::make(synced, std::nullopt, modified, false, generation, {}, {}, {}, {}, {}, false, std::nullopt);
    };
    auto deleted = [&](const QDateTime &modified, quint64 generation, std::optional<QString> owner) {
        Status s = status(false, modified, generation);
        s.isDeleted = true;
        s.deletionOwnerID = owner;
        return s;
    };

    {
        Status synced = status(true, t1, 5);
        Status pending = status(false, t1, 9);
        pending.hasStructuralEdits = true;
        Status merged = synced; // equal times: the destination's fields
        merged.isSynced = false;
        merged.generation = 9;
        merged.hasStructuralEdits = true;
        QTest::newRow("synced here, pending there: pending, larger generation") << synced << pending << merged;
    }
    {
        Status edit = status(false, t1, 3);
        Status deletion = deleted(t2, 4, QStringLiteral("owner-old"));
        Status merged = deletion;
        QTest::newRow("newer deletion wins") << edit << deletion << merged;
    }
    {
        Status deletion = deleted(t1, 4, QStringLiteral("owner-dest"));
        Status edit = status(false, t2, 2);
        edit.hasStructuralEdits = true;
        Status merged = edit;
        merged.generation = 4;
        QTest::newRow("newer edit undeletes") << deletion << edit << merged;
    }
    {
        Status here = status(true, t1, 1);
        here.payloadDigest = QStringLiteral("dest");
        Status there = status(true, t1, 1);
        there.payloadDigest = QStringLiteral("old");
        QTest::newRow("equal times keep the destination's fields") << here << there << here;
    }
    {
        Status here = deleted(t2, 2, std::nullopt);
        here.deletionServerGenerationID = QStringLiteral("sg-dest");
        Status there = deleted(t1, 6, QStringLiteral("owner-old"));
        there.deletionServerGenerationID = QStringLiteral("sg-old");
        Status merged = here;
        merged.generation = 6;
        merged.deletionOwnerID = QStringLiteral("owner-old");
        QTest::newRow("both deleted: missing deletion fields filled in") << here << there << merged;
    }
}

void TestFlowCacheLedger::olderLedgerEntriesMerge()
{
    using Status = CacheMetadata::FlowSyncStatus;
    QFETCH(Status, destination);
    QFETCH(Status, old);
    QFETCH(Status, merged);
    QCOMPARE(LocalCacheManagerTestAccess::mergeStatus(destination, old), merged);
}

void TestFlowCacheLedger::deletionThatCannotBeJournaledTouchesNothing()
{
    const SavedFlow flow = makeFlow(QStringLiteral("Kept"));
    const auto ticket = save(flow);
    QVERIFY(ticket);
    QVERIFY(m_cache->markFlowAsSynced(*ticket, QDateTime::currentDateTimeUtc(), std::nullopt, std::nullopt));
    const QByteArray ledgerBefore = readAll(cacheDir(alice) + QStringLiteral("/cache_metadata.json"));
    {
        RenameHook ledgerFails([](int) { return false; });
        QVERIFY(!QCoro::waitFor(m_cache->beginFlowDeletionAsync(flow.id, std::nullopt, std::nullopt, alice)));
    }
    QCOMPARE(readAll(cacheDir(alice) + QStringLiteral("/cache_metadata.json")), ledgerBefore);
    QVERIFY(QFile::exists(payloadPath(alice, flow.id)));
    QVERIFY(QFile::exists(baselinePath(alice, flow.id)));
    QVERIFY(m_cache->getPendingDeletions().isEmpty());
    QVERIFY(m_cache->isTicketCurrent(*ticket));
}

void TestFlowCacheLedger::unreadableLedgerStartsEmptyAndStaysUntilTheNextWrite()
{
    const QString ledgerFile = cacheDir(alice) + QStringLiteral("/cache_metadata.json");
    const QByteArray garbage = R"({"flowSyncStatus":{"00000000-0000-4000-8000-000000000001":{"isDeleted":true}}})";
    QVERIFY(writeFile(ledgerFile, garbage));
    QVERIFY(QCoro::waitFor(m_cache->activateUser(alice, std::nullopt)));
    QCOMPARE(m_cache->getPendingSyncCount(), 0);
    QCOMPARE(readAll(ledgerFile), garbage);
    QVERIFY(save(makeFlow(QStringLiteral("First after"))));
    QCOMPARE(readLedger(alice)->flowSyncStatus.size(), 1);
}

void TestFlowCacheLedger::wipePastTheScanLimitFinishesOnTheNextTry()
{
    const QString flows = cacheDir(alice) + QStringLiteral("/flows/");
    for (int i = 0; i <= LocalCacheManager::kMaxDirectoryEntries; ++i)
        QVERIFY(writeFile(flows + QStringLiteral("f%1").arg(i), QByteArray()));
    QTest::ignoreMessage(QtWarningMsg, "❌ Failed to wipe flow cache for account: The local Ziri cache contains too many "
                                       "directory entries to scan safely.");
    QVERIFY(!QCoro::waitFor(m_cache->wipeLocalData(alice)));
    QCOMPARE(QDir(flows).entryList(QDir::Files | QDir::Hidden).size(), 1);
    QVERIFY(QCoro::waitFor(m_cache->wipeLocalData(alice)));
    QVERIFY(m_cache->isActiveUser(alice));
    QVERIFY(QDir(flows).isEmpty());
}

// A process killed between writing and renaming leaves a temporary file:
// beside the ledger it once made every wipe (and so a replayed account
// deletion) fail. The wipe takes it with the cache; activation removes the
// ones whose writer is gone and keeps one a live process may be writing.
void TestFlowCacheLedger::crashLeftoversGoWithTheWipeAndStaleOnesAtActivation()
{
    const pid_t dead = ::fork();
    QVERIFY(dead >= 0);
    if (dead == 0)
        ::_exit(0);
    QCOMPARE(::waitpid(dead, nullptr, 0), dead);
    const QString gone = QStringLiteral(".qs-tmp-%1-").arg(dead);
    const QString live = QStringLiteral(".qs-tmp-%1-").arg(::getpid());

    QVERIFY(save(makeFlow(QStringLiteral("Before the crash"))));
    QVERIFY(writeFile(cacheDir(alice) + QLatin1Char('/') + gone + QStringLiteral("ledger"), "{\"flowSync"));
    QVERIFY(writeFile(cacheDir(alice) + QLatin1Char('/') + live + QStringLiteral("ledger"), "{"));
    QVERIFY(QCoro::waitFor(m_cache->wipeLocalData(alice)));
    QVERIFY(m_cache->isActiveUser(alice));
    QCOMPARE(QDir(cacheDir(alice)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{QStringLiteral("baselines"), QStringLiteral("flows")}));

    const QString flows = cacheDir(alice) + QStringLiteral("/flows/");
    const QString baselines = cacheDir(alice) + QStringLiteral("/baselines/");
    for (const QString &path : {cacheDir(alice) + QLatin1Char('/') + gone + QStringLiteral("ledger"),
                                flows + gone + QStringLiteral("payload"), baselines + gone + QStringLiteral("baseline"),
                                flows + live + QStringLiteral("payload"), flows + QStringLiteral(".qs-tmp-older")})
        QVERIFY(writeFile(path, "partial"));
    QVERIFY(QCoro::waitFor(m_cache->activateUser(alice, std::nullopt)));
    QVERIFY(!QFile::exists(cacheDir(alice) + QLatin1Char('/') + gone + QStringLiteral("ledger")));
    QVERIFY(!QFile::exists(flows + gone + QStringLiteral("payload")));
    QVERIFY(!QFile::exists(baselines + gone + QStringLiteral("baseline")));
    QVERIFY(QFile::exists(flows + live + QStringLiteral("payload")));
    QVERIFY(QFile::exists(flows + QStringLiteral(".qs-tmp-older"))); // no pid, and too young to judge
    QVERIFY(save(makeFlow(QStringLiteral("After"))));
}

// A → B → A while a save holds every activation at its drain: only the
// last activation may finish, although the first names the same account.
void TestFlowCacheLedger::switchAwayAndBackBeforeTheFirstActivationFinishes()
{
    const QString bob = QStringLiteral("bob");
    const QString carol = QStringLiteral("carol");
    std::optional<QCoro::Task<std::optional<FlowCacheTicket>>> held;
    {
        WriteGate gate;
        held.emplace(m_cache->saveFlowLocallyWithTicket(makeFlow(QStringLiteral("Held")), std::nullopt, false));
        QVERIFY(gate.waitUntilHeld());
        auto first = m_cache->activateUser(bob, std::nullopt);
        auto second = m_cache->activateUser(carol, std::nullopt);
        auto third = m_cache->activateUser(bob, std::nullopt);
        QVERIFY(!m_cache->activeUserID());
        gate.open();
        QVERIFY(QCoro::waitFor(std::move(*held)));
        QVERIFY(!QCoro::waitFor(std::move(first)));
        QVERIFY(!QCoro::waitFor(std::move(second)));
        QVERIFY(QCoro::waitFor(std::move(third)));
    }
    QCOMPARE(m_cache->activeUserID(), std::optional(bob));
    // The held save went to the account that was active when it was queued.
    QCOMPARE(readLedger(alice)->flowSyncStatus.size(), 1);
    const SavedFlow flow = makeFlow(QStringLiteral("Bob's"));
    QVERIFY(save(flow));
    QVERIFY(QFile::exists(payloadPath(bob, flow.id)));
    QVERIFY(!QFileInfo::exists(cacheDir(carol)));
}

// A wipe of the account an activation is opening takes the fence: the
// activation reports false, the account's cache is gone, and it is not
// ready again until the next activation.
void TestFlowCacheLedger::wipeOfTheAccountBeingActivatedSupersedesIt()
{
    const QString bob = QStringLiteral("bob");
    QVERIFY(QCoro::waitFor(m_cache->activateUser(bob, std::nullopt)));
    const SavedFlow before = makeFlow(QStringLiteral("Before the wipe"));
    QVERIFY(save(before));
    QVERIFY(QCoro::waitFor(m_cache->activateUser(alice, std::nullopt)));

    std::optional<QCoro::Task<std::optional<FlowCacheTicket>>> held;
    {
        WriteGate gate;
        held.emplace(m_cache->saveFlowLocallyWithTicket(makeFlow(QStringLiteral("Held")), std::nullopt, false));
        QVERIFY(gate.waitUntilHeld());
        auto activation = m_cache->activateUser(bob, std::nullopt);
        auto wipe = m_cache->wipeLocalData(bob);
        gate.open();
        QVERIFY(QCoro::waitFor(std::move(*held)));
        QVERIFY(!QCoro::waitFor(std::move(activation)));
        QVERIFY(QCoro::waitFor(std::move(wipe)));
    }
    QVERIFY(!m_cache->activeUserID());
    QVERIFY(!m_cache->isActiveUser(bob));
    QVERIFY(!save(makeFlow(QStringLiteral("Refused"))));
    QVERIFY(!QFile::exists(payloadPath(bob, before.id)));

    QVERIFY(QCoro::waitFor(m_cache->activateUser(bob, std::nullopt)));
    QCOMPARE(m_cache->getPendingSyncCount(), 0);
}

void TestFlowCacheLedger::serverReceiptWithoutARevision()
{
    SavedFlow flow = makeFlow(QStringLiteral("Uploaded"));
    flow.rev = 3;
    const auto ticket = save(flow);
    QVERIFY(ticket);
    QVERIFY(QCoro::waitFor(m_cache->recordServerIdentityAsync(*ticket, flow, QStringLiteral("gen-A"), std::nullopt)));
    // The receipt is stored, the flow keeps its own revision and still waits
    // for its acknowledgement under the same ticket.
    const auto ledger = readLedger(alice);
    QVERIFY(ledger && ledger->status(flow.id));
    const auto *status = ledger->status(flow.id);
    QVERIFY(!status->serverRev);
    QCOMPARE(status->serverGenerationID, std::optional<QString>(QStringLiteral("gen-A")));
    QVERIFY(!status->isSynced);
    QVERIFY(m_cache->isTicketCurrent(*ticket));
    const auto stored = m_cache->loadLocalFlow(flow.id);
    QCOMPARE(stored->rev, std::optional<qint64>(3));
    QCOMPARE(stored->generationId, std::optional<QString>(QStringLiteral("gen-A")));
    QCOMPARE(*status->payloadDigest, LocalCacheManager::payloadDigest(readAll(payloadPath(alice, flow.id))));
    // The same incarnation may be recorded again.
    QVERIFY(QCoro::waitFor(m_cache->recordServerIdentityAsync(*ticket, *stored, QStringLiteral("gen-A"), 4)));
    QCOMPARE(readLedger(alice)->status(flow.id)->serverRev, std::optional<qint64>(4));
}

void TestFlowCacheLedger::profileWriteThatFailsKeepsThePreviousProfile()
{
    // A profile with nothing known is still a profile: a later offline start
    // finds one to show.
    QVERIFY(m_cache->cacheUserProfile(alice, std::nullopt, std::nullopt, std::nullopt));
    QCOMPARE(m_cache->getCachedUserProfile(), std::optional(CachedUserProfile{}));
    QVERIFY(m_cache->cacheUserProfile(alice, QStringLiteral("Alice"), QString(3000, QLatin1Char('p')), std::nullopt));
    const auto before = m_cache->getCachedUserProfile();
    QCOMPARE(before->photoUrl->size(), 2048);
    {
        RenameHook ledgerFails([](int) { return false; });
        QVERIFY(!m_cache->cacheUserProfile(alice, QStringLiteral("Changed"), std::nullopt, std::nullopt));
        m_cache->setLastAuthTimestamp(alice, QDateTime::currentDateTimeUtc());
    }
    QCOMPARE(m_cache->getCachedUserProfile(), before);
    QVERIFY(!readLedger(alice)->lastAuthTimestamp);
}

QTEST_GUILESS_MAIN(TestFlowCacheLedger)
#include "tst_flowcacheledger.moc"
