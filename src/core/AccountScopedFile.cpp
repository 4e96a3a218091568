#include "core/AccountScopedFile.h"

#include "core/LocalCacheManager.h"
#include "platform/AsyncWork.h"
#include "platform/Files.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

namespace qs {

Result<QString> accountDataRoot()
{
    // supportRoot() creates the folder; what it hands back is checked, since
    // the creation can fail (no space, a file in the way, no permission).
    const QString root = files::supportRoot();
    if (root.isEmpty())
        return Error(FileError::Domain, FileError::ReadNoSuchFile, QStringLiteral("No application support folder."));
    const QFileInfo info(root);
    if (!info.isDir() || info.isSymLink())
        return Error(FileError::Domain, FileError::WriteUnknown,
                     QStringLiteral("The application support folder “%1” could not be created.").arg(root));
    return root;
}

Result<QString> accountScopedFile(const QString &folder, const QString &uid)
{
    const Result<QString> dataRoot = accountDataRoot();
    if (!dataRoot)
        return dataRoot.error();
    const QString root = *dataRoot;
    // ".json" must still fit in one file name.
    const QString name = LocalCacheManager::accountDirectoryComponent(uid) + QStringLiteral(".json");
    if (name.size() > 255)
        return Error(FileError::Domain, FileError::WriteInvalidFileName,
                     QStringLiteral("The account identifier is too long for a local file name."));
    return root + QLatin1Char('/') + folder + QLatin1Char('/') + name;
}

Result<QString> accountScopedFolder(const QString &parent, const QString &uid)
{
    const Result<QString> dataRoot = accountDataRoot();
    if (!dataRoot)
        return dataRoot.error();
    const QString root = *dataRoot;
    auto folder = LocalCacheManager::accountFolderName(uid);
    if (!folder)
        return folder.error();
    return root + QLatin1Char('/') + parent + QLatin1Char('/') + *folder;
}

QCoro::Task<bool> removeAccountTreeInBackground(QString path, QString failureMessage)
{
    // Named on purpose: see AsyncWork.h.
    auto pendingWork = awaitBackground([path, failureMessage] {
        Status st = files::removeTree(path);
        if (!st)
            qWarning().noquote() << failureMessage << st.error().description;
        return st.ok();
    });
    co_return co_await pendingWork;
}

QCoro::Task<bool> removeAccountFileInBackground(QString path, QString failureMessage)
{
    // Named on purpose: see AsyncWork.h.
    auto pendingWork = awaitBackground([path, failureMessage] {
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink())
            return true;
        const bool removed = QFile::remove(path);
        if (!removed && !failureMessage.isEmpty())
            qWarning().noquote() << failureMessage;
        return removed;
    });
    co_return co_await pendingWork;
}

} // namespace qs
