#include "dashboard/PersonalCalendarStore.h"

#include "core/AccountScopedFile.h"
#include "core/LocalCacheManager.h"
#include "platform/Files.h"
#include "platform/Json.h"

#include <QDir>
#include <QLoggingCategory>

namespace qs {

namespace {
constexpr qint64 kMaxCalendarBytes = 8 * 1024 * 1024;
}

PersonalCalendarStore &PersonalCalendarStore::shared()
{
    static PersonalCalendarStore instance;
    return instance;
}

Result<QString> PersonalCalendarStore::calendarFile(const QString &uid)
{
    return accountScopedFile(QStringLiteral("PersonalCalendars"), uid);
}

void PersonalCalendarStore::switchAccount(const std::optional<QString> &uid, const std::optional<QString> &legacyOwnerUID)
{
    // Events are written when edited, so the outgoing account has nothing
    // unsaved here; no unscoped calendar file exists on this platform.
    Q_UNUSED(legacyOwnerUID);
    m_activeUserID = uid;
    m_events = nullptr;
    if (uid) {
        auto file = calendarFile(*uid);
        if (file) {
            auto bytes = files::readBounded(*file, kMaxCalendarBytes);
            if (bytes) {
                auto parsed = json::parse(*bytes);
                if (parsed)
                    m_events = std::move(*parsed);
            }
        }
    }
    emit eventsChanged();
}

void PersonalCalendarStore::close()
{
    m_activeUserID.reset();
    m_events = nullptr;
    emit eventsChanged();
}

QCoro::Task<bool> PersonalCalendarStore::deleteData(QString uid)
{
    auto file = calendarFile(uid);
    if (!file)
        co_return !files::supportRoot().isEmpty();
    auto pendingWork = removeAccountFileInBackground(*file);
    const bool removed = co_await pendingWork;
    if (removed && m_activeUserID && LocalCacheManager::normalizedAccountID(*m_activeUserID)
                                         == LocalCacheManager::normalizedAccountID(uid)) {
        m_events = nullptr;
        emit eventsChanged();
    }
    if (!removed)
        qWarning().noquote() << "❌ Personal calendar could not be removed";
    co_return removed;
}

} // namespace qs
