#pragma once

#include "flow/SpeechDraftCaptureOutcome.h"

#include <QDateTime>
#include <QList>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>

namespace qs {

// Every open speech-document editor registers here, per registration token,
// how to save its newest draft locally; quitting and account changes ask for
// that before the flow leaves. Main thread.
class SpeechDraftCaptureCoordinator {
public:
    static SpeechDraftCaptureCoordinator &shared();

    using CaptureAction = std::function<QCoro::Task<SpeechDraftCaptureOutcome>()>;

    struct Entry {
        QUuid flowID;
        std::function<std::optional<QDateTime>()> lastEdit;
        std::function<bool()> hasUnflushedChanges;
        CaptureAction captureLocally;
    };

    // Replaces an entry with the same token.
    void registerEditor(const QUuid &token, const QUuid &flowID, std::function<std::optional<QDateTime>()> lastEdit,
                        std::function<bool()> hasUnflushedChanges, CaptureAction captureLocally);
    void unregisterEditor(const QUuid &token);

    // An editor known only by its flow: registered under the flow's id, never
    // edited as far as the choice between editors goes.
    void registerEditor(const QUuid &flowID, CaptureAction action);

    bool hasUnflushedDraft(const QUuid &flowID) const;

    // Saves the draft of the editor of `flowID` edited last (ties keep the
    // first registered); `NoChanges` when no editor shows that flow.
    QCoro::Task<SpeechDraftCaptureOutcome> captureLatestDraftLocally(QUuid flowID);

private:
    QList<std::pair<QUuid, Entry>> m_entries;
};

} // namespace qs
