// The paged flow list against a real backend on 127.0.0.1: the cursor walk
// and its checks, the page byte cap, the merge with the cache and the cached
// fallbacks, and the fence against a sign-out mid-walk.

#include "FlowServiceFixture.h"

#include "app/ApplicationHooks.h"
#include "core/BoundedHTTPTransport.h"
#include "core/FlowListPage.h"

#include <QUrlQuery>

using namespace qs;
using namespace qs::test;

using ListResult = Collected<std::optional<QList<SavedFlow>>, std::optional<QString>>;

class TestFlowListPaging : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void walksCursorsAndMergesWithTheCache();
    void formatFilterAndQueryOrder_data();
    void formatFilterAndQueryOrder();
    void pageChecksEndTheWalk_data();
    void pageChecksEndTheWalk();
    void errorsFallBackToTheCachedList();
    void offlineUsesTheCachedListWithoutRequests();
    void signOutMidWalkReportsAccountChange();
    void mergeHidesJournaledDeletionsAndRefusesOwnerlessRows();

private:
    std::unique_ptr<FlowServiceEnvironment> env;

    // Serves `pages` in order: the first without a cursor, each next one
    // when asked for the cursor named in the previous page.
    void servePages(const QList<QByteArray> &bodies, const QList<int> &statuses = {});
    QList<QUrlQuery> pageQueries() const;
};

void TestFlowListPaging::init()
{
    installApplicationHooks();
    env = std::make_unique<FlowServiceEnvironment>();
    QVERIFY(env->start());
}

void TestFlowListPaging::cleanup()
{
    env.reset();
}

void TestFlowListPaging::servePages(const QList<QByteArray> &bodies, const QList<int> &statuses)
{
    auto served = std::make_shared<std::atomic<int>>(0);
    env->server.route("GET", QStringLiteral("/flows"), [bodies, statuses, served](const RecordedRequest &) {
        const int index = served->fetch_add(1);
        if (index >= bodies.size())
            return jsonReply(R"({"error":"no such page"})", 404);
        return jsonReply(bodies.at(index), index < statuses.size() ? statuses.at(index) : 200);
    });
}

QList<QUrlQuery> TestFlowListPaging::pageQueries() const
{
    QList<QUrlQuery> queries;
    for (const RecordedRequest &request : env->server.requests()) {
        if (request.path == QLatin1String("/flows"))
            queries.append(QUrlQuery(request.query));
    }
    return queries;
}

void TestFlowListPaging::walksCursorsAndMergesWithTheCache()
{
    // GIVEN a cached flow the server does not list, and two server pages
    const SavedFlow local = serverFlow(QStringLiteral("local only"), QUuid::createUuid(), 30);
    QVERIFY(QCoro::waitFor(LocalCacheManager::shared().saveFlowLocallyWithTicket(local, kAccount, false)));
    const SavedFlow older = serverFlow(QStringLiteral("older"), QUuid::createUuid(), 10);
    const SavedFlow newer = serverFlow(QStringLiteral("newer"), QUuid::createUuid(), 1);
    servePages({pageJSON({older}, true, false, QStringLiteral("c2")), pageJSON({newer}, false, true)});

    // WHEN the whole list is fetched
    ListResult result;
    VeruRazaraz::shared().fetchAllFlows(false, result.callback());
    QVERIFY(result.wait());

    // THEN both pages were walked in order and merged newest first
    const auto [flows, message] = result.last();
    QCOMPARE(message, std::nullopt);
    QVERIFY(flows);
    QCOMPARE(flows->size(), 3);
    QCOMPARE(flows->at(0).id, newer.id);
    QCOMPARE(flows->at(1).id, older.id);
    QCOMPARE(flows->at(2).id, local.id);
    QVERIFY(result.onMainThread());

    const QList<QUrlQuery> queries = pageQueries();
    QCOMPARE(queries.size(), 2);
    QCOMPARE(queries.at(0).toString(), QStringLiteral("page_size=100&summary=1"));
    QCOMPARE(queries.at(1).toString(), QStringLiteral("page_size=100&summary=1&cursor=c2"));
    QCOMPARE(result.calls(), 1);
}

void TestFlowListPaging::formatFilterAndQueryOrder_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("firstQuery");

    const QString longFormat(200, QLatin1Char('P'));
    QTest::newRow("empty sends no format") << QString() << QStringLiteral("page_size=100&summary=1");
    QTest::newRow("All in any case with spaces") << QStringLiteral("  aLL \n") << QStringLiteral("page_size=100&summary=1");
    QTest::newRow("trimmed and encoded") << QStringLiteral(" Public Forum&x=1 ")
                                         << QStringLiteral("page_size=100&summary=1&format=Public%20Forum%26x%3D1");
    QTest::newRow("first 120 characters") << longFormat
                                          << QStringLiteral("page_size=100&summary=1&format=") + longFormat.left(120);
    // The 120th character is an emoji with a skin tone: it stays whole.
    const QString thumb = QStringLiteral("\U0001F44D\U0001F3FD");
    QTest::newRow("no character split") << QString(119, QLatin1Char('P')) + thumb + thumb
                                        << QStringLiteral("page_size=100&summary=1&format=") + QString(119, QLatin1Char('P'))
            + QString::fromLatin1(QUrl::toPercentEncoding(thumb));
}

void TestFlowListPaging::formatFilterAndQueryOrder()
{
    QFETCH(QString, format);
    QFETCH(QString, firstQuery);
    servePages({pageJSON({serverFlow(QStringLiteral("a"))}, true, false, QStringLiteral("next-1")),
                pageJSON({serverFlow(QStringLiteral("b"))}, false, true)});

    ListResult result;
    VeruRazaraz::shared().fetchFlows(format, result.callback());
    QVERIFY(result.wait());
    const auto [flows, message] = result.last();
    QCOMPARE(message, std::nullopt);
    QCOMPARE(flows->size(), 2);

    QList<QString> sent;
    for (const RecordedRequest &request : env->server.requests())
        sent.append(request.query);
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent.at(0), firstQuery);
    // The cursor always comes last, after any format item.
    QCOMPARE(sent.at(1), firstQuery + QStringLiteral("&cursor=next-1"));
}

void TestFlowListPaging::pageChecksEndTheWalk_data()
{
    QTest::addColumn<QList<QByteArray>>("pages");
    QTest::addColumn<QString>("expected");

    const SavedFlow a = serverFlow(QStringLiteral("a"));
    const SavedFlow b = serverFlow(QStringLiteral("b"));
    using namespace FlowListPagination;
    QTest::newRow("has_more and complete both true")
        << QList<QByteArray>{pageJSON({a}, true, true)} << message(InconsistentPageState);
    QTest::newRow("has_more and complete both false")
        << QList<QByteArray>{pageJSON({a}, false, false, QStringLiteral("c"))} << message(InconsistentPageState);
    QTest::newRow("more pages without a cursor")
        << QList<QByteArray>{pageJSON({a}, true, false)} << message(CursorMadeNoProgress);
    QTest::newRow("a cursor followed twice")
        << QList<QByteArray>{pageJSON({a}, true, false, QStringLiteral("loop")),
                             pageJSON({b}, true, false, QStringLiteral("loop"))}
        << message(CursorMadeNoProgress);
    QTest::newRow("complete page with a cursor")
        << QList<QByteArray>{pageJSON({a}, false, true, QStringLiteral("extra"))} << message(CompletedPageCarriedCursor);
    QTest::newRow("snapshot changed between pages")
        << QList<QByteArray>{pageJSON({a}, true, false, QStringLiteral("c")),
                             pageJSON({b}, false, true, std::nullopt, QStringLiteral("fedcba9876543210fedcba9876543210"))}
        << message(SnapshotChanged);
    // One byte over the page cap is refused before the body is read.
    QTest::newRow("page over 4 MiB")
        << QList<QByteArray>{QByteArray(VeruRazaraz::flowListPageByteLimit + 1, ' ')}
        << BoundedHTTPResponseLoader::responseTooLargeError(VeruRazaraz::flowListPageByteLimit).description;
}

void TestFlowListPaging::pageChecksEndTheWalk()
{
    QFETCH(QList<QByteArray>, pages);
    QFETCH(QString, expected);
    servePages(pages);

    ListResult result;
    VeruRazaraz::shared().fetchFlows(QString(), result.callback());
    QVERIFY(result.wait());
    const auto [flows, message] = result.last();
    // No partial list: everything gathered from earlier pages is dropped.
    QCOMPARE(flows, std::nullopt);
    QCOMPARE(message, expected);
    QTest::qWait(50);
    QCOMPARE(result.calls(), 1);
}

void TestFlowListPaging::errorsFallBackToTheCachedList()
{
    const SavedFlow cached = serverFlow(QStringLiteral("cached"));
    QVERIFY(QCoro::waitFor(LocalCacheManager::shared().saveFlowLocallyWithTicket(cached, kAccount, false)));

    struct Case {
        const char *name;
        int status;
        QByteArray body;
        QString description;
    };
    const QList<Case> cases = {
        {"server message", 500, R"({"error":"database down"})", QStringLiteral("database down")},
        {"no message", 500, "oops", QStringLiteral("HTTP 500")},
        // A 401 page is an ordinary error here: the session is not ended.
        {"unauthorized", 401, R"({"error":"session_revoked"})", QStringLiteral("session_revoked")},
    };
    for (const Case &c : cases) {
        // GIVEN two good pages and a failing third one
        env->server.route("GET", QStringLiteral("/flows"), Reply{});
        servePages({pageJSON({serverFlow(QStringLiteral("p1"))}, true, false, QStringLiteral("c1")),
                    pageJSON({serverFlow(QStringLiteral("p2"))}, true, false, QStringLiteral("c2")), c.body},
                   {200, 200, c.status});
        ListResult all;
        VeruRazaraz::shared().fetchAllFlows(false, all.callback());
        QVERIFY2(all.wait(), c.name);
        const auto [flows, message] = all.last();
        QVERIFY2(flows && flows->size() == 1 && flows->first().id == cached.id, c.name);
        QCOMPARE(message, QStringLiteral("Network or pagination error - using cached data: ") + c.description);

        // fetchFlows has no fallback: the same description and no list
        servePages({c.body}, {c.status});
        ListResult filtered;
        VeruRazaraz::shared().fetchFlows(QStringLiteral("Policy"), filtered.callback());
        QVERIFY2(filtered.wait(), c.name);
        QCOMPARE(std::get<0>(filtered.last()), std::nullopt);
        QCOMPARE(std::get<1>(filtered.last()), c.description);
    }
    QVERIFY(VeruRazaraz::shared().currentSessionToken().has_value());
}

void TestFlowListPaging::offlineUsesTheCachedListWithoutRequests()
{
    const SavedFlow cached = serverFlow(QStringLiteral("cached"));
    QVERIFY(QCoro::waitFor(LocalCacheManager::shared().saveFlowLocallyWithTicket(cached, kAccount, false)));
    servePages({pageJSON({}, false, true)});

    for (const bool viaClientFlag : {true, false}) {
        VeruRazaraz::shared().setOfflineMode(viaClientFlag);
        SyncManager::shared().setOnline(viaClientFlag);
        for (const bool force : {false, true}) {
            ListResult result;
            VeruRazaraz::shared().fetchAllFlows(force, result.callback());
            QVERIFY(result.wait());
            const auto [flows, message] = result.last();
            QCOMPARE(message, QStringLiteral("Offline mode - using cached data"));
            QVERIFY(flows && flows->size() == 1 && flows->first().id == cached.id);
            QVERIFY(result.onMainThread());
        }
    }
    QCOMPARE(env->server.requestCount(QStringLiteral("/flows")), 0);
}

void TestFlowListPaging::signOutMidWalkReportsAccountChange()
{
    env->server.route("GET", QStringLiteral("/flows"),
                      Reply{.status = 200, .body = pageJSON({}, false, true), .delayMs = 400});
    ListResult result;
    VeruRazaraz::shared().fetchAllFlows(false, result.callback());
    QVERIFY(env->server.waitForRequests(1));
    VeruRazaraz::shared().logout();
    QVERIFY(result.wait());
    QCOMPARE(std::get<0>(result.last()), std::nullopt);
    QCOMPARE(std::get<1>(result.last()), QStringLiteral("Account changed while loading flows"));
    QTest::qWait(600);
    QCOMPARE(result.calls(), 1);
}

void TestFlowListPaging::mergeHidesJournaledDeletionsAndRefusesOwnerlessRows()
{
    // GIVEN a deletion journaled while offline, not yet confirmed by the server
    const SavedFlow deleted = serverFlow(QStringLiteral("deleted here"), QUuid::createUuid(), 2);
    const SavedFlow kept = serverFlow(QStringLiteral("kept"), QUuid::createUuid(), 1);
    VeruRazaraz::shared().setOfflineMode(true);
    Collected<bool, std::optional<QString>> deletion;
    VeruRazaraz::shared().deleteFlow(deleted.id, std::nullopt, std::nullopt, deletion.callback());
    QVERIFY(deletion.wait());
    QCOMPARE(std::get<0>(deletion.last()), true);
    VeruRazaraz::shared().setOfflineMode(false);
    env->server.route("GET", QStringLiteral("/flows"), jsonReply(pageJSON({deleted, kept}, false, true)));

    // WHEN the server still lists it, twice at once
    ListResult first;
    ListResult second;
    VeruRazaraz::shared().fetchAllFlows(false, first.callback());
    VeruRazaraz::shared().fetchAllFlows(true, second.callback());
    QVERIFY(first.wait() && second.wait());

    // THEN it stays hidden, and each walk answers once with its own list
    for (const ListResult *result : {&first, &second}) {
        const auto [flows, message] = result->last();
        QCOMPARE(message, std::nullopt);
        QVERIFY(flows);
        QCOMPARE(flows->size(), 1);
        QCOMPARE(flows->first().id, kept.id);
    }
    const QList<QUrlQuery> queries = pageQueries();
    QCOMPARE(queries.size(), 2);
    QCOMPARE(queries.at(0).toString(), queries.at(1).toString()); // forceRefresh sends the same page

    // A shared row whose owner cannot be told fails the whole merge.
    SavedFlow ownerless = serverFlow(QStringLiteral("ownerless"));
    ownerless.accessType = QStringLiteral("shared");
    env->server.route("GET", QStringLiteral("/flows"), jsonReply(pageJSON({kept, ownerless}, false, true)));
    ListResult refused;
    VeruRazaraz::shared().fetchAllFlows(false, refused.callback());
    QVERIFY(refused.wait());
    QCOMPARE(std::get<0>(refused.last()), std::nullopt);
    QCOMPARE(std::get<1>(refused.last()), QStringLiteral("A shared Ziri has no verifiable owner"));
    QTest::qWait(50);
    QCOMPARE(first.calls() + second.calls() + refused.calls(), 3);
}

QTEST_GUILESS_MAIN(TestFlowListPaging)
#include "tst_flowlistpaging.moc"
