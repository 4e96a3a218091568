#include "core/SyncManager.h"

namespace qs {

SyncManager &SyncManager::shared()
{
    static SyncManager instance;
    return instance;
}

bool SyncManager::isOnline() const
{
    std::lock_guard lock(m_stateLock);
    return m_storedOnline;
}

bool SyncManager::setOnline(bool online)
{
    std::lock_guard lock(m_stateLock);
    const bool changed = m_storedOnline != online;
    m_storedOnline = online;
    return changed;
}

} // namespace qs
