#pragma once

#include "core/SavedFlow.h"
#include "flow/CellIndex.h"
#include "flow/FlowAgentBridge.h"
#include "flow/FlowEditorScheduler.h"
#include "flow/FlowEditorServices.h"
#include "flow/FlowResponsiveLayout.h"
#include "flow/SaveStatus.h"
#include "flow/SpeechDraftCaptureOutcome.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace qs {

class UserDefaults;
struct NearbyApplicationTerminationPlan;
struct NearbyFlowDocument;
struct NearbyCellDelta;

// A modal alert of critical style: what was kept and what to check, one button.
struct FlowEditorAlert {
    QString title;
    QString message;
    QString button;
    bool operator==(const FlowEditorAlert &) const = default;
};

// A question about selected text for the AI panel; a new id for every
// question, so asking the same text twice is seen twice.
struct AISelectionQuery {
    QUuid id;
    QString text;
    bool operator==(const AISelectionQuery &) const = default;
};

struct FlowPresenceUser {
    QString id;
    QString name;
    bool operator==(const FlowPresenceUser &) const = default;
};

// The editor's flow identity: a change of either field is a new session.
struct FlowSessionIdentity {
    QUuid id;
    bool isCollaborative = false;
    bool operator==(const FlowSessionIdentity &) const = default;
};

// The state and rules of one open flow editor: opening, closing, saving,
// autosave and refresh, the nearby session it owns and the layout state it
// repairs. The widget (`FlowView`) draws this and forwards input; tests drive
// it with their own scheduler and services. Main thread.
class FlowEditorModel : public QObject {
    Q_OBJECT
public:
    using OnBack = std::function<void(const SavedFlow &)>;

    FlowEditorModel(SavedFlow savedFlow, OnBack onBack, FlowEditorServices services,
                    std::shared_ptr<FlowEditorScheduler> scheduler, UserDefaults &defaults,
                    QObject *parent = nullptr);
    ~FlowEditorModel() override;

    // MARK: State (names as the toolbar, sidebar and panels read them)
    const SavedFlow originalFlow;
    const std::optional<QString> localAccountIDAtOpen;
    const QUuid activeFlowSessionToken = QUuid::createUuid();

    const SavedFlow &editableFlow() const { return m_editableFlow; }
    SaveStatus saveStatus() const { return m_saveStatus; }
    bool hasUnsavedChanges() const { return m_hasUnsavedChanges; }
    int structuralEditEpoch() const { return m_structuralEditEpoch; }
    quint64 flowFetchGeneration() const { return m_flowFetchGeneration; }
    quint64 soloSaveGeneration() const { return m_soloSaveGeneration; }
    bool isApplyingRemoteUpdate() const { return m_isApplyingRemoteUpdate; }
    bool isRESTRefreshInFlight() const { return m_isRESTRefreshInFlight; }
    bool isFlowViewDisappearing() const { return m_isFlowViewDisappearing; }
    bool isBackNavigationInFlight() const { return m_isBackNavigationInFlight; }
    bool isNearbyGuestTeardown() const { return m_isNearbyGuestTeardown; }
    const std::optional<SavedFlow> &nearbyGuestOriginalFlow() const { return m_nearbyGuestOriginalFlow; }
    std::optional<QUuid> nearbyGuestPreparationID() const { return m_nearbyGuestPreparationID; }
    QString currentUserName() const { return m_currentUserName; }
    const QList<FlowPresenceUser> &activeUsers() const { return m_activeUsers; }

    const ScheduledHandle &autoSaveTimer() const { return m_autoSaveTimer; }
    const ScheduledHandle &refreshTimer() const { return m_refreshTimer; }
    const ScheduledHandle &collaborativeSaveWorkItem() const { return m_collaborativeSaveWorkItem; }

    // Selection and panels.
    QSet<CellIndex> selectedCells;
    bool isSelectionMode = false;
    std::optional<CellIndex> focusedCell;
    bool showAIPanel = false;
    std::optional<AISelectionQuery> aiSelectionQuery;
    bool showAIDisclaimer = false;
    bool showCommentsPanel = false;
    bool isAIDisabledForRound() const { return m_isAIDisabledForRound; }
    void setAIDisabledForRound(bool disabled);

    // Layout state: the sidebar and split view.
    bool isSidebarCollapsed = false;
    double sidebarWidth = 248;
    bool isSplitView = false;
    bool sidebarAutoCollapsedForSplit = false;
    bool isProgrammaticSidebarChange = false;

    // Alerts the widget shows, each while its source is set.
    std::optional<FlowEditorAlert> alert;
    std::optional<QString> nearbyStartError;
    std::optional<QString> nearbyCopyResult;
    void dismissAlert();

    FlowSessionIdentity sessionIdentity() const { return {m_editableFlow.id, isCollaborative(m_editableFlow)}; }

    // MARK: Lifecycle
    void handleFlowViewAppear();
    // Closes the editor's work on the flow. A private flow's final save is
    // waited for; when it fails the editor stays open (autosave running,
    // still registered), shows an alert and reports false.
    void handleFlowViewDisappear(std::function<void(bool closed)> done = {});
    // The back action: the newest speech draft, then the flow, are made
    // durable before `onBack` runs; a failure keeps the editor open.
    void handleBack();

    // MARK: Edits (from the grid, sidebar and panels)
    void setCell(int row, int col, const QString &text);
    void addRow();
    void removeLastRow();
    // A column change from the grid: titles and rows replaced together.
    void setColumns(const QStringList &segments, const FlowGrid &grid);
    void setFlowName(const QString &name);
    // Replaces the edited flow (another flow in the same editor, or the flow
    // turning shared); runs the session change when the identity changed.
    void replaceEditableFlow(const SavedFlow &flow);
    void onStructuralEdit();
    // An edit the editor did not write itself (the work area's grid, the
    // speech document) marks the flow as changed.
    void markFlowDirty() { localEdit(); }

    // MARK: Saving, autosave and refresh
    // Runs on the main thread (hops there from elsewhere). `done` receives
    // the outcome of this save's local write, whatever newer saves do.
    void saveCurrentFlow(std::function<void(bool ok, std::optional<QString> message)> done = {});
    void startAutoSave();
    void scheduleCollaborativeAutosave();
    void startPeriodicRefresh();
    void fetchLatestFlow();
    void fetchLatestSharedFlowOverREST();
    void setupPresenceTracking();
    // Re-reads the cache's pending flag after a background upload finished.
    void refreshSaveStatusFromCache();
    static double autoSaveInterval(const UserDefaults &defaults);

    // The grid's pending edits; registered by the grid's owner.
    std::function<void()> flushGridEdits;
    void flushPendingFlowEditorState();

    // MARK: Layout
    void reconcileResponsiveLayout(const FlowResponsiveLayout &layout);
    // Ctrl+B when no text view takes it: a user change of the sidebar.
    void toggleSidebar();
    void setSidebarCollapsed(bool collapsed);
    void setSplitView(bool on);
    // The resize handle persists once, when the drag ends.
    void setSidebarWidth(double width, bool persist = true);

    // MARK: Collaboration events
    // The server's live copy of the shared flow; ignored while any local
    // work is unconfirmed.
    void adoptLiveFlow(const SavedFlow &live);
    // Other users' cell changes (from the room or a nearby peer): shown,
    // never saved or sent back as this user's edits.
    struct RemoteCell {
        int row = 0;
        int col = 0;
        QString text;
    };
    // A batch from the flow's room, applied only while the room is live;
    // its revision is then confirmed as shown.
    void applyDeltaBatch(const QList<RemoteCell> &cells, std::optional<qint64> revision);
    // Writes one remote cell: rows 0-4999 and columns 0-15 only; the grid
    // grows to the cell, new rows as wide as the format.
    void applyRemoteDelta(const RemoteCell &cell);
    // The room's newest revision shown in full; a revision never goes down.
    void raiseRevision(qint64 revision);
    void handlePendingWritesChanged(bool pendingWrites);
    void handleJoinedChanged(bool joined);
    // Everyone present but the signed-in user (everyone when no id is known).
    void setActiveUsers(const QList<FlowPresenceUser> &present, const QString &signedInUserID);
    // The room's presence list, with the signed-in user from the session.
    void handlePresence(const QList<FlowPresenceUser> &present);
    // "flowSaveRejectedAsStale", "flowsDidChange" (its object a flow, a flow
    // id or none) and an AI question about the selected cells
    // ("QSAIQueryFromSelection", its text under "text").
    void handleSaveRejectedAsStale(const QUuid &flowID);
    void handleFlowsDidChange(const std::optional<SavedFlow> &flow);
    void handleFlowsDidChange(const std::optional<QUuid> &changedID);
    void handleAIQueryFromSelection(const QString &text);
    // The chat panel's "connect offline": the panel closes and the main
    // content opens its share dialog on the offline side.
    void connectOfflineFlowFromChat();
    static inline const QString kOpenOfflineSharingNotification = QStringLiteral("Quillstone.openOfflineRovozErad");

    // MARK: AI agent
    // The bridge the AI panel calls; its callbacks are (re)installed when
    // the editor appears and when the flow session changes.
    FlowAgentBridge agentBridge;
    void configureAgentBridge();
    // Inserts an AI reply into one cell, after what the cell holds.
    void insertAIContent(int row, int col, const QString &content);

    // MARK: Window and application lifecycle
    enum class ScenePhase { Active, Inactive, Background };
    void handleScenePhaseChange(ScenePhase phase);
    void handleOfflineChanged(bool offline);
    // The AI panel opening shows the disclaimer until it was acknowledged.
    void setShowAIPanel(bool show);
    bool aiDisclaimerAcknowledged() const;
    void acknowledgeAIDisclaimer();

    // MARK: Nearby
    bool ownsNearbySession() const;
    std::optional<SavedFlow> captureSoloFlowForApplicationTermination();
    std::optional<NearbyApplicationTerminationPlan> captureNearbyApplicationTerminationPlan();
    void startNearbyOfflineSharing(const QString &code);
    void beginNearbyGuestSession(const QString &code);
    void disconnectNearbyFromPanel();
    void restoreNearbyGuestFlowIfNeeded();
    void sendNearbyHostSnapshot();
    // The session's callbacks: the host's whole document (guest only) and
    // an accepted cell edit (its text read from the visible document).
    void applyNearbyDocument(const NearbyFlowDocument &document);
    void applyNearbyDelta(const NearbyCellDelta &delta);
    // The chat panel's "save a copy": the host's document as a new flow of
    // the guest's own.
    void saveNearbyGuestCopy();

signals:
    void changed();
    void alertChanged();

private:
    // Collapses or expands the sidebar for the layout (split view, narrow
    // window): the change keeps the split's auto-collapse.
    void setSidebarCollapsedProgrammatically(bool collapsed);
    // Writes the editor's pending state, then ends the nearby session: a
    // connected guest finishes (the flow is restored when that is done), a
    // connected host finishes, anything else stops at once and the flow is
    // restored now. True in that last case.
    bool finishNearbySession();
    void transitionFlowSession(const FlowSessionIdentity &from, const FlowSessionIdentity &to);
    void registerWithCoordinator();
    void stopTimers();
    void startSharedDrain(const QUuid &flowID);
    void runPrivateSave(std::function<void(bool, std::optional<QString>)> done);
    void applyFetchedFlow(quint64 generation, const QUuid &flowID, const std::optional<SavedFlow> &fetched,
                          const std::optional<QString> &message);
    void applySharedRefresh(quint64 generation, const QUuid &flowID, const std::optional<SavedFlow> &fetched,
                            const std::optional<QString> &message);
    bool anythingLocalPending() const;
    void localEdit();
    void finishOwnedNearbySessionForDisappear();
    void installNearbyCallbacksIfOwned();
    QCoro::Task<void> runBack();
    QCoro::Task<void> prepareGuestJoin(QUuid preparationID, QString code, QString email);
    void persistGuestOriginalBeforeJoining(const SavedFlow &flow, const QUuid &preparationID, const QString &code,
                                           const QString &email, const QString &name,
                                           const std::optional<QString> &accountID, bool structuralEdit);
    void startDurablyPreparedNearbyGuest(const QString &code, const QString &email, const QString &name);
    void abandonGuestPreparation();
    // Copies the server's content fields; a speech draft still in its
    // editor keeps the local speech document.
    void copyServerContent(const SavedFlow &server);
    void lowerRemoteUpdateFlagNextTurn();
    void markDirty();
    // Why the agent may not write now, or none.
    std::optional<QString> agentRefusal() const;
    QStringList resolvedColumns() const;
    void writeAgentGrid(const FlowGrid &grid);
    FlowAgentBridge::ApplyResult applyAgentBatch(const FlowEditBatch &batch);
    QHash<QString, FlowEditState> undoAgentBatch(const FlowEditUndoRecord &record);
    std::optional<QSAIFlowContext> readAgentContext();
    void showSaveFailedAlert(const std::optional<QString> &message);
    bool canAutosave() const;

    OnBack m_onBack;
    FlowEditorServices m_services;
    std::shared_ptr<FlowEditorScheduler> m_scheduler;
    UserDefaults &m_defaults;

    SavedFlow m_editableFlow;
    SaveStatus m_saveStatus = SaveStatus::Saved;
    bool m_hasUnsavedChanges = false;
    int m_structuralEditEpoch = 0;
    quint64 m_flowFetchGeneration = 0;
    quint64 m_soloSaveGeneration = 0;
    bool m_isApplyingRemoteUpdate = false;
    bool m_isRESTRefreshInFlight = false;
    bool m_isFlowViewDisappearing = false;
    bool m_isBackNavigationInFlight = false;
    bool m_isNearbyGuestTeardown = false;
    bool m_isAIDisabledForRound = false;
    std::optional<SavedFlow> m_nearbyGuestOriginalFlow;
    std::optional<QUuid> m_nearbyGuestPreparationID;
    QString m_currentUserName;
    QList<FlowPresenceUser> m_activeUsers;
    ScheduledHandle m_autoSaveTimer;
    ScheduledHandle m_refreshTimer;
    ScheduledHandle m_collaborativeSaveWorkItem;
    quint64 m_drainGeneration = 0;
    // A shared flow's own edits not yet queued as a whole-flow update; the
    // agent's writes travel as cell deltas and never set it.
    bool m_localEditsUnqueued = false;
    // Set while this editor is registered with the session coordinator.
    bool m_registered = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace qs
