#include "nearby/NearbyChatHistoryStore.h"

#include "core/AccountScopedFile.h"
#include "platform/Files.h"

namespace qs {

NearbyChatHistoryStore &NearbyChatHistoryStore::shared()
{
    static NearbyChatHistoryStore instance;
    return instance;
}

std::optional<QString> NearbyChatHistoryStore::accountDirectoryComponent(const QString &uid)
{
    const QByteArray utf8 = uid.trimmed().toUtf8();
    if (utf8.isEmpty() || utf8.size() > 256)
        return std::nullopt;
    return QString::fromLatin1(utf8.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

std::optional<QString> NearbyChatHistoryStore::storageURL(const QString &uid)
{
    const auto component = accountDirectoryComponent(uid);
    const Result<QString> root = accountDataRoot();
    if (!component || !root)
        return std::nullopt;
    return *root + QStringLiteral("/NearbyChat/") + *component + QStringLiteral(".json");
}

QCoro::Task<bool> NearbyChatHistoryStore::deleteData(QString uid)
{
    const auto url = storageURL(uid);
    if (!url)
        co_return !accountDirectoryComponent(uid).has_value(); // no file can exist for such an id
    auto pendingWork = removeAccountFileInBackground(*url);
    co_return co_await pendingWork;
}

} // namespace qs
