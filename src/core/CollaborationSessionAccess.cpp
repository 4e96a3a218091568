#include "core/CollaborationSessionAccess.h"

namespace qs {

FlowCollaborationManager &sharedCollaborationManager()
{
    static FlowCollaborationManager *instance = new FlowCollaborationManager();
    return *instance;
}

} // namespace qs
