#include "messages/MessagesStore.h"

#include "core/LocalCacheManager.h"
#include "core/VeruRazaraz.h"
#include "platform/AsyncWork.h"
#include "platform/Files.h"

#include <QFile>
#include <QFileInfo>

namespace qs {

MessagesStore &MessagesStore::shared()
{
    static MessagesStore instance;
    return instance;
}

Result<QString> MessagesStore::snapshotFile(const QString &uid)
{
    const QString root = files::supportRoot();
    if (root.isEmpty())
        return Error(FileError::Domain, FileError::ReadNoSuchFile, QStringLiteral("No application support folder."));
    const QString name = LocalCacheManager::accountDirectoryComponent(uid) + QStringLiteral(".json");
    if (name.size() > 255)
        return Error(FileError::Domain, FileError::WriteInvalidFileName,
                     QStringLiteral("The account identifier is too long for a local file name."));
    return root + QStringLiteral("/Messages/") + name;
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
    const QString path = *file;
    // Named on purpose: see AsyncWork.h.
    auto pendingWork = awaitBackground([path] {
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink())
            return true;
        return QFile::remove(path);
    });
    co_return co_await pendingWork;
}

} // namespace qs
