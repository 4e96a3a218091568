#include "AppStartup.h"

#include "core/StaleDownloadCleanup.h"
#include "core/SyncManager.h"


namespace qs {

AppStartup::AppStartup(QObject *parent)
    : QObject(parent), m_auth(new AuthManager(this))
{
}

void AppStartup::run()
{
    BoundedClientIO::scheduleStaleDownloadCleanup();
    SyncManager::shared().start();

    // Runs on in the background: the task starts at once and AuthManager,
    // which lives as long as the application, fences its own steps.
    m_auth->validateTokenOnStartup();
}

} // namespace qs
