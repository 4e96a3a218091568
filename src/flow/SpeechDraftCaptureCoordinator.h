#pragma once

#include "flow/SpeechDraftCaptureOutcome.h"

#include <QHash>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <functional>

namespace qs {

// Speech-document editors register, per flow, how to save their newest draft
// locally; account changes ask for that before the flow leaves. Main thread.
class SpeechDraftCaptureCoordinator {
public:
    static SpeechDraftCaptureCoordinator &shared();

    using CaptureAction = std::function<QCoro::Task<SpeechDraftCaptureOutcome>()>;

    void registerEditor(const QUuid &flowID, CaptureAction action);
    void unregisterEditor(const QUuid &flowID);

    // `NoChanges` when no editor is registered for the flow.
    QCoro::Task<SpeechDraftCaptureOutcome> captureLatestDraftLocally(QUuid flowID);

private:
    QHash<QUuid, CaptureAction> m_actions;
};

} // namespace qs
