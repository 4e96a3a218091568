#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace qs {

// The OpenCaselist session of the application user, a Keychain item
// "openCaselistSession.<key>". Main thread.
class OpenCaselistAccount : public QObject {
    Q_OBJECT
public:
    static OpenCaselistAccount &shared();

    static QString storageAccount(const QString &uid);
    static QString explicitSignOutKey(const QString &uid);

    void activateUser(const QString &uid, const std::optional<QString> &legacyOwnerUID);
    void signOut();

    std::optional<QString> activeUserID() const { return m_activeUserID; }
    bool isConnected() const { return m_isConnected; }

signals:
    void connectionChanged(bool connected);

private:
    void setConnected(bool connected);

    std::optional<QString> m_activeUserID;
    bool m_isConnected = false;
};

} // namespace qs
