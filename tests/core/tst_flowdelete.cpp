// Deleting flows local first against a real backend on 127.0.0.1: the
// journal, the request body, 404 as success, failures kept for a retry, and
// replays refused once a newer save replaced the tombstone.

#include "FlowServiceFixture.h"

#include "app/ApplicationHooks.h"
#include "flow/FlowTempFolderStore.h"

#include <QDir>
#include <QFile>

using namespace qs;
using namespace qs::test;

using DeleteResult = Collected<bool, std::optional<QString>>;

class TestFlowDelete : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void backendOutcomes_data();
    void backendOutcomes();
    void ownerAndGenerationComeFromTheCachedCopy();
    void offlineDeletionIsJournaledAndReplayedLater();
    void replayOfASupersededTombstoneIsRefused();
    void signInChangeAfterTheCallSendsNothing();

private:
    std::unique_ptr<FlowServiceEnvironment> env;
    static int pendingDeletionCount(const QUuid &id);
};

void TestFlowDelete::init()
{
    installApplicationHooks();
    env = std::make_unique<FlowServiceEnvironment>();
    QVERIFY(env->start());
}

void TestFlowDelete::cleanup()
{
    FlowTempFolderStore::shared().deactivate();
    env.reset();
}

int TestFlowDelete::pendingDeletionCount(const QUuid &id)
{
    int count = 0;
    for (const PendingFlowDeletion &deletion : LocalCacheManager::shared().getPendingDeletions())
        count += deletion.id == id ? 1 : 0;
    return count;
}

void TestFlowDelete::backendOutcomes_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("tombstoneCleared");

    QTest::newRow("deleted") << 200 << true;
    QTest::newRow("already gone") << 404 << true;
    QTest::newRow("server error keeps the tombstone") << 500 << false;
}

void TestFlowDelete::backendOutcomes()
{
    QFETCH(int, status);
    QFETCH(bool, tombstoneCleared);
    env->server.route("POST", QStringLiteral("/delete_flow"), jsonReply("{}", status));
    const SavedFlow flow = serverFlow(QStringLiteral("doomed"));
    QVERIFY(QCoro::waitFor(LocalCacheManager::shared().saveFlowLocallyWithTicket(flow, kAccount, false)));

    DeleteResult result;
    VeruRazaraz::shared().deleteFlow(flow.id, QString(), QString(), result.callback());
    QVERIFY(result.wait());
    // The user's deletion stands whatever the backend said.
    QCOMPARE(result.last(), std::make_tuple(true, std::optional<QString>()));
    QCOMPARE(pendingDeletionCount(flow.id), tombstoneCleared ? 0 : 1);

    const auto body = bodyOf(env->server.requests().first());
    QVERIFY(body);
    QCOMPARE(json::stringAt(*body, "id"), decoding::upperUuidText(flow.id));
    // Empty owner and generation are not sent.
    QVERIFY(!body->contains("owner_id"));
    QVERIFY(!body->contains("generation_id"));
}

void TestFlowDelete::ownerAndGenerationComeFromTheCachedCopy()
{
    env->server.route("POST", QStringLiteral("/delete_flow"), jsonReply("{}"));
    SavedFlow cached = serverFlow(QStringLiteral("cached"));
    cached.ownerId = QStringLiteral("bob");
    cached.generationId = QStringLiteral("gen-3");
    QVERIFY(QCoro::waitFor(LocalCacheManager::shared().saveFlowLocallyWithTicket(cached, kAccount, false)));

    SavedFlow known = cached; // what a list row might hold: neither field
    known.ownerId.reset();
    known.generationId.reset();
    DeleteResult result;
    VeruRazaraz::shared().deleteFlow(known, result.callback());
    QVERIFY(result.wait());
    QCOMPARE(std::get<0>(result.last()), true);
    const auto body = bodyOf(env->server.requests().first());
    QCOMPARE(json::stringAt(*body, "owner_id"), QStringLiteral("bob"));
    QCOMPARE(json::stringAt(*body, "generation_id"), QStringLiteral("gen-3"));
}

void TestFlowDelete::offlineDeletionIsJournaledAndReplayedLater()
{
    env->server.route("POST", QStringLiteral("/delete_flow"), jsonReply("{}"));
    const SavedFlow flow = serverFlow(QStringLiteral("offline"));
    // A file parked with the flow goes with it.
    FlowTempFolderStore::shared().activateUser(kAccount);
    const std::optional<QString> parked = FlowTempFolderStore::shared().flowDirectory(flow.id);
    QVERIFY(parked && QDir().mkpath(*parked));
    QFile note(*parked + QStringLiteral("/notes.txt"));
    QVERIFY(note.open(QIODevice::WriteOnly) && note.write("parked") == 6);
    note.close();
    VeruRazaraz::shared().setOfflineMode(true);

    DeleteResult result;
    VeruRazaraz::shared().deleteFlow(flow.id, QStringLiteral("alice"), std::nullopt, result.callback());
    QVERIFY(result.wait());
    QCOMPARE(result.last(), std::make_tuple(true, std::optional<QString>()));
    QCOMPARE(env->server.requestCount(), 0);
    QVERIFY(waitUntil([&] { return !QFileInfo::exists(*parked); }));

    const QList<PendingFlowDeletion> journal = LocalCacheManager::shared().getPendingDeletions();
    QCOMPARE(journal.size(), 1);
    QCOMPARE(journal.first().ownerID, QStringLiteral("alice"));

    VeruRazaraz::shared().setOfflineMode(false);
    DeleteResult replay;
    VeruRazaraz::shared().syncPendingFlowDeletion(journal.first(), replay.callback());
    QVERIFY(replay.wait());
    QCOMPARE(replay.last(), std::make_tuple(true, std::optional<QString>()));
    QCOMPARE(env->server.requestCount(QStringLiteral("/delete_flow")), 1);
    QCOMPARE(pendingDeletionCount(flow.id), 0);
}

void TestFlowDelete::replayOfASupersededTombstoneIsRefused()
{
    env->server.route("POST", QStringLiteral("/delete_flow"), jsonReply("{}", 500));
    const SavedFlow flow = serverFlow(QStringLiteral("resurrected"));
    DeleteResult deletion;
    VeruRazaraz::shared().deleteFlow(flow.id, std::nullopt, std::nullopt, deletion.callback());
    QVERIFY(deletion.wait());
    const QList<PendingFlowDeletion> journal = LocalCacheManager::shared().getPendingDeletions();
    QCOMPARE(journal.size(), 1);

    // A newer save of the same id makes the tombstone's ticket stale.
    QVERIFY(QCoro::waitFor(LocalCacheManager::shared().saveFlowLocallyWithTicket(flow, kAccount, false)));
    const int sent = env->server.requestCount();
    DeleteResult replay;
    VeruRazaraz::shared().syncPendingFlowDeletion(journal.first(), replay.callback());
    QCOMPARE(replay.calls(), 1);
    QCOMPARE(replay.last(), std::make_tuple(false, std::optional(QStringLiteral(
                                                       "Deletion belongs to an inactive account or stale generation"))));
    QCOMPARE(env->server.requestCount(), sent);
}

void TestFlowDelete::signInChangeAfterTheCallSendsNothing()
{
    env->server.route("POST", QStringLiteral("/delete_flow"), jsonReply("{}"));
    const SavedFlow flow = serverFlow(QStringLiteral("journaled"));

    // The call notes the session at once; the journal work runs later on
    // the main thread, by which time another sign-in holds the token.
    DeleteResult result;
    VeruRazaraz::shared().deleteFlow(flow.id, kAccount, std::nullopt, result.callback());
    storeSessionToken(tokenFor(kAccount, 7200));
    QVERIFY(result.wait());

    QCOMPARE(result.last(), std::make_tuple(true, std::optional<QString>()));
    QTest::qWait(50);
    QCOMPARE(env->server.requestCount(), 0);
    // Kept for the account it was made in; the next sync run replays it.
    QCOMPARE(pendingDeletionCount(flow.id), 1);
}

QTEST_GUILESS_MAIN(TestFlowDelete)
#include "tst_flowdelete.moc"
