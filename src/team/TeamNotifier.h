#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace qs {

// Turns new team items into local notifications for the signed-in member.
// The team items feed builds on this; here it follows whose session it
// serves, which the root view keeps in step with the account.
class TeamNotifier : public QObject {
    Q_OBJECT
public:
    static TeamNotifier &shared();

    // Serves the user of the stored session; with none it stops.
    void start();
    void stop();
    std::optional<QString> activeUser() const { return m_activeUser; }

private:
    std::optional<QString> m_activeUser;
};

} // namespace qs
