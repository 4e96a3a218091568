#include "flow/OfflineRovozEradLaunchCoordinator.h"

namespace qs {

OfflineRovozEradLaunchCoordinator &OfflineRovozEradLaunchCoordinator::shared()
{
    static OfflineRovozEradLaunchCoordinator instance;
    return instance;
}

std::optional<OfflineRovozEradLaunchCoordinator::Action> OfflineRovozEradLaunchCoordinator::take(const QUuid &flowID)
{
    const auto it = m_pending.constFind(flowID);
    if (it == m_pending.constEnd())
        return std::nullopt;
    const Action action = *it;
    m_pending.erase(it);
    return action;
}

} // namespace qs
