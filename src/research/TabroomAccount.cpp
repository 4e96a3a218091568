#include "research/TabroomAccount.h"

#include "research/RoundScheduleModel.h"
#include "research/SafeKeyComponent.h"
#include "research/TabroomOpponentScout.h"
#include "research/TabroomPageModel.h"

namespace qs {

TabroomAccount::TabroomAccount()
    : ScopedSessionAccount(QStringLiteral("Tabroom"), &TabroomAccount::storageAccount,
                           &TabroomAccount::explicitSignOutKey)
{
}

TabroomAccount &TabroomAccount::shared()
{
    static TabroomAccount instance;
    return instance;
}

QString TabroomAccount::storageAccount(const QString &uid)
{
    return QStringLiteral("tabroomSession.") + safeKeyComponent(uid);
}

QString TabroomAccount::explicitSignOutKey(const QString &uid)
{
    return QStringLiteral("quillstone.tabroom.explicitSignOut.") + safeKeyComponent(uid);
}

void TabroomAccount::resetAfterSignOut()
{
    TabroomPageModel::shared().resetForAccountChange();
    TabroomOpponentScout::shared().resetForAccountChange();
    RoundScheduleModel::shared().resetForAccountChange();
}

} // namespace qs
