#pragma once

#include "core/SavedFlow.h"
#include "flow/CollabKit.h"
#include "flow/FlowSocketClient.h"
#include "flow/RealtimeJournal.h"
#include "platform/Result.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace qs {


// The live co-editing engine of shared flows: one session, the room of the
// one open shared flow, at a time. It owns the collaboration socket, sends
// local cell edits as numbered mutations (journalled before they are sent,
// one write in flight at a time), adopts the room's canonical flow and
// publishes other users' cell changes. The flow workspace calls connect()
// and join() and feeds edits with queueDelta(); it shows liveFlow and
// applies lastDeltaBatch when their signals fire. Main thread.
class FlowCollaborationManager : public QObject {
    Q_OBJECT
public:
    using TokenProvider = std::function<std::optional<QString>()>;
    using AccountProvider = std::function<std::optional<QString>()>;
    using Clock = std::function<QDateTime()>;
    using Scheduler = FlowSocketClient::Scheduler;

    struct LocalFlowUpdate {
        SavedFlow flow;
        bool includesSpeechDoc = false;
    };

    FlowCollaborationManager();
    ~FlowCollaborationManager() override;

    void configure(const QString &baseURLString, const QString &ns, TokenProvider tokenProvider);

    // ---- session ----
    void connect();
    void join(const SavedFlow &flow, const QString &userName);
    void disconnect();
    void endSession(const QString &flowId);
    // Ends the session so nothing of the outgoing account is sent later.
    void endSessionForAccountChange();

    // The flow whose room this session is in, none when no session runs.
    std::optional<QUuid> sessionFlowID() const;
    // Makes `flowID` the session's flow without a room (callers that only
    // need the session context).
    void beginSession(const QUuid &flowID);

    // ---- local edits ----
    void queueDelta(const QString &flowId, const std::optional<QString> &ownerId,
                    const std::optional<QString> &flowPath, int row, int col, const QString &text,
                    std::optional<qint64> authoringRev = std::nullopt,
                    std::optional<QList<int>> authoringShape = std::nullopt);
    // One user edit of a grid cell of the session's flow, as the grid makes
    // it: queued as a cell delta authored on `flow` (its revision and grid
    // shape). A burst gathers into one mutation after a 50 ms quiet period.
    // Edits of another flow, or by a role that may not edit, are dropped.
    void queueCellEdit(const SavedFlow &flow, int row, int col, const QString &text);
    // Queues a whole-flow update of the session's flow; an update of any
    // other flow is dropped, it has no room to go to.
    void queueLocalFlowUpdate(const SavedFlow &flow, bool includesSpeechDoc);
    const QList<LocalFlowUpdate> &pendingLocalUpdates() const { return m_pendingLocalUpdates; }
    void flushPendingDeltas();
    void flushPendingFullUpdate();
    // The editor took over liveFlow() at `rev`, or applied the remote batch
    // of `rev` on top of what it showed: its content now descends from it.
    void confirmVisibleCanonicalRevision(qint64 rev);
    void confirmVisibleDeltaRevision(qint64 rev);
    std::optional<qint64> visibleAncestryRevision() const { return m_visibleAncestryRevision; }
    // Revisions the editor shows above the visible ancestry, waiting for the
    // gap below them to close.
    const QSet<qint64> &visiblyAppliedMutationRevisions() const { return m_visiblyAppliedRevisions; }
    const std::optional<SavedFlow> &pendingFullUpdate() const { return m_pendingFullUpdate; }
    const std::optional<InFlightFullUpdate> &inFlightFullUpdate() const { return m_inFlightFullUpdate; }
    void flushPendingEditsNow();

    // Writes the journal of the current outbox; `done` (may be empty) hears
    // on the main thread whether the write is durable. False when refused
    // (then `done` has already heard false).
    bool persistRealtimeJournal(std::function<void(bool)> done = {});

    // ---- published state ----
    const std::optional<SavedFlow> &liveFlow() const { return m_liveFlow; }
    const std::optional<FlowDeltaBatch> &lastDeltaBatch() const { return m_lastDeltaBatch; }
    CollaborationConnectionState connectionState() const { return m_connectionState; }
    QString errorMessage() const { return m_errorMessage; }
    std::optional<QString> terminalAccessMessage() const { return m_terminalAccessMessage; }
    // The workspace's notice of ended access was answered.
    void dismissTerminalAccessMessage();
    bool isJoined() const { return m_isJoined; }
    bool hasPendingWrites() const { return m_hasPendingWrites; }
    CollabRole myRole() const { return m_myRole; }
    int myColorIndex() const { return m_myColorIndex; }
    std::optional<QString> journalConflictReason() const { return m_journalConflictReason; }
    std::optional<QString> recoveryConflictMessage() const { return m_recoveryConflictMessage; }
    const std::optional<SavedFlow> &recoveryFlow() const { return m_recoveryFlow; }
    bool isJournalLoadInProgress() const { return m_journalLoadInProgress; }
    std::optional<QString> roleUpdateMessage() const { return m_roleUpdateMessage; }
    void dismissRoleUpdateMessage();
    const QHash<QString, QString> &pendingRoleChanges() const { return m_pendingRoleChanges; }

    // ---- recovery copies and conflicts ----
    // The editor's own copy of `flow` becomes the recovery copy under `reason`
    // (a speech draft that could not be sent after losing edit rights).
    void protectLocalRecoverySnapshot(const SavedFlow &flow, const QString &reason);
    // What the user sees (grid, editor, speech draft) becomes the recovery
    // copy; true when something was captured.
    QCoro::Task<bool> captureVisibleRecoverySnapshot();
    // After access ended: the recovery copy saved once as a private flow.
    QCoro::Task<std::optional<SavedFlow>> materializeTerminalRecoveryCopy();
    void presentRecoveryConflictAlert();
    void dismissRecoveryConflictAlert();
    // Writes the recovery copy as a .flow file to `path`, which the user
    // chose in the save panel; false (with errorMessage) when it fails.
    QCoro::Task<bool> exportRecoveryCopy(QString path);
    static QString recoveryExportFileName(const SavedFlow &copy);
    // Drops the conflicted writes and their journal; true when the session
    // ended with it (access had ended).
    bool discardConflictedRecovery();
    bool recoveryRequiresTerminalExit() const { return m_journalConflictReason == QLatin1String("access_revoked"); }
    bool hasProtectedRecovery() const { return m_journalConflictReason.has_value(); }
    std::optional<QUuid> terminalRecoveryCopyID() const { return m_terminalRecoveryCopyID; }
    static bool recoveryContentDiffers(const std::optional<SavedFlow> &previous, const SavedFlow &next);

    const QList<PresenceUser> &activeUsers() const { return m_activeUsers; }
    const QHash<QString, RemoteCursor> &remoteCursors() const { return m_remoteCursors; }
    const QHash<QString, QString> &roles() const { return m_roles; }
    const QList<FlowComment> &comments() const { return m_comments; }
    const QList<FlowSuggestion> &suggestions() const { return m_suggestions; }
    // Asks the room for its canonical flow while joined and nothing is
    // pending (the workspace's periodic refresh of a live flow).
    void requestCanonicalState();

    // ---- drains ----
    // Sends what can go out and calls `completion` (once, on the main
    // thread) when every write of `flowId` was acknowledged, its session
    // ended, or `timeoutSeconds` passed; what is left stays journalled.
    QUuid drainPendingWrites(const QString &flowId, double timeoutSeconds, std::function<void()> completion);
    void cancelDrain(const std::optional<QUuid> &token);
    // The quit path: drains the active flow.
    void drainActivePendingWrites(double timeoutSeconds, std::function<void()> completion);
    // Closing or replacing the flow: drain, then end its session.
    QUuid drainAndEndSession(const QString &flowId, double timeoutSeconds);
    // Moving to the background: drain, then leave the room and disconnect.
    QUuid drainAndDisconnect(const QString &flowId, double timeoutSeconds);

    // ---- presence and roles ----
    // The local cursor; an identical one is not sent again within 4 s.
    void sendCursor(std::optional<int> row, std::optional<int> col, const QString &tab, const QString &mode,
                    bool typing);
    // A keystroke in a grid cell or in the speech document: typing goes out
    // at once and is cleared 1.8 s after the last keystroke of either.
    void noteLocalTyping(int row, int col, const QString &tab, const QString &mode);
    void noteSpeechTyping(const QString &mode);
    // One tick of the 8 s cursor pruning: cursors silent for 30 s go, typing
    // flags silent for 4 s are cleared.
    void pruneCursors();
    // Sends a collaborator's new role while joined; otherwise keeps it for
    // the next join (the latest choice per user, at most 32 users) and
    // returns false.
    bool setRole(const QString &userId, const QString &role);

    // ---- bookkeeping, read by the workspace and tests ----
    const std::optional<QString> &activeFlowId() const { return m_activeFlowId; }
    QString writerId() const { return m_writerId; }
    qint64 nextMutationSeq() const { return m_nextMutationSeq; }
    std::optional<qint64> canonicalRev() const { return m_canonicalRev; }
    qint64 lastSeq() const { return m_lastSeq; }
    const QList<QueuedDelta> &pendingDeltas() const { return m_pendingDeltas; }
    const std::optional<InFlightDeltaMutation> &inFlightDeltaMutation() const { return m_inFlightDeltaMutation; }
    std::optional<qint64> cellVersion(int row, int col) const;
    bool hasOutstandingWrites() const;

    // The grid of a canonical flow's "flowData": rows of cell texts, or JSON
    // text of them (at most 5 MiB), within the grid's limits; none otherwise.
    static std::optional<FlowGrid> gridFromFlowData(const boost::json::value *value);

    // <support root>/users/<account folder>/realtime_journals.
    static Result<QString> journalsDirectory(const QString &uid);
    // Deletes `uid`'s recovery journals after the journal writes already
    // queued, and refuses later writes for `uid` until it joins a room again.
    static QCoro::Task<bool> wipeRealtimeJournals(QString uid);

    FlowSocketClient &socketClient() { return m_socketClient; }
    const FlowSocketClient &socketClient() const { return m_socketClient; }

    // ---- injection for tests ----
    void setAccountProvider(AccountProvider provider);
    void setClockForTesting(Clock clock);
    // Times the acknowledgement time-out; the socket's back-off has its own.
    void setSchedulerForTesting(Scheduler scheduler);
    // The quiet period that gathers edits into one mutation (0.05 s),
    // clamped to 1 ms .. 60 s.
    void setSendDelay(double seconds);
    // One heartbeat tick, as the 15 s timer runs it.
    void heartbeatTick();

signals:
    void localFlowUpdateQueued(const qs::SavedFlow &flow, bool includesSpeechDoc);
    void sessionEnded();
    // liveFlow() changed: the editor takes it over.
    void liveFlowChanged();
    // lastDeltaBatch() changed: the editor applies it to its grid.
    void deltaBatchReceived();
    void connectionStateChanged();
    void joinedChanged();
    // The journal of the joined flow was read (restored, isolated or set
    // aside) or found missing.
    void journalLoaded();
    void pendingWritesChanged();
    void errorMessageChanged();
    void roleChanged();
    void presenceChanged();
    void cursorsChanged();
    void rolesChanged();
    void commentsChanged();
    void suggestionsChanged();
    void journalConflictRecorded(const QString &reason);
    void recoveryConflictMessageChanged();
    void roleUpdateMessageChanged();
    void visibleAncestryRevisionChanged();

private:
    void bindSocketEvents();
    void clearSessionContext();
    void requeueInFlightWrites();
    void refreshPendingWriteState();
    void startHeartbeat();
    void stopHeartbeat();
    void rejoinActiveFlow();
    void setConnectionState(CollaborationConnectionState state);
    void setJoined(bool joined);
    void setError(const QString &message);

    void handleJoinedFlow(const boost::json::object &data);
    void handleFlowState(const boost::json::object &flow, const std::optional<QString> &origin,
                         std::optional<qint64> seq);
    void handleFlowDelta(const boost::json::object &data);
    void acknowledgeDeltaAck(const boost::json::object &data);
    void acknowledgeFullUpdate(const boost::json::object &data);
    void handlePresenceUpdate(const boost::json::object &data);
    void handleCursorUpdate(const boost::json::object &data);
    void handleRolesUpdate(const boost::json::object &data);
    void adoptAuthoritativeRole(CollabRole role);
    void observeSeq(std::optional<qint64> seq);
    void finishDrain(const QUuid &token);
    void completeDrainsForFlow(const QString &flowId);
    void markMutationVisible(qint64 rev);
    void rebasePendingFullUpdateIfSafe(qint64 from, qint64 to);
    void rebaseCoordinateAncestryIfSafe(qint64 from, qint64 to);
    bool hasUnsafeDeltaCoordinateAncestry(const QList<int> &canonicalShape) const;
    bool hasStructuralSnapshotBeforeDeltas() const;
    void adoptCollabMetadata(const boost::json::object &flow);
    void persistCanonicalSnapshot(const SavedFlow &flow);
    void requestCanonicalResyncAfterDrainIfNeeded();
    void schedulePostAckResyncRetry(int delayMs);
    void queuePendingRoleChange(const QString &userId, const QString &role);
    void flushPendingRoleChanges();
    void setRoleUpdateMessage(const std::optional<QString> &message);
    void setRecoveryConflictMessage(const std::optional<QString> &message);
    void startCursorPruning();
    void stopCursorPruning();
    void scheduleTypingClear(std::function<void()> clear);
    QCoro::Task<void> endAccessWithRecovery(QString message);
    void applyDeltaToRecovery(int row, int col, const QString &text);
    void adoptLocalSnapshotForRecovery(const SavedFlow &flow);
    void handleSendFailure(const QString &event);
    // The journal writer: one write at a time, one queued snapshot per file.
    struct JournalWriteRequest {
        quint64 sequence = 0;
        quint64 sessionEpoch = 0;
        QString userId;
        QString flowId;
        QString path;
        RealtimeJournal journal;
        QString bindingKey() const;
    };
    struct JournalWriteWaiter {
        quint64 sequence = 0;
        QString bindingKey;
        std::function<void(bool)> completion;
    };
    RealtimeJournal currentRealtimeJournal(const QString &userId, const QString &flowId) const;
    void startNextJournalWriteIfNeeded();
    void finishJournalWrite(const JournalWriteRequest &request, bool saved);
    void flushOutbox();
    static boost::json::object editablePayload(const FullUpdate &update);
    static SavedFlow applyingDelta(SavedFlow flow, int row, int col, const QString &text);
    void handleSocketError(const QString &message);
    QCoro::Task<void> validateRejectedToken(QString token);

    void armWriteAckTimeout();
    void writeAckTimedOut();
    void resendInFlightMutation();
    void resumeOutboxAfterCanonicalState();
    void finishAcknowledgementCycleIfPossible();
    void recordJournalConflict(const QString &reason);
    void scheduleJournalPersist();
    void signalDeltaFlush();
    static bool deltaRejectionIsRecoverable(const boost::json::object &data);
    boost::json::array deltasPayload(const QList<QueuedDelta> &deltas) const;
    void loadRealtimeJournal(const QString &flowId);
    void finishRealtimeJournalLoad(int outcome, const std::optional<RealtimeJournal> &journal,
                                   const std::optional<QString> &protectedReason, quint64 generation,
                                   const QString &userId, const QString &flowId, const QString &path);
    std::optional<QString> journalPath() const;
    void publishRecoveryMessage(const QString &message);
    void deleteJournalFile(const QString &path);
    bool sameActiveFlow(const QString &flowId) const;
    QDateTime now() const;

    FlowSocketClient m_socketClient;
    std::optional<QUrl> m_baseURL;
    TokenProvider m_tokenProvider;
    AccountProvider m_accountProvider;
    Clock m_clock;
    Scheduler m_scheduler;

    // ---- published ----
    std::optional<SavedFlow> m_liveFlow;
    std::optional<FlowDeltaBatch> m_lastDeltaBatch;
    CollaborationConnectionState m_connectionState = CollaborationConnectionState::Disconnected;
    QString m_errorMessage;
    std::optional<QString> m_terminalAccessMessage;
    bool m_isJoined = false;
    bool m_hasPendingWrites = false;
    CollabRole m_myRole = CollabRole::Viewer;
    bool m_hasServerAuthoritativeRole = false;
    int m_myColorIndex = 0;

    // ---- session ----
    std::optional<QString> m_activeFlowId;
    std::optional<QString> m_activeOwnerId;
    std::optional<QString> m_activeFlowPath;
    std::optional<QString> m_activeUserName;
    std::optional<QString> m_activeCacheAccountID;
    quint64 m_sessionEpoch = 0;
    std::optional<SavedFlow> m_recoveryFlow;
    std::optional<QUuid> m_terminalRecoveryCopyID;

    // ---- outbox ----
    QString m_writerId;
    qint64 m_nextMutationSeq = 1;
    QList<QueuedDelta> m_pendingDeltas;
    QHash<QString, InFlightDelta> m_inFlightDeltas;
    std::optional<InFlightDeltaMutation> m_inFlightDeltaMutation;
    // The calls queued since the last whole-flow update went out.
    QList<LocalFlowUpdate> m_pendingLocalUpdates;
    std::optional<SavedFlow> m_pendingFullUpdate;
    std::optional<qint64> m_pendingFullUpdateBaseRev;
    bool m_pendingFullUpdateIncludesSpeechDoc = false;
    bool m_pendingFullUpdateIncludesFlowData = false;
    std::optional<InFlightFullUpdate> m_inFlightFullUpdate;
    int m_fullUpdateRebaseAttempts = 0;
    // A pending update whose base the editor's content does not descend
    // from waits for the room's state once; still apart, it is a conflict.
    bool m_fullUpdateAwaitingState = false;
    std::optional<qint64> m_visibleAncestryRevision;
    QSet<qint64> m_visiblyAppliedRevisions;
    QTimer m_deltaFlushDebounce;
    quint64 m_writeAckToken = 0;
    quint64 m_writeAckCounter = 0;
    double m_writeAckTimeout = 8.0;

    // ---- canonical state ----
    bool m_canonicalStateReceived = false;
    std::optional<qint64> m_canonicalRev;
    std::optional<QList<int>> m_canonicalGridShape;
    QHash<QString, qint64> m_cellVersions;
    qint64 m_lastSeq = 0;
    // A canonical flow set aside while writes were pending; asked for again
    // once they drained, at most once per 0.5 s.
    bool m_missedCanonicalWhilePending = false;
    std::optional<QDateTime> m_lastPostAckResync;
    bool m_postAckResyncScheduled = false;
    quint64 m_postAckResyncToken = 0;
    quint64 m_canonicalSnapshotPersistGeneration = 0;

    // ---- journal ----
    std::optional<QString> m_journalConflictReason;
    std::optional<QString> m_recoveryConflictMessage;
    QTimer m_journalPersistDebounce;
    quint64 m_journalLoadGeneration = 0;
    bool m_journalLoadInProgress = false;
    // Persists asked for while the journal loads; they run once it is in.
    bool m_persistAfterLoad = false;
    QList<std::function<void(bool)>> m_persistWaitersAfterLoad;
    // A journal file that was isolated or set aside is never overwritten.
    std::optional<QString> m_journalArtifactWriteBlockedPath;
    QList<JournalWriteRequest> m_pendingJournalWrites;
    bool m_journalWriteInFlight = false;
    quint64 m_journalWriteSequence = 0;
    QList<JournalWriteWaiter> m_journalWriteWaiters;

    // ---- drains ----
    struct DrainWaiter {
        QString flowId;
        quint64 timeoutToken = 0;
        std::function<void()> completion;
    };
    QHash<QUuid, DrainWaiter> m_drainWaiters;
    quint64 m_drainTimeoutCounter = 0;

    // ---- presence ----
    QList<PresenceUser> m_activeUsers;
    QHash<QString, RemoteCursor> m_remoteCursors;
    QHash<QString, QString> m_roles;
    QList<FlowComment> m_comments;
    QList<FlowSuggestion> m_suggestions;
    std::optional<QDateTime> m_lastResyncRequest;
    std::optional<QString> m_lastCursorSignature;
    std::optional<QDateTime> m_lastCursorSent;
    struct CursorContext {
        std::optional<int> row;
        std::optional<int> col;
        QString tab = QStringLiteral("flow");
        QString mode = QStringLiteral("editing");
    };
    CursorContext m_localCursorContext;
    QTimer m_typingIdle;
    std::function<void()> m_typingClear;
    QTimer m_cursorPruneTimer;

    // ---- roles ----
    QHash<QString, QString> m_pendingRoleChanges;
    std::optional<QString> m_roleUpdateMessage;

    // ---- heartbeat ----
    QTimer m_heartbeatTimer;
    std::optional<QDateTime> m_lastHeartbeatAck;
    bool m_validatingRejectedToken = false;
    double m_heartbeatTimeout = 35.0;
};

} // namespace qs
