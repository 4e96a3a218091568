// Fetching and saving flows against a real backend on 127.0.0.1: the owner
// and id checks of fetched replies, the status messages, the cached fallback,
// the local-first save with its upload, receipt, 409 and offline paths.

#include "FlowServiceFixture.h"

#include "app/ApplicationHooks.h"
#include "flow/CollaborationSessionAccess.h"
#include "flow/FlowCollaborationManager.h"
#include "flow/RealtimeFlowRegistry.h"
#include "core/Constants.h"
#include "platform/NotificationCenter.h"

using namespace qs;
using namespace qs::test;

using FlowResult = Collected<std::optional<SavedFlow>, std::optional<QString>>;
using SaveResult = Collected<bool, std::optional<QString>>;
using SyncResult = Collected<Result<SavedFlow>>;

namespace {
template <typename Manager>
constexpr bool hasJournalWriter = requires(Manager &manager) {
    manager.persistRealtimeJournal(std::function<void(bool)>());
};
} // namespace

class TestFlowFetchSave : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void fetchChecksTheOwner_data();
    void fetchChecksTheOwner();
    void fetchStatusMessages_data();
    void fetchStatusMessages();
    void fetchFallsBackToTheCachedCopy();
    void fetchForSyncRefusesAnotherFlowOrOwner_data();
    void fetchForSyncRefusesAnotherFlowOrOwner();
    void hydration();
    void refetchPrefersLocalEditsWaitingForUpload();
    void releasedClientStillCompletesOnce();

    void saveRefusesSummariesAndOtherAccounts();
    void saveUploadsAndRecordsTheReceipt();
    void staleUploadPostsRejectionAndStaysPending();
    void offlineSaveStaysPendingAndSendsNothing();
    void signInChangeAfterTheCallLeavesTheUploadPending();
    void uploadUnderAnotherAccountsSignInIsRefused();
    void liveSessionSaveSucceedsOnlyWithItsJournal();
    void sharedFlowWithoutLiveSessionIsSavedAndUploaded();
    void receiptReplies_data();
    void receiptReplies();
    void receiptOfASupersededSaveIsRefused();

private:
    std::unique_ptr<FlowServiceEnvironment> env;
};

void TestFlowFetchSave::init()
{
    installApplicationHooks();
    env = std::make_unique<FlowServiceEnvironment>();
    QVERIFY(env->start());
}

void TestFlowFetchSave::cleanup()
{
    env.reset();
}

void TestFlowFetchSave::fetchChecksTheOwner_data()
{
    QTest::addColumn<QString>("askedOwner");
    QTest::addColumn<QString>("replyOwner");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("no owner asked: any owner") << QString() << QStringLiteral("bob") << true;
    QTest::newRow("no owner asked: none") << QString() << QString() << true;
    QTest::newRow("same owner") << QStringLiteral("bob") << QStringLiteral("bob") << true;
    QTest::newRow("another owner") << QStringLiteral("bob") << QStringLiteral("mallory") << false;
    QTest::newRow("reply without owner") << QStringLiteral("bob") << QString() << false;
}

void TestFlowFetchSave::fetchChecksTheOwner()
{
    QFETCH(QString, askedOwner);
    QFETCH(QString, replyOwner);
    QFETCH(bool, accepted);

    SavedFlow flow = serverFlow(QStringLiteral("shared"));
    if (!replyOwner.isEmpty())
        flow.ownerId = replyOwner;
    env->server.route("POST", QStringLiteral("/fetch_flow"), jsonReply(flowJSON(flow)));

    FlowResult result;
    VeruRazaraz::shared().fetchFlow(flow.id, askedOwner.isEmpty() ? std::nullopt : std::optional(askedOwner), false,
                                    result.callback());
    QVERIFY(result.wait());
    const auto [fetched, message] = result.last();
    if (accepted) {
        QVERIFY(fetched);
        QCOMPARE(fetched->id, flow.id);
        QCOMPARE(message, std::nullopt);
    } else {
        QCOMPARE(fetched, std::nullopt);
        QCOMPARE(message, QStringLiteral("Server flow identity did not match the requested owner"));
    }

    const auto body = bodyOf(env->server.requests().first());
    QVERIFY(body);
    QCOMPARE(json::stringAt(*body, "id"), decoding::upperUuidText(flow.id));
    QCOMPARE(body->contains("owner_id"), !askedOwner.isEmpty());
}

void TestFlowFetchSave::fetchStatusMessages_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("sessionNotification");

    QTest::newRow("404 with message") << 404 << QByteArray(R"({"message":"Gone for good"})")
                                      << QStringLiteral("Gone for good") << QString();
    QTest::newRow("404 without") << 404 << QByteArray("not json")
                                 << QStringLiteral("This flow was deleted or is no longer shared with you.") << QString();
    QTest::newRow("403 without") << 403 << QByteArray(R"({"message":7})")
                                 << QStringLiteral("You no longer have access to this flow.") << QString();
    QTest::newRow("401 revoked") << 401 << QByteArray(R"({"error":"session_revoked","message":"x"})")
                                 << QStringLiteral("Your session expired. Sign in again to open this flow.")
                                 << Notifications::quillstoneSessionRevoked;
    QTest::newRow("401 other") << 401 << QByteArray(R"({"error":"expired"})")
                               << QStringLiteral("Your session expired. Sign in again to open this flow.")
                               << Notifications::quillstoneSessionInvalidated;
    QTest::newRow("500 without") << 500 << QByteArray()
                                 << QStringLiteral("The server couldn't open this flow (HTTP 500).") << QString();
}

void TestFlowFetchSave::fetchStatusMessages()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    QFETCH(QString, sessionNotification);

    NotificationRecorder revoked(Notifications::quillstoneSessionRevoked);
    NotificationRecorder invalidated(Notifications::quillstoneSessionInvalidated);
    env->server.route("POST", QStringLiteral("/fetch_flow"), jsonReply(body, status));
    FlowResult result;
    VeruRazaraz::shared().fetchFlow(QUuid::createUuid(), std::nullopt, true, result.callback());
    QVERIFY(result.wait());
    QCOMPARE(std::get<0>(result.last()), std::nullopt);
    QCOMPARE(std::get<1>(result.last()), expected);
    // The session end is handled on the main thread, after the completion.
    const int expectRevoked = sessionNotification == Notifications::quillstoneSessionRevoked ? 1 : 0;
    const int expectInvalidated = sessionNotification == Notifications::quillstoneSessionInvalidated ? 1 : 0;
    QVERIFY(waitUntil([&] {
        return revoked.count.load() >= expectRevoked && invalidated.count.load() >= expectInvalidated;
    }));
    QTest::qWait(50);
    QCOMPARE(revoked.count.load(), expectRevoked);
    QCOMPARE(invalidated.count.load(), expectInvalidated);
}

void TestFlowFetchSave::fetchFallsBackToTheCachedCopy()
{
    SavedFlow cached = serverFlow(QStringLiteral("cached"));
    cached.ownerId = kAccount;
    QVERIFY(QCoro::waitFor(LocalCacheManager::shared().saveFlowLocallyWithTicket(cached, kAccount, false)));
    // A backend where nothing listens: the transport fails at once.
    VeruRazaraz::shared().setBaseURLForTesting(refusedOrigin());

    FlowResult withFallback;
    VeruRazaraz::shared().fetchFlow(cached.id, kAccount, true, withFallback.callback());
    QVERIFY(withFallback.wait());
    QVERIFY(std::get<0>(withFallback.last()));
    QCOMPARE(std::get<0>(withFallback.last())->name, QStringLiteral("cached"));
    QVERIFY(withFallback.onMainThread());

    FlowResult otherOwner;
    VeruRazaraz::shared().fetchFlow(cached.id, QStringLiteral("bob"), true, otherOwner.callback());
    QVERIFY(otherOwner.wait());
    QCOMPARE(std::get<1>(otherOwner.last()), QStringLiteral("Cached flow identity did not match this flow owner"));

    FlowResult notCached;
    VeruRazaraz::shared().fetchFlow(QUuid::createUuid(), std::nullopt, true, notCached.callback());
    FlowResult noFallback;
    VeruRazaraz::shared().fetchFlow(cached.id, kAccount, false, noFallback.callback());
    QVERIFY(notCached.wait() && noFallback.wait());
    // Both report the transport's own error.
    QCOMPARE(std::get<0>(noFallback.last()), std::nullopt);
    QVERIFY(!std::get<1>(noFallback.last())->isEmpty());
    QCOMPARE(std::get<1>(notCached.last()), std::get<1>(noFallback.last()));

    // Offline: no request at all, the cached copy or "Offline".
    VeruRazaraz::shared().setOfflineMode(true);
    FlowResult offline;
    VeruRazaraz::shared().fetchFlow(cached.id, std::nullopt, true, offline.callback());
    FlowResult offlineMissing;
    VeruRazaraz::shared().fetchFlow(QUuid::createUuid(), std::nullopt, true, offlineMissing.callback());
    FlowResult offlineNoFallback;
    VeruRazaraz::shared().fetchFlow(cached.id, std::nullopt, false, offlineNoFallback.callback());
    QCOMPARE(offlineNoFallback.calls(), 1); // decided on the caller's thread
    QCOMPARE(std::get<1>(offlineNoFallback.last()), QStringLiteral("Offline"));
    QVERIFY(offline.wait() && offlineMissing.wait());
    QCOMPARE(std::get<0>(offline.last())->id, cached.id);
    QCOMPARE(std::get<1>(offlineMissing.last()), QStringLiteral("Offline — flow not available locally"));
}

void TestFlowFetchSave::fetchForSyncRefusesAnotherFlowOrOwner_data()
{
    QTest::addColumn<bool>("sameId");
    QTest::addColumn<QString>("replyOwner");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("the asked flow") << true << QStringLiteral("bob") << true;
    QTest::newRow("another flow's reply") << false << QStringLiteral("bob") << false;
    QTest::newRow("another owner's copy") << true << QStringLiteral("mallory") << false;
    QTest::newRow("no owner in the reply") << true << QString() << false;
}

void TestFlowFetchSave::fetchForSyncRefusesAnotherFlowOrOwner()
{
    QFETCH(bool, sameId);
    QFETCH(QString, replyOwner);
    QFETCH(bool, accepted);

    const QUuid asked = QUuid::createUuid();
    SavedFlow reply = serverFlow(QStringLiteral("server side"), sameId ? asked : QUuid::createUuid());
    if (!replyOwner.isEmpty())
        reply.ownerId = replyOwner;
    env->server.route("POST", QStringLiteral("/fetch_flow"), jsonReply(flowJSON(reply)));

    SyncResult result;
    VeruRazaraz::shared().fetchFlowForSync(asked, QStringLiteral("bob"), result.callback());
    QVERIFY(result.wait());
    const Result<SavedFlow> fetched = std::get<0>(result.last());
    QCOMPARE(fetched.ok(), accepted);
    if (accepted)
        QCOMPARE(fetched->id, asked);
}

void TestFlowFetchSave::releasedClientStillCompletesOnce()
{
    // A client that goes away mid-call still answers every caller, once.
    const SavedFlow flow = serverFlow(QStringLiteral("slow"));
    Reply slow = jsonReply(flowJSON(flow));
    slow.delayMs = 600;
    env->server.route("POST", QStringLiteral("/fetch_flow"), slow);

    FlowResult fetched;
    SyncResult forSync;
    VeruRazaraz::shared().fetchFlow(flow.id, std::nullopt, false, fetched.callback());
    VeruRazaraz::shared().fetchFlowForSync(flow.id, std::nullopt, forSync.callback());
    QVERIFY(env->server.waitForRequests(2));
    VeruRazaraz::resetSharedForTesting();

    QVERIFY(fetched.wait(10000));
    QVERIFY(forSync.wait(10000));
    QVERIFY(!std::get<0>(fetched.last()).has_value());
    QVERIFY(!std::get<0>(forSync.last()).ok());
    QTest::qWait(900);
    QCOMPARE(fetched.calls(), 1);
    QCOMPARE(forSync.calls(), 1);
}

void TestFlowFetchSave::liveSessionSaveSucceedsOnlyWithItsJournal()
{
    FlowCollaborationManager &session = sharedCollaborationManager();
    // A flow with a speech document is queued a second time with it.
    for (const bool withSpeechDoc : {false, true}) {
        SavedFlow flow = serverFlow(QStringLiteral("live"));
        flow.isShared = true;
        if (withSpeechDoc)
            flow.speechDocContent = QStringLiteral("1AC speech");
        session.beginSession(flow.id);
        RealtimeFlowRegistry::shared().insert(flow.id);
        SaveResult saved;
        VeruRazaraz::shared().saveFlow(flow, kAccount, false, saved.callback());
        const bool answered = saved.wait(10000);
        RealtimeFlowRegistry::shared().remove(flow.id);
        QList<bool> queued;
        bool allOfThisFlow = true;
        for (const FlowCollaborationManager::LocalFlowUpdate &update : session.pendingLocalUpdates()) {
            allOfThisFlow = allOfThisFlow && update.flow.id == flow.id;
            queued.append(update.includesSpeechDoc);
        }
        session.endSessionForAccountChange();
        QVERIFY(answered);
        QVERIFY(saved.onMainThread());
        QVERIFY(allOfThisFlow);
        const QList<bool> expected = withSpeechDoc ? QList<bool>{false, true} : QList<bool>{false};
        QCOMPARE(queued, expected);

        // The session owns delivery: no plain upload and no cache copy.
        const auto [success, message] = saved.last();
        QCOMPARE(env->server.requestCount(QStringLiteral("/save_flow")), 0);
        QVERIFY(!LocalCacheManager::shared().isFlowPendingSync(flow.id));
        // Success means the session's recovery journal holds the update; with
        // no journal to write there is nothing durable to report.
        if (!hasJournalWriter<FlowCollaborationManager>)
            QVERIFY(!success);
        if (!success)
            QCOMPARE(message, std::optional<QString>("The live session's recovery journal could not be saved"));
        QTest::qWait(200);
        QCOMPARE(saved.calls(), 1);
    }
}

// Without a live session nothing else delivers a shared flow's edits: the
// plain local save and upload must carry them.
void TestFlowFetchSave::sharedFlowWithoutLiveSessionIsSavedAndUploaded()
{
    env->server.route("POST", QStringLiteral("/save_flow"), jsonReply(R"({"generation_id":"gen-1","rev":1})"));
    SavedFlow flow = serverFlow(QStringLiteral("shared, no session"));
    flow.ownerId = kAccount;
    flow.isShared = true;
    flow.sharedWith = QStringList{QStringLiteral("bob")};
    QVERIFY(isCollaborative(flow));
    SaveResult saved;
    VeruRazaraz::shared().saveFlow(flow, kAccount, false, saved.callback());
    QVERIFY(saved.wait());
    QCOMPARE(saved.last(), std::make_tuple(true, std::optional<QString>()));
    QCOMPARE(env->server.requestCount(QStringLiteral("/save_flow")), 1);
    const std::optional<SavedFlow> cached = LocalCacheManager::shared().loadLocalFlow(flow.id);
    QVERIFY(cached);
    QCOMPARE(cached->name, flow.name);
    QVERIFY(!LocalCacheManager::shared().isFlowPendingSync(flow.id));
}

void TestFlowFetchSave::hydration()
{
    SavedFlow full = serverFlow(QStringLiteral("full"));
    SyncResult immediate;
    VeruRazaraz::shared().hydrateFlowForContentAction(full, kAccount, immediate.callback());
    QCOMPARE(immediate.calls(), 1);
    QCOMPARE(std::get<0>(immediate.last())->name, QStringLiteral("full"));

    SyncResult otherAccount;
    VeruRazaraz::shared().hydrateFlowForContentAction(full, QStringLiteral("bob"), otherAccount.callback());
    QCOMPARE(std::get<0>(otherAccount.last()).error(), VeruRazaraz::staleSessionRequestError());
    QCOMPARE(env->server.requestCount(), 0);

    SavedFlow summary = full;
    summary.contentOmitted = true;
    summary.flowData.clear();
    env->server.route("POST", QStringLiteral("/fetch_flow"), jsonReply(flowJSON(summary)));
    SyncResult stillSummary;
    VeruRazaraz::shared().hydrateFlowForContentAction(summary, kAccount, stillSummary.callback());
    QVERIFY(stillSummary.wait());
    const Error error = std::get<0>(stillSummary.last()).error();
    QCOMPARE(error.domain, QStringLiteral("FlowContentHydration"));
    QCOMPARE(error.code, 1);
    QCOMPARE(error.description, QStringLiteral("The full flow content could not be loaded."));

    env->server.route("POST", QStringLiteral("/fetch_flow"), jsonReply(flowJSON(full)));
    SyncResult hydrated;
    VeruRazaraz::shared().hydrateFlowForContentAction(summary, kAccount, hydrated.callback());
    QVERIFY(hydrated.wait());
    QCOMPARE(std::get<0>(hydrated.last())->flowData, full.flowData);
}

// A flow opened again (from the list's summary too) while its local edits
// still wait for upload must show those edits, not the older server copy.
void TestFlowFetchSave::refetchPrefersLocalEditsWaitingForUpload()
{
    SavedFlow local = serverFlow(QStringLiteral("server name"));
    local.ownerId = kAccount;
    SavedFlow remote = local;
    local.name = QStringLiteral("edited offline");
    local.flowData = {{QStringLiteral("offline cell")}};
    QVERIFY(QCoro::waitFor(LocalCacheManager::shared().saveFlowLocallyWithTicket(local, kAccount, false)));
    QVERIFY(LocalCacheManager::shared().isFlowPendingSync(local.id));
    env->server.route("POST", QStringLiteral("/fetch_flow"), jsonReply(flowJSON(remote)));

    FlowResult refetched;
    VeruRazaraz::shared().fetchFlow(remote, true, refetched.callback());
    QVERIFY(refetched.wait());
    QVERIFY(std::get<0>(refetched.last()));
    QCOMPARE(std::get<0>(refetched.last())->name, QStringLiteral("edited offline"));
    QCOMPARE(std::get<0>(refetched.last())->flowData, local.flowData);

    SavedFlow summary = remote;
    summary.contentOmitted = true;
    summary.flowData.clear();
    SyncResult hydrated;
    VeruRazaraz::shared().hydrateFlowForContentAction(summary, kAccount, hydrated.callback());
    QVERIFY(hydrated.wait());
    QVERIFY(std::get<0>(hydrated.last()).ok());
    QCOMPARE(std::get<0>(hydrated.last())->flowData, local.flowData);
    QCOMPARE(env->server.requestCount(QStringLiteral("/fetch_flow")), 0);

    // Once uploaded, a refetch asks the backend again.
    SavedFlow synced = serverFlow(QStringLiteral("synced"));
    synced.ownerId = kAccount;
    const auto ticket = QCoro::waitFor(LocalCacheManager::shared().saveFlowLocallyWithTicket(synced, kAccount, false));
    QVERIFY(ticket);
    QVERIFY(LocalCacheManager::shared().markFlowAsSynced(*ticket, QDateTime::currentDateTimeUtc(), std::nullopt,
                                                         std::nullopt));
    SavedFlow onServer = synced;
    onServer.name = QStringLiteral("newer on the server");
    env->server.route("POST", QStringLiteral("/fetch_flow"), jsonReply(flowJSON(onServer)));
    FlowResult fromServer;
    VeruRazaraz::shared().fetchFlow(synced, true, fromServer.callback());
    QVERIFY(fromServer.wait());
    QCOMPARE(std::get<0>(fromServer.last())->name, QStringLiteral("newer on the server"));
    QCOMPARE(env->server.requestCount(QStringLiteral("/fetch_flow")), 1);
}

void TestFlowFetchSave::saveRefusesSummariesAndOtherAccounts()
{
    SavedFlow summary = serverFlow(QStringLiteral("summary"));
    summary.contentOmitted = true;
    SaveResult refusedSummary;
    VeruRazaraz::shared().saveFlow(summary, std::nullopt, false, refusedSummary.callback());
    QCOMPARE(refusedSummary.calls(), 1);
    QCOMPARE(refusedSummary.last(), std::make_tuple(false, std::optional(QStringLiteral("Load the full flow before saving it."))));

    SaveResult refusedAccount;
    VeruRazaraz::shared().saveFlow(serverFlow(QStringLiteral("x")), QStringLiteral("bob"), false,
                                   refusedAccount.callback());
    QCOMPARE(refusedAccount.calls(), 1);
    QCOMPARE(std::get<1>(refusedAccount.last()), QStringLiteral("Account changed before this editor could save"));

    QTest::qWait(50);
    QCOMPARE(env->server.requestCount(), 0);
    QVERIFY(!QFile::exists(QDir(LocalCacheManager::accountsDirectory().value()).filePath(
        LocalCacheManager::accountDirectoryComponent(kAccount) + QStringLiteral("/flow_cache/flows/")
        + decoding::upperUuidText(summary.id) + QStringLiteral(".json"))));
}

void TestFlowFetchSave::saveUploadsAndRecordsTheReceipt()
{
    env->server.route("POST", QStringLiteral("/save_flow"), jsonReply(R"({"generation_id":"gen-7","rev":8})"));
    NotificationRecorder changed(Notifications::flowsDidChange);

    SavedFlow flow = serverFlow(QStringLiteral("mine"));
    SaveResult first;
    VeruRazaraz::shared().saveFlow(flow, kAccount, false, first.callback());
    QVERIFY(first.wait());
    QCOMPARE(first.last(), std::make_tuple(true, std::optional<QString>()));
    QVERIFY(!LocalCacheManager::shared().isFlowPendingSync(flow.id));
    QVERIFY(waitUntil([&] { return changed.count.load() == 1; }));
    QVERIFY(changed.onMainThread.load());

    // The cached copy now carries the server's revision, so the next upload
    // names it as its base.
    flow.name = QStringLiteral("mine, edited");
    SaveResult second;
    VeruRazaraz::shared().saveFlow(flow, kAccount, false, second.callback());
    QVERIFY(second.wait());

    const QList<RecordedRequest> uploads = env->server.requests();
    QCOMPARE(uploads.size(), 2);
    const auto firstBody = bodyOf(uploads.at(0));
    const auto secondBody = bodyOf(uploads.at(1));
    QVERIFY(firstBody && secondBody);
    QVERIFY(!firstBody->contains("base_rev"));
    QCOMPARE(secondBody->at("base_rev").to_number<qint64>(), 8);
    const std::optional<QString> clientId = json::stringAt(*firstBody, "client_id");
    QVERIFY(clientId && !clientId->isEmpty());
    QCOMPARE(json::stringAt(*secondBody, "client_id"), clientId);
}

void TestFlowFetchSave::staleUploadPostsRejectionAndStaysPending()
{
    env->server.route("POST", QStringLiteral("/save_flow"), jsonReply(R"({"error":"stale"})", 409));
    QUuid rejectedId;
    std::atomic<int> rejections{0};
    const auto observer = NotificationCenter::defaultCenter().addObserver(
        QStringLiteral("flowSaveRejectedAsStale"), nullptr, [&](const Notification &note) {
            rejectedId = note.object.value<QUuid>();
            ++rejections;
        });

    const SavedFlow flow = serverFlow(QStringLiteral("stale"));
    SaveResult save;
    VeruRazaraz::shared().saveFlow(flow, std::nullopt, false, save.callback());
    QVERIFY(save.wait());
    // Local first: the save itself succeeded.
    QCOMPARE(save.last(), std::make_tuple(true, std::optional<QString>()));
    QVERIFY(waitUntil([&] { return rejections.load() == 1; }));
    QCOMPARE(rejectedId, flow.id);
    QVERIFY(LocalCacheManager::shared().isFlowPendingSync(flow.id));

    SaveResult direct;
    VeruRazaraz::shared().syncFlowToBackend(flow, std::nullopt, direct.callback());
    QVERIFY(direct.wait());
    QCOMPARE(direct.last(), std::make_tuple(false, std::optional(QStringLiteral("HTTP 409 stale snapshot"))));
    NotificationCenter::defaultCenter().removeObserver(observer);
}

void TestFlowFetchSave::offlineSaveStaysPendingAndSendsNothing()
{
    NotificationRecorder changed(Notifications::flowsDidChange);
    const SavedFlow flow = serverFlow(QStringLiteral("offline"));
    for (const bool viaClientFlag : {true, false}) {
        VeruRazaraz::shared().setOfflineMode(viaClientFlag);
        SyncManager::shared().setOnline(viaClientFlag);
        SaveResult save;
        VeruRazaraz::shared().saveFlow(flow, kAccount, false, save.callback());
        QVERIFY(save.wait());
        QCOMPARE(save.last(), std::make_tuple(true, std::optional<QString>()));
        QVERIFY(LocalCacheManager::shared().isFlowPendingSync(flow.id));
    }
    QVERIFY(waitUntil([&] { return changed.count.load() == 2; }));
    QCOMPARE(env->server.requestCount(), 0);
}

void TestFlowFetchSave::signInChangeAfterTheCallLeavesTheUploadPending()
{
    env->server.route("POST", QStringLiteral("/save_flow"), jsonReply(R"({"generation_id":"gen-1","rev":1})"));
    const SavedFlow flow = serverFlow(QStringLiteral("written before the sign-in changed"));

    // The call notes the sign-in at once; the save runs later on the main
    // thread, by which time another sign-in holds the token while the cache
    // still belongs to the first account.
    SaveResult save;
    VeruRazaraz::shared().saveFlow(flow, kAccount, false, save.callback());
    storeSessionToken(tokenFor(QStringLiteral("bob")));
    QVERIFY(save.wait());

    // Saved locally for its own account, never posted under the new sign-in.
    QCOMPARE(save.last(), std::make_tuple(true, std::optional<QString>()));
    QVERIFY(LocalCacheManager::shared().isFlowPendingSync(flow.id));
    QTest::qWait(50);
    QCOMPARE(env->server.requestCount(QStringLiteral("/save_flow")), 0);
    QCOMPARE(save.calls(), 1);

    // A sign-out between the call and the upload ends that sign-in too.
    storeSessionToken(tokenFor(kAccount));
    env->server.route("POST", QStringLiteral("/logout"), jsonReply("{}"));
    SaveResult afterSignOut;
    VeruRazaraz::shared().saveFlow(flow, kAccount, false, afterSignOut.callback());
    VeruRazaraz::shared().logout();
    QVERIFY(afterSignOut.wait());
    QCOMPARE(afterSignOut.last(), std::make_tuple(true, std::optional<QString>()));
    QVERIFY(LocalCacheManager::shared().isFlowPendingSync(flow.id));
    QTest::qWait(50);
    QCOMPARE(env->server.requestCount(QStringLiteral("/save_flow")), 0);
}

void TestFlowFetchSave::uploadUnderAnotherAccountsSignInIsRefused()
{
    env->server.route("POST", QStringLiteral("/save_flow"), jsonReply(R"({"generation_id":"gen-1","rev":1})"));
    LocalCacheManager &cache = LocalCacheManager::shared();
    const SavedFlow flow = serverFlow(QStringLiteral("cached for alice"));
    const std::optional<FlowCacheTicket> ticket = QCoro::waitFor(cache.saveFlowLocallyWithTicket(flow, kAccount, false));
    QVERIFY(ticket);

    // Bob's sign-in is installed while the cache still belongs to alice: the
    // window between a new session and the cache's account switch.
    storeSessionToken(tokenFor(QStringLiteral("bob")));
    SaveResult upload;
    VeruRazaraz::shared().syncFlowToBackend(flow, ticket, upload.callback());
    QVERIFY(upload.wait());
    QCOMPARE(upload.last(),
             std::make_tuple(false, std::optional(QStringLiteral("The sign-in belongs to another account"))));

    // The same through a save made in that window: kept locally, not posted.
    SaveResult save;
    VeruRazaraz::shared().saveFlow(flow, kAccount, false, save.callback());
    QVERIFY(save.wait());
    QCOMPARE(std::get<0>(save.last()), true);
    QVERIFY(cache.isFlowPendingSync(flow.id));

    // Alice's own sign-in uploads it.
    storeSessionToken(tokenFor(kAccount));
    SaveResult own;
    VeruRazaraz::shared().syncFlowToBackend(flow, ticket, own.callback());
    QVERIFY(own.wait());
    QCOMPARE(env->server.requestCount(QStringLiteral("/save_flow")), 1);
}

void TestFlowFetchSave::receiptReplies_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("generation");
    QTest::addColumn<qint64>("rev"); // -1: none recorded

    QTest::newRow("no generation: nothing recorded") << QByteArray(R"({"ok":true,"rev":4})") << QString() << qint64(-1);
    QTest::newRow("empty object") << QByteArray("{}") << QString() << qint64(-1);
    QTest::newRow("not an object") << QByteArray("[1]") << QString() << qint64(-1);
    QTest::newRow("generation not text") << QByteArray(R"({"generation_id":7})") << QString() << qint64(-1);
    QTest::newRow("rev as text") << QByteArray(R"({"generation_id":"g1","rev":"9"})") << QStringLiteral("g1")
                                 << qint64(-1);
    QTest::newRow("fractional rev") << QByteArray(R"({"generation_id":"g2","rev":9.5})") << QStringLiteral("g2")
                                    << qint64(-1);
    QTest::newRow("whole rev") << QByteArray(R"({"generation_id":"g3","rev":12})") << QStringLiteral("g3")
                               << qint64(12);
}

void TestFlowFetchSave::receiptReplies()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, generation);
    QFETCH(qint64, rev);
    env->server.route("POST", QStringLiteral("/save_flow"), jsonReply(reply));

    const SavedFlow flow = serverFlow(QStringLiteral("receipt"));
    SaveResult save;
    VeruRazaraz::shared().saveFlow(flow, kAccount, false, save.callback());
    QVERIFY(save.wait());
    QCOMPARE(save.last(), std::make_tuple(true, std::optional<QString>()));

    // The upload stands either way: the flow is synced with a merge baseline.
    LocalCacheManager &cache = LocalCacheManager::shared();
    QVERIFY(!cache.isFlowPendingSync(flow.id));
    QVERIFY(cache.loadSyncedBaseline(flow.id));
    const std::optional<SavedFlow> cached = QCoro::waitFor(cache.loadLocalFlowAsync(flow.id, kAccount));
    QVERIFY(cached);
    QCOMPARE(cached->generationId.value_or(QString()), generation);
    QCOMPARE(cached->rev.value_or(-1), rev);
}

void TestFlowFetchSave::receiptOfASupersededSaveIsRefused()
{
    env->server.route("POST", QStringLiteral("/save_flow"), jsonReply(R"({"generation_id":"late","rev":3})"));
    LocalCacheManager &cache = LocalCacheManager::shared();
    SavedFlow flow = serverFlow(QStringLiteral("first"));
    const std::optional<FlowCacheTicket> older =
        QCoro::waitFor(cache.saveFlowLocallyWithTicket(flow, kAccount, false));
    flow.name = QStringLiteral("second");
    const std::optional<FlowCacheTicket> newer =
        QCoro::waitFor(cache.saveFlowLocallyWithTicket(flow, kAccount, false));
    QVERIFY(older && newer && !(*older == *newer));

    // A late receipt for the older snapshot must not overwrite newer edits.
    SaveResult upload;
    VeruRazaraz::shared().syncFlowToBackend(flow, older, upload.callback());
    QVERIFY(upload.wait());
    QCOMPARE(upload.last(),
             std::make_tuple(false, std::optional(QStringLiteral("The server receipt could not be saved locally"))));
    QVERIFY(cache.isFlowPendingSync(flow.id));
    const std::optional<SavedFlow> cached = QCoro::waitFor(cache.loadLocalFlowAsync(flow.id, kAccount));
    QVERIFY(cached);
    QCOMPARE(cached->name, QStringLiteral("second"));
    QCOMPARE(cached->generationId, std::nullopt);
}

QTEST_GUILESS_MAIN(TestFlowFetchSave)
#include "tst_flowfetchsave.moc"
