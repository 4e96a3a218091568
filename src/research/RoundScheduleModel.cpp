#include "research/RoundScheduleModel.h"

namespace qs {

RoundScheduleModel &RoundScheduleModel::shared()
{
    static RoundScheduleModel instance;
    return instance;
}

void RoundScheduleModel::resetForAccountChange()
{
    emit stateReset();
}

} // namespace qs
