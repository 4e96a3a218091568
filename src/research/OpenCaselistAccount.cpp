#include "research/OpenCaselistAccount.h"

#include "platform/Keychain.h"
#include "platform/UserDefaults.h"
#include "research/SafeKeyComponent.h"

#include <QLoggingCategory>

namespace qs {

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

void OpenCaselistAccount::setConnected(bool connected)
{
    if (m_isConnected == connected)
        return;
    m_isConnected = connected;
    emit connectionChanged(connected);
}

void OpenCaselistAccount::activateUser(const QString &uid, const std::optional<QString> &legacyOwnerUID)
{
    Q_UNUSED(legacyOwnerUID);
    m_activeUserID = uid;
    auto stored = Keychain::read(Keychain::Service, storageAccount(uid));
    const bool present = stored && stored->has_value() && !(*stored)->isEmpty();
    setConnected(present);
    if (present)
        qInfo().noquote() << "✅ OpenCaselist: activated account-scoped session";
    else
        qInfo().noquote() << "✅ OpenCaselist: no stored account-scoped session";
}

void OpenCaselistAccount::signOut()
{
    if (m_activeUserID) {
        Status st = Keychain::remove(Keychain::Service, storageAccount(*m_activeUserID));
        if (!st) {
            qWarning().noquote() << "⚠️ OpenCaselist: stored session could not be removed:" << st.error().description;
            return;
        }
        UserDefaults::standard().set(explicitSignOutKey(*m_activeUserID), true);
    }
    setConnected(false);
    qInfo().noquote() << "✅ OpenCaselist: signed out";
}

} // namespace qs
