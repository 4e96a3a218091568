#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace qs {

// The team's calendar for the signed-in account. The team calendar feed
// builds on this; here it follows the account and its loading state.
class TeamCalendarStore : public QObject {
    Q_OBJECT
public:
    static TeamCalendarStore &shared();

    // A blank id counts as no account. A new account empties the team
    // events, the loading flag and the last error; the same one only clears
    // the loading flag.
    void switchAccount(const std::optional<QString> &uid);
    void reload();

    std::optional<QString> account() const { return m_account; }
    int eventCount() const { return m_eventCount; }
    bool isLoading() const { return m_isLoading; }
    std::optional<QString> lastError() const { return m_lastError; }

signals:
    void changed();

private:
    std::optional<QString> m_account;
    int m_eventCount = 0;
    bool m_isLoading = false;
    std::optional<QString> m_lastError;
};

} // namespace qs
