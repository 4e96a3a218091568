#include "ai/EvidenceCardHistoryStore.h"

#include "core/AccountScopedFile.h"
#include "core/LocalCacheManager.h"
#include "platform/AsyncWork.h"
#include "platform/Files.h"

namespace qs {

EvidenceCardHistoryStore &EvidenceCardHistoryStore::shared()
{
    static EvidenceCardHistoryStore instance;
    return instance;
}

EvidenceCardHistoryStore::EvidenceCardHistoryStore() : m_diskQueue(QStringLiteral("quillstone.cardhistory.disk")) {}

Result<QString> EvidenceCardHistoryStore::historyFolder(const QString &uid)
{
    return accountScopedFolder(QStringLiteral("CardCutterHistory"), uid);
}

void EvidenceCardHistoryStore::activateUser(const std::optional<QString> &uid)
{
    m_activeUserID = uid;
    m_persistenceError.reset();
    emit historyChanged();
}

QCoro::Task<bool> EvidenceCardHistoryStore::wipeLocalData(QString uid)
{
    if (m_activeUserID && LocalCacheManager::normalizedAccountID(*m_activeUserID)
                              == LocalCacheManager::normalizedAccountID(uid))
        emit historyChanged();
    auto folder = historyFolder(uid);
    if (!folder)
        co_return !files::supportRoot().isEmpty();
    const QString path = *folder;
    // Named on purpose: see AsyncWork.h.
    auto pendingWork = awaitOnQueue(m_diskQueue, [path] { return files::removeTree(path); });
    const Status st = co_await pendingWork;
    if (!st) {
        m_persistenceError = QStringLiteral(
                                 "Quillstone could not remove this account's local card history. Check disk and "
                                 "Application Support folder permissions, then try again. (")
            + st.error().description + QLatin1Char(')');
        emit historyChanged();
        co_return false;
    }
    co_return true;
}

} // namespace qs
