#include "team/TeamStoresFiles.h"

#include "core/LocalCacheManager.h"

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

} // namespace qs::teamfiles
