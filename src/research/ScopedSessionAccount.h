#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace qs {

// A service session of the application user, kept as one Keychain item per
// account. The subclasses name the service and its storage keys. Main thread.
class ScopedSessionAccount : public QObject {
    Q_OBJECT
public:
    void activateUser(const QString &uid, const std::optional<QString> &legacyOwnerUID);
    void signOut();

    std::optional<QString> activeUserID() const { return m_activeUserID; }
    bool isConnected() const { return m_isConnected; }

signals:
    void connectionChanged(bool connected);

protected:
    using KeyForUser = QString (*)(const QString &uid);

    // serviceName prefixes the log lines; storageAccount names the Keychain
    // item and explicitSignOutKey the user default set on sign-out.
    ScopedSessionAccount(QString serviceName, KeyForUser storageAccount, KeyForUser explicitSignOutKey);

    // Runs after a successful sign-out, before the disconnect is announced.
    virtual void resetAfterSignOut() {}

private:
    void setConnected(bool connected);

    const QString m_serviceName;
    const KeyForUser m_storageAccount;
    const KeyForUser m_explicitSignOutKey;
    std::optional<QString> m_activeUserID;
    bool m_isConnected = false;
};

} // namespace qs
