#include "BackendTestFixture.h"

#include "core/BoundedHTTPTransport.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestHome.h"
#include "support/Wait.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <memory>

using namespace qs;
using qs::test::LoopbackHttpServer;
using qs::test::Reply;
using qs::test::awaitTask;
using qs::test::collectInto;

namespace {

UrlRequest get(const QUrl &url)
{
    UrlRequest request(url);
    request.timeoutSeconds = 10;
    return request;
}

} // namespace

class TransportTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_home = std::make_unique<qs::test::TestHome>();
        QVERIFY(qs::test::startLoopback(m_server));
    }
    void cleanup()
    {
        m_server.reset();
        m_home.reset();
    }

    void repliesAreCappedByStatus_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("bodySize");
        QTest::addColumn<bool>("declared"); // false: chunked, no length
        QTest::addColumn<qint64>("successCap");
        QTest::addColumn<qint64>("errorCap");
        QTest::addColumn<bool>("accepted");

        QTest::newRow("declared length equal to the cap") << 200 << 1000 << true << qint64(1000) << qint64(10) << true;
        QTest::newRow("declared length one over") << 200 << 1001 << true << qint64(1000) << qint64(5000) << false;
        QTest::newRow("chunked up to the cap") << 200 << 3000 << false << qint64(3000) << qint64(10) << true;
        QTest::newRow("chunked past the cap") << 200 << 3001 << false << qint64(3000) << qint64(100000) << false;
        QTest::newRow("404 of exactly 1 MiB") << 404 << 1048576 << true << qint64(10) << qint64(1048576) << true;
        QTest::newRow("404 one byte over 1 MiB") << 404 << 1048577 << false << qint64(1 << 24) << qint64(1048576)
                                                  << false;
        QTest::newRow("200 over the error cap") << 200 << 50000 << true << qint64(60000) << qint64(10) << true;
        QTest::newRow("500 over the error cap") << 500 << 50 << true << qint64(60000) << qint64(10) << false;
        // A 3xx that reaches the loader (nothing to follow) is an error reply.
        QTest::newRow("300 within the error cap") << 300 << 10 << true << qint64(60000) << qint64(10) << true;
        QTest::newRow("300 over the error cap") << 300 << 50 << true << qint64(60000) << qint64(10) << false;
        QTest::newRow("cap of 0 acts as 1") << 200 << 1 << true << qint64(0) << qint64(0) << true;
        QTest::newRow("cap of -5 refuses 2 bytes") << 200 << 2 << true << qint64(-5) << qint64(0) << false;
    }
    void repliesAreCappedByStatus()
    {
        QFETCH(int, status);
        QFETCH(int, bodySize);
        QFETCH(bool, declared);
        QFETCH(qint64, successCap);
        QFETCH(qint64, errorCap);
        QFETCH(bool, accepted);

        Reply reply{.status = status, .body = QByteArray(bodySize, 'x'), .chunked = !declared};
        if (!declared)
            reply.chunkSize = 1000;
        m_server->route("GET", "/r", reply);
        Result<BoundedHTTPResult> result =
            awaitTask(BoundedHTTPTransport::data(get(m_server->url("/r")), successCap, errorCap));
        QCOMPARE(result.ok(), accepted);
        if (accepted) {
            QCOMPARE(result->response.statusCode, status);
            QCOMPARE(result->data.size(), bodySize);
        } else {
            QCOMPARE(result.error().domain, UrlError::Domain);
            QCOMPARE(result.error().code, -1103);
        }
    }

    void sizeErrorNamesTheCap()
    {
        QCOMPARE(BoundedHTTPResponseLoader::responseTooLargeError(16 * 1048576).description,
                 QStringLiteral("The server response exceeded the safe 16 MB limit."));
        QCOMPARE(BoundedHTTPResponseLoader::responseTooLargeError(1048576).description,
                 QStringLiteral("The server response exceeded the safe 1 MB limit."));
    }

    // A lying server that declares a huge body and then stalls: the declared
    // length alone must end the transfer, without waiting for any body byte.
    void declaredLengthOverCapFailsBeforeTheBody()
    {
        m_server->route("GET", "/huge", Reply{.body = "x", .declaredLength = 100000000, .dropAfterBytes = 0});
        QElapsedTimer timer;
        timer.start();
        Result<BoundedHTTPResult> result =
            awaitTask(BoundedHTTPTransport::data(get(m_server->url("/huge")), 1000, 1000));
        QVERIFY(!result.ok());
        QCOMPARE(result.error().code, -1103);
        QVERIFY(timer.elapsed() < 5000);
    }

    void cancellation()
    {
        m_server->route("GET", "/slow", Reply{.body = "late", .delayMs = 3000});

        // Before the transfer exists: nothing is sent.
        auto early = std::make_shared<BoundedHTTPCancellation>();
        early->cancel();
        Result<BoundedHTTPResult> a =
            awaitTask(BoundedHTTPTransport::data(get(m_server->url("/slow")), 100, 100, early));
        QCOMPARE(a.error().code, -999);
        QCOMPARE(m_server->requestCount("/slow"), 0);

        // While it runs.
        auto running = std::make_shared<BoundedHTTPCancellation>();
        std::optional<Result<BoundedHTTPResult>> b;
        QCoro::Task<void> task =
            collectInto(BoundedHTTPTransport::data(get(m_server->url("/slow")), 100, 100, running), &b);
        QVERIFY(m_server->waitForRequests(1));
        QElapsedTimer timer;
        timer.start();
        running->cancel();
        QVERIFY(qs::test::waitUntil([&] { return b.has_value(); }));
        QVERIFY(timer.elapsed() < 2000);
        QCOMPARE(b->error().code, -999);

        // After completion: no effect.
        m_server->route("GET", "/fast", Reply{.body = "ok"});
        auto late = std::make_shared<BoundedHTTPCancellation>();
        Result<BoundedHTTPResult> c = awaitTask(BoundedHTTPTransport::data(get(m_server->url("/fast")), 100, 100, late));
        late->cancel();
        QVERIFY(c.ok());
        QCOMPARE(c->data, QByteArray("ok"));
    }

    void loaderCompletesOnceOffTheCallingThread()
    {
        m_server->route("GET", "/one", Reply{.body = "1"});
        std::atomic<int> calls{0};
        std::atomic<bool> onCallingThread{false};
        QThread *caller = QThread::currentThread();
        auto loader = BoundedHTTPResponseLoader::create(10, 10, {}, [&](Result<BoundedHTTPResult>) {
            ++calls;
            onCallingThread = QThread::currentThread() == caller;
        });
        std::shared_ptr<BoundedHTTPTask> task = loader->dataTask(get(m_server->url("/one")));
        task->resume();
        task->resume();
        QVERIFY(qs::test::waitUntil([&] { return calls.load() == 1; }));
        task->cancel();
        QTest::qWait(100);
        QCOMPARE(calls.load(), 1);
        QVERIFY(!onCallingThread);
        QCOMPARE(m_server->requestCount("/one"), 1);
    }

    void redirectsDropDevelopmentKeyAndForeignCredentials()
    {
        LoopbackHttpServer other;
        QVERIFY(other.start());
        other.route("GET", "/landing", Reply{.body = "there"});
        m_server->route("GET", "/landing", Reply{.body = "here"});
        m_server->redirect("/same", 302, m_server->url("/landing").toString());
        m_server->redirect("/away", 302, other.url("/landing").toString());

        UrlRequest request = get(m_server->url("/same"));
        request.setHeader("Authorization", "Bearer t");
        request.setHeader("X-Device-Session", "d");
        request.setHeader("X-Quillstone-Dev-Key", "secret");
        Result<BoundedHTTPResult> same = awaitTask(BoundedHTTPTransport::data(request, 100, 100));
        QCOMPARE(same->data, QByteArray("here"));
        for (const auto &sent : m_server->requests()) {
            QVERIFY(!sent.hasHeader("X-Quillstone-Dev-Key"));
            QCOMPARE(sent.header("Authorization"), QByteArray("Bearer t"));
        }

        request.url = m_server->url("/away");
        Result<BoundedHTTPResult> away = awaitTask(BoundedHTTPTransport::data(request, 100, 100));
        QCOMPARE(away->data, QByteArray("there"));
        QCOMPARE(other.requestCount(), 1);
        const auto landed = other.requests().constFirst();
        QVERIFY(!landed.hasHeader("Authorization"));
        QVERIFY(!landed.hasHeader("X-Device-Session"));
        QVERIFY(!landed.hasHeader("X-Quillstone-Dev-Key"));
    }

    void redirectsNeverDowngradeOrCarryCookies()
    {
        LoopbackHttpServer other;
        QVERIFY(other.start());
        other.route("GET", "/landing", Reply{.body = "there"});

        // https never hands over to plain http, credentials or not.
        LoopbackHttpServer::trustTestCertificate();
        LoopbackHttpServer secure;
        QVERIFY(secure.startTls());
        QUrl insecure = other.url("/landing");
        insecure.setHost(QStringLiteral("127.0.0.1"));
        secure.redirect("/down", 302, insecure.toString());
        UrlRequest request = get(secure.url("/down"));
        request.setHeader("Authorization", "Bearer t");
        Result<BoundedHTTPResult> down = awaitTask(BoundedHTTPTransport::data(request, 100, 100));
        QCOMPARE(secure.requestCount("/down"), 1);
        QVERIFY(!down.ok() || down->data != QByteArray("there"));

        // A cookie set for one exchange stays with it: the redirect itself
        // comes back and the other origin hears nothing.
        m_server->redirect("/away", 302, other.url("/landing").toString());
        request = get(m_server->url("/away"));
        request.setHeader("Cookie", "session=abc");
        Result<BoundedHTTPResult> away = awaitTask(BoundedHTTPTransport::data(request, 100, 100));
        QVERIFY(!away.ok() || away->data != QByteArray("there"));
        QCOMPARE(other.requestCount(), 0);
    }

    void uploadReportsProgress()
    {
        const QByteArray payload(300000, 'u');
        QFile file(m_home->tmpDir() + QStringLiteral("/upload.bin"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(payload);
        file.close();
        m_server->route("POST", "/upload", [](const qs::test::RecordedRequest &r) {
            return Reply{.body = QByteArray::number(r.body.size())};
        });

        std::mutex lock;
        QList<QPair<qint64, qint64>> reports;
        UrlRequest request = get(m_server->url("/upload"));
        request.method = "POST";
        Result<BoundedHTTPResult> result = awaitTask(BoundedHTTPTransport::upload(
            request, file.fileName(), 100, 100, [&](qint64 sent, qint64 expected) {
                std::lock_guard guard(lock);
                reports.append({sent, expected});
            }));
        QVERIFY(result.ok());
        QCOMPARE(result->data, QByteArray::number(payload.size()));
        std::lock_guard guard(lock);
        QVERIFY(!reports.isEmpty());
        QCOMPARE(reports.constLast().first, qint64(payload.size()));
        for (qsizetype i = 1; i < reports.size(); ++i)
            QVERIFY(reports[i].first >= reports[i - 1].first);
    }

private:
    std::unique_ptr<qs::test::TestHome> m_home;
    std::unique_ptr<LoopbackHttpServer> m_server;
};

QTEST_GUILESS_MAIN(TransportTest)
#include "tst_transport.moc"
