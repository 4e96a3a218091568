// What the next account set-up does with a save a crash interrupted, and how
// pending payloads are checked (and repaired) before upload.

#include "FlowCacheFixture.h"

#include "support/TestHome.h"

#include <QRegularExpression>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace qs;
using namespace qs::test;

class TestFlowCacheRecovery : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void crashAfterTheSidecarIsCompletedAtSetUp();
    void crashAfterTheLedgerIsRepairedFromTheSidecar();
    void crashAfterThePayloadLeavesOnlyALeftoverSidecar();
    void newestSidecarOfAFlowWins();
    void cleanupKeepsOnlySidecarsStillNeeded();
    void scanPastItsLimitStillInstallsWhatItFound();
    void lowerCaseLedgerKeysAreFound();
    void pendingPayloadRepairedFromTheServerReceipt();
    void pendingPayloadThatMatchesNothingIsNotUploaded();
    void missingPendingPayloadComesBackOnlyFromItsOwnSidecar();
    void pendingPayloadWithoutADigestIsTakenAsItDecodes();
    void recoveredLedgerWaitsForItsPayload();

private:
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<LocalCacheManager> m_cache;

    void restart()
    {
        m_cache = std::make_unique<LocalCacheManager>();
        QVERIFY(QCoro::waitFor(m_cache->activateUser(QStringLiteral("alice"), std::nullopt)));
    }
    std::optional<FlowCacheTicket> save(const SavedFlow &flow, bool structural = false)
    {
        return QCoro::waitFor(m_cache->saveFlowLocallyWithTicket(flow, std::nullopt, structural));
    }
    QByteArray encode(const SavedFlow &flow) { return LocalCacheManagerTestAccess::encode(*m_cache, flow); }
    const QString alice = QStringLiteral("alice");
};

void TestFlowCacheRecovery::init()
{
    m_home = std::make_unique<TestHome>();
    restart();
}

void TestFlowCacheRecovery::cleanup()
{
    m_cache.reset();
    m_home.reset();
}

void TestFlowCacheRecovery::crashAfterTheSidecarIsCompletedAtSetUp()
{
    // GIVEN generation 1 saved and the sidecar of generation 2 written when
    // the process stopped, and a flow that only ever reached its sidecar
    SavedFlow flow = makeFlow(QStringLiteral("v1"));
    QVERIFY(save(flow));
    flow.name = QStringLiteral("v2");
    const QByteArray v2 = encode(flow);
    QVERIFY(writeFile(sidecarPath(alice, flow.id, 2), v2));
    const SavedFlow fresh = makeFlow(QStringLiteral("Only a sidecar"));
    QVERIFY(writeFile(sidecarPath(alice, fresh.id, 3, true), encode(fresh)));

    // WHEN the account is set up again
    restart();

    // THEN both saves are completed and their sidecars are gone
    const auto ledger = readLedger(alice);
    QCOMPARE(ledger->status(flow.id)->generation, quint64(2));
    QCOMPARE(ledger->status(flow.id)->payloadDigest, std::optional(LocalCacheManager::payloadDigest(v2)));
    QVERIFY(!ledger->status(flow.id)->isSynced);
    QCOMPARE(readAll(payloadPath(alice, flow.id)), v2);
    QVERIFY(!QFile::exists(sidecarPath(alice, flow.id, 2)));
    QCOMPARE(ledger->status(fresh.id)->generation, quint64(3));
    QVERIFY(ledger->status(fresh.id)->hasStructuralEdits);
    QVERIFY(!QFile::exists(sidecarPath(alice, fresh.id, 3, true)));
    QCOMPARE(m_cache->getPendingFlowSnapshots().size(), 2);
}

void TestFlowCacheRecovery::crashAfterTheLedgerIsRepairedFromTheSidecar()
{
    SavedFlow flow = makeFlow(QStringLiteral("v1"));
    QVERIFY(save(flow));
    flow.name = QStringLiteral("v2");
    {
        RenameHook payloadFails([](int n) { return n != 3; });
        QVERIFY(!save(flow));
    }
    restart();
    // Recovery left it (the ledger is not older) and cleanup kept it.
    QVERIFY(QFile::exists(sidecarPath(alice, flow.id, 2)));
    const auto snapshots = m_cache->getPendingFlowSnapshots();
    QCOMPARE(snapshots.size(), 1);
    QCOMPARE(snapshots.front().flow.name, QStringLiteral("v2"));
    QCOMPARE(snapshots.front().ticket, (FlowCacheTicket{alice, flow.id, 2}));
    QCOMPARE(m_cache->loadLocalFlow(flow.id)->name, QStringLiteral("v2"));
    // With the payload in place the sidecar is no longer needed.
    restart();
    QVERIFY(!QFile::exists(sidecarPath(alice, flow.id, 2)));
}

void TestFlowCacheRecovery::crashAfterThePayloadLeavesOnlyALeftoverSidecar()
{
    const SavedFlow flow = makeFlow(QStringLiteral("v1"));
    QVERIFY(save(flow));
    const QByteArray payload = readAll(payloadPath(alice, flow.id));
    QVERIFY(writeFile(sidecarPath(alice, flow.id, 1), payload));
    const auto before = readLedger(alice);
    restart();
    QVERIFY(!QFile::exists(sidecarPath(alice, flow.id, 1)));
    QCOMPARE(readLedger(alice)->flowSyncStatus, before->flowSyncStatus);
}

void TestFlowCacheRecovery::newestSidecarOfAFlowWins()
{
    SavedFlow flow = makeFlow(QStringLiteral("g4"));
    QVERIFY(writeFile(sidecarPath(alice, flow.id, 4), encode(flow)));
    flow.name = QStringLiteral("g5 plain");
    QVERIFY(writeFile(sidecarPath(alice, flow.id, 5), encode(flow)));
    flow.name = QStringLiteral("g5 structural");
    QVERIFY(writeFile(sidecarPath(alice, flow.id, 5, true), encode(flow)));
    restart();
    QCOMPARE(m_cache->loadLocalFlow(flow.id)->name, QStringLiteral("g5 structural"));
    const auto ledger = readLedger(alice);
    const auto *status = ledger->status(flow.id);
    QCOMPARE(status->generation, quint64(5));
    QVERIFY(status->hasStructuralEdits);
    // The others are older than or equal to the ledger's generation.
    QVERIFY(!QFile::exists(sidecarPath(alice, flow.id, 4)));
}

void TestFlowCacheRecovery::cleanupKeepsOnlySidecarsStillNeeded()
{
    SavedFlow saved = makeFlow(QStringLiteral("saved"));
    QVERIFY(save(saved));
    QVERIFY(save(saved));
    QVERIFY(save(saved)); // generation 3
    const QString flows = cacheDir(alice) + QStringLiteral("/flows/");
    const SavedFlow stranger = makeFlow(QStringLiteral("stranger"));
    const QUuid named = QUuid::createUuid();
    struct Case {
        QString path;
        QByteArray bytes;
        bool kept;
    };
    const QList<Case> cases = {
        {sidecarPath(alice, QUuid::createUuid(), 0), encode(stranger), false},  // generation 0, no status
        {flows + QStringLiteral(".recovery-not-a-uuid.json"), "{}", false},      // does not parse
        {flows + QStringLiteral("notes.txt"), "keep me", true},                  // not a sidecar
        {sidecarPath(alice, saved.id, 1), encode(saved), false},                 // older than the ledger
        {sidecarPath(alice, named, 5), encode(stranger), true},                  // names another flow
    };
    for (const Case &c : cases)
        QVERIFY(writeFile(c.path, c.bytes));
    restart();
    for (const Case &c : cases)
        QCOMPARE(QFile::exists(c.path), c.kept);
    QVERIFY(!readLedger(alice)->status(named));
}

void TestFlowCacheRecovery::scanPastItsLimitStillInstallsWhatItFound()
{
    // Two sidecars and 19,999 other entries: at most one entry is past the
    // limit, so at least one sidecar is among those scanned.
    const SavedFlow a = makeFlow(QStringLiteral("a"));
    const SavedFlow b = makeFlow(QStringLiteral("b"));
    QVERIFY(writeFile(sidecarPath(alice, a.id, 1), encode(a)));
    QVERIFY(writeFile(sidecarPath(alice, b.id, 1), encode(b)));
    const QString flows = cacheDir(alice) + QStringLiteral("/flows/");
    for (int i = 0; i < LocalCacheManager::kMaxDirectoryEntries - 1; ++i)
        QVERIFY(writeFile(flows + QStringLiteral("junk-%1.txt").arg(i), QByteArray()));
    QTest::ignoreMessage(QtWarningMsg,
                         "⚠️ Ziri recovery scan stopped at its safety limit: The local Ziri cache contains too many "
                         "directory entries to scan safely.");
    QTest::ignoreMessage(QtWarningMsg,
                         "⚠️ Ziri recovery cleanup stopped at its safety limit: The local Ziri cache contains too "
                         "many directory entries to scan safely.");
    restart();
    const auto ledger = readLedger(alice);
    QVERIFY(ledger);
    QVERIFY(ledger->status(a.id) || ledger->status(b.id));
    const QUuid installed = ledger->status(a.id) ? a.id : b.id;
    QVERIFY(QFile::exists(payloadPath(alice, installed)));
}

void TestFlowCacheRecovery::lowerCaseLedgerKeysAreFound()
{
    const SavedFlow flow = makeFlow(QStringLiteral("Lower"));
    const QByteArray payload = encode(flow);
    QVERIFY(writeFile(payloadPath(alice, flow.id), payload));
    boost::json::object status;
    status["isSynced"] = false;
    status["generation"] = 4;
    status["payloadDigest"] = json::toJson(LocalCacheManager::payloadDigest(payload));
    boost::json::object table;
    table[json::toJson(flow.id.toString(QUuid::WithoutBraces).toLower())] = status;
    boost::json::object ledger;
    ledger["flowSyncStatus"] = table;
    QVERIFY(writeFile(cacheDir(alice) + QStringLiteral("/cache_metadata.json"), json::writeCompact(ledger)));
    restart();

    QVERIFY(m_cache->isFlowPendingSync(flow.id));
    const auto snapshots = m_cache->getPendingFlowSnapshots();
    QCOMPARE(snapshots.size(), 1);
    QCOMPARE(snapshots.front().ticket, (FlowCacheTicket{alice, flow.id, 4}));
    QVERIFY(m_cache->markFlowAsSynced(snapshots.front().ticket, QDateTime::currentDateTimeUtc(), std::nullopt,
                                      std::nullopt));
    // Written back under the canonical key.
    QCOMPARE(readLedger(alice)->flowSyncStatus.keys(), QStringList{decoding::upperUuidText(flow.id)});
    QVERIFY(readAll(cacheDir(alice) + QStringLiteral("/cache_metadata.json")).contains(decoding::upperUuidText(flow.id).toUtf8()));
}

void TestFlowCacheRecovery::pendingPayloadRepairedFromTheServerReceipt()
{
    const SavedFlow flow = makeFlow(QStringLiteral("Uploaded"));
    const auto ticket = save(flow);
    QVERIFY(ticket);
    {
        // The receipt reaches the ledger; the payload rewrite does not.
        RenameHook payloadFails([](int n) { return n != 2; });
        QVERIFY(!QCoro::waitFor(m_cache->recordServerIdentityAsync(*ticket, flow, QStringLiteral("gen-A"), 17)));
    }
    QVERIFY(m_cache->isTicketCurrent(*ticket));
    QTest::ignoreMessage(QtInfoMsg, "🩹 Recovered Ziri payload from its durable server receipt");
    const auto snapshots = m_cache->getPendingFlowSnapshots();
    QCOMPARE(snapshots.size(), 1);
    QCOMPARE(snapshots.front().flow.generationId, std::optional<QString>(QStringLiteral("gen-A")));
    QCOMPARE(snapshots.front().flow.rev, std::optional<qint64>(17));
    QCOMPARE(LocalCacheManager::payloadDigest(readAll(payloadPath(alice, flow.id))),
             *readLedger(alice)->status(flow.id)->payloadDigest);

    // Another incarnation's receipt is refused.
    SavedFlow other = flow;
    other.generationId = QStringLiteral("gen-B");
    QVERIFY(!QCoro::waitFor(m_cache->recordServerIdentityAsync(*ticket, other, QStringLiteral("gen-A"), 18)));
}

void TestFlowCacheRecovery::pendingPayloadThatMatchesNothingIsNotUploaded()
{
    const SavedFlow flow = makeFlow(QStringLiteral("Original"));
    QVERIFY(save(flow));
    SavedFlow tampered = flow;
    tampered.name = QStringLiteral("Changed behind the ledger");
    const QByteArray bytes = encode(tampered);
    QVERIFY(writeFile(payloadPath(alice, flow.id), bytes));
    QVERIFY(m_cache->getPendingFlowSnapshots().isEmpty());
    QCOMPARE(readAll(payloadPath(alice, flow.id)), bytes);
    QVERIFY(m_cache->isFlowPendingSync(flow.id));
}

void TestFlowCacheRecovery::missingPendingPayloadComesBackOnlyFromItsOwnSidecar()
{
    // GIVEN generation 2 in the ledger and its sidecar, but no payload file
    SavedFlow flow = makeFlow(QStringLiteral("v1"));
    QVERIFY(save(flow));
    flow.name = QStringLiteral("v2");
    {
        RenameHook payloadFails([](int n) { return n != 3; });
        QVERIFY(!save(flow));
    }
    const QString sidecar = sidecarPath(alice, flow.id, 2);
    const QByteArray v2 = readAll(sidecar);
    QVERIFY(!v2.isEmpty());
    QVERIFY(QFile::remove(payloadPath(alice, flow.id)));

    // A sidecar holding another flow is never taken for this one.
    QVERIFY(writeFile(sidecar, encode(makeFlow(QStringLiteral("stranger")))));
    QVERIFY(m_cache->getPendingFlowSnapshots().isEmpty());
    QVERIFY(!QFile::exists(payloadPath(alice, flow.id)));

    // Its own sidecar becomes the payload again and is offered for upload.
    QVERIFY(writeFile(sidecar, v2));
    QTest::ignoreMessage(QtInfoMsg, "🩹 Recreated a missing Ziri payload from its atomic sidecar");
    const auto snapshots = m_cache->getPendingFlowSnapshots();
    QCOMPARE(snapshots.size(), 1);
    QCOMPARE(snapshots.front().flow.name, QStringLiteral("v2"));
    QCOMPARE(snapshots.front().ticket, (FlowCacheTicket{alice, flow.id, 2}));
    QCOMPARE(readAll(payloadPath(alice, flow.id)), v2);
}

void TestFlowCacheRecovery::pendingPayloadWithoutADigestIsTakenAsItDecodes()
{
    // Entries made for flows found without one (the older cache's files)
    // carry no digest: their payload is uploaded as it stands.
    const SavedFlow flow = makeFlow(QStringLiteral("No digest"));
    QVERIFY(writeFile(payloadPath(alice, flow.id), encode(flow)));
    CacheMetadata ledger;
    ledger.flowSyncStatus.insert(CacheMetadata::key(flow.id),
                                 CacheMetadata::FlowSyncStatus::make(false, std::nullopt, flow.lastModified, false, 0,
                                                                     {}, {}, {}, {}, {}, false, std::nullopt));
    QVERIFY(writeFile(cacheDir(alice) + QStringLiteral("/cache_metadata.json"), ledger.encodedBytes()));
    restart();
    const auto snapshots = m_cache->getPendingFlowSnapshots();
    QCOMPARE(snapshots.size(), 1);
    QCOMPARE(snapshots.front().flow.name, flow.name);
    QCOMPARE(snapshots.front().ticket.generation, quint64(0));
}

void TestFlowCacheRecovery::recoveredLedgerWaitsForItsPayload()
{
    // GIVEN a save that only reached its sidecar, WHEN set-up records it in
    // the ledger but cannot write its payload
    const SavedFlow fresh = makeFlow(QStringLiteral("Only a sidecar"));
    const QByteArray bytes = encode(fresh);
    QVERIFY(writeFile(sidecarPath(alice, fresh.id, 3), bytes));
    {
        // The writes of one recovery: 1 ledger, 2 payload.
        RenameHook payloadFails([](int n) { return n != 2; });
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^⚠️ Recovered Ziri ledger; payload installation deferred: ")));
        restart();
    }

    // THEN the ledger holds the save and the sidecar is kept for it
    const auto ledger = readLedger(alice);
    QVERIFY(ledger && ledger->status(fresh.id));
    QCOMPARE(ledger->status(fresh.id)->generation, quint64(3));
    QCOMPARE(ledger->status(fresh.id)->payloadDigest, std::optional(LocalCacheManager::payloadDigest(bytes)));
    QVERIFY(!QFile::exists(payloadPath(alice, fresh.id)));
    QVERIFY(QFile::exists(sidecarPath(alice, fresh.id, 3)));

    // The pending read installs the payload; the next set-up drops the sidecar.
    QTest::ignoreMessage(QtInfoMsg, "🩹 Recreated a missing Ziri payload from its atomic sidecar");
    QCOMPARE(m_cache->getPendingFlowSnapshots().size(), 1);
    QCOMPARE(readAll(payloadPath(alice, fresh.id)), bytes);
    restart();
    QVERIFY(!QFile::exists(sidecarPath(alice, fresh.id, 3)));
}

QTEST_GUILESS_MAIN(TestFlowCacheRecovery)
#include "tst_flowcacherecovery.moc"
