#include "messages/MessagesStore.h"

#include "core/AccountScopedFile.h"
#include "core/LocalCacheManager.h"
#include "core/VeruRazaraz.h"
#include "platform/Files.h"

namespace qs {

MessagesStore &MessagesStore::shared()
{
    static MessagesStore instance;
    return instance;
}

Result<QString> MessagesStore::snapshotFile(const QString &uid)
{
    return accountScopedFile(QStringLiteral("Messages"), uid);
}

void MessagesStore::switchAccount(const std::optional<QString> &uid)
{
    m_activeUserID.reset();
    if (uid && VeruRazaraz::shared().currentSessionToken()
        && VeruRazaraz::shared().getUserIdFromKeychain() == *uid)
        m_activeUserID = uid;
    emit accountChanged();
}

QCoro::Task<bool> MessagesStore::deleteData(QString uid)
{
    if (m_activeUserID && LocalCacheManager::normalizedAccountID(*m_activeUserID)
                              == LocalCacheManager::normalizedAccountID(uid)) {
        m_activeUserID.reset();
        emit accountChanged();
    }
    auto file = snapshotFile(uid);
    if (!file)
        co_return !files::supportRoot().isEmpty();
    auto pendingWork = removeAccountFileInBackground(*file);
    co_return co_await pendingWork;
}

} // namespace qs
