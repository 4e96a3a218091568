#include "BackendTestFixture.h"

#include "core/BoundedClientIO.h"
#include "core/BoundedHTTPTransport.h"
#include "core/PersistentBoundedSession.h"
#include "core/VeruRazaraz.h"
#include "platform/Dispatch.h"
#include "support/FaultyHttpServer.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestHome.h"
#include "support/Wait.h"

#include <QTest>

#include <atomic>
#include <memory>
#include <vector>

using namespace qs;
using namespace qs::test;
namespace io = qs::BoundedClientIO;

Q_DECLARE_METATYPE(qs::test::Fault)

class BackendFaultsTest : public QObject {
    Q_OBJECT

private slots:
    void init() { freshClientHome(m_home); }
    void cleanup()
    {
        VeruRazaraz::resetSharedForTesting();
        m_home.reset();
    }

    // The pipeline's own retries (GET only, three of them) are the only
    // resends: a connection that dies under a request adds none, and a POST
    // reaches the server once whatever happens to its connection. A cut or
    // malformed body is a lost connection, retried as one.
    void pipelineSendsOncePerAttempt_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<bool>("pooled"); // a good reply first leaves a connection in the pool
        QTest::addColumn<int>("sends");
        QTest::addColumn<int>("code");

        const int lost = UrlError::NetworkConnectionLost;
        QTest::newRow("GET closed before the head") << QByteArray("GET") << Fault::CloseBeforeHead << false << 4 << lost;
        QTest::newRow("GET reset before the head, pooled") << QByteArray("GET") << Fault::ResetBeforeHead << true << 4 << lost;
        QTest::newRow("GET chunk size zz") << QByteArray("GET") << Fault::ChunkSizeNotHex << false << 4 << lost;
        QTest::newRow("GET gzip cut") << QByteArray("GET") << Fault::GzipCut << true << 4 << lost;
        QTest::newRow("GET duplicate status line") << QByteArray("GET") << Fault::DuplicateStatusLine << false << 1
                                                   << int(UrlError::BadServerResponse);
        QTest::newRow("POST closed before the head") << QByteArray("POST") << Fault::CloseBeforeHead << false << 1 << lost;
        QTest::newRow("POST closed before the head, pooled") << QByteArray("POST") << Fault::CloseBeforeHead << true << 1 << lost;
        QTest::newRow("POST reset inside the head") << QByteArray("POST") << Fault::ResetInHead << false << 1 << lost;
        QTest::newRow("POST body cut") << QByteArray("POST") << Fault::LengthLongerThanBody << false << 1 << lost;
        QTest::newRow("DELETE reset after the head") << QByteArray("DELETE") << Fault::ResetAfterHead << true << 1 << lost;
    }

    void pipelineSendsOncePerAttempt()
    {
        QFETCH(QByteArray, method);
        QFETCH(Fault, fault);
        QFETCH(bool, pooled);
        QFETCH(int, sends);
        QFETCH(int, code);

        FaultyHttpServer server;
        QVERIFY(server.start());
        server.setFault(fault);
        VeruRazaraz &client = VeruRazaraz::shared();
        client.setBaseURLForTesting(server.url().toString());
        client.setRetryDelayForTesting(20);

        if (pooled) {
            server.queueFaults({Fault::None});
            Result<UrlRequest> warm = client.createURLRequest("/warm", "GET");
            QVERIFY(warm.ok());
            PipelineOutcome warmed;
            client.performRequest(warm.value(), warmed.completion());
            QVERIFY(warmed.wait(15000));
            QCOMPARE(warmed.code(), 0);
        }

        Result<UrlRequest> request = client.createURLRequest("/save_flow", method);
        QVERIFY(request.ok());
        request->timeoutSeconds = 10;
        if (method != "GET" && method != "DELETE")
            request->body = R"({"flow":1})";
        PipelineOutcome outcome;
        client.performRequest(request.value(), outcome.completion());
        QVERIFY(outcome.wait(15000));
        QTest::qWait(200); // a late resend would show here
        QCOMPARE(server.requestCount("/save_flow"), sends);
        QCOMPARE(outcome.calls->load(), 1);
        QCOMPARE(outcome.code(), code);
    }

    // Downloads are never retried: each reaches the server once, and a cut
    // one never comes back as data.
    void downloadsArriveOnceAndNeverCut_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::newRow("closed before the head") << Fault::CloseBeforeHead;
        QTest::newRow("reset after the head") << Fault::ResetAfterHead;
        QTest::newRow("short chunk, then close") << Fault::ShortChunkThenClose;
        QTest::newRow("close-delimited cut by a reset") << Fault::CloseDelimitedCutByReset;
        QTest::newRow("gzip cut") << Fault::GzipCut;
    }

    void downloadsArriveOnceAndNeverCut()
    {
        QFETCH(Fault, fault);
        FaultyHttpServer server;
        QVERIFY(server.start());
        server.setFault(fault);
        UrlRequest request(server.url("/file"));
        request.timeoutSeconds = 10;
        const Result<io::Reply> result = awaitTask(io::downloadedData(request, nullptr, 1 << 20));
        QVERIFY(!result.ok());
        QCOMPARE(result.error().domain, UrlError::Domain);
        QCOMPARE(result.error().code, int(UrlError::NetworkConnectionLost));
        QTest::qWait(100);
        QCOMPARE(server.requestCount("/file"), 1);
    }

    // The long-lived mirror session reuses connections; one that dies under a
    // request fails that request, and nothing is sent again.
    void persistentSessionDoesNotResendOnAPooledConnection()
    {
        FaultyHttpServer server;
        QVERIFY(server.start());
        server.queueFaults({Fault::None, Fault::CloseBeforeHead});
        UrlSessionConfiguration configuration;
        configuration.timeoutIntervalForRequest = 10;
        io::PersistentDataSession session(configuration);
        const auto warm = awaitTask(io::data(UrlRequest(server.url("/a")), session, 1 << 20, io::RedirectPolicy::Follow));
        QVERIFY(warm.ok());
        const auto failed = awaitTask(io::data(UrlRequest(server.url("/b")), session, 1 << 20, io::RedirectPolicy::Follow));
        QVERIFY(!failed.ok());
        QCOMPARE(failed.error().code, int(UrlError::NetworkConnectionLost));
        QTest::qWait(100);
        QCOMPARE(server.requestCount("/b"), 1);
        QCOMPARE(server.connectionCount(), 1);
    }

    // Loaders do not wait for each other: six hung transfers to one host do
    // not hold back a seventh, which is answered at once.
    void loadersDoNotQueueBehindHungOnes()
    {
        FaultyHttpServer server;
        QVERIFY(server.start());
        server.queueFaults(QList<Fault>(6, Fault::Hang));
        QList<std::shared_ptr<BoundedHTTPCancellation>> cancels;
        QList<std::shared_ptr<std::optional<Result<BoundedHTTPResult>>>> hung;
        std::vector<QCoro::Task<void>> running;
        for (int i = 0; i < 6; ++i) {
            UrlRequest request(server.url("/hung"));
            request.timeoutSeconds = 60;
            cancels << std::make_shared<BoundedHTTPCancellation>();
            hung << std::make_shared<std::optional<Result<BoundedHTTPResult>>>();
            running.push_back(collectInto(BoundedHTTPTransport::data(request, 1000, 1000, cancels.last()), hung.last().get()));
        }
        QVERIFY(server.waitForRequests(6));

        UrlRequest quick(server.url("/quick"));
        quick.timeoutSeconds = 60;
        const Result<BoundedHTTPResult> answered = awaitTask(BoundedHTTPTransport::data(quick, 1 << 20, 1000));
        QVERIFY(answered.ok());
        QCOMPARE(answered->response.statusCode, 200);
        for (const auto &h : std::as_const(hung))
            QVERIFY(!h->has_value());

        for (const auto &c : std::as_const(cancels))
            c->cancel();
        QVERIFY(waitUntil([&] {
            return std::all_of(hung.cbegin(), hung.cend(), [](const auto &h) { return h->has_value(); });
        }));
        for (const auto &h : std::as_const(hung))
            QCOMPARE(h->value().error().code, int(UrlError::Cancelled));
    }

    // https -> http through the bounded transport is the session's -1022, not
    // the 3xx handed back as a reply.
    void secureToPlainRedirectIsRefused()
    {
        LoopbackHttpServer::trustTestCertificate();
        LoopbackHttpServer secure, plain;
        QVERIFY(secure.startTls());
        QVERIFY(plain.start());
        plain.route("GET", "/land", Reply{.body = "plain"});
        secure.redirect("/down", 302, plain.url("/land").toString());
        UrlRequest request(secure.url("/down"));
        request.timeoutSeconds = 10;
        request.setHeader("Authorization", "Bearer t");
        const Result<BoundedHTTPResult> result = awaitTask(BoundedHTTPTransport::data(request, 1000, 1000));
        QVERIFY(!result.ok());
        QCOMPARE(result.error().domain, UrlError::Domain);
        QCOMPARE(result.error().code, int(UrlError::RequiresSecureConnection));
        QCOMPARE(plain.requestCount(), 0);
    }

private:
    std::unique_ptr<TestHome> m_home;
};

QTEST_GUILESS_MAIN(BackendFaultsTest)
#include "tst_backendfaults.moc"
