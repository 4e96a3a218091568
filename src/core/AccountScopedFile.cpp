#include "core/AccountScopedFile.h"

#include "core/LocalCacheManager.h"
#include "platform/Files.h"

namespace qs {

Result<QString> accountScopedFile(const QString &folder, const QString &uid)
{
    const QString root = files::supportRoot();
    if (root.isEmpty())
        return Error(FileError::Domain, FileError::ReadNoSuchFile, QStringLiteral("No application support folder."));
    // ".json" must still fit in one file name.
    const QString name = LocalCacheManager::accountDirectoryComponent(uid) + QStringLiteral(".json");
    if (name.size() > 255)
        return Error(FileError::Domain, FileError::WriteInvalidFileName,
                     QStringLiteral("The account identifier is too long for a local file name."));
    return root + QLatin1Char('/') + folder + QLatin1Char('/') + name;
}

} // namespace qs
