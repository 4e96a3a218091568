#include "team/TeamFormatStore.h"

#include "core/LocalCacheManager.h"
#include "team/TeamStoresFiles.h"

namespace qs {

TeamFormatStore &TeamFormatStore::shared()
{
    static TeamFormatStore instance;
    return instance;
}

Result<QString> TeamFormatStore::formatsFile(const QString &uid)
{
    return teamfiles::accountFile(uid, QStringLiteral("team_formats.json"));
}

void TeamFormatStore::clear()
{
    m_formats = {};
    emit formatsChanged();
}

QCoro::Task<bool> TeamFormatStore::deleteData(QString uid)
{
    auto file = formatsFile(uid);
    bool removed = true;
    if (file)
        removed = co_await teamfiles::removeFile(*file);
    else
        removed = !LocalCacheManager::accountFolderName(uid).ok();
    if (!removed)
        co_return false;
    clear();
    co_return true;
}

} // namespace qs
