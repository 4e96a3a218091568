#include "platform/UrlSession.h"
#include "support/FaultyHttpServer.h"
#include "support/TestHome.h"
#include "support/Wait.h"

#include <QFile>
#include <QTest>

#include <memory>

using namespace qs;
using namespace qs::test;

Q_DECLARE_METATYPE(qs::test::Fault)

namespace {

// How a request travels.
enum class Mode { Get, GetOnPooledConnection, Post, Download };

const char *modeName(Mode mode)
{
    switch (mode) {
    case Mode::Get: return "GET";
    case Mode::GetOnPooledConnection: return "GET on a pooled connection";
    case Mode::Post: return "POST";
    case Mode::Download: return "download";
    }
    return "";
}

// What the caller heard of one task.
struct Heard {
    int completions = 0;
    int code = 0;
    QByteArray body;
    bool finishedDownload = false;
    UrlTaskPtr task;
};

UrlTaskDelegate listen(const std::shared_ptr<Heard> &heard)
{
    UrlTaskDelegate d;
    d.didReceiveData = [heard](UrlTask &, const QByteArray &chunk) {
        heard->body += chunk;
        return true;
    };
    d.didFinishDownloadingTo = [heard](UrlTask &, const QString &path) {
        heard->finishedDownload = true;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            heard->body = file.readAll();
    };
    d.didComplete = [heard](UrlTask &, const std::optional<Error> &error) {
        ++heard->completions;
        heard->code = error ? error->code : 0;
    };
    return d;
}

std::shared_ptr<Heard> send(UrlSession &session, const UrlRequest &request, Mode mode)
{
    auto heard = std::make_shared<Heard>();
    UrlTaskPtr task;
    if (mode == Mode::Post)
        task = session.uploadTask(request, QByteArray("the save"), listen(heard));
    else if (mode == Mode::Download)
        task = session.downloadTask(request, listen(heard));
    else
        task = session.dataTask(request, listen(heard));
    heard->task = task;
    task->resume();
    return heard;
}

} // namespace

class TransportFaultsTest : public QObject {
    Q_OBJECT

private slots:
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup() { m_home.reset(); }

    // Every fault, sent as a GET (on a new and on a pooled connection), a
    // POST and a download: the server sees the request exactly once, the
    // caller hears exactly once, and only a body that ended as HTTP says it
    // ends is a success. Protocol garbage fails at once (well inside the
    // 10 s idle time-out) with -1011.
    void eachAttemptArrivesOnceAndNoCutBodyPasses_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("body");

        const QByteArray body = QByteArray("0123456789abcdef").repeated(256);
        const int lost = UrlError::NetworkConnectionLost;
        const int bad = UrlError::BadServerResponse;
        QTest::newRow("well formed") << Fault::None << 0 << body;
        QTest::newRow("close-delimited body, clean close") << Fault::CloseDelimited << 0 << body;
        QTest::newRow("trickle") << Fault::Trickle << 0 << QByteArray("trickle");
        QTest::newRow("reset before the head") << Fault::ResetBeforeHead << lost << body;
        QTest::newRow("close before the head") << Fault::CloseBeforeHead << lost << body;
        QTest::newRow("reset inside the head") << Fault::ResetInHead << lost << body;
        QTest::newRow("close inside the head") << Fault::CloseInHead << lost << body;
        QTest::newRow("reset after the head") << Fault::ResetAfterHead << lost << body;
        QTest::newRow("close after the head") << Fault::CloseAfterHead << lost << body;
        QTest::newRow("Content-Length longer than the body") << Fault::LengthLongerThanBody << lost << body;
        QTest::newRow("chunk size zz") << Fault::ChunkSizeNotHex << lost << body;
        QTest::newRow("chunk size -10") << Fault::ChunkSizeNegative << lost << body;
        QTest::newRow("chunk size of 18 digits") << Fault::ChunkSizeHuge << lost << body;
        QTest::newRow("short chunk, then close") << Fault::ShortChunkThenClose << lost << body;
        QTest::newRow("no last chunk") << Fault::ChunkedWithoutLastChunk << lost << body;
        QTest::newRow("close-delimited body cut by a reset") << Fault::CloseDelimitedCutByReset << lost << body;
        QTest::newRow("gzip stream cut, length complete") << Fault::GzipCut << lost << body;
        QTest::newRow("bad status line") << Fault::BadStatusLine << bad << body;
        QTest::newRow("duplicate status line") << Fault::DuplicateStatusLine << bad << body;
        QTest::newRow("1,200 header fields") << Fault::ManyHeaderFields << bad << body;
        QTest::newRow("2 MiB header block") << Fault::HugeHeaderBlock << bad << body;
        QTest::newRow("2 MiB header line") << Fault::HugeHeaderLine << bad << body;
        QTest::newRow("TLS handshake on a plain port") << Fault::TlsOnPlainPort << bad << body;
    }

    void eachAttemptArrivesOnceAndNoCutBodyPasses()
    {
        QFETCH(Fault, fault);
        QFETCH(int, code);
        QFETCH(QByteArray, body);

        for (Mode mode : {Mode::Get, Mode::GetOnPooledConnection, Mode::Post, Mode::Download}) {
            FaultyHttpServer server;
            QVERIFY(server.start());
            server.setBody(body);
            server.setTrickleInterval(30);
            server.setFault(fault);
            UrlSession session;
            UrlRequest request(server.url("/f"));
            request.timeoutSeconds = 10;

            if (mode == Mode::GetOnPooledConnection) {
                server.queueFaults({Fault::None});
                const auto warm = send(session, UrlRequest(server.url("/warm")), Mode::Get);
                QVERIFY(waitUntil([&] { return warm->completions > 0; }, 10000));
                QCOMPARE(warm->code, 0);
            }
            const auto heard = send(session, request, mode);
            QVERIFY2(waitUntil([&] { return heard->completions > 0; }, 15000), modeName(mode));
            QTest::qWait(50); // room for a resend or a second completion to show

            QVERIFY2(heard->code == code, qPrintable(QStringLiteral("%1: code %2, expected %3")
                                                         .arg(QLatin1String(modeName(mode)))
                                                         .arg(heard->code)
                                                         .arg(code)));
            QCOMPARE(heard->completions, 1);
            QVERIFY2(server.requestCount("/f") == 1,
                     qPrintable(QStringLiteral("%1 reached the server %2 times")
                                    .arg(QLatin1String(modeName(mode)))
                                    .arg(server.requestCount("/f"))));
            if (mode == Mode::GetOnPooledConnection)
                QCOMPARE(server.connectionCount(), 1); // reused, and never reconnected to send again
            if (mode == Mode::Post)
                QCOMPARE(server.requests().constLast().body, QByteArray("the save"));
            if (code == 0)
                QCOMPARE(heard->body, body);
            if (mode == Mode::Download)
                QCOMPARE(heard->finishedDownload, code == 0);
        }
    }

    // Six hung transfers hold every slot for the host; a seventh waits, and
    // its time-out runs from its resume(), not from when a slot frees.
    void queuedRequestTimesOutFromItsResume()
    {
        FaultyHttpServer server;
        QVERIFY(server.start());
        server.setFault(Fault::Hang);
        UrlSession session; // six transfers per host
        QList<std::shared_ptr<Heard>> hung;
        for (int i = 0; i < 6; ++i) {
            UrlRequest request(server.url("/hung"));
            request.timeoutSeconds = 60;
            hung << send(session, request, Mode::Get);
        }
        QVERIFY(server.waitForRequests(6));

        UrlRequest queued(server.url("/queued"));
        queued.timeoutSeconds = 0.5;
        const auto heard = send(session, queued, Mode::Get);
        QVERIFY(waitUntil([&] { return heard->completions > 0; }, 10000));
        QCOMPARE(heard->code, int(UrlError::TimedOut));
        // Still hung: the waiting one did not get a slot before it gave up.
        for (const auto &h : std::as_const(hung))
            QCOMPARE(h->completions, 0);
        QCOMPARE(server.requestCount("/queued"), 0);

        // A slot that frees up later is not given to the task that gave up.
        hung.first()->task->cancel();
        QVERIFY(waitUntil([&] { return hung.first()->completions == 1; }));
        QTest::qWait(100);
        QCOMPARE(server.requestCount("/queued"), 0);
        QCOMPARE(heard->completions, 1);
    }

private:
    std::unique_ptr<TestHome> m_home;
};

QTEST_GUILESS_MAIN(TransportFaultsTest)
#include "tst_transportfaults.moc"
