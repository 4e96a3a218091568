#include "research/OpenCaselistAccount.h"

#include "research/SafeKeyComponent.h"

namespace qs {

OpenCaselistAccount::OpenCaselistAccount()
    : ScopedSessionAccount(QStringLiteral("OpenCaselist"), &OpenCaselistAccount::storageAccount,
                           &OpenCaselistAccount::explicitSignOutKey)
{
}

OpenCaselistAccount &OpenCaselistAccount::shared()
{
    static OpenCaselistAccount instance;
    return instance;
}

QString OpenCaselistAccount::storageAccount(const QString &uid)
{
    return QStringLiteral("openCaselistSession.") + safeKeyComponent(uid);
}

QString OpenCaselistAccount::explicitSignOutKey(const QString &uid)
{
    return QStringLiteral("quillstone.opencaselist.explicitSignOut.") + safeKeyComponent(uid);
}

} // namespace qs
