#include "AppStartup.h"

#include "app/ApplicationHooks.h"
#include "app/ThemeStore.h"
#include "core/StaleDownloadCleanup.h"
#include "core/SyncManager.h"
#include "dashboard/DashboardModel.h"
#include "flow/RealtimeFlowRegistry.h"
#include "platform/ThemeManager.h"


namespace qs {

AppStartup::AppStartup(QObject *parent)
    : QObject(parent)
{
    // Before anything can start an account change.
    installApplicationHooks();
    // The kit's accent colours follow the signed-in account's choice.
    ThemeManager::setUserAccentProvider([] {
        const ThemeStore &theme = ThemeStore::shared();
        const ThemeStore::Gradient gradient = theme.gradient();
        return ThemeManager::UserAccent{theme.accent(), theme.accentSoft(), gradient.start, gradient.mid, gradient.end};
    });
    // The dashboard opens on the account's saved start page.
    DashboardModel::installStartPageSource({
        [] { return ThemeStore::shared().startupTab(); },
        [](QObject *context, std::function<void()> changed) {
            QObject::connect(&ThemeStore::shared(), &ThemeStore::accountPreferencesRevisionChanged, context,
                             std::move(changed));
        },
    });
    m_auth = new AuthManager(this);
}

void AppStartup::run()
{
    runUntilFirstPaint();
    startReachability();
}

void AppStartup::runUntilFirstPaint()
{
    BoundedClientIO::scheduleStaleDownloadCleanup();
    // A flow with a live collaboration session is written through that
    // session; the offline upload must leave it alone.
    SyncManager::shared().setLiveSessionFilter(
        [](const QUuid &flowID) { return RealtimeFlowRegistry::shared().contains(flowID); });

    // Runs on in the background: the task starts at once and AuthManager,
    // which lives as long as the application, fences its own steps. Its
    // backend confirmation waits for startReachability().
    m_auth->holdStartupConfirmation();
    m_auth->validateTokenOnStartup();
}

void AppStartup::startReachability()
{
    SyncManager::shared().start(); // does nothing when already started
    m_auth->releaseStartupConfirmation();
}

} // namespace qs
