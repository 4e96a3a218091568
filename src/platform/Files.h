#pragma once

#include "Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

namespace qs {

// File errors use Foundation's domain and codes so that callers ported from
// it keep their checks ("no such file" is not "unreadable").
namespace FileError {
inline const QString Domain = QStringLiteral("NSCocoaErrorDomain");
enum Code : int {
    ReadUnknown = 256,      // exists but cannot be read (I/O error, not a regular file)
    ReadNoPermission = 257,
    ReadNoSuchFile = 260,
    ReadTooLarge = 263,     // over the caller's byte limit; nothing was read
    WriteUnknown = 512,
    WriteNoPermission = 513, // also: a folder that is not safely ours
    WriteInvalidFileName = 514,
    WriteOutOfSpace = 640,
};
} // namespace FileError

namespace files {

// "$XDG_DATA_HOME/Quillstone" (default ~/.local/share), created with mode
// 0700. The environment is read on every call so test homes take effect.
// Empty when a symlink or a folder of another user stands in its place.
QString supportRoot();
// "$XDG_CACHE_HOME/Quillstone" (default ~/.cache), created with mode 0700;
// empty as supportRoot() is.
QString cachesRoot();
// The user's documents folder; not created.
QString documentsDir();

// A folder only this user can enter: "quillstone-<uid>" inside
// $XDG_RUNTIME_DIR, else $TMPDIR, else /tmp. Created 0700 and checked with
// lstat each call: a symlink, another owner or any other mode is an error,
// never a reason to use some other shared location.
Result<QString> privateTempDir();

// Replaces `path` with `bytes`: a uniquely named temporary file in the same
// folder is written, fsynced, renamed over `path`, and the folder fsynced.
// On any failure the previous file is left as it was and the temporary file
// is removed. Temporary names are ".qs-tmp-<writer pid>-<random>", so that a
// crash's leftovers can be recognised (removeStaleAtomicWriteLeftovers).
Status writeAtomically(const QString &path, QByteArrayView bytes, unsigned mode = 0600);

// Whether `name` is a temporary file name of writeAtomically, of this version
// (with the writer's pid) or of earlier ones (".qs-tmp-<random>").
bool isAtomicWriteLeftover(const QString &name);

// Removes, directly inside `folder`, the temporary files writeAtomically left
// behind when its process died before the rename. Stores call it where they
// activate. A file another live process may still be writing is never
// removed: a name carrying a writer pid counts as stale only once no process
// has that pid (or, should the pid have been reused, once the file has not
// changed for a day); an older name without a pid only once it has not
// changed for an hour. Links and folders are never touched. The number
// removed; a folder that does not exist holds none.
Result<int> removeStaleAtomicWriteLeftovers(const QString &folder);

// The whole file, refused without reading when it holds more than `maxBytes`.
// Errors: ReadNoSuchFile, ReadNoPermission, ReadTooLarge, ReadUnknown.
Result<QByteArray> readBounded(const QString &path, qint64 maxBytes);

struct DirectoryEntry {
    QString name;
    bool isDir = false;     // a real directory, not a link to one
    bool isSymlink = false;
    QDateTime modified;     // UTC
    qint64 size = 0;        // of the entry itself (a link's own size)
};

// Entries of `path` sorted by name, without "." and "..". Uses lstat: links
// are reported, never followed.
Result<QList<DirectoryEntry>> listDirectory(const QString &path);

// Deletes `path` and everything below it. Symlinks are removed as links;
// nothing outside the tree is touched. A missing path is a success.
Status removeTree(const QString &path);

// chmod of `path` itself; refuses a symlink.
Status setPermissions(const QString &path, unsigned mode);

namespace testing {
// Runs inside writeAtomically after the temporary file is written and
// fsynced, just before the rename. Returning false fails the write there.
// Tests use it to simulate a failure or a crash at the worst moment.
void setBeforeRenameHook(std::function<bool()> hook);
} // namespace testing

} // namespace files
} // namespace qs
