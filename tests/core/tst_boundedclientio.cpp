#include "core/BoundedClientIO.h"
#include "platform/Files.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestHome.h"
#include "support/Wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <sys/stat.h>
#include <unistd.h>

namespace io = qs::BoundedClientIO;
namespace ioerr = qs::BoundedClientIOError;

using qs::test::LoopbackHttpServer;
using qs::test::Reply;

namespace {

bool isIOError(const qs::Error &e, int code)
{
    return e.domain == ioerr::Domain && e.code == code;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

int leftoverDownloads()
{
    const auto dir = qs::files::privateTempDir();
    if (!dir)
        return -1;
    return QDir(*dir).entryList({"QuillstoneBoundedDownload_*"}, QDir::Files | QDir::Hidden | QDir::System).size();
}

// "data" collects in memory, "download" goes through a temporary file.
qs::Result<io::Reply> fetch(const QString &mode, const qs::UrlRequest &request, qint64 limit,
                            io::RedirectPolicy policy = io::RedirectPolicy::Follow,
                            qs::TaskCancellation cancellation = {})
{
    if (mode == "download")
        return QCoro::waitFor(io::downloadedData(request, nullptr, limit, cancellation));
    return QCoro::waitFor(io::data(request, nullptr, limit, policy, cancellation));
}

QByteArray pattern(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i)
        bytes[i] = char('a' + i % 26);
    return bytes;
}

} // namespace

class TestBoundedClientIO : public QObject {
    Q_OBJECT
private slots:
    void errorTexts_data();
    void errorTexts();
    void fileReads_data();
    void fileReads();
    void fileReadWithoutSizeIsStillBounded();
    void replyLimits_data();
    void replyLimits();
    void declaredLengthRefusedBeforeBody_data();
    void declaredLengthRefusedBeforeBody();
    void tooManyChunks();
    void downloadsSpoolOnlyInThePrivateTemporaryFolder();
    void redirects_data();
    void redirects();
    void redirectsNeverLeaveHttps_data();
    void redirectsNeverLeaveHttps();
    void cancellation_data();
    void cancellation();
    void platformErrorsPassThrough();
    void timeouts();
};

void TestBoundedClientIO::errorTexts_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("1 MiB") << 1048576ll << "The data exceeds the safe 1 MB limit.";
    QTest::newRow("500,000") << 500000ll << "The data exceeds the safe 500 KB limit.";
    QTest::newRow("2 MiB") << 2097152ll << "The data exceeds the safe 2.1 MB limit.";
    QTest::newRow("12 bytes") << 12ll << "The data exceeds the safe 12 bytes limit.";
    QTest::newRow("999,999") << 999999ll << "The data exceeds the safe 1 MB limit.";
}

void TestBoundedClientIO::errorTexts()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QLocale::setDefault(QLocale::c());
    QCOMPARE(ioerr::payloadTooLarge(bytes).description, text);
    QCOMPARE(ioerr::responseTooFragmented(8192).description,
             QStringLiteral("The response was split into more than 8192 safe chunks."));
}

// kind: "file" of `size` bytes, "dir", "missing", "fifo", "unreadable".
void TestBoundedClientIO::fileReads_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("size");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<QString>("errorDomain");
    QTest::addColumn<int>("errorCode");

    const QString io = ioerr::Domain;
    const QString fs = qs::FileError::Domain;
    QTest::newRow("exactly the limit") << "file" << 1000 << 1000ll << QString() << 0;
    QTest::newRow("several pieces") << "file" << 200000 << 200000ll << QString() << 0;
    QTest::newRow("empty file") << "file" << 0 << 1ll << QString() << 0;
    QTest::newRow("one byte over") << "file" << 1001 << 1000ll << io << int(ioerr::PayloadTooLarge);
    QTest::newRow("limit 0") << "file" << 10 << 0ll << io << int(ioerr::InvalidLimit);
    QTest::newRow("limit -1, missing file") << "missing" << 0 << -1ll << io << int(ioerr::InvalidLimit);
    QTest::newRow("directory") << "dir" << 0 << 1000ll << io << int(ioerr::NotRegularFile);
    QTest::newRow("named pipe") << "fifo" << 0 << 1000ll << io << int(ioerr::NotRegularFile);
    QTest::newRow("missing") << "missing" << 0 << 1000ll << fs << int(qs::FileError::ReadNoSuchFile);
    QTest::newRow("no permission") << "unreadable" << 10 << 1000ll << fs << int(qs::FileError::ReadNoPermission);
}

void TestBoundedClientIO::fileReads()
{
    QFETCH(QString, kind);
    QFETCH(int, size);
    QFETCH(qint64, limit);
    QFETCH(QString, errorDomain);
    QFETCH(int, errorCode);

    qs::test::TestHome home;
    const QString path = home.path() + "/item";
    QByteArray content(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        content[i] = char(i * 7);
    if (kind == "file" || kind == "unreadable")
        writeFile(path, content);
    if (kind == "unreadable") {
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0) == 0);
        if (::geteuid() == 0)
            QSKIP("root reads any file");
    }
    if (kind == "dir")
        QVERIFY(QDir().mkpath(path));
    if (kind == "fifo")
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);

    const auto result = io::data(path, limit);
    if (errorDomain.isEmpty()) {
        QVERIFY2(result.ok(), qPrintable(result.ok() ? QString() : result.error().description));
        QCOMPARE(*result, content);
    } else {
        QVERIFY(!result.ok());
        QCOMPARE(result.error().domain, errorDomain);
        QCOMPARE(result.error().code, errorCode);
        if (errorCode == ioerr::PayloadTooLarge)
            QCOMPARE(result.error().userInfo.value(ioerr::kMaximumBytesKey).toLongLong(), limit);
    }
}

// A file whose size attribute says nothing (as in /proc) is still refused on
// the read that passes the limit rather than cut at it.
void TestBoundedClientIO::fileReadWithoutSizeIsStillBounded()
{
    const QString path = QStringLiteral("/proc/self/status");
    if (!QFile::exists(path))
        QSKIP("no /proc");
    const auto whole = io::data(path, 1 << 20);
    QVERIFY(whole.ok());
    QVERIFY(whole->size() > 10);
    const auto cut = io::data(path, 10);
    QVERIFY(!cut.ok());
    QVERIFY(isIOError(cut.error(), ioerr::PayloadTooLarge));
}

static void addModes(const std::function<void(const QString &)> &rows)
{
    rows("data");
    rows("download");
}

// A body of `size` bytes with status `status`; `chunked` hides its length.
void TestBoundedClientIO::replyLimits_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("chunked");
    QTest::addColumn<qint64>("maximumBytes");
    QTest::addColumn<qint64>("failsWithLimit"); // 0: succeeds

    addModes([](const QString &m) {
        const auto row = [&](const char *name) -> QTestData & { return QTest::newRow(qPrintable(m + ": " + name)) << m; };
        row("2xx at the limit") << 200 << 4096 << false << 4096ll << 0ll;
        row("2xx unknown length at the limit") << 200 << 4096 << true << 4096ll << 0ll;
        row("2xx unknown length one over") << 200 << 4097 << true << 4096ll << 4096ll;
        row("404 of 1 MiB under a 5 MB limit") << 404 << 1048576 << false << 5000000ll << 0ll;
        row("404 one byte over 1 MiB") << 404 << 1048577 << false << 5000000ll << 1048576ll;
        row("404 unknown length over 1 MiB") << 404 << 1048577 << true << 5000000ll << 1048576ll;
        row("500 within a 500,000 limit") << 500 << 500000 << true << 500000ll << 0ll;
        row("500 over a 500,000 limit") << 500 << 500001 << true << 500000ll << 500000ll;
        row("2xx of 2 MB under a 5 MB limit") << 200 << 2000000 << true << 5000000ll << 0ll;
        row("empty 2xx") << 204 << 0 << false << 10ll << 0ll;
    });
}

void TestBoundedClientIO::replyLimits()
{
    QFETCH(QString, mode);
    QFETCH(int, status);
    QFETCH(int, size);
    QFETCH(bool, chunked);
    QFETCH(qint64, maximumBytes);
    QFETCH(qint64, failsWithLimit);

    qs::test::TestHome home;
    LoopbackHttpServer server;
    QVERIFY(server.start());
    const QByteArray body = pattern(size);
    server.route("GET", "/r", Reply{.status = status, .body = body, .chunked = chunked, .chunkSize = chunked ? 16384 : 0});

    const auto result = fetch(mode, qs::UrlRequest(server.url("/r")), maximumBytes);
    if (failsWithLimit == 0) {
        QVERIFY2(result.ok(), qPrintable(result.ok() ? QString() : result.error().description));
        QCOMPARE(result->response.statusCode, status);
        QCOMPARE(result->body.size(), body.size());
        QVERIFY(result->body == body);
    } else {
        QVERIFY(!result.ok());
        QVERIFY2(isIOError(result.error(), ioerr::PayloadTooLarge), qPrintable(result.error().description));
        QCOMPARE(result.error().userInfo.value(ioerr::kMaximumBytesKey).toLongLong(), failsWithLimit);
    }
    QCOMPARE(leftoverDownloads(), 0);
}

void TestBoundedClientIO::declaredLengthRefusedBeforeBody_data()
{
    QTest::addColumn<QString>("mode");
    addModes([](const QString &m) { QTest::newRow(qPrintable(m)) << m; });
}

// The head declares one byte over the limit and the body would only follow
// much later: the call fails as soon as the head is in.
void TestBoundedClientIO::declaredLengthRefusedBeforeBody()
{
    QFETCH(QString, mode);
    qs::test::TestHome home;
    LoopbackHttpServer server;
    QVERIFY(server.start());
    server.route("GET", "/big", Reply{.parts = {{pattern(1001), 3000}}});

    QElapsedTimer clock;
    clock.start();
    const auto result = fetch(mode, qs::UrlRequest(server.url("/big")), 1000);
    QVERIFY(!result.ok());
    QVERIFY(isIOError(result.error(), ioerr::PayloadTooLarge));
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(leftoverDownloads(), 0);

    // Zero limits fail before anything is sent.
    const auto zero = fetch(mode, qs::UrlRequest(server.url("/big")), 0);
    QVERIFY(isIOError(zero.error(), ioerr::InvalidLimit));
    QCOMPARE(server.requestCount("/big"), 1);
}

// Many tiny pieces, a few bytes in all: refused for the count, not the size.
void TestBoundedClientIO::tooManyChunks()
{
    qs::test::TestHome home;
    LoopbackHttpServer server;
    QVERIFY(server.start());
    QList<qs::test::BodyPart> parts;
    // Twice the cap: a loaded machine may read several parts at once.
    for (int i = 0; i < 16384; ++i)
        parts.append({QByteArray("x"), 1});
    server.route("GET", "/drip", Reply{.chunked = true, .parts = parts});

    const auto result = fetch("data", qs::UrlRequest(server.url("/drip")), 1 << 20);
    QVERIFY(!result.ok());
    QVERIFY2(isIOError(result.error(), ioerr::ResponseTooFragmented), qPrintable(result.error().description));
    QCOMPARE(result.error().description, QStringLiteral("The response was split into more than 8192 safe chunks."));
}

void TestBoundedClientIO::downloadsSpoolOnlyInThePrivateTemporaryFolder()
{
    qs::test::TestHome home;
    LoopbackHttpServer server;
    QVERIFY(server.start());
    const QByteArray body = pattern(64 * 1024);
    server.route("GET", "/d", Reply{.body = body, .chunked = true, .chunkSize = 8192, .chunkDelayMs = 150});
    const auto dir = qs::files::privateTempDir();
    QVERIFY(dir.ok());
    QVERIFY(dir->startsWith(home.runtimeDir() + "/"));
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    QCOMPARE(QFileInfo(*dir).permissions() & others, QFileDevice::Permissions());

    std::optional<qs::Result<io::Reply>> outcome;
    auto task = io::downloadedData(qs::UrlRequest(server.url("/d")), nullptr, 1 << 20, qs::TaskCancellation{});
    auto watcher = task.then([&](qs::Result<io::Reply> r) { outcome = std::move(r); });
    const auto spooled = [&] {
        return !QDir(*dir).entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty();
    };
    QVERIFY(qs::test::waitUntil([&] { return outcome.has_value() || spooled(); }, 10000));
    QVERIFY(qs::test::waitUntil([&] { return outcome.has_value(); }, 20000));
    QVERIFY2(outcome->ok(), qPrintable(outcome->ok() ? QString() : outcome->error().description));
    QVERIFY((*outcome)->body == body);

    // The shared temporary folder never saw the bytes, and none are left.
    QVERIFY(QDir(home.tmpDir()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    QCOMPARE(leftoverDownloads(), 0);
}

void TestBoundedClientIO::redirects_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("policy");
    QTest::addColumn<int>("redirectBodySize");
    QTest::addColumn<int>("expectedStatus"); // 0: PayloadTooLarge of 1 MiB

    QTest::newRow("data, follow") << "data" << int(io::RedirectPolicy::Follow) << 8 << 200;
    QTest::newRow("data, refuse") << "data" << int(io::RedirectPolicy::Refuse) << 8 << 302;
    QTest::newRow("data, refuse, 3xx body over the error limit")
        << "data" << int(io::RedirectPolicy::Refuse) << 1048577 << 0;
    QTest::newRow("download always follows") << "download" << int(io::RedirectPolicy::Refuse) << 8 << 200;
}

void TestBoundedClientIO::redirects()
{
    QFETCH(QString, mode);
    QFETCH(int, policy);
    QFETCH(int, redirectBodySize);
    QFETCH(int, expectedStatus);

    qs::test::TestHome home;
    LoopbackHttpServer server;
    QVERIFY(server.start());
    const QByteArray redirectBody = pattern(redirectBodySize);
    server.route("GET", "/start",
                 Reply{.status = 302, .headers = {{"Location", "/end"}}, .body = redirectBody});
    server.route("GET", "/end", Reply{.body = "arrived"});

    qs::UrlRequest request(server.url("/start"));
    request.setHeader("X-Quillstone-Dev-Key", "secret");
    request.setHeader("X-Client", "kept");
    const auto result = fetch(mode, request, 2 << 20, io::RedirectPolicy(policy));

    for (const auto &recorded : server.requests()) {
        QVERIFY(!recorded.hasHeader("X-Quillstone-Dev-Key"));
        QCOMPARE(recorded.header("X-Client"), QByteArray("kept"));
    }
    if (expectedStatus == 0) {
        QVERIFY(!result.ok());
        QVERIFY(isIOError(result.error(), ioerr::PayloadTooLarge));
        QCOMPARE(result.error().userInfo.value(ioerr::kMaximumBytesKey).toLongLong(), 1048576);
        return;
    }
    QVERIFY2(result.ok(), qPrintable(result.ok() ? QString() : result.error().description));
    QCOMPARE(result->response.statusCode, expectedStatus);
    QCOMPARE(result->body, expectedStatus == 302 ? redirectBody : QByteArray("arrived"));
    QCOMPARE(server.requestCount("/end"), expectedStatus == 302 ? 0 : 1);
}

void TestBoundedClientIO::redirectsNeverLeaveHttps_data()
{
    QTest::addColumn<QString>("mode");
    addModes([](const QString &m) { QTest::newRow(qPrintable(m)) << m; });
}

void TestBoundedClientIO::redirectsNeverLeaveHttps()
{
    QFETCH(QString, mode);
    qs::test::TestHome home;
    LoopbackHttpServer plain;
    QVERIFY(plain.start());
    plain.route("GET", "/landing", Reply{.body = "plain"});
    LoopbackHttpServer::trustTestCertificate();
    LoopbackHttpServer secure;
    QVERIFY(secure.startTls());
    secure.redirect("/start", 302, plain.url("/landing").toString());

    const auto result = fetch(mode, qs::UrlRequest(secure.url("/start")), 1 << 20, io::RedirectPolicy::Follow);
    QCOMPARE(secure.requestCount("/start"), 1);
    QCOMPARE(plain.requestCount(), 0);
    QVERIFY(!result.ok() || result->body != QByteArray("plain"));
    QCOMPARE(leftoverDownloads(), 0);
}

void TestBoundedClientIO::cancellation_data()
{
    QTest::addColumn<QString>("mode");
    addModes([](const QString &m) { QTest::newRow(qPrintable(m)) << m; });
}

void TestBoundedClientIO::cancellation()
{
    QFETCH(QString, mode);
    qs::test::TestHome home;
    LoopbackHttpServer server;
    QVERIFY(server.start());
    server.route("GET", "/slow", Reply{.body = "late", .delayMs = 3000});
    server.route("GET", "/fast", Reply{.body = "quick"});
    const qs::UrlRequest slow(server.url("/slow"));

    // Cancelled before the start: nothing is sent.
    qs::TaskCancellation early;
    early.cancel();
    const auto before = fetch(mode, slow, 100, io::RedirectPolicy::Follow, early);
    QVERIFY(qs::CancellationError::is(before.error()));

    // Cancelled during the transfer: the caller is released at once.
    qs::TaskCancellation during;
    std::optional<qs::Result<io::Reply>> outcome;
    QElapsedTimer clock;
    clock.start();
    auto task = mode == "download" ? io::downloadedData(slow, nullptr, 100, during)
                                   : io::data(slow, nullptr, 100, io::RedirectPolicy::Follow, during);
    auto watcher = task.then([&](qs::Result<io::Reply> r) { outcome = std::move(r); });
    QVERIFY(server.waitForRequests(1));
    during.cancel();
    QVERIFY(qs::test::waitUntil([&] { return outcome.has_value(); }, 2000));
    QVERIFY(qs::CancellationError::is(outcome->error()));
    QVERIFY(clock.elapsed() < 2500);
    QCOMPARE(server.requestCount("/slow"), 1);

    // Cancelled after the result: nothing changes.
    qs::TaskCancellation after;
    const auto done = fetch(mode, qs::UrlRequest(server.url("/fast")), 100, io::RedirectPolicy::Follow, after);
    after.cancel();
    QVERIFY(done.ok());
    QCOMPARE(done->body, QByteArray("quick"));
    QCOMPARE(leftoverDownloads(), 0);
}

void TestBoundedClientIO::platformErrorsPassThrough()
{
    qs::test::TestHome home;
    LoopbackHttpServer server;
    QVERIFY(server.start());
    server.route("GET", "/gone", Reply{.closeWithoutResponse = true});
    for (const QString &mode : {QStringLiteral("data"), QStringLiteral("download")}) {
        const auto result = fetch(mode, qs::UrlRequest(server.url("/gone")), 100);
        QVERIFY(!result.ok());
        QCOMPARE(result.error().domain, qs::UrlError::Domain);
        QCOMPARE(leftoverDownloads(), 0);
    }
}

void TestBoundedClientIO::timeouts()
{
    const auto ephemeral = io::detail::prepareConfiguration(nullptr);
    QCOMPARE(ephemeral.timeoutIntervalForRequest, 45.0);
    QCOMPARE(ephemeral.timeoutIntervalForResource, 120.0);
    QVERIFY(ephemeral.ephemeral);

    struct Case {
        double request, resource, expectedRequest, expectedResource;
    };
    const Case cases[] = {
        {0, 3600, 120, 600},
        {1000, 30, 300, 30},
        {-5, std::numeric_limits<double>::infinity(), 120, 120},
        {std::numeric_limits<double>::quiet_NaN(), 0, 120, 120},
        {15, 20, 15, 20},
    };
    for (const Case &c : cases) {
        qs::UrlSessionConfiguration config;
        config.ephemeral = false;
        config.maxConcurrentPerHost = 3;
        config.timeoutIntervalForRequest = c.request;
        config.timeoutIntervalForResource = c.resource;
        qs::UrlSession session(config);
        const auto prepared = io::detail::prepareConfiguration(&session);
        QCOMPARE(prepared.timeoutIntervalForRequest, c.expectedRequest);
        QCOMPARE(prepared.timeoutIntervalForResource, c.expectedResource);
        QCOMPARE(prepared.maxConcurrentPerHost, 3);
        QVERIFY(!prepared.ephemeral);
    }
}

QTEST_GUILESS_MAIN(TestBoundedClientIO)
#include "tst_boundedclientio.moc"
