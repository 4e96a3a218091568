#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace qs {

// Offline chat threads with nearby peers, one file per account:
// <support root>/NearbyChat/<account component>.json.
class NearbyChatHistoryStore {
public:
    static NearbyChatHistoryStore &shared();

    // The account's folder name under the one per-account rule
    // (LocalCacheManager::accountFolderName); none when the trimmed id is
    // blank or over 256 bytes, or when the name with ".json" would not fit
    // in a file name.
    static std::optional<QString> accountDirectoryComponent(const QString &uid);
    static std::optional<QString> storageURL(const QString &uid);

    // Removes the account's history file, and the file an earlier version
    // kept under another name for an id that is literally a mapped name
    // ("__unassigned__", "oversize-<digest>").
    QCoro::Task<bool> deleteData(QString uid);

private:
    // The name this store used before it followed the one rule, when it
    // differs from storageURL (only for such literal ids).
    static std::optional<QString> legacyStorageURL(const QString &uid);
};

} // namespace qs
