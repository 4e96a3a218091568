#include "flow/RealtimeFlowRegistry.h"

namespace qs {

RealtimeFlowRegistry &RealtimeFlowRegistry::shared()
{
    static RealtimeFlowRegistry instance;
    return instance;
}

bool RealtimeFlowRegistry::contains(const QUuid &flowID)
{
    std::lock_guard guard(lock);
    return activeFlowIds.contains(flowID);
}

void RealtimeFlowRegistry::insert(const QUuid &flowID)
{
    std::lock_guard guard(lock);
    activeFlowIds.insert(flowID);
}

void RealtimeFlowRegistry::remove(const QUuid &flowID)
{
    std::lock_guard guard(lock);
    activeFlowIds.remove(flowID);
}

} // namespace qs
