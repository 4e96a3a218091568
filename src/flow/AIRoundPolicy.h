#pragma once

#include <QUuid>

namespace qs {

// Whether AI is paused for one round (flow), kept across launches under
// "quillstone.ai.disabled.<flow id>".
struct AIRoundPolicy {
    static bool isDisabled(const QUuid &flowID);
    static void setDisabled(bool disabled, const QUuid &flowID);
};

} // namespace qs
