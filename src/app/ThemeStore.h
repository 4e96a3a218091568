#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace qs {

// The signed-in account's accent colour and startup tab, kept in the
// settings under "quillstone.user.<uid>.appearance.*". Main thread only.
class ThemeStore : public QObject {
    Q_OBJECT
public:
    static ThemeStore &shared();

    static QString accentKey(const QString &uid);
    static QString startupTabKey(const QString &uid);
    static QString pendingSyncKey(const QString &uid);

    // Loads and publishes `uid`'s appearance values.
    void activateUser(const QString &uid, const std::optional<QString> &legacyOwnerUID);
    // Removes `uid`'s three appearance keys.
    void wipeLocalData(const QString &uid);

    std::optional<QString> activeUserID() const { return m_activeUserID; }
    std::optional<QString> accentID() const { return m_accentID; }
    std::optional<QString> startupTab() const { return m_startupTab; }

signals:
    void appearanceChanged();

private:
    std::optional<QString> m_activeUserID;
    std::optional<QString> m_accentID;
    std::optional<QString> m_startupTab;
};

} // namespace qs
