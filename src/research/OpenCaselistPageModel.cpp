#include "research/OpenCaselistPageModel.h"

namespace qs {

OpenCaselistPageModel &OpenCaselistPageModel::shared()
{
    static OpenCaselistPageModel instance;
    return instance;
}

void OpenCaselistPageModel::resetForAccountChange()
{
    emit stateReset();
}

} // namespace qs
