#include "dashboard/TeamCalendarStore.h"

namespace qs {

TeamCalendarStore &TeamCalendarStore::shared()
{
    static TeamCalendarStore instance;
    return instance;
}

void TeamCalendarStore::switchAccount(const std::optional<QString> &uid)
{
    const std::optional<QString> account =
        uid && !uid->trimmed().isEmpty() ? uid : std::nullopt;
    if (account != m_account) {
        m_account = account;
        m_eventCount = 0;
        m_lastError.reset();
    }
    m_isLoading = false;
    emit changed();
}

void TeamCalendarStore::reload()
{
    // No team calendar feed exists yet: nothing to fetch for any account.
    m_isLoading = false;
    emit changed();
}

} // namespace qs
