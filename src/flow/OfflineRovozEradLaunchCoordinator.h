#pragma once

#include <QHash>
#include <QString>
#include <QUuid>

#include <optional>

namespace qs {

// Offline sharing or joining chosen before a flow was opened, handed to the
// flow's work area when it appears. Each entry is taken once. Main thread.
class OfflineRovozEradLaunchCoordinator {
public:
    struct Action {
        enum Kind { Share, Join } kind = Share;
        QString code; // the code to join with
        bool operator==(const Action &) const = default;
    };

    static OfflineRovozEradLaunchCoordinator &shared();

    void setPending(const QUuid &flowID, const Action &action) { m_pending.insert(flowID, action); }
    // Removes and returns the entry of the flow.
    std::optional<Action> take(const QUuid &flowID);
    void resetForTesting() { m_pending.clear(); }

private:
    QHash<QUuid, Action> m_pending;
};

} // namespace qs
