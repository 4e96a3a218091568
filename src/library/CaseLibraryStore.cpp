#include "library/CaseLibraryStore.h"

#include "core/AccountScopedFile.h"
#include "core/LocalCacheManager.h"
#include "platform/AsyncWork.h"
#include "platform/Files.h"

#include <QDir>
#include <QLoggingCategory>

namespace qs {

CaseLibraryStore &CaseLibraryStore::shared()
{
    static CaseLibraryStore instance;
    return instance;
}

Result<QString> CaseLibraryStore::supportRootDirectory()
{
    return accountDataRoot();
}

Result<QString> CaseLibraryStore::userDirectory(const QString &uid)
{
    if (uid.isEmpty() || uid.toUtf8().size() > 512)
        return Error(FileError::Domain, FileError::WriteInvalidFileName,
                     QStringLiteral("The account identifier is empty or too long."));
    auto root = supportRootDirectory();
    if (!root)
        return root.error();
    auto folder = LocalCacheManager::accountFolderName(uid);
    if (!folder)
        return folder.error();
    return *root + QStringLiteral("/users/") + *folder + QStringLiteral("/case_library");
}

QCoro::Task<bool> CaseLibraryStore::activateUser(QString uid, std::optional<QString> legacyOwnerUID)
{
    // Library data was never kept outside the account folders here.
    Q_UNUSED(legacyOwnerUID);
    const quint64 generation = ++m_activationGeneration;
    auto dir = userDirectory(uid);
    if (!dir) {
        qWarning().noquote() << "❌ CaseLibraryStore: account activation failed —" << dir.error().description;
        co_return false;
    }
    const QString path = *dir;
    // Named on purpose: see AsyncWork.h.
    auto pendingWork = awaitBackground([path] { return QDir().mkpath(path); });
    const bool created = co_await pendingWork;
    if (generation != m_activationGeneration)
        co_return false;
    if (!created) {
        qWarning().noquote() << "❌ CaseLibraryStore: account activation failed — could not create the library folder";
        co_return false;
    }
    m_activeUserID = uid;
    emit documentsChanged();
    co_return true;
}

QCoro::Task<bool> CaseLibraryStore::wipeLocalData(QString uid)
{
    auto dir = userDirectory(uid);
    if (!dir) {
        qWarning().noquote() << "❌ Zazo Doviduv account wipe failed —" << dir.error().description;
        co_return false;
    }
    const QString path = *dir;
    // Named on purpose: see AsyncWork.h.
    auto pendingWork = awaitBackground([path] { return files::removeTree(path); });
    const Status st = co_await pendingWork;
    if (!st) {
        qWarning().noquote() << "❌ Zazo Doviduv account wipe failed —" << st.error().description;
        co_return false;
    }
    if (m_activeUserID == uid)
        emit documentsChanged();
    co_return true;
}

} // namespace qs
