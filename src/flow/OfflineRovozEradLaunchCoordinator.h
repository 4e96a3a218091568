#pragma once

#include <QHash>
#include <QString>
#include <QUuid>

#include <optional>

namespace qs {

// Offline shares and joins started outside the editor (the dashboard) wait
// here, keyed by flow id, until the editor shows that flow and takes them.
// Main thread only.
class OfflineRovozEradLaunchCoordinator {
public:
    struct Action {
        enum class Kind { share, join } kind = Kind::share;
        QString code; // the normalized offline code of a join
        bool operator==(const Action &) const = default;
        static Action share() { return {}; }
        static Action join(const QString &code) { return {Kind::join, code}; }
    };

    static OfflineRovozEradLaunchCoordinator &shared();

    // Replaces any action already waiting for the flow.
    void schedule(const Action &action, const QUuid &flowID) { m_pending.insert(flowID, action); }
    std::optional<Action> consume(const QUuid &flowID);
    std::optional<Action> pending(const QUuid &flowID) const;
    void resetForTesting() { m_pending.clear(); }

private:
    QHash<QUuid, Action> m_pending;
};

} // namespace qs
