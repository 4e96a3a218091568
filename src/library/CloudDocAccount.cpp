#include "library/CloudDocAccount.h"

#include "platform/Json.h"
#include "platform/Keychain.h"

#include <QLoggingCategory>

namespace qs {

CloudDocAccount &CloudDocAccount::google()
{
    static CloudDocAccount instance(QStringLiteral("google"), QStringLiteral("googleDocsOAuth"));
    return instance;
}

CloudDocAccount &CloudDocAccount::microsoft()
{
    static CloudDocAccount instance(QStringLiteral("microsoft"), QStringLiteral("microsoftOneDriveOAuth"));
    return instance;
}

CloudDocAccount::CloudDocAccount(QString provider, QString keychainAccount)
    : m_provider(std::move(provider)), m_keychainAccount(std::move(keychainAccount))
{
}

QString CloudDocAccount::storageAccount(const QString &uid) const
{
    return m_keychainAccount + QLatin1Char('.') + uid;
}

void CloudDocAccount::setConnected(bool connected)
{
    if (m_isConnected == connected)
        return;
    m_isConnected = connected;
    emit connectionChanged(connected);
}

void CloudDocAccount::activateUser(const QString &uid, const std::optional<QString> &legacyOwnerUID)
{
    // Tokens were stored per user from the start on this platform.
    Q_UNUSED(legacyOwnerUID);
    m_activeUserID = uid;
    bool usable = false;
    auto stored = Keychain::read(Keychain::Service, storageAccount(uid));
    if (stored && stored->has_value()) {
        auto token = json::parseObject(**stored);
        usable = token && json::stringAt(*token, "access_token").value_or(QString()).size() > 0;
    }
    setConnected(usable);
    qInfo().noquote() << "✅ CloudDocAuth: activated account-scoped" << m_provider;
}

void CloudDocAccount::signOut()
{
    if (m_activeUserID) {
        Status st = Keychain::remove(Keychain::Service, storageAccount(*m_activeUserID));
        if (!st) {
            // The token is still stored, so the account would connect again.
            qWarning().noquote() << "⚠️ CloudDocAuth: stored token could not be removed:" << st.error().description;
            return;
        }
    }
    setConnected(false);
}

} // namespace qs
