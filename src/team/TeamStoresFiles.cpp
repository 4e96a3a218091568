#include "team/TeamStoresFiles.h"

#include "core/LocalCacheManager.h"
#include "platform/AsyncWork.h"

#include <QFile>
#include <QFileInfo>

namespace qs::teamfiles {

Result<QString> accountFile(const QString &uid, const QString &fileName)
{
    auto accounts = LocalCacheManager::accountsDirectory();
    if (!accounts)
        return accounts.error();
    auto folder = LocalCacheManager::accountFolderName(uid);
    if (!folder)
        return folder.error();
    return *accounts + QLatin1Char('/') + *folder + QLatin1Char('/') + fileName;
}

QCoro::Task<bool> removeFile(QString path)
{
    // Named on purpose: see AsyncWork.h.
    auto pendingWork = awaitBackground([path] {
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink())
            return true;
        return QFile::remove(path);
    });
    co_return co_await pendingWork;
}

} // namespace qs::teamfiles
