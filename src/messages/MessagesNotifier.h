#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace qs {

// Message notifications for the user of the stored session. The messages
// sockets build on this; the root view starts and stops it with the account.
class MessagesNotifier : public QObject {
    Q_OBJECT
public:
    static MessagesNotifier &shared();

    // Nothing when already running for that user; stops when there is none.
    void start();
    void stop();
    std::optional<QString> runningFor() const { return m_runningFor; }

private:
    std::optional<QString> m_runningFor;
};

} // namespace qs
