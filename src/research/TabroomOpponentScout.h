#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace qs {

// Watches the user's pairings and asks the backend for opponent briefs. Its
// settings keys end in a digest of the account id, never the id itself.
class TabroomOpponentScout : public QObject {
    Q_OBJECT
public:
    static TabroomOpponentScout &shared();

    // First 16 bytes of SHA-256 of the trimmed id, as 32 hex digits.
    static QString safeKey(const QString &uid);
    static QString enabledKey(const QString &uid);
    static QString seenKey(const QString &uid);
    static QString cacheKey(const QString &uid);

    // Scopes the scout to a user: reads that user's switch. Nothing when it
    // already serves them.
    void activateUser(const QString &uid);
    // Activates the user, then runs the pairing monitor when scouting is on
    // and a session exists; otherwise stops.
    void start(const QString &uid);
    void stop();
    void resetForAccountChange();
    void wipeLocalData(const QString &uid);

    bool isEnabled() const { return m_isEnabled; }
    bool isMonitoring() const { return m_monitoring; }
    std::optional<QString> activeUser() const { return m_activeUser; }

signals:
    void stateReset();
    void isEnabledChanged(bool enabled);

private:
    void setEnabled(bool enabled);

    std::optional<QString> m_activeUser;
    bool m_isEnabled = false;
    bool m_monitoring = false;
    quint64 m_generation = 0;
};

} // namespace qs
