#include "BackendTestFixture.h"

#include "core/VeruRazaraz.h"
#include "platform/Dispatch.h"
#include "platform/Keychain.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestHome.h"
#include "support/Wait.h"

#include <QTest>

#include <atomic>
#include <memory>

using namespace qs;
using qs::test::LoopbackHttpServer;
using qs::test::RecordedRequest;
using qs::test::Reply;

namespace {

// Results of team reads in the order their completions ran.
struct Reads {
    std::shared_ptr<QList<Result<QByteArray>>> results = std::make_shared<QList<Result<QByteArray>>>();
    std::shared_ptr<QStringList> order = std::make_shared<QStringList>();

    VeruRazaraz::DataCompletion completion(const QString &name) const
    {
        return [results = results, order = order, name](Result<QByteArray> result) {
            qs::dispatch::toMain([results, order, name, result] {
                results->append(result);
                order->append(name);
            });
        };
    }
    bool waitFor(int count) const { return qs::test::waitUntil([&] { return results->size() >= count; }); }
};

void signIn(const char *sub)
{
    const QByteArray payload = QByteArray(R"({"sub":")") + sub + "\"}";
    const QByteArray token = "e30." + payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
        + ".sig";
    QVERIFY(Keychain::write(Keychain::Service, QStringLiteral("authToken"), token).ok());
}

UrlRequest requestWith(const QByteArray &method, const QString &url)
{
    UrlRequest request{QUrl(url)};
    request.method = method;
    return request;
}

} // namespace

class ResponseCacheTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(qs::test::startClientBackend(m_home, m_server));
        m_version = std::make_shared<std::atomic<int>>(1);
        // Every read answers with the path and a version the test can bump.
        m_server->route("GET", "/team/channels", [v = m_version](const RecordedRequest &r) {
            return Reply{.body = r.path.toUtf8() + "#" + QByteArray::number(v->load()), .delayMs = 200};
        });
    }
    void cleanup()
    {
        qs::test::tearDownClient(m_server, m_home);
    }

    void concurrentReadsShareOneRequest()
    {
        signIn("u1");
        Reads reads;
        client().coalescedTeamGET("/team/channels", 0, reads.completion("a"));
        client().coalescedTeamGET("/team/channels", 0, reads.completion("b"));
        client().coalescedTeamGET("/team/channels", 0, reads.completion("c"));
        QVERIFY(reads.waitFor(3));
        QCOMPARE(m_server->requestCount("/team/channels"), 1);
        QCOMPARE(*reads.order, (QStringList{"a", "b", "c"}));
        for (const auto &result : *reads.results)
            QCOMPARE(result.value(), QByteArray("/team/channels#1"));
    }

    void freshCopiesAreServedWithoutARequest()
    {
        signIn("u1");
        Reads first;
        client().coalescedTeamGET("/team/channels", 0, first.completion("first"));
        QVERIFY(first.waitFor(1));
        m_version->store(2);

        std::optional<Result<QByteArray>> hit;
        client().coalescedTeamGET("/team/channels", 30, [&](Result<QByteArray> r) { hit.emplace(r); });
        QVERIFY(hit.has_value()); // answered before the call returned
        QCOMPARE(hit->value(), QByteArray("/team/channels#1"));
        QCOMPARE(m_server->requestCount("/team/channels"), 1);

        // Older than the caller accepts: sent again.
        QTest::qWait(300);
        Reads stale;
        client().coalescedTeamGET("/team/channels", 0.25, stale.completion("stale"));
        QVERIFY(stale.waitFor(1));
        QCOMPARE(stale.results->first().value(), QByteArray("/team/channels#2"));
        QCOMPARE(m_server->requestCount("/team/channels"), 2);
    }

    void teamWritesEmptyTheCache_data()
    {
        QTest::addColumn<int>("writeStatus");
        QTest::newRow("successful write") << 200;
        QTest::newRow("failed write") << 500;
    }
    void teamWritesEmptyTheCache()
    {
        QFETCH(int, writeStatus);
        signIn("u1");
        m_server->route("POST", "/team/posts", Reply{.status = writeStatus});
        Reads reads;
        client().coalescedTeamGET("/team/channels", 0, reads.completion("read"));
        QVERIFY(reads.waitFor(1));
        QCOMPARE(client().teamGETCacheCount(), 1);

        Reads write;
        client().performRequest(client().createURLRequest("/team/posts", "POST").value(),
                                [c = write.completion("write")](Result<BoundedHTTPResult> r) {
                                    c(r ? Result<QByteArray>(r->data) : Result<QByteArray>(r.error()));
                                });
        QVERIFY(write.waitFor(1));
        QCOMPARE(client().teamGETCacheCount(), 0);
        client().coalescedTeamGET("/team/channels", 30, reads.completion("again"));
        QVERIFY(reads.waitFor(2));
        QCOMPARE(m_server->requestCount("/team/channels"), 2);
    }

    void whichRequestsInvalidateOrAreKeyed_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("invalidates");
        QTest::addColumn<QString>("cacheKey");
        const QString base = QStringLiteral("https://api.example.test");
        QTest::newRow("PATCH team post") << QByteArray("PATCH") << base + "/team/posts/7" << true << "";
        QTest::newRow("delete team post") << QByteArray("delete") << base + "/team/posts/7" << true << "";
        QTest::newRow("GET team path") << QByteArray("GET") << base + "/team/hub?x=1" << false
                                       << "GET_" + base + "/team/hub?x=1";
        QTest::newRow("HEAD team path") << QByteArray("HEAD") << base + "/team/hub" << false << "";
        QTest::newRow("POST ending in /team") << QByteArray("POST") << base + "/join/team" << false << "";
        QTest::newRow("lower-case get is not keyed") << QByteArray("get") << base + "/team/hub" << false << "";
        QTest::newRow("flow list never keyed") << QByteArray("GET") << base + "/flows?page=2" << false << "";
    }
    void whichRequestsInvalidateOrAreKeyed()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, url);
        QFETCH(bool, invalidates);
        QFETCH(QString, cacheKey);
        const UrlRequest request = requestWith(method, url);
        QCOMPARE(VeruRazaraz::invalidatesTeamCache(request), invalidates);
        QCOMPARE(VeruRazaraz::getCacheKey(request).value_or(QString()), cacheKey);
    }

    // Another account neither reads the first one's copy nor joins its read.
    void accountsNeverShareCopiesOrReads()
    {
        signIn("u1");
        Reads first;
        client().coalescedTeamGET("/team/channels", 0, first.completion("u1"));
        QVERIFY(first.waitFor(1));
        QCOMPARE(client().teamGETCacheCount(), 1);

        signIn("u2");
        Reads second;
        client().coalescedTeamGET("/team/channels", 30, second.completion("u2"));
        QVERIFY(m_server->waitForRequests(2, 15000));
        signIn("u3");
        client().coalescedTeamGET("/team/channels", 30, second.completion("u3"));
        QVERIFY(second.waitFor(2));
        QCOMPARE(m_server->requestCount("/team/channels"), 3);
    }

    void withoutAUserNothingIsSharedOrKept()
    {
        Reads reads;
        client().coalescedTeamGET("/team/channels", 30, reads.completion("a"));
        client().coalescedTeamGET("/team/channels", 30, reads.completion("b"));
        QVERIFY(reads.waitFor(2));
        QCOMPARE(m_server->requestCount("/team/channels"), 2);
        QCOMPARE(client().teamGETCacheCount(), 0);
    }

    void entriesAreBoundedAndOldestGoesFirst()
    {
        signIn("u1");
        const auto path = [](int i) { return QStringLiteral("/team/channels/%1/posts").arg(i); };
        for (int i = 0; i < 25; ++i)
            m_server->route("GET", path(i), Reply{.body = path(i).toUtf8()});
        for (int i = 0; i < 25; ++i) {
            Reads one;
            client().coalescedTeamGET(path(i), 0, one.completion("x"));
            QVERIFY(one.waitFor(1));
            QTest::qWait(2); // distinct storage times
        }
        QCOMPARE(client().teamGETCacheCount(), 24);
        const int before = m_server->requestCount();
        std::optional<Result<QByteArray>> newest;
        client().coalescedTeamGET(path(24), 60, [&](Result<QByteArray> r) { newest.emplace(r); });
        std::optional<Result<QByteArray>> second;
        client().coalescedTeamGET(path(1), 60, [&](Result<QByteArray> r) { second.emplace(r); });
        Reads oldest;
        client().coalescedTeamGET(path(0), 60, oldest.completion("oldest"));
        QVERIFY(second.has_value());
        QVERIFY(newest.has_value());
        QVERIFY(oldest.waitFor(1));
        QCOMPARE(m_server->requestCount(), before + 1);
    }

    void oversizedRepliesAreDeliveredButNotKept()
    {
        signIn("u1");
        Reads reads;
        client().coalescedTeamGET("/team/channels", 0, reads.completion("small"));
        QVERIFY(reads.waitFor(1));
        const QByteArray big(3 * 1048576, 'b');
        m_server->route("GET", "/team/channels", Reply{.body = big});
        client().coalescedTeamGET("/team/channels", 0, reads.completion("big"));
        QVERIFY(reads.waitFor(2));
        QCOMPARE(reads.results->at(1).value().size(), big.size());

        std::optional<Result<QByteArray>> cached;
        client().coalescedTeamGET("/team/channels", 60, [&](Result<QByteArray> r) { cached.emplace(r); });
        QVERIFY(cached.has_value());
        QCOMPARE(cached->value(), QByteArray("/team/channels#1"));
    }

    // A read sent before a team write must not put its older reply back
    // into the cache the write has just emptied.
    void readInFlightDuringATeamWriteIsNotKept()
    {
        signIn("u1");
        m_server->route("POST", "/team/posts", Reply{.body = "{}"});
        Reads reads;
        client().coalescedTeamGET("/team/channels", 0, reads.completion("read"));
        QVERIFY(m_server->waitForRequests(1));
        Reads write;
        client().performRequest(client().createURLRequest("/team/posts", "POST").value(),
                                [c = write.completion("write")](Result<BoundedHTTPResult>) { c(QByteArray()); });
        QVERIFY(write.waitFor(1));
        QVERIFY(reads.waitFor(1));
        QCOMPARE(reads.results->first().value(), QByteArray("/team/channels#1"));
        QCOMPARE(client().teamGETCacheCount(), 0);
    }

    // A caller that asks after a team write has completed never gets the
    // reply of a read sent before that write; callers that asked before it
    // still share the earlier read.
    void readAskedAfterAWriteIsNotAnsweredFromBeforeIt()
    {
        signIn("u1");
        m_server->route("GET", "/team/posts", [v = m_version](const RecordedRequest &r) {
            return Reply{.body = r.path.toUtf8() + "#" + QByteArray::number(v->load()), .delayMs = 1000};
        });
        m_server->route("POST", "/team/posts", Reply{.body = "{}"});
        Reads before;
        client().coalescedTeamGET("/team/posts", 0, before.completion("before"));
        QVERIFY(m_server->waitForRequests(1));
        client().coalescedTeamGET("/team/posts", 0, before.completion("joined before"));
        m_version->store(2);

        Reads write;
        client().performRequest(client().createURLRequest("/team/posts", "POST").value(),
                                [c = write.completion("write")](Result<BoundedHTTPResult>) { c(QByteArray()); });
        QVERIFY(write.waitFor(1));
        QVERIFY(before.results->isEmpty()); // the first read is still in flight

        Reads after;
        client().coalescedTeamGET("/team/posts", 0, after.completion("after"));
        client().coalescedTeamGET("/team/posts", 0, after.completion("joined after"));
        QVERIFY(before.waitFor(2));
        QVERIFY(after.waitFor(2));
        for (const auto &result : *before.results)
            QCOMPARE(result.value(), QByteArray("/team/posts#1"));
        for (const auto &result : *after.results)
            QCOMPARE(result.value(), QByteArray("/team/posts#2"));
        QCOMPARE(m_server->requestCount("/team/posts"), 3); // two reads and the write
        // Only the read sent after the write may fill the cache.
        std::optional<Result<QByteArray>> cached;
        client().coalescedTeamGET("/team/posts", 60, [&](Result<QByteArray> r) { cached.emplace(r); });
        QVERIFY(cached.has_value());
        QCOMPARE(cached->value(), QByteArray("/team/posts#2"));
    }

    // Entries stored at the same instant: the one stored first is evicted,
    // whatever order the table keeps them in.
    void evictionAmongEqualTimesTakesTheFirstStored()
    {
        signIn("u1");
        const QDateTime frozen = QDateTime::currentDateTimeUtc();
        client().setTeamCacheClockForTesting([frozen] { return frozen; });
        const auto path = [](int i) { return QStringLiteral("/team/channels/%1/posts").arg(i); };
        for (int i = 0; i < 25; ++i) {
            m_server->route("GET", path(i), Reply{.body = path(i).toUtf8()});
            Reads one;
            client().coalescedTeamGET(path(i), 0, one.completion("x"));
            QVERIFY(one.waitFor(1));
        }
        QCOMPARE(client().teamGETCacheCount(), 24);
        const int before = m_server->requestCount();
        for (int i = 1; i < 25; ++i) {
            std::optional<Result<QByteArray>> hit;
            client().coalescedTeamGET(path(i), 60, [&](Result<QByteArray> r) { hit.emplace(r); });
            QVERIFY2(hit.has_value(), qPrintable(path(i)));
        }
        QCOMPARE(m_server->requestCount(), before);
        Reads first;
        client().coalescedTeamGET(path(0), 60, first.completion("first"));
        QVERIFY(first.waitFor(1));
        QCOMPARE(m_server->requestCount(), before + 1);
        client().setTeamCacheClockForTesting({});
    }

    void failuresReachEveryWaiterAndAreNotKept()
    {
        signIn("u1");
        m_server->route("GET", "/team/channels", Reply{.status = 403, .body = R"({"error":"not_member"})", .delayMs = 200});
        Reads reads;
        client().coalescedTeamGET("/team/channels", 0, reads.completion("a"));
        client().coalescedTeamGET("/team/channels", 0, reads.completion("b"));
        QVERIFY(reads.waitFor(2));
        for (const auto &result : *reads.results) {
            QCOMPARE(result.error().code, 403);
            QCOMPARE(result.error().description, QStringLiteral("not_member"));
        }
        QCOMPARE(m_server->requestCount("/team/channels"), 1);
        QCOMPARE(client().teamGETCacheCount(), 0);

        // A request that cannot be built fails at once, on the calling thread.
        client().setBaseURLForTesting(QStringLiteral("::"));
        std::optional<Result<QByteArray>> unbuilt;
        client().coalescedTeamGET("/team/channels", 0, [&](Result<QByteArray> r) { unbuilt.emplace(r); });
        QVERIFY(unbuilt.has_value());
        QCOMPARE(unbuilt->error().domain, QStringLiteral("VeruRazaraz"));
    }

    void releasedClientFailsEveryWaitingReader()
    {
        // Regression: readers sharing a request were dropped without a word
        // when the client went away before the reply.
        signIn("u1");
        Reads reads;
        client().coalescedTeamGET("/team/channels", 0, reads.completion("a"));
        client().coalescedTeamGET("/team/channels", 0, reads.completion("b"));
        QVERIFY(m_server->waitForRequests(1));
        VeruRazaraz::resetSharedForTesting();
        QVERIFY(reads.waitFor(2));
        for (const auto &result : *reads.results) {
            QVERIFY(!result.ok());
            QCOMPARE(result.error().code, int(UrlError::Cancelled));
        }
        // Each heard exactly once, also after the transfer itself ends.
        QTest::qWait(400);
        QCOMPARE(reads.results->size(), 2);
    }

    void flowListTraversalsAreRetiredBySignOut()
    {
        m_server->route("GET", "/flows", Reply{.body = "page", .delayMs = 2000});
        auto cancelled = std::make_shared<std::atomic<int>>(0);
        const auto slowTask = [&] {
            auto task = client().startBoundedRawRequest(
                client().makeRequest("/flows", "GET").value(), std::nullopt, false,
                [cancelled](std::optional<QByteArray>, std::optional<UrlResponse>, std::optional<Error> e) {
                    if (e && e->code == -999)
                        ++*cancelled;
                });
            task->resume();
            return task;
        };
        const quint64 generation = client().beginFlowListTraversal();
        QVERIFY(client().installFlowListTask(slowTask(), generation));
        // A second page under the same generation replaces (cancels) the first.
        QVERIFY(client().installFlowListTask(slowTask(), generation));
        QVERIFY(qs::test::waitUntil([&] { return cancelled->load() == 1; }));

        client().cancelAllRequests(); // retires every generation taken so far
        QVERIFY(qs::test::waitUntil([&] { return cancelled->load() == 2; }));
        QVERIFY(!client().installFlowListTask(slowTask(), generation));
        const quint64 next = client().beginFlowListTraversal();
        QVERIFY(client().installFlowListTask(slowTask(), next));
        client().retireFlowListTraversals();
        QVERIFY(qs::test::waitUntil([&] { return cancelled->load() == 3; }));
    }

private:
    static VeruRazaraz &client() { return VeruRazaraz::shared(); }

    std::unique_ptr<qs::test::TestHome> m_home;
    std::unique_ptr<LoopbackHttpServer> m_server;
    std::shared_ptr<std::atomic<int>> m_version;
};

QTEST_GUILESS_MAIN(ResponseCacheTest)
#include "tst_responsecache.moc"
