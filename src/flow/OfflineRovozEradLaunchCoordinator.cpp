#include "OfflineRovozEradLaunchCoordinator.h"

namespace qs {

OfflineRovozEradLaunchCoordinator &OfflineRovozEradLaunchCoordinator::shared()
{
    static OfflineRovozEradLaunchCoordinator coordinator;
    return coordinator;
}

std::optional<OfflineRovozEradLaunchCoordinator::Action> OfflineRovozEradLaunchCoordinator::consume(const QUuid &flowID)
{
    const auto it = m_pending.constFind(flowID);
    if (it == m_pending.constEnd())
        return std::nullopt;
    Action action = *it;
    m_pending.erase(it);
    return action;
}

std::optional<OfflineRovozEradLaunchCoordinator::Action> OfflineRovozEradLaunchCoordinator::pending(const QUuid &flowID) const
{
    const auto it = m_pending.constFind(flowID);
    return it == m_pending.constEnd() ? std::nullopt : std::optional<Action>(*it);
}

} // namespace qs
