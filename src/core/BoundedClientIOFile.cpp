#include "core/BoundedClientIO.h"
#include "platform/Files.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qs::BoundedClientIO {

namespace {

constexpr qint64 kReadPiece = 65536;

// The platform's own file errors, with the codes Files.h uses.
Error fileError(int err, const QString &path)
{
    const QString what = QStringLiteral("“%1”: %2").arg(path, QString::fromLocal8Bit(std::strerror(err)));
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        return Error(FileError::Domain, FileError::ReadNoSuchFile, QStringLiteral("The file doesn’t exist. ") + what);
    case EACCES:
    case EPERM:
        return Error(FileError::Domain, FileError::ReadNoPermission,
                     QStringLiteral("You don’t have permission to read the file. ") + what);
    default:
        return Error(FileError::Domain, FileError::ReadUnknown, QStringLiteral("The file couldn’t be read. ") + what);
    }
}

} // namespace

Result<QByteArray> data(const QString &path, qint64 maximumBytes)
{
    if (maximumBytes < 1)
        return BoundedClientIOError::invalidLimit();
    const QByteArray native = QFile::encodeName(path);

    // Checked before opening, so a named pipe is never opened (which would
    // block) and an oversize file is refused without a read.
    struct stat st {};
    if (::stat(native.constData(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            return BoundedClientIOError::notRegularFile();
        if (qint64(st.st_size) > maximumBytes)
            return BoundedClientIOError::payloadTooLarge(maximumBytes);
    }

    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fileError(errno, path);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    QByteArray bytes;
    bytes.reserve(qsizetype(std::min(maximumBytes, kReadPiece)));
    QByteArray piece(qsizetype(kReadPiece), Qt::Uninitialized);
    for (;;) {
        const qint64 remaining = maximumBytes - bytes.size();
        // One byte more than remains: a file that grew since the check, or
        // whose size was unknown, fails instead of being cut at the limit.
        const qint64 want = std::min(remaining + 1, kReadPiece);
        const ssize_t got = ::read(fd, piece.data(), size_t(want));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return fileError(errno, path);
        }
        if (got == 0)
            break;
        if (qint64(got) > remaining)
            return BoundedClientIOError::payloadTooLarge(maximumBytes);
        bytes.append(piece.constData(), qsizetype(got));
    }
    return bytes;
}

} // namespace qs::BoundedClientIO
