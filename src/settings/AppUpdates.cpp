#include "AppUpdates.h"

namespace qs {

AppUpdates &AppUpdates::shared()
{
    static AppUpdates *instance = new AppUpdates;
    return *instance;
}

void AppUpdates::start()
{
    refreshPublishedState();
}

void AppUpdates::setDeferredWhileBusy(bool deferred)
{
    if (m_deferredWhileBusy == deferred)
        return;
    m_deferredWhileBusy = deferred;
    emit stateChanged();
}

void AppUpdates::checkForUpdates()
{
    if (!hasController())
        return;
    setDeferredWhileBusy(false);
    refreshPublishedState();
}

void AppUpdates::refreshPublishedState()
{
    const bool canCheck = hasController();
    if (canCheck == m_canCheckForUpdates)
        return;
    m_canCheckForUpdates = canCheck;
    emit stateChanged();
}

} // namespace qs
