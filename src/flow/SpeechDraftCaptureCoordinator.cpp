#include "flow/SpeechDraftCaptureCoordinator.h"

namespace qs {

SpeechDraftCaptureCoordinator &SpeechDraftCaptureCoordinator::shared()
{
    static SpeechDraftCaptureCoordinator instance;
    return instance;
}

void SpeechDraftCaptureCoordinator::registerEditor(const QUuid &flowID, CaptureAction action)
{
    m_actions.insert(flowID, std::move(action));
}

void SpeechDraftCaptureCoordinator::unregisterEditor(const QUuid &flowID)
{
    m_actions.remove(flowID);
}

QCoro::Task<SpeechDraftCaptureOutcome> SpeechDraftCaptureCoordinator::captureLatestDraftLocally(QUuid flowID)
{
    const auto it = m_actions.constFind(flowID);
    if (it == m_actions.constEnd() || !*it)
        co_return SpeechDraftCaptureOutcome::NoChanges;
    // A copy: the editor may unregister itself while its capture runs.
    CaptureAction action = *it;
    co_return co_await action();
}

} // namespace qs
