#include "nearby/NearbyChatHistoryStore.h"

#include "core/AccountScopedFile.h"
#include "core/LocalCacheManager.h"
#include "platform/Files.h"
#include "platform/Safety.h"

#include <QFileInfo>

namespace qs {

namespace {

constexpr qsizetype kMaxAccountIDBytes = 256;
const QString kFolder = QStringLiteral("NearbyChat");
const QString kExtension = QStringLiteral(".json");

// The store's own bound on ids, before any name is made.
bool hasHistory(const QString &uid)
{
    const qsizetype bytes = uid.trimmed().toUtf8().size();
    return bytes > 0 && bytes <= kMaxAccountIDBytes;
}

} // namespace

NearbyChatHistoryStore &NearbyChatHistoryStore::shared()
{
    static NearbyChatHistoryStore instance;
    return instance;
}

std::optional<QString> NearbyChatHistoryStore::accountDirectoryComponent(const QString &uid)
{
    if (!hasHistory(uid))
        return std::nullopt;
    const Result<QString> name = LocalCacheManager::accountFolderName(uid);
    if (!name || name->size() + kExtension.size() > safety::kMaxFileNameBytes)
        return std::nullopt;
    return *name;
}

std::optional<QString> NearbyChatHistoryStore::storageURL(const QString &uid)
{
    const auto component = accountDirectoryComponent(uid);
    const Result<QString> root = accountDataRoot();
    if (!component || !root)
        return std::nullopt;
    return *root + QLatin1Char('/') + kFolder + QLatin1Char('/') + *component + kExtension;
}

std::optional<QString> NearbyChatHistoryStore::legacyStorageURL(const QString &uid)
{
    const auto current = storageURL(uid);
    if (!current)
        return std::nullopt;
    // Formerly the base64url of the trimmed id itself. Blank and over-long
    // ids never had a file here, so that name belongs to this id alone.
    const QString legacy = QString::fromLatin1(
        uid.trimmed().toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    const QString path = QFileInfo(*current).path() + QLatin1Char('/') + legacy + kExtension;
    if (path == *current)
        return std::nullopt;
    return path;
}

QCoro::Task<bool> NearbyChatHistoryStore::deleteData(QString uid)
{
    const auto url = storageURL(uid);
    if (!url)
        co_return !accountDirectoryComponent(uid).has_value(); // no file can exist for such an id
    bool removed = true;
    if (const auto legacy = legacyStorageURL(uid)) {
        auto pendingLegacy = removeAccountFileInBackground(*legacy);
        removed = co_await pendingLegacy;
    }
    auto pendingWork = removeAccountFileInBackground(*url);
    const bool removedCurrent = co_await pendingWork;
    co_return removed && removedCurrent;
}

} // namespace qs
