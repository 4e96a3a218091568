#pragma once

#include "flow/FlowCollaborationManager.h"

namespace qs {

// The one collaboration manager, created on first use.
FlowCollaborationManager &sharedCollaborationManager();

} // namespace qs
