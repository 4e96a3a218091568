#include "core/PersistentBoundedSession.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestHome.h"
#include "support/Wait.h"

#include <QElapsedTimer>
#include <QTest>

#include <qcoro/qcorotask.h>

namespace io = qs::BoundedClientIO;
namespace ioerr = qs::BoundedClientIOError;
using qs::test::LoopbackHttpServer;
using qs::test::Reply;

namespace {

bool isIOError(const qs::Error &e, int code)
{
    return e.domain == ioerr::Domain && e.code == code;
}

QByteArray pattern(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char('a' + i % 26);
    return bytes;
}

// The mirror client's shape: short time-outs, a few connections per host.
qs::UrlSessionConfiguration mirrorConfiguration()
{
    qs::UrlSessionConfiguration config;
    config.timeoutIntervalForRequest = 15;
    config.timeoutIntervalForResource = 20;
    config.maxConcurrentPerHost = 8;
    return config;
}

} // namespace

class TestPersistentSession : public QObject {
    Q_OBJECT
private slots:
    void init() { m_home = std::make_unique<qs::test::TestHome>(); }
    void cleanup() { m_home.reset(); }

    void replyLimits_data();
    void replyLimits();
    void invalidLimits();
    void declaredLengthRefusedBeforeBody();
    void tooManyChunks();
    void redirects();
    void concurrentFetchesAreIndependent();
    void connectionsAreReused();
    void cancellation();
    void destroyingTheSessionReleasesCallers();

private:
    std::unique_ptr<qs::test::TestHome> m_home;
};

void TestPersistentSession::replyLimits_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("size");
    QTest::addColumn<qint64>("maximumBytes");
    QTest::addColumn<qint64>("failsWithLimit"); // 0: succeeds

    QTest::newRow("2xx at the limit") << 200 << 5000 << 5000ll << 0ll;
    QTest::newRow("2xx one over, unknown length") << 200 << 5001 << 5000ll << 5000ll;
    QTest::newRow("404 of 1 MiB under 2 MiB") << 404 << 1048576 << 2097152ll << 0ll;
    QTest::newRow("404 over 1 MiB under 2 MiB") << 404 << 1048577 << 2097152ll << 1048576ll;
    QTest::newRow("404 within 300,000") << 404 << 300000 << 300000ll << 0ll;
    QTest::newRow("404 over 300,000") << 404 << 300001 << 300000ll << 300000ll;
}

void TestPersistentSession::replyLimits()
{
    QFETCH(int, status);
    QFETCH(int, size);
    QFETCH(qint64, maximumBytes);
    QFETCH(qint64, failsWithLimit);

    LoopbackHttpServer server;
    QVERIFY(server.start());
    const QByteArray body = pattern(size);
    server.route("GET", "/r", Reply{.status = status, .body = body, .chunked = true, .chunkSize = 16384});
    io::PersistentDataSession session(mirrorConfiguration());

    const auto result = QCoro::waitFor(
        io::data(qs::UrlRequest(server.url("/r")), session, maximumBytes, io::RedirectPolicy::Refuse));
    if (failsWithLimit == 0) {
        QVERIFY2(result.ok(), qPrintable(result.ok() ? QString() : result.error().description));
        QCOMPARE(result->response.statusCode, status);
        QVERIFY(result->body == body);
    } else {
        QVERIFY(!result.ok());
        QVERIFY(isIOError(result.error(), ioerr::PayloadTooLarge));
        QCOMPARE(result.error().userInfo.value(ioerr::kMaximumBytesKey).toLongLong(), failsWithLimit);
    }
}

void TestPersistentSession::invalidLimits()
{
    LoopbackHttpServer server;
    QVERIFY(server.start());
    io::PersistentDataSession session(mirrorConfiguration());
    const qs::UrlRequest request(server.url("/x"));
    for (const auto &[success, error] : {std::pair{100ll, 0ll}, std::pair{0ll, 100ll}, std::pair{-1ll, -1ll}}) {
        const auto result =
            QCoro::waitFor(session.data(request, success, error, io::RedirectPolicy::Follow));
        QVERIFY(isIOError(result.error(), ioerr::InvalidLimit));
    }
    QCOMPARE(server.requestCount(), 0);
}

void TestPersistentSession::declaredLengthRefusedBeforeBody()
{
    LoopbackHttpServer server;
    QVERIFY(server.start());
    server.route("GET", "/exact", Reply{.body = pattern(1000)});
    server.route("GET", "/big", Reply{.parts = {{pattern(1001), 3000}}});
    io::PersistentDataSession session(mirrorConfiguration());

    const auto exact = QCoro::waitFor(session.data(qs::UrlRequest(server.url("/exact")), 1000, 1000,
                                                   io::RedirectPolicy::Follow));
    QVERIFY(exact.ok());
    QCOMPARE(exact->body.size(), 1000);

    QElapsedTimer clock;
    clock.start();
    const auto big = QCoro::waitFor(session.data(qs::UrlRequest(server.url("/big")), 1000, 1000,
                                                 io::RedirectPolicy::Follow));
    QVERIFY(isIOError(big.error(), ioerr::PayloadTooLarge));
    QVERIFY(clock.elapsed() < 2000);
}

void TestPersistentSession::tooManyChunks()
{
    LoopbackHttpServer server;
    QVERIFY(server.start());
    QList<qs::test::BodyPart> parts;
    // Twice the cap: a loaded machine may read several parts at once.
    for (int i = 0; i < 16384; ++i)
        parts.append({QByteArray("x"), 1});
    server.route("GET", "/drip", Reply{.chunked = true, .parts = parts});
    io::PersistentDataSession session(mirrorConfiguration());

    const auto result = QCoro::waitFor(
        io::data(qs::UrlRequest(server.url("/drip")), session, 1 << 20, io::RedirectPolicy::Follow));
    QVERIFY2(isIOError(result.error(), ioerr::ResponseTooFragmented), qPrintable(result.error().description));
}

void TestPersistentSession::redirects()
{
    LoopbackHttpServer server;
    QVERIFY(server.start());
    server.route("GET", "/moved", Reply{.status = 301, .headers = {{"Location", "/new"}}, .body = "see /new"});
    server.route("GET", "/moved-big",
                 Reply{.status = 301, .headers = {{"Location", "/new"}}, .body = pattern(1048577)});
    server.route("GET", "/new", Reply{.body = "new home"});
    io::PersistentDataSession session(mirrorConfiguration());

    qs::UrlRequest request(server.url("/moved"));
    request.setHeader("X-Quillstone-Dev-Key", "secret");
    const auto refused = QCoro::waitFor(io::data(request, session, 2 << 20, io::RedirectPolicy::Refuse));
    QVERIFY(refused.ok());
    QCOMPARE(refused->response.statusCode, 301);
    QCOMPARE(refused->body, QByteArray("see /new"));
    QCOMPARE(server.requestCount("/new"), 0);

    const auto followed = QCoro::waitFor(io::data(request, session, 2 << 20, io::RedirectPolicy::Follow));
    QVERIFY(followed.ok());
    QCOMPARE(followed->response.statusCode, 200);
    QCOMPARE(followed->body, QByteArray("new home"));
    for (const auto &recorded : server.requests())
        QVERIFY(!recorded.hasHeader("X-Quillstone-Dev-Key"));

    // A refused 3xx is measured against the error limit.
    const auto big = QCoro::waitFor(
        io::data(qs::UrlRequest(server.url("/moved-big")), session, 2 << 20, io::RedirectPolicy::Refuse));
    QVERIFY(isIOError(big.error(), ioerr::PayloadTooLarge));
    QCOMPARE(big.error().userInfo.value(ioerr::kMaximumBytesKey).toLongLong(), 1048576);
}

// Two fetches at once on one session: each gets its own body, and a limit
// failure of one leaves the other untouched.
void TestPersistentSession::concurrentFetchesAreIndependent()
{
    LoopbackHttpServer server;
    QVERIFY(server.start());
    server.route("GET", "/small", Reply{.body = "small", .delayMs = 200});
    server.route("GET", "/large", Reply{.body = pattern(200000), .chunked = true, .chunkSize = 4096, .chunkDelayMs = 2});
    server.route("GET", "/other", Reply{.body = pattern(150000), .chunked = true, .chunkSize = 4096, .chunkDelayMs = 2});
    io::PersistentDataSession session(mirrorConfiguration());

    std::optional<qs::Result<io::Reply>> small, large, other;
    auto a = io::data(qs::UrlRequest(server.url("/small")), session, 100, io::RedirectPolicy::Follow)
                 .then([&](qs::Result<io::Reply> r) { small = std::move(r); });
    auto b = io::data(qs::UrlRequest(server.url("/large")), session, 100000, io::RedirectPolicy::Follow)
                 .then([&](qs::Result<io::Reply> r) { large = std::move(r); });
    auto c = io::data(qs::UrlRequest(server.url("/other")), session, 150000, io::RedirectPolicy::Follow)
                 .then([&](qs::Result<io::Reply> r) { other = std::move(r); });
    QVERIFY(qs::test::waitUntil([&] { return small && large && other; }, 10000));

    QVERIFY(small->ok());
    QCOMPARE(small->value().body, QByteArray("small"));
    QVERIFY(isIOError(large->error(), ioerr::PayloadTooLarge));
    QVERIFY(other->ok());
    QVERIFY(other->value().body == pattern(150000));
}

void TestPersistentSession::connectionsAreReused()
{
    LoopbackHttpServer server;
    QVERIFY(server.start());
    server.route("GET", "/ping", Reply{.body = "pong"});
    io::PersistentDataSession session(mirrorConfiguration());
    for (int i = 0; i < 4; ++i) {
        const auto result = QCoro::waitFor(
            io::data(qs::UrlRequest(server.url("/ping")), session, 100, io::RedirectPolicy::Follow));
        QVERIFY(result.ok());
        QCOMPARE(result->body, QByteArray("pong"));
    }
    QCOMPARE(server.requestCount("/ping"), 4);
    QCOMPARE(server.connectionCount(), 1);
}

void TestPersistentSession::cancellation()
{
    LoopbackHttpServer server;
    QVERIFY(server.start());
    server.route("GET", "/slow", Reply{.body = "late", .delayMs = 3000});
    server.route("GET", "/fast", Reply{.body = "quick"});
    io::PersistentDataSession session(mirrorConfiguration());
    const qs::UrlRequest slow(server.url("/slow"));

    // Before the task exists: it is cancelled as soon as it is installed.
    qs::TaskCancellation early;
    early.cancel();
    const auto before = QCoro::waitFor(io::data(slow, session, 100, io::RedirectPolicy::Follow, early));
    QVERIFY(qs::CancellationError::is(before.error()));

    // During the transfer: released at once, without waiting for the reply.
    qs::TaskCancellation during;
    std::optional<qs::Result<io::Reply>> outcome;
    QElapsedTimer clock;
    clock.start();
    auto task = io::data(slow, session, 100, io::RedirectPolicy::Follow, during)
                    .then([&](qs::Result<io::Reply> r) { outcome = std::move(r); });
    QVERIFY(server.waitForRequests(1));
    during.cancel();
    QVERIFY(qs::test::waitUntil([&] { return outcome.has_value(); }, 2000));
    QVERIFY(qs::CancellationError::is(outcome->error()));
    QVERIFY(clock.elapsed() < 2500);

    // After the result: nothing changes, and the session keeps serving.
    qs::TaskCancellation after;
    const auto done = QCoro::waitFor(
        io::data(qs::UrlRequest(server.url("/fast")), session, 100, io::RedirectPolicy::Follow, after));
    after.cancel();
    QVERIFY(done.ok());
    QCOMPARE(done->body, QByteArray("quick"));
}

// The owner normally keeps its session for the life of the process; if it
// does let go, fetches in flight end with an error instead of hanging.
void TestPersistentSession::destroyingTheSessionReleasesCallers()
{
    LoopbackHttpServer server;
    QVERIFY(server.start());
    server.route("GET", "/slow", Reply{.body = "late", .delayMs = 3000});
    auto session = std::make_unique<io::PersistentDataSession>(mirrorConfiguration());

    std::optional<qs::Result<io::Reply>> inFlight, notStarted;
    auto a = io::data(qs::UrlRequest(server.url("/slow")), *session, 100, io::RedirectPolicy::Follow)
                 .then([&](qs::Result<io::Reply> r) { inFlight = std::move(r); });
    QVERIFY(server.waitForRequests(1));
    auto b = io::data(qs::UrlRequest(server.url("/slow")), *session, 100, io::RedirectPolicy::Follow)
                 .then([&](qs::Result<io::Reply> r) { notStarted = std::move(r); });
    session.reset();

    QVERIFY(qs::test::waitUntil([&] { return inFlight && notStarted; }, 2000));
    QVERIFY(!inFlight->ok());
    QVERIFY(!notStarted->ok());
}

QTEST_GUILESS_MAIN(TestPersistentSession)
#include "tst_persistentsession.moc"
