#include "flow/AIRoundPolicy.h"

#include "platform/UserDefaults.h"

namespace qs {

namespace {
QString keyFor(const QUuid &flowID)
{
    return QStringLiteral("quillstone.ai.disabled.") + flowID.toString(QUuid::WithoutBraces).toUpper();
}
} // namespace

bool AIRoundPolicy::isDisabled(const QUuid &flowID)
{
    return UserDefaults::standard().boolValue(keyFor(flowID), false);
}

void AIRoundPolicy::setDisabled(bool disabled, const QUuid &flowID)
{
    UserDefaults::standard().set(keyFor(flowID), disabled);
}

} // namespace qs
