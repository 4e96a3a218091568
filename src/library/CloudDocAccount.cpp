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
    m_accountEmail.reset();
    auto stored = Keychain::read(Keychain::Service, storageAccount(uid));
    if (stored && stored->has_value()) {
        auto token = json::parseObject(**stored);
        usable = token && json::stringAt(*token, "access_token").value_or(QString()).size() > 0;
        if (usable) {
            if (auto email = json::stringAt(*token, "email"); email && !email->isEmpty())
                m_accountEmail = email;
        }
    }
    setConnected(usable);
    qInfo().noquote() << "✅ CloudDocAuth: activated account-scoped" << m_provider;
}

Result<QString> CloudDocAccount::validAccessToken() const
{
    const bool google = m_provider == QLatin1String("google");
    const Error notSignedIn = google
        ? Error(QStringLiteral("GoogleDocsAPIError"), 2, QStringLiteral("Connect Google Docs to continue."))
        : Error(QStringLiteral("OneDriveAPIError"), 2, QStringLiteral("Connect Microsoft OneDrive to continue."));
    if (!m_activeUserID || !m_isConnected)
        return notSignedIn;
    auto stored = Keychain::read(Keychain::Service, storageAccount(*m_activeUserID));
    if (!stored || !stored->has_value())
        return notSignedIn;
    auto token = json::parseObject(**stored);
    const QString access = token ? json::stringAt(*token, "access_token").value_or(QString()) : QString();
    if (access.isEmpty())
        return notSignedIn;
    return access;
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
    m_accountEmail.reset();
    setConnected(false);
}

} // namespace qs
