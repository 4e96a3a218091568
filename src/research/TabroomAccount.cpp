#include "research/TabroomAccount.h"

#include "platform/Keychain.h"
#include "platform/UserDefaults.h"
#include "research/RoundScheduleModel.h"
#include "research/SafeKeyComponent.h"
#include "research/TabroomOpponentScout.h"
#include "research/TabroomPageModel.h"

#include <QLoggingCategory>

namespace qs {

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

void TabroomAccount::setConnected(bool connected)
{
    if (m_isConnected == connected)
        return;
    m_isConnected = connected;
    emit connectionChanged(connected);
}

void TabroomAccount::activateUser(const QString &uid, const std::optional<QString> &legacyOwnerUID)
{
    // The unscoped legacy items are adopted by the Tabroom sign-in work.
    Q_UNUSED(legacyOwnerUID);
    m_activeUserID = uid;
    auto stored = Keychain::read(Keychain::Service, storageAccount(uid));
    const bool present = stored && stored->has_value() && !(*stored)->isEmpty();
    setConnected(present);
    if (present)
        qInfo().noquote() << "✅ Tabroom: activated account-scoped session";
    else
        qInfo().noquote() << "✅ Tabroom: no stored account-scoped session";
}

void TabroomAccount::signOut()
{
    if (m_activeUserID) {
        Status st = Keychain::remove(Keychain::Service, storageAccount(*m_activeUserID));
        if (!st) {
            // Still stored: the account would connect again on activation.
            qWarning().noquote() << "⚠️ Tabroom: stored session could not be removed:" << st.error().description;
            return;
        }
        UserDefaults::standard().set(explicitSignOutKey(*m_activeUserID), true);
    }
    TabroomPageModel::shared().resetForAccountChange();
    TabroomOpponentScout::shared().resetForAccountChange();
    RoundScheduleModel::shared().resetForAccountChange();
    setConnected(false);
    qInfo().noquote() << "✅ Tabroom: signed out";
}

} // namespace qs
