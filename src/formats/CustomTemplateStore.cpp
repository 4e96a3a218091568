#include "formats/CustomTemplateStore.h"

#include "core/LocalCacheManager.h"
#include "platform/AsyncWork.h"
#include "platform/Files.h"
#include "platform/Json.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

namespace qs {

namespace {
constexpr qint64 kMaxTemplateFileBytes = 4 * 1024 * 1024;
const QString kFileName = QStringLiteral("custom_templates.json");
} // namespace

CustomTemplateStore &CustomTemplateStore::shared()
{
    static CustomTemplateStore instance;
    return instance;
}

Result<QString> CustomTemplateStore::templateURL(const QString &accountsDirectory, const QString &uid)
{
    auto folder = LocalCacheManager::accountFolderName(uid);
    if (!folder)
        return folder.error();
    return accountsDirectory + QLatin1Char('/') + *folder + QLatin1Char('/') + kFileName;
}

void CustomTemplateStore::activateUser(const QString &uid, const std::optional<QString> &legacyOwnerUID)
{
    // No unscoped template file was ever written on this platform.
    Q_UNUSED(legacyOwnerUID);
    const QString trimmed = uid.trimmed();
    m_templates = {};
    m_activeUserID.reset();
    m_fileURL.clear();
    auto accounts = LocalCacheManager::accountsDirectory();
    auto url = accounts ? templateURL(*accounts, trimmed) : Result<QString>(accounts.error());
    if (trimmed.isEmpty() || !url) {
        emit templatesChanged();
        return;
    }
    QDir().mkpath(QFileInfo(*url).absolutePath());
    m_activeUserID = trimmed;
    m_fileURL = *url;
    auto bytes = files::readBounded(*url, kMaxTemplateFileBytes);
    if (bytes) {
        auto parsed = json::parse(*bytes);
        if (parsed && parsed->is_array())
            m_templates = parsed->get_array();
    }
    emit templatesChanged();
}

QCoro::Task<bool> CustomTemplateStore::wipeLocalData(QString uid)
{
    const QString trimmed = uid.trimmed();
    if (m_activeUserID && *m_activeUserID == trimmed) {
        m_templates = {};
        emit templatesChanged();
    }
    auto accounts = LocalCacheManager::accountsDirectory();
    if (!accounts) {
        qWarning().noquote() << "❌ Custom-template account wipe failed:" << accounts.error().description;
        co_return false;
    }
    auto url = templateURL(*accounts, trimmed);
    if (!url)
        co_return true; // no file can exist under a name the file system refuses
    const QString path = *url;
    // Named on purpose: see AsyncWork.h.
    auto pendingWork = awaitBackground([path] {
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink())
            return true;
        if (!info.isFile() || info.isSymLink()) {
            qWarning().noquote() << "❌ Custom-template account wipe failed: not a regular file";
            return false;
        }
        if (!QFile::remove(path)) {
            qWarning().noquote() << "❌ Custom-template account wipe failed: could not remove the file";
            return false;
        }
        return true;
    });
    co_return co_await pendingWork;
}

} // namespace qs
