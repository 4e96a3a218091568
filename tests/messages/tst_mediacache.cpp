// The one cache of remote pictures against a real HTTP server: thumbnails
// only, one fetch for concurrent requests, nothing across an account switch.

#include "core/CoalescedRemoteImage.h"
#include "core/RemoteImageSource.h"
#include "messages/MessagesMediaCache.h"
#include "support/LoopbackHttpServer.h"
#include "support/RunTask.h"
#include "support/TestHome.h"

#include <QBuffer>
#include <QSignalSpy>
#include <QTest>

using namespace qs;
using qs::test::Reply;

namespace {

QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A PNG header that claims a picture far too large to decode.
QByteArray hugeHeader()
{
    QByteArray bytes = png(4, 4);
    // IHDR width and height sit at bytes 16..23; the CRC is not checked
    // before the size is read.
    const quint32 side = 40000;
    for (int i = 0; i < 2; ++i) {
        bytes[16 + i * 4] = char((side >> 24) & 0xff);
        bytes[17 + i * 4] = char((side >> 16) & 0xff);
        bytes[18 + i * 4] = char((side >> 8) & 0xff);
        bytes[19 + i * 4] = char(side & 0xff);
    }
    return bytes;
}

} // namespace

class TestMediaCache : public QObject {
    Q_OBJECT

private slots:
    void thumbnailsAreBounded()
    {
        const auto thumbnail = MessagesMediaCache::downsampled(png(2000, 1000), 512);
        QVERIFY(thumbnail);
        QCOMPARE(thumbnail->size(), QSize(512, 256));
        // Small pictures keep their size.
        QCOMPARE(MessagesMediaCache::downsampled(png(40, 30), 512)->size(), QSize(40, 30));
        QVERIFY(!MessagesMediaCache::downsampled(png(40, 30), 31));
        QVERIFY(!MessagesMediaCache::downsampled(png(40, 30), 2049));
        QVERIFY(!MessagesMediaCache::downsampled(hugeHeader(), 512));
        QVERIFY(!MessagesMediaCache::downsampled("not a picture", 512));
        QCOMPARE(MessagesMediaCache::decodedCost(QImage(10, 20, QImage::Format_RGB32)), 800);
    }

    void concurrentRequestsShareOneFetch()
    {
        qs::test::TestHome home;
        qs::test::LoopbackHttpServer server;
        QVERIFY(server.start());
        server.route("GET", QStringLiteral("/a.png"), Reply{.body = png(64, 64), .delayMs = 100});
        MessagesMediaCache cache;
        const QUrl url = server.url(QStringLiteral("/a.png"));

        std::optional<QImage> first, second;
        bool firstDone = false, secondDone = false;
        auto one = [](MessagesMediaCache &c, QUrl u, std::optional<QImage> &out, bool &done) -> QCoro::Task<void> {
            auto loading = c.avatar(u);
            out = co_await loading;
            done = true;
        };
        auto a = one(cache, url, first, firstDone);
        auto b = one(cache, url, second, secondDone);
        QTRY_VERIFY(firstDone && secondDone);
        QVERIFY(first && second);
        QCOMPARE(server.requestCount(QStringLiteral("/a.png")), 1);
        QCOMPARE(cache.fetchCount(), 1);
        // Now from memory, with no request.
        QVERIFY(cache.cached(RemoteImageSource::avatarKey(url)));
        QVERIFY(*qs::test::runTask(cache.avatar(url)));
        QCOMPARE(server.requestCount(QStringLiteral("/a.png")), 1);
        QVERIFY(!server.requests().first().hasHeader("Authorization"));
    }

    void failuresAreSilentAndRetried()
    {
        qs::test::TestHome home;
        qs::test::LoopbackHttpServer server;
        QVERIFY(server.start());
        MessagesMediaCache cache;
        server.route("GET", QStringLiteral("/gone.png"), Reply{.status = 404, .body = png(8, 8)});
        QVERIFY(!*qs::test::runTask(cache.avatar(server.url(QStringLiteral("/gone.png")))));
        QVERIFY(!*qs::test::runTask(cache.avatar(server.url(QStringLiteral("/gone.png")))));
        QCOMPARE(server.requestCount(QStringLiteral("/gone.png")), 2);
        // Over 8 MiB, and addresses that are not on the web.
        server.route("GET", QStringLiteral("/big.png"),
                     Reply{.body = QByteArray(MessagesMediaCache::kAvatarMaxBytes + 1, 'x')});
        QVERIFY(!*qs::test::runTask(cache.avatar(server.url(QStringLiteral("/big.png")))));
        QVERIFY(!*qs::test::runTask(cache.avatar(QUrl(QStringLiteral("file:///etc/passwd")))));
        QCOMPARE(cache.memoryCount(), 0);
    }

    // A fetch that finishes after an account switch reaches nobody.
    void accountSwitchDropsFetchesInFlight()
    {
        qs::test::TestHome home;
        qs::test::LoopbackHttpServer server;
        QVERIFY(server.start());
        server.route("GET", QStringLiteral("/slow.png"), Reply{.body = png(16, 16), .delayMs = 200});
        MessagesMediaCache cache;
        std::optional<std::optional<QImage>> answer;
        auto load = [](MessagesMediaCache &c, QUrl u, std::optional<std::optional<QImage>> &out) -> QCoro::Task<void> {
            auto loading = c.avatar(u);
            out = co_await loading;
        };
        auto running = load(cache, server.url(QStringLiteral("/slow.png")), answer);
        QVERIFY(server.waitForRequests(1));
        cache.resetForAccountChange();
        QTRY_VERIFY(answer.has_value());
        QVERIFY(!answer->has_value());
        QCOMPARE(cache.memoryCount(), 0);
    }

    void remoteImageFollowsItsAddress()
    {
        qs::test::TestHome home;
        qs::test::LoopbackHttpServer server;
        QVERIFY(server.start());
        server.route("GET", QStringLiteral("/me.png"), Reply{.body = png(32, 32)});
        MessagesMediaCache cache;
        RemoteImageSource::install([&cache](QUrl url) { return cache.avatar(url); },
                                   [&cache](const QString &key) { return cache.cached(key); });
        CoalescedRemoteImage image;
        image.setUrl(std::nullopt);
        QCOMPARE(image.phase(), CoalescedRemoteImage::Phase::failure);
        image.setUrl(server.url(QStringLiteral("/me.png")));
        QCOMPARE(image.phase(), CoalescedRemoteImage::Phase::empty);
        QTRY_COMPARE(image.phase(), CoalescedRemoteImage::Phase::success);
        QCOMPARE(image.image().size(), QSize(32, 32));
        // A missing picture fails; going back shows the cached one at once.
        image.setUrl(server.url(QStringLiteral("/missing.png")));
        QTRY_COMPARE(image.phase(), CoalescedRemoteImage::Phase::failure);
        image.setUrl(server.url(QStringLiteral("/me.png")));
        QCOMPARE(image.phase(), CoalescedRemoteImage::Phase::success);
        RemoteImageSource::install({}, {});
    }
};

QTEST_MAIN(TestMediaCache)
#include "tst_mediacache.moc"
