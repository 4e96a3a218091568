#include "ai/QuillstoneAIChatStore.h"

#include "core/AccountScopedFile.h"
#include "core/LocalCacheManager.h"
#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/UserDefaults.h"

#include <QLoggingCategory>

namespace qs {

namespace {
constexpr qint64 kMaxCacheBytes = 32 * 1024 * 1024;
}

QuillstoneAIChatStore &QuillstoneAIChatStore::shared()
{
    static QuillstoneAIChatStore instance;
    return instance;
}

Result<QString> QuillstoneAIChatStore::cacheFile(const QString &uid)
{
    return accountScopedFile(QStringLiteral("AIChats"), uid);
}

QString QuillstoneAIChatStore::lastActiveChatKey(const QString &uid)
{
    return QStringLiteral("quillstone.ai.lastActiveChat.") + LocalCacheManager::accountDirectoryComponent(uid);
}

void QuillstoneAIChatStore::clearMemoryState()
{
    m_conversations = nullptr;
    m_lastActiveChatId.reset();
}

void QuillstoneAIChatStore::activateUser(const QString &uid, const std::optional<QString> &legacyOwnerUID)
{
    // No unscoped chat cache was ever written on this platform.
    Q_UNUSED(legacyOwnerUID);
    clearMemoryState();
    m_activeUserID = uid;
    m_lastActiveChatId = UserDefaults::standard().string(lastActiveChatKey(uid));
    auto file = cacheFile(uid);
    if (file) {
        auto bytes = files::readBounded(*file, kMaxCacheBytes);
        if (bytes) {
            auto parsed = json::parse(*bytes);
            if (parsed)
                m_conversations = std::move(*parsed);
        }
    }
    emit conversationsChanged();
}

QCoro::Task<bool> QuillstoneAIChatStore::wipeLocalData(QString uid)
{
    if (m_activeUserID && LocalCacheManager::normalizedAccountID(*m_activeUserID)
                              == LocalCacheManager::normalizedAccountID(uid)) {
        clearMemoryState();
        emit conversationsChanged();
    }
    UserDefaults::standard().remove(lastActiveChatKey(uid));
    auto file = cacheFile(uid);
    if (!file)
        co_return !files::supportRoot().isEmpty();
    auto pendingWork = removeAccountFileInBackground(*file, QStringLiteral("❌ AI chat cache could not be removed"));
    co_return co_await pendingWork;
}

} // namespace qs
