#include "research/ScopedSessionAccount.h"

#include "platform/Keychain.h"
#include "platform/UserDefaults.h"

#include <QLoggingCategory>

#include <utility>

namespace qs {

ScopedSessionAccount::ScopedSessionAccount(QString serviceName, KeyForUser storageAccount,
                                           KeyForUser explicitSignOutKey)
    : m_serviceName(std::move(serviceName))
    , m_storageAccount(storageAccount)
    , m_explicitSignOutKey(explicitSignOutKey)
{
}

void ScopedSessionAccount::setConnected(bool connected)
{
    if (m_isConnected == connected)
        return;
    m_isConnected = connected;
    emit connectionChanged(connected);
}

void ScopedSessionAccount::activateUser(const QString &uid, const std::optional<QString> &legacyOwnerUID)
{
    // Unscoped legacy items are adopted by the service's own sign-in work.
    Q_UNUSED(legacyOwnerUID);
    m_activeUserID = uid;
    auto stored = Keychain::read(Keychain::Service, m_storageAccount(uid));
    const bool present = stored && stored->has_value() && !(*stored)->isEmpty();
    setConnected(present);
    if (present)
        qInfo().noquote() << QStringLiteral("✅ ") + m_serviceName + QStringLiteral(": activated account-scoped session");
    else
        qInfo().noquote() << QStringLiteral("✅ ") + m_serviceName + QStringLiteral(": no stored account-scoped session");
}

void ScopedSessionAccount::signOut()
{
    if (m_activeUserID) {
        Status st = Keychain::remove(Keychain::Service, m_storageAccount(*m_activeUserID));
        if (!st) {
            // Still stored: the account would connect again on activation.
            qWarning().noquote() << QStringLiteral("⚠️ ") + m_serviceName
                                        + QStringLiteral(": stored session could not be removed:")
                                 << st.error().description;
            return;
        }
        UserDefaults::standard().set(m_explicitSignOutKey(*m_activeUserID), true);
    }
    resetAfterSignOut();
    setConnected(false);
    qInfo().noquote() << QStringLiteral("✅ ") + m_serviceName + QStringLiteral(": signed out");
}

} // namespace qs
