#include "flow/ActiveFlowSessionCoordinator.h"

namespace qs {

ActiveFlowSessionCoordinator &ActiveFlowSessionCoordinator::shared()
{
    static ActiveFlowSessionCoordinator instance;
    return instance;
}

std::optional<SavedFlow> ActiveFlowSessionCoordinator::captureVisibleFlow(const QUuid &id) const
{
    if (!capture)
        return std::nullopt;
    auto flow = capture();
    if (!flow || flow->id != id)
        return std::nullopt;
    return flow;
}

std::optional<ActiveFlowSessionCoordinator::SoloCapture> ActiveFlowSessionCoordinator::captureSoloFlow() const
{
    if (!capture)
        return std::nullopt;
    auto flow = capture();
    if (!flow || isCollaborative(*flow))
        return std::nullopt;
    return SoloCapture{*flow, hasStructuralEdits ? hasStructuralEdits() : false};
}

} // namespace qs
