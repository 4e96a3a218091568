#pragma once

#include "flow/CollabKit.h"
#include "flow/DetachedWorkGate.h"
#include "flow/FlowEditorScheduler.h"
#include "flow/SpeechDraftCaptureOutcome.h"
#include "flow/SpeechPage.h"
#include "richtext/DocFind.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace qs {

// What the speech document editor reads and writes of the open flow and its
// live session. The host binds each entry to its own state; entries must be
// safe to call after the editor is gone (a draft saved on the way out
// finishes after the editor itself).
struct SpeechDocumentBinding {
    std::function<QUuid()> flowID;
    std::function<std::optional<QString>()> storedContent; // SavedFlow::speechDocContent
    std::function<void(const QString &)> writeStoredContent;
    std::function<bool()> isCollaborative;
    std::function<bool()> roleCanEdit;      // the signed-in user's role may edit
    std::function<bool()> sessionLive;      // the room is joined and its socket connected
    std::function<void()> onSave;           // the workspace's save of the flow
    // Queues the whole flow, speech document included, to the room (the
    // editor has written pending cell text into the flow first).
    std::function<void()> publishToRoom;
    std::function<void()> noteSpeechTyping; // this user types in the speech tab
    // Keeps `content` (a stored speech document) as a protected local
    // recovery copy of flow `flowID`, recorded with `reason`.
    std::function<void(const QUuid &flowID, const QString &content, const QString &reason)> keepRecoveryCopy;
    // A notice that must reach the user even when the editor is gone.
    std::function<void(const QString &message)> notifyUser;
};

// The speech document editor's state and rules, without widgets: loading the
// stored document into pages (ingress), saving edits back after a pause
// (egress), holding outside updates back while the user types, saving the
// draft on demand, and find and word count. Asynchronous results are fenced
// by counters and by the flow the pages were loaded for, so a late result
// never lands on newer state or in another flow. Timers come from the
// scheduler and background work from the gate, so tests drive both. Main
// thread.
class SpeechDocumentEditorModel : public QObject {
    Q_OBJECT
public:
    struct Placement {
        bool compact = false;
        bool nearbyReadOnly = false;
    };
    // Monotonic seconds, for "how long since the last keystroke".
    using Clock = std::function<double()>;

    // The collaborators typing in the speech document, by name (plain
    // comparison, then id); the banner over the pages names them.
    static QList<RemoteCursor> speechCoEditors(const QHash<QString, RemoteCursor> &cursors);

    static QString decodeRefusedMessage();
    static QString encodeRefusedMessage();
    static QString recoveryKeptMessage();
    static inline const QString kRoleLossReason = QStringLiteral("role_changed_with_unsaved_speech");
    static inline const QString kOutsideUpdateReason = QStringLiteral("outside_update_with_unsaved_speech");
    static inline const QString kClosedUnsavedReason = QStringLiteral("closed_with_unsaved_speech");

    SpeechDocumentEditorModel(SpeechDocumentBinding binding, Placement placement,
                              std::shared_ptr<FlowEditorScheduler> scheduler, DetachedWork &work, Clock clock = {},
                              QObject *parent = nullptr);
    ~SpeechDocumentEditorModel() override;

    // The view's focus test: a page text view of this editor has focus.
    std::function<bool()> isLocalEditorFocused;

    // MARK: Lifecycle and host events
    void appear();
    // Saves an unsaved draft (outside the gate when it is full; a recovery
    // copy and a notice when it cannot be saved), then forgets the editor.
    void disappear();
    // flow.speechDocContent (or the flow itself) changed.
    void storedContentChanged();
    // The live session's role changed.
    void roleChanged(bool couldEdit, bool canEdit);

    // MARK: Editing
    // The canvas edited the pages.
    void editPages(const QList<SpeechPage> &pages);
    const QList<SpeechPage> &pages() const { return m_pages; }
    bool speechReadOnly() const;
    bool isEditable() const { return !speechReadOnly() && !m_initialContentLoading; }
    bool isInitialContentLoading() const { return m_initialContentLoading; }
    bool hasUnflushedLocalDocChanges() const { return m_hasUnflushed; }
    std::optional<QString> speechSafetyMessage() const { return m_safetyMessage; }
    int wordCount() const { return m_wordCount; }
    bool compact() const { return m_placement.compact; }
    bool isCollaborative() const { return m_binding.isCollaborative(); }
    bool roleCanEdit() const { return m_binding.roleCanEdit(); }
    bool nearbyReadOnly() const { return m_placement.nearbyReadOnly; }
    QUuid recoveryCaptureToken() const { return m_recoveryCaptureToken; }
    bool autoSavePending() const { return m_autoSaveTimer && m_autoSaveTimer->isActive(); }
    bool deferredApplyPending() const { return m_deferredApply && m_deferredApply->isActive(); }

    // Writes the unsaved draft into the flow (no save, no publish).
    QCoro::Task<SpeechDraftCaptureOutcome> captureUnflushedSpeechDraftLocally();
    void captureDraft(std::function<void(SpeechDraftCaptureOutcome)> done);

    // MARK: Find and word count
    bool showFindBar() const { return m_showFindBar; }
    QString findQuery() const { return m_findQuery; }
    const QList<DocFindMatch> &findMatches() const { return m_findMatches; }
    int findIndex() const { return m_findIndex; }
    int findFocusToken() const { return m_findFocusToken; }
    // A find request of the host: opens the bar, focuses it and searches.
    void requestFind();
    void setFindQuery(const QString &query);
    void stepFind(int delta);
    void closeFind();

signals:
    void changed();
    // Stored content replaced the pages; the canvas shows the new list.
    void pagesReplaced();
    // Editing must end (the editor turned read-only).
    void editingEnded();
    // The current find match should be brought into view.
    void revealRequested(const DocFindMatch &match);

private:
    void registerCaptureEntry();
    void noteLocalDocChange();
    void scheduleAutoSave();
    void saveContent();
    void publishSerializedSpeechContent(const QString &serialized);
    void scheduleStoredContentApply(const std::optional<QString> &content, bool preservePageIdentity);
    void scheduleDeferredRemoteApply(const std::optional<QString> &content, double delay);
    bool typedRecently() const;
    void refreshReadOnly();
    void recomputeFind();
    void revealCurrentFind();
    void scheduleWordCountRefresh();
    void setSafetyMessage(std::optional<QString> message);
    // Clears a flag on the next turn, so change handlers run by the write
    // that set it still see it.
    void clearLater(bool SpeechDocumentEditorModel::*flag);

    SpeechDocumentBinding m_binding;
    Placement m_placement;
    std::shared_ptr<FlowEditorScheduler> m_scheduler;
    DetachedWork &m_work;
    Clock m_clock;

    QList<SpeechPage> m_pages{SpeechPage{}};
    QUuid m_loadedFlowID; // the flow the pages belong to; egress for another is dropped
    bool m_appeared = false;
    bool m_initialContentLoading = true;
    bool m_hasUnflushed = false;
    bool m_isPublishing = false;
    bool m_isApplyingRemote = false;
    bool m_lastReadOnly = false;
    std::optional<double> m_lastLocalDocEditAt;
    std::optional<QDateTime> m_lastLocalDocEditWall;
    std::optional<QString> m_safetyMessage;
    int m_wordCount = 0;

    ScheduledHandle m_autoSaveTimer;
    ScheduledHandle m_deferredApply;
    ScheduledHandle m_retrySave;
    quint64 m_ingressGeneration = 0;
    quint64 m_serializationGeneration = 0;
    quint64 m_editGeneration = 0;

    bool m_showFindBar = false;
    QString m_findQuery;
    QList<DocFindMatch> m_findMatches;
    int m_findIndex = 0;
    int m_findFocusToken = 0;
    quint64 m_findGeneration = 0;
    ScheduledHandle m_findDelay;
    ScheduledHandle m_wordCountDelay;

    const QUuid m_recoveryCaptureToken = QUuid::createUuid();
};

// Signals the end of one draft capture to a coroutine waiting for it.
class SpeechDraftCaptureWaiter : public QObject {
    Q_OBJECT
signals:
    void finished(int outcome);
};

} // namespace qs
