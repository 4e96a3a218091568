#include "flow/FlowTempFolderStore.h"

#include "core/AccountScopedFile.h"
#include "core/LocalCacheManager.h"
#include "platform/AsyncWork.h"
#include "platform/Files.h"

#include <QLoggingCategory>

namespace qs {

FlowTempFolderStore::FlowTempFolderStore() : m_queue(QStringLiteral("quillstone.flowtemp.disk")) {}

FlowTempFolderStore &FlowTempFolderStore::shared()
{
    static FlowTempFolderStore instance;
    return instance;
}

Result<QString> FlowTempFolderStore::userBaseDirectory(const QString &uid)
{
    auto folder = accountScopedFolder(QStringLiteral("users"), uid);
    if (!folder)
        return folder.error();
    return *folder + QStringLiteral("/flow_temp");
}

void FlowTempFolderStore::activateUser(const QString &uid)
{
    auto base = userBaseDirectory(uid);
    m_activeUserID = uid;
    m_baseDirectory = base ? std::optional<QString>(*base) : std::nullopt;
}

void FlowTempFolderStore::deactivate()
{
    m_activeUserID.reset();
    m_baseDirectory.reset();
}

QCoro::Task<bool> FlowTempFolderStore::wipeLocalData(QString uid)
{
    auto base = userBaseDirectory(uid);
    if (!base)
        co_return !LocalCacheManager::accountFolderName(uid).ok();
    auto removal = removeAccountTreeInBackground(*base, QStringLiteral("❌ Ziri temp folder wipe failed:"));
    co_return co_await removal;
}

std::optional<QString> FlowTempFolderStore::flowDirectory(const QUuid &flowID) const
{
    if (!m_baseDirectory || flowID.isNull())
        return std::nullopt;
    return *m_baseDirectory + QLatin1Char('/') + flowID.toString(QUuid::WithoutBraces).toUpper();
}

void FlowTempFolderStore::purge(const QUuid &flowID)
{
    const auto dir = flowDirectory(flowID);
    if (!dir)
        return;
    m_queue.async([path = *dir] { (void)files::removeTree(path); });
}

} // namespace qs
