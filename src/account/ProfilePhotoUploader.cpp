#include "account/ProfilePhotoUploader.h"

#include "core/BoundedClientIO.h"
#include "core/Constants.h"
#include "core/VeruRazaraz.h"
#include "platform/AsyncWork.h"
#include "platform/Dispatch.h"
#include "platform/Json.h"

#include <QBuffer>
#include <QDateTime>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

namespace qs::ProfilePhotoUploader {

namespace {

// At most 2048 scalars, 8192 UTF-8 bytes and 4096 UTF-16 units.
QString boundedMessage(const QString &text)
{
    QString out;
    int scalars = 0;
    qsizetype utf8 = 0;
    for (char32_t c : text.toUcs4()) {
        const QString piece = QString::fromUcs4(&c, 1);
        const qsizetype bytes = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        if (scalars + 1 > 2048 || utf8 + bytes > 8192 || out.size() + piece.size() > 4096)
            break;
        out += piece;
        ++scalars;
        utf8 += bytes;
    }
    return out;
}

QCoro::Task<void> send(UrlRequest request, QString token, QString uid,
                       std::function<void(Result<QString>)> completion)
{
    // The bearer token is in the request: a redirect is an answer, never a
    // second trip.
    auto pending = BoundedClientIO::data(std::move(request), nullptr, kMaxReplyBytes,
                                         BoundedClientIO::RedirectPolicy::Refuse);
    Result<BoundedClientIO::Reply> reply = co_await pending;
    Result<QString> result;
    VeruRazaraz &client = VeruRazaraz::shared();
    if (client.getUserIdFromKeychain() != std::optional<QString>(uid)
        || client.currentSessionToken() != std::optional<QString>(token)) {
        result = CancellationError::make();
    } else if (!reply) {
        result = reply.error().is(BoundedClientIOError::Domain, int(BoundedClientIOError::PayloadTooLarge))
            ? error(ServerError, QStringLiteral("The server returned an unexpectedly large response."))
            : reply.error();
    } else {
        const int status = reply->response.statusCode;
        Result<boost::json::object> object = json::parseObject(reply->body);
        std::optional<QString> photoUrl;
        if (status == 200 && object) {
            if (const boost::json::value *value = object->if_contains("photoUrl"); value && value->is_string()) {
                const boost::json::string &raw = value->get_string();
                if (qint64(raw.size()) <= kMaxPhotoUrlBytes)
                    photoUrl = QString::fromUtf8(raw.data(), qsizetype(raw.size()));
            }
        }
        QUrl url = photoUrl ? QUrl(*photoUrl, QUrl::StrictMode) : QUrl();
        // Only https: the photo is shown to others and fetched by every
        // client; plain http would leak and could be tampered with.
        if (photoUrl && url.isValid() && url.scheme().toLower() == QLatin1String("https") && !url.host().isEmpty()) {
            QUrlQuery query(url);
            query.removeAllQueryItems(QStringLiteral("v"));
            query.addQueryItem(QStringLiteral("v"), QString::number(QDateTime::currentSecsSinceEpoch()));
            url.setQuery(query);
            if (url.isValid())
                result = url.toString(QUrl::FullyEncoded);
            else
                result = error(ServerError, QStringLiteral("The server returned a bad photo URL."));
        } else {
            QString message = QStringLiteral("Upload failed (HTTP %1).").arg(status);
            if (object) {
                if (const boost::json::value *e = object->if_contains("error"); e && e->is_string())
                    message = QString::fromUtf8(e->get_string().data(), qsizetype(e->get_string().size()));
            }
            result = error(ServerError, boundedMessage(message));
        }
    }
    dispatch::toMain([completion = std::move(completion), result = std::move(result)] { completion(result); });
}

} // namespace

Error error(ErrorCode code, const QString &serverMessage)
{
    QString text;
    switch (code) {
    case ServerError: text = serverMessage; break;
    case NotSignedIn: text = QStringLiteral("You must be signed in to change your photo."); break;
    case CouldNotLoadImage: text = QStringLiteral("Could not read the selected image."); break;
    case CouldNotEncode: text = QStringLiteral("Could not prepare the image for upload."); break;
    case FileTooLarge: text = QStringLiteral("That image file is too large. Choose one under 20 MB."); break;
    case DimensionsTooLarge:
        text = QStringLiteral("That image has unusually large dimensions. Choose a smaller photo.");
        break;
    case PhotoTooLarge: text = QStringLiteral("That photo is too large to upload. Choose one under 5 MB."); break;
    }
    return Error(ErrorDomain, int(code), text);
}

Result<QByteArray> prepareJpeg(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return error(CouldNotLoadImage);
    if (info.size() > kMaxFileBytes)
        return error(FileTooLarge);
    Result<QByteArray> bytes = BoundedClientIO::data(path, kMaxFileBytes);
    if (!bytes) {
        if (bytes.error().is(BoundedClientIOError::Domain, int(BoundedClientIOError::PayloadTooLarge)))
            return error(FileTooLarge);
        return bytes.error();
    }
    QBuffer buffer(&bytes.value());
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The decoder refuses anything that would need more memory than a
    // 1024-pixel photo ever could, whatever the header claims.
    reader.setAllocationLimit(256);
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return error(CouldNotLoadImage);
    const int frames = reader.imageCount();
    if (frames < 0 || frames > kMaxFrames)
        return error(CouldNotLoadImage);
    const QSize size = reader.size();
    if (size.isValid()) {
        if (size.width() < 1 || size.height() < 1 || size.width() > kMaxSide || size.height() > kMaxSide
            || qint64(size.width()) > kMaxArea / size.height())
            return error(DimensionsTooLarge);
        const int longest = std::max(size.width(), size.height());
        if (longest > kLongestSide)
            reader.setScaledSize(size.scaled(kLongestSide, kLongestSide, Qt::KeepAspectRatio));
    }
    QImage image = reader.read();
    if (image.isNull())
        return error(CouldNotLoadImage);
    if (std::max(image.width(), image.height()) > kLongestSide)
        image = image.scaled(kLongestSide, kLongestSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QByteArray jpeg;
    QBuffer out(&jpeg);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, "jpeg");
    writer.setQuality(kJpegQuality);
    if (!writer.write(image.convertToFormat(QImage::Format_RGB32)) || jpeg.isEmpty() || jpeg.size() > kMaxJpegBytes)
        return error(CouldNotEncode);
    return jpeg;
}

QCoro::Task<Result<QByteArray>> jpegData(QString path)
{
    auto work = awaitBackground([path] { return prepareJpeg(path); });
    Result<QByteArray> result = co_await work;
    co_return result;
}

QByteArray multipartBody(const QByteArray &jpeg, const QString &boundary)
{
    const QByteArray b = boundary.toLatin1();
    QByteArray body;
    body += "--" + b + "\r\n";
    body += "Content-Disposition: form-data; name=\"photo\"; filename=\"avatar.jpg\"\r\n";
    body += "Content-Type: image/jpeg\r\n\r\n";
    body += jpeg;
    body += "\r\n--" + b + "--\r\n";
    return body;
}

void uploadProfileJPEG(const QByteArray &jpeg, std::function<void(Result<QString>)> completion)
{
    if (jpeg.size() > kMaxJpegBytes) {
        completion(error(PhotoTooLarge));
        return;
    }
    VeruRazaraz &client = VeruRazaraz::shared();
    const std::optional<QString> token = client.currentSessionToken();
    const std::optional<QString> uid = client.getUserIdFromKeychain();
    if (!token || !uid) {
        completion(error(NotSignedIn));
        return;
    }
    const QUrl url(APIConfig::baseURL() + QStringLiteral("/profile_photo"));
    if (!url.isValid() || url.host().isEmpty()) {
        completion(error(ServerError, QStringLiteral("Bad server URL.")));
        return;
    }
    const QString boundary = QStringLiteral("QuillstonePhoto-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    UrlRequest request(url);
    request.method = "POST";
    request.timeoutSeconds = 60;
    request.setHeader("Authorization", "Bearer " + token->toUtf8());
    request.setHeader("Content-Type", "multipart/form-data; boundary=" + boundary.toLatin1());
    request.body = multipartBody(jpeg, boundary);
    send(std::move(request), *token, *uid, std::move(completion));
}

} // namespace qs::ProfilePhotoUploader
