#pragma once

#include "core/SavedFlow.h"
#include "flow/FlowCloudPreferenceStore.h"
#include "flow/CellIndex.h"
#include "flow/CollabKit.h"
#include "flow/FlowEditorScheduler.h"
#include "flow/FlowResponsiveLayout.h"
#include "flow/SaveStatus.h"
#include "flow/SpeechDraftCaptureOutcome.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace qs {

// What the work area reaches of the workspace that owns the open flow. The
// workspace keeps the flow and its save state; the work area reads them and
// writes through these calls only.
struct FlowWorkAreaHost {
    std::function<const SavedFlow &()> flow;
    std::function<bool()> isApplyingRemoteUpdate;
    std::function<bool()> hasUnsavedChanges;
    std::function<SaveStatus()> saveStatus;
    std::function<void(bool)> setHasUnsavedChanges;
    std::function<void(SaveStatus)> setSaveStatus;

    // Writes into the open flow.
    std::function<void(const FlowGrid &)> writeFlowData;
    std::function<void(const QDateTime &)> writeLastModified;
    std::function<void(const QString &)> writeName;
    std::function<void(const QList<qint64> &)> writeCustomDurations;
    std::function<void(const QStringList &)> writeCustomSegments;

    // The workspace's save; `finished` runs once the save has ended.
    std::function<void(std::function<void()> finished)> onSave;
    std::function<void()> onCollaborativeEdit;
    std::function<void()> onStructuralEdit;
    std::function<void(int row, int col, const QString &text)> onNearbyCellEdit;

    // Every cell and document editor writes its pending text now.
    std::function<void()> flushPendingEditors;
    std::function<bool(const QUuid &flowID)> hasUnflushedDraft;
    std::function<QCoro::Task<SpeechDraftCaptureOutcome>(QUuid flowID)> captureLatestDraft;
    // Starts a save of the document in front of the document pane when it is
    // a case document; false when the speech document is in front.
    std::function<bool()> flushFrontCaseDocument;

    std::function<QStringList(const SavedFlow &)> builtInSegments;
    std::function<void(const FlowCloudBinding &, const QUuid &flowID)> storeCloudBinding;
};

// The calls the work area makes on live collaboration.
struct FlowWorkAreaCollaboration {
    std::function<void(const SavedFlow &, bool includesSpeechDoc)> queueLocalFlowUpdate;
    std::function<void(const QString &flowId, const std::optional<QString> &ownerId,
                       const std::optional<QString> &flowPath, int row, int col, const QString &text,
                       std::optional<qint64> authoringRev, QList<int> authoringShape)>
        queueDelta;
    std::function<void(int row, int col, const QString &tab, const QString &mode)> noteLocalTyping;
    std::function<void(std::optional<int> row, std::optional<int> col, const QString &tab, const QString &mode,
                       bool typing)>
        sendCursor;
};

// The presence mode a role implies: "editing" for those who may edit.
QString impliedMode(CollabRole role);

// The state and rules of the work area of an open flow: the working grid the
// grid edits and its delayed copy into the flow, the echo guards, dirty
// marking, the cell-edit route to collaboration, the column headers, grid
// find, tabs and split view, save and its shortcuts. The widgets draw this
// and forward input; tests drive it with their own host and scheduler.
// Main thread.
class FlowWorkAreaModel : public QObject {
    Q_OBJECT
public:
    static constexpr double kGridSyncDelay = 0.25;
    static constexpr double kGridFindDelay = 0.25;
    static constexpr int kMaxSegments = 16;
    static constexpr qint64 kDefaultSpeechSeconds = 240;
    static inline const QString kFlowTab = QStringLiteral("Ziri");
    static inline const QString kDocsTab = QStringLiteral("Docs");
    static inline const QString kSpeechCaptureFailedMessage = QStringLiteral(
        "Your latest speech document edits could not be saved. They are still open here; save again before "
        "closing this flow.");

    FlowWorkAreaModel(FlowWorkAreaHost host, FlowWorkAreaCollaboration collaboration,
                      std::shared_ptr<FlowEditorScheduler> scheduler, double splitFraction,
                      QObject *parent = nullptr);
    ~FlowWorkAreaModel() override;

    // MARK: Inputs the workspace sets
    CollabRole myRole = CollabRole::Owner;
    bool nearbySessionActive() const { return m_nearbySessionActive; }
    void setNearbySessionActive(bool active);
    bool nearbyGuestMode() const { return m_nearbyGuestMode; }
    void setNearbyGuestMode(bool guest);
    bool nearbyGuestReady = false;
    bool isSplitView() const { return m_isSplitView; }
    void setSplitView(bool on);
    FlowResponsiveLayout responsiveLayout;
    bool isSelectionMode = false;
    QSet<CellIndex> selectedCells;

    // MARK: Working grid and flow sync
    const FlowGrid &grid() const { return m_grid; }
    bool isSyncingFlowDataIntoGrid() const { return m_isSyncingFlowDataIntoGrid; }
    bool hasPendingGridSync() const { return m_gridSyncWorkItem && m_gridSyncWorkItem->isActive(); }
    // The only writer of the working grid.
    void setGrid(const FlowGrid &grid);
    // The user's edit of one cell: written into the working grid, then
    // routed to collaboration and the nearby hook.
    void editCell(int row, int col, const QString &text);
    void markFlowDirty();
    void scheduleGridSync();
    void syncGridToFlow();
    void flushGridToFlowForSave();
    // The workspace wrote `flow.flowData` (a remote version, a merge or a
    // refetch): brings the working grid in step without echoing it back.
    void flowDataChanged();
    void renameFlow(const QString &name);
    // The workspace changed `flow.customSegments` itself.
    void customSegmentsChanged();

    // MARK: Cell-edit route and headers
    void onCellChanged(int row, int col, const QString &text);
    QStringList segments() const;
    void setSegments(const QStringList &names);

    // MARK: Save
    void handleSave();
    void handleSaveShortcut();
    bool docPaneIsMounted() const;
    bool splitShown() const { return m_isSplitView && responsiveLayout.splitSupported; }
    std::optional<QString> saveWarning() const { return m_saveWarning; }
    void dismissSaveWarning();

    // MARK: Grid find
    bool showGridFind() const { return m_showGridFind; }
    QString gridFindQuery() const { return m_gridFindQuery; }
    const QList<CellIndex> &gridFindMatches() const { return m_gridFindMatches; }
    int gridFindIndex() const { return m_gridFindIndex; }
    int gridFindFocusToken() const { return m_gridFindFocusToken; }
    int docFindRequest() const { return m_docFindRequest; }
    std::optional<CellIndex> currentGridFindMatch() const;
    void setGridFindQuery(const QString &query);
    void stepGridFind(int delta);
    void closeGridFind();
    void recomputeGridFind();
    void scheduleGridFindRecompute();
    void handleFindShortcut();
    static bool cellMatches(const QString &cell, const QString &trimmedQuery);

    // MARK: Tabs, split and the format bar's target
    QString activeTab() const { return m_activeTab; }
    void setActiveTab(const QString &tab);
    double splitFraction() const { return m_splitFraction; }
    void setSplitFraction(double fraction) { m_splitFraction = fraction; }
    // Ctrl+Alt+S: leave split view and switch tabs in one change.
    void toggleTabShortcut();
    // Ctrl+Shift+S.
    void toggleSplitShortcut();
    // The text view the format bar acts on.
    enum class TextViewKind { None, Cell, SpeechDocument };
    TextViewKind activeTextView() const { return m_activeTextView; }
    void setActiveTextView(TextViewKind kind);
    bool formattingAllowed() const;
    void toggleSelectionMode();
    bool showsFormatBarRow() const { return splitShown() || m_activeTab == kFlowTab; }
    bool canModifyStructure() const { return !m_nearbyGuestMode; }
    bool canEditCells() const { return !m_nearbyGuestMode || nearbyGuestReady; }
    std::optional<double> minCellWidthOverride() const
    {
        return m_isSplitView ? std::optional<double>(200) : std::nullopt;
    }

    // MARK: Sheets
    bool showCloudDocumentSheet = false;
    void setShowCloudDocumentSheet(bool show);
    std::optional<FlowCloudBinding> cloudDocumentBinding;
    // The cloud-document sheet made a document from this flow.
    void cloudDocumentCreated(const FlowCloudBinding &binding);
    // The offline share dialog asked for from elsewhere in the application.
    enum class ShareConnectionMode { Online, Offline };
    enum class OfflineShareAction { Share, Join };
    bool showShareModal = false;
    ShareConnectionMode shareModalInitialMode = ShareConnectionMode::Online;
    OfflineShareAction shareModalOfflineAction = OfflineShareAction::Share;
    QString shareModalOfflineCode;
    void openOfflineShare(bool isNearbyGuestRole, const std::optional<QString> &offlineShareCode);

signals:
    void gridChanged();
    void findChanged();
    void layoutChanged();
    void textViewTargetChanged();
    void saveWarningChanged();
    void sheetsChanged();
    // The keyboard focus should leave the format bar's target.
    void resignTextFocusRequested();

private:
    void gridDidChange(const FlowGrid &oldGrid);
    void reportTabCursor(const QString &tab);
    QCoro::Task<void> captureThenSave(QUuid flowID);
    void finishSave(bool captureFailed);
    FlowGrid mergedIntoGrid(const FlowGrid &incoming) const;
    bool collaborative() const;

    FlowWorkAreaHost m_host;
    FlowWorkAreaCollaboration m_collab;
    std::shared_ptr<FlowEditorScheduler> m_scheduler;

    FlowGrid m_grid;
    // The flow's grid as last copied in either direction: a cell of the
    // working grid that differs from it is an edit not yet in the flow.
    FlowGrid m_lastSynced;
    bool m_isSyncingFlowDataIntoGrid = false;
    bool m_isWritingFlow = false;
    ScheduledHandle m_gridSyncWorkItem;

    bool m_nearbySessionActive = false;
    bool m_nearbyGuestMode = false;
    bool m_isSplitView = false;
    QString m_activeTab = kFlowTab;
    double m_splitFraction = 0.55;
    TextViewKind m_activeTextView = TextViewKind::None;
    std::optional<QString> m_saveWarning;

    bool m_showGridFind = false;
    QString m_gridFindQuery;
    QList<CellIndex> m_gridFindMatches;
    int m_gridFindIndex = 0;
    int m_gridFindFocusToken = 0;
    int m_docFindRequest = 0;
    ScheduledHandle m_gridFindWorkItem;

    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace qs
