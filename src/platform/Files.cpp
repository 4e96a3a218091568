#include "Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTimeZone>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qs::files {

namespace {

QMutex g_hookMutex;
std::function<bool()> g_beforeRenameHook;

QByteArray encoded(const QString &path) { return QFile::encodeName(path); }

QString errnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

Error readError(int err, const QString &path)
{
    const QString what = QStringLiteral("“%1”: %2").arg(path, errnoText(err));
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        return Error(FileError::Domain, FileError::ReadNoSuchFile,
                     QStringLiteral("The file doesn’t exist. ") + what);
    case EACCES:
    case EPERM:
        return Error(FileError::Domain, FileError::ReadNoPermission,
                     QStringLiteral("You don’t have permission to read the file. ") + what);
    default:
        return Error(FileError::Domain, FileError::ReadUnknown,
                     QStringLiteral("The file couldn’t be read. ") + what);
    }
}

Error writeError(int err, const QString &path)
{
    const QString what = QStringLiteral("“%1”: %2").arg(path, errnoText(err));
    switch (err) {
    case EACCES:
    case EPERM:
    case EROFS:
        return Error(FileError::Domain, FileError::WriteNoPermission,
                     QStringLiteral("You don’t have permission to save the file. ") + what);
    case ENOSPC:
    case EDQUOT:
        return Error(FileError::Domain, FileError::WriteOutOfSpace,
                     QStringLiteral("The file couldn’t be saved because there isn’t enough space. ") + what);
    default:
        return Error(FileError::Domain, FileError::WriteUnknown,
                     QStringLiteral("The file couldn’t be saved. ") + what);
    }
}

// XDG base folders must be absolute; a relative value is ignored as the
// XDG rules say.
QString xdgBase(const char *variable, const QString &fallbackBelowHome)
{
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return value;
    return QDir::homePath() + QLatin1Char('/') + fallbackBelowHome;
}

// One of our own top folders, made 0700. Checked with lstat first: a link
// planted in its place, or a folder of another user, is never followed or
// chmod'ed; the caller gets no folder (an empty path) instead.
QString ensurePrivateFolder(const QString &path)
{
    if (!QDir().mkpath(path)) {
        qWarning("⚠️ Files: could not create %s", qPrintable(path));
        return path;
    }
    const QByteArray native = encoded(path);
    struct stat st {};
    QString problem;
    if (::lstat(native.constData(), &st) != 0)
        problem = errnoText(errno);
    else if (S_ISLNK(st.st_mode))
        problem = QStringLiteral("is a symbolic link");
    else if (!S_ISDIR(st.st_mode))
        problem = QStringLiteral("is not a folder");
    else if (st.st_uid != ::geteuid())
        problem = QStringLiteral("belongs to another user");
    if (!problem.isEmpty()) {
        qWarning("❌ Files: refusing folder %s: %s", qPrintable(path), qPrintable(problem));
        return {};
    }
    if ((st.st_mode & 07777) != 0700)
        ::chmod(native.constData(), 0700);
    return path;
}

bool writeAll(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

bool fsyncDirectory(const QString &dir)
{
    const int fd = ::open(encoded(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL; // some file systems cannot sync folders
    ::close(fd);
    return ok;
}

const QString kAtomicWritePrefix = QStringLiteral("/.qs-tmp-");
const QString kLeftoverPrefix = QStringLiteral(".qs-tmp-");

// A writer pid gone this long is certain; a name that outlives a day under a
// live pid belongs to a reused pid, since a write takes seconds at most.
constexpr qint64 kLeftoverWithPidMaxAgeSecs = 24 * 3600;
// Names of earlier versions carry no pid: only age tells them apart from a
// write in progress.
constexpr qint64 kLeftoverWithoutPidMinAgeSecs = 3600;

// The writer pid in ".qs-tmp-<pid>-<random>", if the name has one.
std::optional<pid_t> leftoverWriterPid(const QString &name)
{
    const QStringView rest = QStringView(name).mid(kLeftoverPrefix.size());
    const qsizetype dash = rest.indexOf(QLatin1Char('-'));
    if (dash <= 0)
        return std::nullopt;
    bool ok = false;
    const qlonglong pid = rest.left(dash).toLongLong(&ok);
    if (!ok || pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return std::nullopt;
    return pid_t(pid);
}

bool processExists(pid_t pid)
{
    // EPERM: it exists, under another user.
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

QString randomSuffix()
{
    quint64 r = QRandomGenerator::system()->generate64();
    return QString::number(r, 36);
}

// Removes everything below the open folder `dirFd`; never follows links
// because every child is opened relative to its parent with O_NOFOLLOW.
bool removeContents(int dirFd, int &err)
{
    DIR *dir = ::fdopendir(dirFd);
    if (!dir) {
        err = errno;
        ::close(dirFd);
        return false;
    }
    bool ok = true;
    // Collect names first: removing while iterating may skip entries.
    QList<QByteArray> names;
    while (dirent *entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        names.append(QByteArray(entry->d_name));
    }
    const int fd = ::dirfd(dir);
    for (const QByteArray &name : std::as_const(names)) {
        struct stat st {};
        if (::fstatat(fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                continue;
            err = errno;
            ok = false;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            const int child = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0) {
                err = errno;
                ok = false;
                continue;
            }
            if (!removeContents(child, err))
                ok = false;
            if (::unlinkat(fd, name.constData(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
                err = errno;
                ok = false;
            }
        } else if (::unlinkat(fd, name.constData(), 0) != 0 && errno != ENOENT) {
            err = errno;
            ok = false;
        }
    }
    ::closedir(dir);
    return ok;
}

} // namespace

QString supportRoot()
{
    return ensurePrivateFolder(xdgBase("XDG_DATA_HOME", QStringLiteral(".local/share")) + QStringLiteral("/Quillstone"));
}

QString cachesRoot()
{
    return ensurePrivateFolder(xdgBase("XDG_CACHE_HOME", QStringLiteral(".cache")) + QStringLiteral("/Quillstone"));
}

QString documentsDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

Result<QString> privateTempDir()
{
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = qEnvironmentVariable("TMPDIR");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QStringLiteral("/tmp");
    while (base.size() > 1 && base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const uid_t uid = ::geteuid();
    const QString path = base + QStringLiteral("/quillstone-") + QString::number(uid);
    const QByteArray native = encoded(path);

    if (::mkdir(native.constData(), 0700) == 0) {
        // mkdir's mode is filtered by the umask; set it exactly.
        ::chmod(native.constData(), 0700);
    } else if (errno != EEXIST) {
        return writeError(errno, path);
    }

    struct stat st {};
    if (::lstat(native.constData(), &st) != 0)
        return writeError(errno, path);
    QString problem;
    if (S_ISLNK(st.st_mode))
        problem = QStringLiteral("is a symbolic link");
    else if (!S_ISDIR(st.st_mode))
        problem = QStringLiteral("is not a folder");
    else if (st.st_uid != uid)
        problem = QStringLiteral("belongs to another user");
    else if ((st.st_mode & 07777) != 0700)
        problem = QStringLiteral("has mode %1 instead of 0700").arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
    if (!problem.isEmpty()) {
        qWarning("❌ Files: refusing private temporary folder %s: %s", qPrintable(path), qPrintable(problem));
        return Error(FileError::Domain, FileError::WriteNoPermission,
                     QStringLiteral("The private temporary folder “%1” %2.").arg(path, problem));
    }
    return path;
}

Status writeAtomically(const QString &path, QByteArrayView bytes, unsigned mode)
{
    const QFileInfo info(path);
    const QString dir = info.absolutePath();
    const QString fileName = info.fileName();
    if (fileName.isEmpty())
        return Error(FileError::Domain, FileError::WriteInvalidFileName,
                     QStringLiteral("“%1” is not a file name.").arg(path));

    QString tempPath;
    QByteArray tempNative;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        // Not derived from the target's name, which may already use the whole
        // 255-byte name limit.
        tempPath = dir + kAtomicWritePrefix + QString::number(::getpid()) + QLatin1Char('-') + randomSuffix();
        tempNative = encoded(tempPath);
        fd = ::open(tempNative.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode & 07777);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return writeError(errno, path);

    auto fail = [&](int err) -> Status {
        if (fd >= 0)
            ::close(fd);
        ::unlink(tempNative.constData());
        return writeError(err, path);
    };

    // The umask may have narrowed the creation mode.
    if (::fchmod(fd, mode & 07777) != 0)
        return fail(errno);
    if (!writeAll(fd, bytes.data(), bytes.size()))
        return fail(errno);
    if (::fsync(fd) != 0)
        return fail(errno);
    if (::close(fd) != 0) {
        fd = -1;
        return fail(errno);
    }
    fd = -1;

    std::function<bool()> hook;
    {
        QMutexLocker lock(&g_hookMutex);
        hook = g_beforeRenameHook;
    }
    if (hook && !hook())
        return fail(EIO);

    if (::rename(tempNative.constData(), encoded(path).constData()) != 0)
        return fail(errno);
    // The rename is durable only once the folder entry is on disk.
    if (!fsyncDirectory(dir))
        return writeError(errno, path);
    return {};
}

bool isAtomicWriteLeftover(const QString &name)
{
    return name.startsWith(kLeftoverPrefix) && name.size() > kLeftoverPrefix.size();
}

Result<int> removeStaleAtomicWriteLeftovers(const QString &folder)
{
    const QByteArray native = encoded(folder);
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return 0;
        return readError(errno, folder);
    }
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        const int err = errno;
        ::close(fd);
        return readError(err, folder);
    }
    QList<QByteArray> names;
    while (dirent *entry = ::readdir(dir)) {
        if (isAtomicWriteLeftover(QFile::decodeName(entry->d_name)))
            names.append(QByteArray(entry->d_name));
    }
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    int removed = 0;
    std::optional<Error> failure;
    for (const QByteArray &name : std::as_const(names)) {
        struct stat st {};
        if (::fstatat(::dirfd(dir), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        const qint64 age = now - qint64(st.st_mtime);
        const std::optional<pid_t> writer = leftoverWriterPid(QFile::decodeName(name));
        const bool stale = writer ? (!processExists(*writer) || age >= kLeftoverWithPidMaxAgeSecs)
                                  : age >= kLeftoverWithoutPidMinAgeSecs;
        if (!stale)
            continue;
        if (::unlinkat(::dirfd(dir), name.constData(), 0) == 0)
            ++removed;
        else if (errno != ENOENT && !failure)
            failure = writeError(errno, folder + QLatin1Char('/') + QFile::decodeName(name));
    }
    ::closedir(dir);
    if (removed > 0)
        qInfo("🧹 Files: removed %d unfinished temporary file(s) in %s", removed, qPrintable(folder));
    if (failure)
        return *failure;
    return removed;
}

Result<QByteArray> readBounded(const QString &path, qint64 maxBytes)
{
    // O_NONBLOCK keeps a FIFO planted at `path` from hanging the open.
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return readError(errno, path);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};

    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return readError(errno, path);
    if (!S_ISREG(st.st_mode))
        return readError(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, path);

    const auto tooLarge = [&] {
        return Error(FileError::Domain, FileError::ReadTooLarge,
                     QStringLiteral("The file “%1” is larger than %2 bytes.").arg(path).arg(maxBytes));
    };
    if (maxBytes < 0 || st.st_size > maxBytes)
        return tooLarge();

    // The file may grow after fstat: read at most one byte past the limit to
    // notice that without reading the rest.
    const qint64 cap = maxBytes == std::numeric_limits<qint64>::max() ? maxBytes : maxBytes + 1;
    QByteArray out;
    out.resize(qsizetype(st.st_size));
    qint64 filled = 0;
    for (;;) {
        if (filled == out.size()) {
            if (filled > maxBytes)
                return tooLarge();
            out.resize(qsizetype(std::min<qint64>(cap, filled + 64 * 1024)));
            if (filled == out.size())
                break;
        }
        const ssize_t n = ::read(fd, out.data() + filled, size_t(out.size() - filled));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return readError(errno, path);
        }
        if (n == 0)
            break;
        filled += n;
    }
    if (filled > maxBytes)
        return tooLarge();
    out.truncate(qsizetype(filled));
    return out;
}

Result<QList<DirectoryEntry>> listDirectory(const QString &path)
{
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return readError(errno, path);
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        const int err = errno;
        ::close(fd);
        return readError(err, path);
    }
    QList<DirectoryEntry> entries;
    while (dirent *entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        struct stat st {};
        if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue; // removed meanwhile
        DirectoryEntry e;
        e.name = QFile::decodeName(entry->d_name);
        e.isDir = S_ISDIR(st.st_mode);
        e.isSymlink = S_ISLNK(st.st_mode);
        e.size = qint64(st.st_size);
        e.modified = QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000,
                                                    Qt::UTC);
        entries.append(std::move(e));
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(),
              [](const DirectoryEntry &a, const DirectoryEntry &b) { return a.name < b.name; });
    return entries;
}

Status removeTree(const QString &path)
{
    const QByteArray native = encoded(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0)
        return errno == ENOENT ? Status{} : writeError(errno, path);
    if (!S_ISDIR(st.st_mode)) {
        if (::unlink(native.constData()) != 0 && errno != ENOENT)
            return writeError(errno, path);
        return {};
    }
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return writeError(errno, path);
    int err = 0;
    const bool ok = removeContents(fd, err);
    if (!ok)
        return writeError(err, path);
    if (::rmdir(native.constData()) != 0 && errno != ENOENT)
        return writeError(errno, path);
    return {};
}

Status setPermissions(const QString &path, unsigned mode)
{
    const QByteArray native = encoded(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0)
        return writeError(errno, path);
    if (S_ISLNK(st.st_mode))
        return Error(FileError::Domain, FileError::WriteNoPermission,
                     QStringLiteral("“%1” is a symbolic link.").arg(path));
    if (::chmod(native.constData(), mode & 07777) != 0)
        return writeError(errno, path);
    return {};
}

namespace testing {
void setBeforeRenameHook(std::function<bool()> hook)
{
    QMutexLocker lock(&g_hookMutex);
    g_beforeRenameHook = std::move(hook);
}
} // namespace testing

} // namespace qs::files
