#include "core/AccountScopedFile.h"
#include "team/TeamHubStore.h"

#include "core/LocalCacheManager.h"
#include "team/TeamStoresFiles.h"

namespace qs {

TeamHubStore &TeamHubStore::shared()
{
    static TeamHubStore instance;
    return instance;
}

Result<QString> TeamHubStore::cacheFile(const QString &uid)
{
    return teamfiles::accountFile(uid, QStringLiteral("team_hub_cache.json"));
}

QCoro::Task<bool> TeamHubStore::deleteData(QString uid)
{
    auto file = cacheFile(uid);
    if (!file)
        co_return !LocalCacheManager::accountFolderName(uid).ok();
    co_return co_await removeAccountFileInBackground(*file);
}

} // namespace qs
