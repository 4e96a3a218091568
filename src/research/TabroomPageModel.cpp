#include "research/TabroomPageModel.h"

namespace qs {

TabroomPageModel &TabroomPageModel::shared()
{
    static TabroomPageModel instance;
    return instance;
}

void TabroomPageModel::resetForAccountChange()
{
    emit stateReset();
}

} // namespace qs
