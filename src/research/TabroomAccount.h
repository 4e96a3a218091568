#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace qs {

// The Tabroom session of the application user, a Keychain item
// "tabroomSession.<key>". Main thread. Sign-in and the API build on this.
class TabroomAccount : public QObject {
    Q_OBJECT
public:
    static TabroomAccount &shared();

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
