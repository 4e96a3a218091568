#include "core/StaleDownloadCleanup.h"

#include "platform/Dispatch.h"
#include "platform/Files.h"

#include <QFile>

#include <algorithm>
#include <optional>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qs::BoundedClientIO {

namespace staleCleanup {

namespace {

struct EntryInfo {
    bool isRegular = false;
    bool isDirectory = false;
    bool isSymlink = false;
    qint64 modifiedSecs = 0; // since the Unix epoch
    qint64 size = -1;        // known for regular files only
};

// lstat: a link is reported as a link, never followed.
std::optional<EntryInfo> readEntry(const QByteArray &path)
{
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return std::nullopt;
    EntryInfo info;
    info.isSymlink = S_ISLNK(st.st_mode);
    info.isRegular = S_ISREG(st.st_mode);
    info.isDirectory = S_ISDIR(st.st_mode);
    info.modifiedSecs = qint64(st.st_mtim.tv_sec);
    if (info.isRegular && st.st_size >= 0)
        info.size = qint64(st.st_size);
    return info;
}

// Reads a folder's entries one at a time, so a huge folder costs no more
// than the entries actually taken.
class Listing {
public:
    explicit Listing(const QByteArray &path) : m_path(path), m_dir(::opendir(path.constData())) {}
    ~Listing()
    {
        if (m_dir)
            ::closedir(m_dir);
    }
    Listing(const Listing &) = delete;
    Listing &operator=(const Listing &) = delete;

    bool isOpen() const { return m_dir != nullptr; }
    // The next entry's name, skipping "." and ".."; nothing at the end or on
    // a read error.
    std::optional<QByteArray> next()
    {
        while (m_dir) {
            errno = 0;
            const dirent *entry = ::readdir(m_dir);
            if (!entry)
                return std::nullopt;
            const QByteArray name(entry->d_name);
            if (name == "." || name == "..")
                continue;
            return name;
        }
        return std::nullopt;
    }

private:
    QByteArray m_path;
    DIR *m_dir = nullptr;
};

bool matchesLeftoverRule(const QString &name, const EntryInfo &info)
{
    const auto starts = [&](const char *prefix) { return name.startsWith(QLatin1String(prefix)); };
    const auto ends = [&](const char *suffix) { return name.endsWith(QLatin1String(suffix)); };
    if (starts("CFNetworkDownload_") && ends(".tmp"))
        return info.isRegular;
    if (starts("qs-docx-"))
        return info.isDirectory || (info.isRegular && ends(".docx"));
    if (starts("qs-pages-") && (ends(".docx") || ends(".pages")))
        return info.isRegular;
    if (starts("quillstone-ai-upload-") && ends(".multipart"))
        return info.isRegular;
    if (starts("QuillstoneBoundedDownload_") && ends(".tmp"))
        return info.isRegular;
    return false;
}

// Adds `size` to the pass's byte sum; false when the budget would be passed.
bool withinByteBudget(qint64 &bytes, qint64 size, qint64 &candidate)
{
    candidate = bytes;
    if (size < 0)
        return true;
    if (size > kMaxBytesPerPass - bytes)
        return false;
    candidate = bytes + size;
    return true;
}

bool removeEntry(const QString &path, const EntryInfo &info)
{
    if (info.isDirectory)
        return files::removeTree(path).ok();
    return ::unlink(QFile::encodeName(path).constData()) == 0;
}

// False when the folder cannot be listed at all.
bool pruneTemporaryDirectory(const QString &tempDir, qint64 cutoffSecs)
{
    Listing listing(QFile::encodeName(tempDir));
    if (!listing.isOpen())
        return false;

    int removed = 0;
    int examined = 0;
    qint64 bytes = 0;
    while (removed < kMaxRemovedPerPass) {
        const std::optional<QByteArray> rawName = listing.next();
        if (!rawName)
            break;
        const QString name = QFile::decodeName(*rawName);
        const QString path = tempDir + QLatin1Char('/') + name;
        bool stop = false;
        [&] {
            if (name.size() > kMaxNameLength)
                return;
            const std::optional<EntryInfo> info = readEntry(QFile::encodeName(path));
            if (!info || info->isSymlink || info->modifiedSecs >= cutoffSecs)
                return;
            if (!matchesLeftoverRule(name, *info))
                return;
            qint64 candidate = bytes;
            if (!withinByteBudget(bytes, info->size, candidate)) {
                stop = true;
                return;
            }
            if (removeEntry(path, *info)) {
                ++removed;
                bytes = candidate;
            }
        }();
        if (stop)
            break;
        // Skipped entries count too, so a huge folder is never walked whole.
        if (++examined >= kMaxExaminedPerPass)
            break;
    }
    return true;
}

} // namespace

void pruneStaleOwnedContainer(const QString &container, const QDateTime &cutoff)
{
    const qint64 cutoffSecs = cutoff.toSecsSinceEpoch();
    // The container must be a real folder; a link in its place is left alone.
    const std::optional<EntryInfo> root = readEntry(QFile::encodeName(container));
    if (!root || !root->isDirectory)
        return;

    std::vector<QString> pending{container};
    std::vector<QString> directories;
    int removed = 0;
    int examined = 0;
    qint64 bytes = 0;
    bool stop = false;

    while (!stop && !pending.empty() && removed < kMaxRemovedPerPass) {
        const QString folder = pending.back();
        pending.pop_back();
        Listing listing(QFile::encodeName(folder));
        if (!listing.isOpen())
            continue;
        while (removed < kMaxRemovedPerPass) {
            const std::optional<QByteArray> rawName = listing.next();
            if (!rawName)
                break;
            const QString path = folder + QLatin1Char('/') + QFile::decodeName(*rawName);
            [&] {
                const std::optional<EntryInfo> info = readEntry(QFile::encodeName(path));
                if (!info || info->isSymlink)
                    return;
                if (info->isDirectory) {
                    if (qsizetype(directories.size()) < kMaxRememberedDirectories)
                        directories.push_back(path);
                    pending.push_back(path);
                    return;
                }
                if (!info->isRegular || info->modifiedSecs >= cutoffSecs)
                    return;
                qint64 candidate = bytes;
                if (!withinByteBudget(bytes, info->size, candidate)) {
                    stop = true;
                    return;
                }
                if (::unlink(QFile::encodeName(path).constData()) == 0) {
                    ++removed;
                    bytes = candidate;
                }
            }();
            // Every entry taken counts, folders included, so the pass stays
            // bounded however many folders a container holds.
            if (stop || ++examined >= kMaxExaminedPerPass) {
                stop = true;
                break;
            }
        }
    }

    const auto depth = [](const QString &path) { return path.count(QLatin1Char('/')); };
    std::stable_sort(directories.begin(), directories.end(),
                     [&](const QString &a, const QString &b) { return depth(a) > depth(b); });
    // rmdir refuses a folder that is not empty, so a folder that gained an
    // entry meanwhile stays; empty folders go whatever their age.
    for (const QString &dir : directories)
        ::rmdir(QFile::encodeName(dir).constData());
}

void pruneStaleCFNetworkDownloads()
{
    const Result<QString> tempDir = files::privateTempDir();
    if (!tempDir)
        return;
    const QDateTime cutoff = QDateTime::currentDateTimeUtc().addSecs(-kMaxAgeSeconds);
    // Without a listing of the temporary folder the owned folders inside it
    // are not visited either.
    if (!pruneTemporaryDirectory(*tempDir, cutoff.toSecsSinceEpoch()))
        return;
    for (const QString &name : ownedContainers())
        pruneStaleOwnedContainer(*tempDir + QLatin1Char('/') + name, cutoff);
}

} // namespace staleCleanup

void scheduleStaleDownloadCleanup()
{
    // Initialised once per process, thread-safely; later calls find it set.
    static const bool staleDownloadCleanup = [] {
        dispatch::background([] { staleCleanup::pruneStaleCFNetworkDownloads(); });
        return true;
    }();
    (void)staleDownloadCleanup;
}

} // namespace qs::BoundedClientIO
