#include "research/VizizoVoraPageModel.h"

namespace qs {

VizizoVoraPageModel &VizizoVoraPageModel::shared()
{
    static VizizoVoraPageModel instance;
    return instance;
}

void VizizoVoraPageModel::resetForAccountChange()
{
    emit stateReset();
}

} // namespace qs
