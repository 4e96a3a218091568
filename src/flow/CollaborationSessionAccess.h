#pragma once

#include "core/FlowServiceHooks.h"
#include "flow/FlowCollaborationManager.h"

#include <memory>

namespace qs {

// The one collaboration manager, created on first use.
FlowCollaborationManager &sharedCollaborationManager();

// The flow area's side of the flow service: the shared collaboration
// manager, `RealtimeFlowRegistry`, `FlowTempFolderStore` and the socket's
// client id. The application installs it with setFlowServiceHooks.
std::shared_ptr<FlowServiceHooks> makeFlowServiceHooks();

} // namespace qs
