#include "core/DeletedAccountFileRemoval.h"

#include "core/LocalCacheManager.h"
#include "platform/Files.h"

#include <QFile>
#include <QList>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qs {

namespace {

Error walkError(int code)
{
    return Error(FileError::Domain, code);
}

Error posixError(int err, const QByteArray &path)
{
    return Error(QStringLiteral("NSPOSIXErrorDomain"), err,
                 QString::fromLocal8Bit(std::strerror(err)) + QStringLiteral(": ") + QFile::decodeName(path));
}

// Anything there when links are followed; a dangling link counts as absent.
bool existsFollowingLinks(const QByteArray &path)
{
    struct stat info;
    return ::stat(path.constData(), &info) == 0;
}

struct Walk {
    DeletedAccountFileRemoval::Limits limits;
    int visited = 0;

    Status removeBounded(const QByteArray &root)
    {
        if (!existsFollowingLinks(root))
            return {};
        struct stat info;
        if (::lstat(root.constData(), &info) != 0)
            return posixError(errno, root);
        if (S_ISLNK(info.st_mode))
            return walkError(DeletedAccountFileRemoval::NoPermission);
        if (S_ISREG(info.st_mode)) {
            if (::unlink(root.constData()) != 0)
                return posixError(errno, root);
            return {};
        }
        if (!S_ISDIR(info.st_mode))
            return walkError(DeletedAccountFileRemoval::CorruptFile);

        DIR *top = ::opendir(root.constData());
        if (!top)
            return walkError(DeletedAccountFileRemoval::Unknown);
        ::closedir(top);

        struct Folder {
            QByteArray path;
            int depth;
        };
        QList<Folder> folders;   // remembered for removal, in enumeration order
        QList<Folder> pending{{root, 0}};
        bool enumerationEnded = false;
        while (!pending.isEmpty() && !enumerationEnded) {
            const Folder current = pending.takeLast();
            DIR *dir = ::opendir(current.path.constData());
            if (!dir)
                break; // an unreadable subfolder ends the enumeration quietly
            QList<Folder> children;
            while (const dirent *entry = ::readdir(dir)) {
                const QByteArray name(entry->d_name);
                if (name == "." || name == "..")
                    continue;
                if (++visited > limits.maxEntries) {
                    ::closedir(dir);
                    return walkError(DeletedAccountFileRemoval::TooLarge);
                }
                const int depth = current.depth + 1;
                if (depth > limits.maxDepth) {
                    ::closedir(dir);
                    return walkError(DeletedAccountFileRemoval::TooLarge);
                }
                const QByteArray path = current.path + '/' + name;
                struct stat child;
                if (::lstat(path.constData(), &child) != 0) {
                    const int err = errno;
                    ::closedir(dir);
                    return posixError(err, path);
                }
                if (S_ISLNK(child.st_mode)) {
                    ::closedir(dir);
                    return walkError(DeletedAccountFileRemoval::NoPermission);
                }
                if (S_ISDIR(child.st_mode)) {
                    folders.append({path, depth});
                    children.append({path, depth});
                } else if (S_ISREG(child.st_mode)) {
                    if (::unlink(path.constData()) != 0) {
                        const int err = errno;
                        ::closedir(dir);
                        return posixError(err, path);
                    }
                } else {
                    ::closedir(dir);
                    return walkError(DeletedAccountFileRemoval::CorruptFile);
                }
            }
            ::closedir(dir);
            // Depth-first, children in the order they were read.
            for (auto it = children.crbegin(); it != children.crend(); ++it)
                pending.append(*it);
        }

        std::stable_sort(folders.begin(), folders.end(),
                         [](const Folder &a, const Folder &b) { return a.depth > b.depth; });
        for (const Folder &folder : folders) {
            if (Status st = removeFolder(folder.path); !st)
                return st;
        }
        return removeFolder(root);
    }

    // A folder may still hold what an ended enumeration did not reach; that
    // rest goes with it, links removed as links.
    static Status removeFolder(const QByteArray &path)
    {
        if (::rmdir(path.constData()) == 0)
            return {};
        if (errno == ENOENT)
            return {};
        if (errno != ENOTEMPTY && errno != EEXIST)
            return posixError(errno, path);
        return files::removeTree(QFile::decodeName(path));
    }
};

QString usersFolder(const QString &root, const QString &component, const char *leaf)
{
    return root + QStringLiteral("/users/") + component + QLatin1Char('/') + QLatin1String(leaf);
}

} // namespace

QStringList DeletedAccountFileRemoval::artifactPaths(const QString &uid)
{
    const QString root = files::supportRoot();
    const auto temp = files::privateTempDir();
    if (root.isEmpty() || !temp)
        return {};
    // One collision-free name for every store; see LocalCacheManager.
    const QString key = LocalCacheManager::accountDirectoryComponent(uid);
    return {
        root + QStringLiteral("/accounts/") + key,
        root + QStringLiteral("/AIChats/") + key + QStringLiteral(".json"),
        root + QStringLiteral("/CardCutterHistory/") + key,
        usersFolder(root, key, "case_library"),
        usersFolder(root, key, "realtime_journals"),
        root + QStringLiteral("/PersonalCalendars/") + key + QStringLiteral(".json"),
        root + QStringLiteral("/Messages/") + key + QStringLiteral(".json"),
        *temp + QStringLiteral("/Quillstone-Messages/") + key,
        *temp + QStringLiteral("/Quillstone-Messages-Thumbs/") + key,
    };
}

Status DeletedAccountFileRemoval::removeAll(const QStringList &paths)
{
    return removeAll(paths, Limits{});
}

Status DeletedAccountFileRemoval::removeAll(const QStringList &paths, Limits limits)
{
    Walk walk{limits};
    for (const QString &path : paths) {
        if (Status st = walk.removeBounded(QFile::encodeName(path)); !st)
            return st;
    }
    for (const QString &path : paths) {
        if (existsFollowingLinks(QFile::encodeName(path)))
            return Error(VerificationDomain, 1, QStringLiteral("A UID-scoped artifact still exists"));
    }
    return {};
}

} // namespace qs
