#pragma once

#include "platform/Result.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

namespace qs {

// Turns a picked image file into a small JPEG and uploads it as the profile
// photo. Every bound on the file, the image, the JPEG and the reply is
// settled here; the editor only shows the message.
namespace ProfilePhotoUploader {

inline const QString ErrorDomain = QStringLiteral("ProfilePhotoUploadError");
enum ErrorCode : int {
    ServerError = 1,
    NotSignedIn,
    CouldNotLoadImage,
    CouldNotEncode,
    FileTooLarge,
    DimensionsTooLarge,
    PhotoTooLarge,
};
Error error(ErrorCode code, const QString &serverMessage = {});

inline constexpr qint64 kMaxFileBytes = 20971520;
inline constexpr int kMaxFrames = 64;
inline constexpr int kMaxSide = 20000;
inline constexpr qint64 kMaxArea = 40000000;
inline constexpr int kLongestSide = 1024;
inline constexpr int kJpegQuality = 82;
inline constexpr qint64 kMaxJpegBytes = 5242880;
inline constexpr qint64 kMaxReplyBytes = 524288;
inline constexpr qint64 kMaxPhotoUrlBytes = 8192;

// The prepared JPEG of the file at `path`, made on the calling thread: the
// size and frame count are checked from the header before any pixel is
// decoded, and the image is decoded straight at its reduced size.
Result<QByteArray> prepareJpeg(const QString &path);
// The same on the background pool.
QCoro::Task<Result<QByteArray>> jpegData(QString path);

// The multipart body of an upload.
QByteArray multipartBody(const QByteArray &jpeg, const QString &boundary);

// Uploads the JPEG with the current session. Failures found before sending
// are reported before this returns; the reply is always reported later on
// the main thread. A reply that arrives after the account or session
// changed is reported as cancelled.
void uploadProfileJPEG(const QByteArray &jpeg, std::function<void(Result<QString>)> completion);

} // namespace ProfilePhotoUploader
} // namespace qs
