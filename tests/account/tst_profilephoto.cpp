// The profile photo uploader: bounds on the picked file and the image
// (checked before any pixel is decoded), the JPEG, the multipart body and
// the reply, against a real HTTP server on 127.0.0.1.

#include "account/ProfilePhotoUploader.h"
#include "core/BoundedClientIOError.h"
#include "core/AuthTestFixture.h"
#include "core/BackendTestFixture.h"
#include "core/VeruRazaraz.h"
#include "support/Wait.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <QtEndian>

using namespace qs;
using namespace qs::test;

namespace {

quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char ch : bytes) {
        crc ^= quint8(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray chunk(const QByteArray &type, const QByteArray &data)
{
    QByteArray out(4, '\0');
    qToBigEndian(quint32(data.size()), out.data());
    out += type + data;
    QByteArray crc(4, '\0');
    qToBigEndian(crc32(type + data), crc.data());
    return out + crc;
}

// A PNG whose header claims `width` × `height`; its pixel data is a stub, so
// decoding it would fail: only a check made before decoding can name the
// dimensions.
QByteArray pngClaiming(quint32 width, quint32 height)
{
    QByteArray ihdr(13, '\0');
    qToBigEndian(width, ihdr.data());
    qToBigEndian(height, ihdr.data() + 4);
    ihdr[8] = 8;  // bit depth
    ihdr[9] = 2;  // RGB
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", QByteArray(16, '\0'))
        + chunk("IEND", {});
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return out;
}

} // namespace

class ProfilePhoto : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<LoopbackHttpServer> m_server;
    QTemporaryDir m_dir;

    Result<QString> upload(const QByteArray &jpeg)
    {
        std::optional<Result<QString>> out;
        ProfilePhotoUploader::uploadProfileJPEG(jpeg, [&](Result<QString> result) { out = std::move(result); });
        waitUntil([&] { return out.has_value(); }, 20000);
        return out.value_or(Result<QString>());
    }

    void signIn()
    {
        storeSessionToken(tokenFor(QStringLiteral("u1")));
    }

private slots:
    void init() { startClientOnLoopback(m_home, m_server); }

    void cleanup() { tearDownClient(m_server, m_home); }

    void preparationBounds_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("code");
        QTest::newRow("not an image") << QByteArray("hello") << int(ProfilePhotoUploader::CouldNotLoadImage);
        QTest::newRow("20001 wide") << pngClaiming(20001, 1) << int(ProfilePhotoUploader::DimensionsTooLarge);
        QTest::newRow("area over 40M") << pngClaiming(20000, 2001) << int(ProfilePhotoUploader::DimensionsTooLarge);
        QTest::newRow("huge square") << pngClaiming(1000000, 1000000) << int(ProfilePhotoUploader::DimensionsTooLarge);
        // Within bounds, but its pixel data is a stub: decoding fails.
        QTest::newRow("20000 x 2000 header only") << pngClaiming(20000, 2000) << int(ProfilePhotoUploader::CouldNotLoadImage);
    }

    void preparationBounds()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, code);
        const Result<QByteArray> jpeg = ProfilePhotoUploader::prepareJpeg(writeFile(m_dir, QStringLiteral("pick"), bytes));
        QVERIFY(!jpeg);
        QCOMPARE(jpeg.error().domain, ProfilePhotoUploader::ErrorDomain);
        QCOMPARE(jpeg.error().code, code);
    }

    void fileSizeIsCheckedBeforeReading()
    {
        const QString exact = writeFile(m_dir, QStringLiteral("exact"), QByteArray(ProfilePhotoUploader::kMaxFileBytes, 'x'));
        QCOMPARE(ProfilePhotoUploader::prepareJpeg(exact).error().code, int(ProfilePhotoUploader::CouldNotLoadImage)); // read, not an image
        const QString over = writeFile(m_dir, QStringLiteral("over"), QByteArray(ProfilePhotoUploader::kMaxFileBytes + 1, 'x'));
        const Result<QByteArray> refused = ProfilePhotoUploader::prepareJpeg(over);
        QCOMPARE(refused.error().description, QStringLiteral("That image file is too large. Choose one under 20 MB."));
        QCOMPARE(ProfilePhotoUploader::prepareJpeg(m_dir.path()).error().code, int(ProfilePhotoUploader::CouldNotLoadImage)); // a folder
    }

    void preparedJpegIsSmall()
    {
        QImage wide(3000, 1500, QImage::Format_RGB32);
        wide.fill(Qt::darkCyan);
        auto path = writeFile(m_dir, QStringLiteral("wide.png"), encoded(wide, "PNG"));
        Result<QByteArray> jpeg = ProfilePhotoUploader::prepareJpeg(path);
        QVERIFY2(jpeg, qPrintable(jpeg ? QString() : jpeg.error().description));
        QImage decoded = QImage::fromData(*jpeg, "JPEG");
        QCOMPARE(decoded.size(), QSize(1024, 512));

        QImage small(200, 300, QImage::Format_RGB32);
        small.fill(Qt::red);
        path = writeFile(m_dir, QStringLiteral("small.png"), encoded(small, "PNG"));
        jpeg = ProfilePhotoUploader::prepareJpeg(path);
        QVERIFY(jpeg);
        QCOMPARE(QImage::fromData(*jpeg, "JPEG").size(), QSize(200, 300));
    }

    void multipartBodyIsExact()
    {
        const QByteArray body = ProfilePhotoUploader::multipartBody("JPEGDATA", QStringLiteral("QuillstonePhoto-X"));
        QCOMPARE(body, QByteArray("--QuillstonePhoto-X\r\n"
                                  "Content-Disposition: form-data; name=\"photo\"; filename=\"avatar.jpg\"\r\n"
                                  "Content-Type: image/jpeg\r\n\r\n"
                                  "JPEGDATA"
                                  "\r\n--QuillstonePhoto-X--\r\n"));
    }

    void uploadRefusedBeforeSending()
    {
        Result<QString> result = upload(QByteArray(ProfilePhotoUploader::kMaxJpegBytes + 1, 'j'));
        QVERIFY(!result);
        // The message names the limit that applies to the photo.
        QCOMPARE(result.error().description, QStringLiteral("That photo is too large to upload. Choose one under 5 MB."));
        result = upload("jpeg");
        QCOMPARE(result.error().code, int(ProfilePhotoUploader::NotSignedIn));
        QCOMPARE(m_server->requestCount(), 0);
    }

    void uploadSendsMultipartAndVersionsTheUrl()
    {
        signIn();
        m_server->route("POST", QStringLiteral("/profile_photo"),
                        jsonReply("{\"photoUrl\":\"https://cdn.example.org/p.jpg?v=1&x=2\"}"));
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        Result<QString> result = upload("JPEG");
        QVERIFY2(result, qPrintable(result ? QString() : result.error().description));
        const QUrl url(*result);
        QCOMPARE(url.host(), QStringLiteral("cdn.example.org"));
        const QUrlQuery query(url);
        QCOMPARE(query.queryItems().first().first, QStringLiteral("x"));
        QVERIFY(query.queryItemValue(QStringLiteral("v")).toLongLong() >= before);
        const RecordedRequest sent = m_server->requests().first();
        QVERIFY(sent.header("Authorization").startsWith("Bearer "));
        const QByteArray type = sent.header("Content-Type");
        QVERIFY(type.startsWith("multipart/form-data; boundary=QuillstonePhoto-"));
        const QString boundary = QString::fromLatin1(type.mid(type.indexOf('=') + 1));
        QCOMPARE(sent.body, ProfilePhotoUploader::multipartBody("JPEG", boundary));
    }

    void uploadReplies_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("201") << 201 << QByteArray("{\"photoUrl\":\"https://a.example/p.jpg\"}")
                             << "Upload failed (HTTP 201).";
        QTest::newRow("http url") << 200 << QByteArray("{\"photoUrl\":\"http://a.example/p.jpg\"}")
                                  << "Upload failed (HTTP 200).";
        QTest::newRow("other scheme with error")
            << 200 << QByteArray("{\"photoUrl\":\"file:///etc/passwd\",\"error\":\"odd\"}") << "odd";
        QTest::newRow("not JSON") << 500 << QByteArray("oops") << "Upload failed (HTTP 500).";
        QTest::newRow("long error") << 400 << QByteArray("{\"error\":\"") + QByteArray(3000, 'e') + "\"}"
                                    << QString(2048, u'e');
    }

    void uploadReplies()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        signIn();
        m_server->route("POST", QStringLiteral("/profile_photo"), jsonReply(body, status));
        const Result<QString> result = upload("JPEG");
        QVERIFY(!result);
        QCOMPARE(result.error().description, message);
    }

    // The bearer token never travels on to where a redirect points.
    void uploadNeverFollowsRedirects()
    {
        signIn();
        m_server->redirect(QStringLiteral("/profile_photo"), 307, m_server->url(QStringLiteral("/other")).toString());
        m_server->route("POST", QStringLiteral("/other"), jsonReply("{\"photoUrl\":\"https://a.example/p.jpg\"}"));
        const Result<QString> result = upload("JPEG");
        QVERIFY(!result);
        QCOMPARE(result.error().description, QStringLiteral("Upload failed (HTTP 307)."));
        QCOMPARE(m_server->requestCount(QStringLiteral("/other")), 0);
    }

    void signOutDuringUploadCancels()
    {
        signIn();
        m_server->route("POST", QStringLiteral("/profile_photo"),
                        Reply{.status = 200, .headers = {{"Content-Type", "application/json"}},
                              .body = "{\"photoUrl\":\"https://a.example/p.jpg\"}", .delayMs = 300});
        std::optional<Result<QString>> out;
        ProfilePhotoUploader::uploadProfileJPEG("JPEG", [&](Result<QString> result) { out = std::move(result); });
        QVERIFY(m_server->waitForRequests(1));
        VeruRazaraz::shared().logout();
        QVERIFY(waitUntil([&] { return out.has_value(); }, 20000));
        QVERIFY(!*out);
        QVERIFY(CancellationError::is(out->error()));
    }
};

QTEST_MAIN(ProfilePhoto)
#include "tst_profilephoto.moc"
