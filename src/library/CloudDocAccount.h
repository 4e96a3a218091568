#pragma once

#include <QObject>
#include <QString>

#include "platform/Result.h"

#include <optional>

namespace qs {

// OAuth access of one cloud-document provider, its token kept in the
// Keychain per application user ("<base account>.<uid>"). Main thread. The
// sign-in, refresh and provider calls build on this.
class CloudDocAccount : public QObject {
    Q_OBJECT
public:
    static CloudDocAccount &google();
    static CloudDocAccount &microsoft();

    QString provider() const { return m_provider; }
    QString keychainAccount() const { return m_keychainAccount; }
    QString storageAccount(const QString &uid) const;

    void activateUser(const QString &uid, const std::optional<QString> &legacyOwnerUID);
    void signOut();

    bool isConnected() const { return m_isConnected; }
    // The connected account's e-mail as stored with its token, if any.
    std::optional<QString> accountEmail() const { return m_accountEmail; }
    // The stored access token of the active user. Without a usable token it
    // fails with the provider's "not signed in" error; refreshing an expired
    // token belongs to the sign-in flow that stores it.
    Result<QString> validAccessToken() const;
    std::optional<QString> activeUserID() const { return m_activeUserID; }

signals:
    void connectionChanged(bool connected);

private:
    CloudDocAccount(QString provider, QString keychainAccount);
    void setConnected(bool connected);

    QString m_provider;
    QString m_keychainAccount;
    std::optional<QString> m_activeUserID;
    bool m_isConnected = false;
    std::optional<QString> m_accountEmail;
};

} // namespace qs
