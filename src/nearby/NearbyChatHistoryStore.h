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

    // Unpadded base64url of the trimmed id; none when blank or over 256 bytes.
    static std::optional<QString> accountDirectoryComponent(const QString &uid);
    static std::optional<QString> storageURL(const QString &uid);

    QCoro::Task<bool> deleteData(QString uid);
};

} // namespace qs
