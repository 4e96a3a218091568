#include "flow/FlowWorkAreaModel.h"

#include "core/JsonDecoding.h"
#include "flow/RtfPlainText.h"

#include <QPointer>

#include <algorithm>

namespace qs {

namespace {

QList<int> rowShape(const FlowGrid &grid)
{
    QList<int> shape;
    shape.reserve(grid.size());
    for (const QStringList &row : grid)
        shape.append(int(row.size()));
    return shape;
}

bool hasCell(const FlowGrid &grid, int row, int col)
{
    return row >= 0 && row < grid.size() && col >= 0 && col < grid[row].size();
}

} // namespace

QString impliedMode(CollabRole role)
{
    return CollabRoles::canEdit(role) ? QStringLiteral("editing") : QStringLiteral("viewing");
}

FlowWorkAreaModel::FlowWorkAreaModel(FlowWorkAreaHost host, FlowWorkAreaCollaboration collaboration,
                                     std::shared_ptr<FlowEditorScheduler> scheduler, double splitFraction,
                                     QObject *parent)
    : QObject(parent), m_host(std::move(host)), m_collab(std::move(collaboration)),
      m_scheduler(std::move(scheduler)), m_splitFraction(splitFraction)
{
    const SavedFlow &flow = m_host.flow();
    m_grid = flow.flowData;
    m_lastSynced = flow.flowData;
}

FlowWorkAreaModel::~FlowWorkAreaModel()
{
    *m_alive = false;
    if (m_gridSyncWorkItem)
        m_gridSyncWorkItem->stop();
    if (m_gridFindWorkItem)
        m_gridFindWorkItem->stop();
}

bool FlowWorkAreaModel::collaborative() const
{
    return isCollaborative(m_host.flow());
}

// MARK: Working grid and flow sync

void FlowWorkAreaModel::markFlowDirty()
{
    if (!m_host.hasUnsavedChanges())
        m_host.setHasUnsavedChanges(true);
    if (m_host.saveStatus() != SaveStatus::Unsaved)
        m_host.setSaveStatus(SaveStatus::Unsaved);
}

void FlowWorkAreaModel::setGrid(const FlowGrid &grid)
{
    if (grid == m_grid)
        return;
    const FlowGrid old = std::exchange(m_grid, grid);
    gridDidChange(old);
}

void FlowWorkAreaModel::editCell(int row, int col, const QString &text)
{
    if (row < 0 || col < 0)
        return;
    FlowGrid next = m_grid;
    while (next.size() <= row)
        next.append(QStringList());
    QStringList &cells = next[row];
    while (cells.size() <= col)
        cells.append(QString());
    if (cells[col] == text && next == m_grid)
        return;
    cells[col] = text;
    setGrid(next);
    onCellChanged(row, col, text);
}

void FlowWorkAreaModel::gridDidChange(const FlowGrid &oldGrid)
{
    scheduleGridSync();
    if (m_showGridFind && !m_gridFindQuery.trimmed().isEmpty())
        scheduleGridFindRecompute();
    emit gridChanged();
    if (m_host.isApplyingRemoteUpdate() || m_isSyncingFlowDataIntoGrid)
        return;
    if (m_nearbyGuestMode) {
        if (m_host.hasUnsavedChanges())
            m_host.setHasUnsavedChanges(false);
        if (m_host.saveStatus() != SaveStatus::Nearby)
            m_host.setSaveStatus(SaveStatus::Nearby);
    } else {
        markFlowDirty();
    }
    if (rowShape(oldGrid) != rowShape(m_grid))
        m_host.onStructuralEdit();
    if (collaborative()) {
        m_host.onCollaborativeEdit();
        if (oldGrid.size() != m_grid.size()) {
            flushGridToFlowForSave();
            m_collab.queueLocalFlowUpdate(m_host.flow(), false);
        }
    }
}

void FlowWorkAreaModel::scheduleGridSync()
{
    if (m_gridSyncWorkItem)
        m_gridSyncWorkItem->stop();
    QPointer<FlowWorkAreaModel> self(this);
    m_gridSyncWorkItem = m_scheduler->once(kGridSyncDelay, [self] {
        if (self)
            self->syncGridToFlow();
    });
}

void FlowWorkAreaModel::syncGridToFlow()
{
    if (m_host.flow().flowData == m_grid)
        return;
    m_lastSynced = m_grid;
    {
        // The workspace may report its flow changed after each cell it
        // writes; those partial states are our own write, not news.
        const bool wasWriting = std::exchange(m_isWritingFlow, true);
        m_host.writeFlowData(m_grid);
        m_host.writeLastModified(QDateTime::currentDateTimeUtc());
        m_isWritingFlow = wasWriting;
    }
}

void FlowWorkAreaModel::flushGridToFlowForSave()
{
    if (m_gridSyncWorkItem) {
        m_gridSyncWorkItem->stop();
        m_gridSyncWorkItem.reset();
    }
    syncGridToFlow();
}

// A write of the flow's cells from outside keeps the edits of the working
// grid that have not reached the flow yet (cells that differ from the last
// synced grid): a remote change of one cell never undoes a local edit of
// another that was still waiting for its delayed copy.
FlowGrid FlowWorkAreaModel::mergedIntoGrid(const FlowGrid &incoming) const
{
    FlowGrid built = incoming;
    // A change of columns moves every cell after it: positions no longer
    // name the same cells, so the incoming grid stands as it is. The grid's
    // own column changes are made on the working grid and carry its edits.
    const int rows = int(std::min(incoming.size(), m_lastSynced.size()));
    for (int r = 0; r < rows; ++r)
        if (incoming[r].size() != m_lastSynced[r].size())
            return built;
    for (int r = 0; r < m_grid.size(); ++r) {
        const bool rowAddedLocally = r >= m_lastSynced.size();
        if (r >= built.size()) {
            if (!rowAddedLocally)
                continue; // the flow dropped this row
            built.append(m_grid[r]);
            continue;
        }
        for (int c = 0; c < m_grid[r].size(); ++c) {
            const bool pending = !hasCell(m_lastSynced, r, c) || m_lastSynced[r][c] != m_grid[r][c];
            if (!pending)
                continue;
            QStringList &cells = built[r];
            while (cells.size() <= c)
                cells.append(QString());
            cells[c] = m_grid[r][c];
        }
    }
    return built;
}

void FlowWorkAreaModel::flowDataChanged()
{
    if (m_isWritingFlow)
        return;
    const FlowGrid &incoming = m_host.flow().flowData;
    const FlowGrid built = mergedIntoGrid(incoming);
    m_lastSynced = incoming;
    if (built == m_grid)
        return;
    // The change came from the flow: the grid handler must neither mark it
    // nor send it back.
    const bool wasSyncing = std::exchange(m_isSyncingFlowDataIntoGrid, true);
    setGrid(built);
    m_isSyncingFlowDataIntoGrid = wasSyncing;
}

void FlowWorkAreaModel::renameFlow(const QString &name)
{
    if (name == m_host.flow().name)
        return;
    m_host.writeName(name);
    if (m_host.isApplyingRemoteUpdate() || m_isSyncingFlowDataIntoGrid)
        return;
    markFlowDirty();
    if (collaborative()) {
        flushGridToFlowForSave();
        m_collab.queueLocalFlowUpdate(m_host.flow(), false);
    }
}

void FlowWorkAreaModel::customSegmentsChanged()
{
    if (m_host.isApplyingRemoteUpdate() || m_isSyncingFlowDataIntoGrid)
        return;
    if (m_nearbyGuestMode)
        return;
    markFlowDirty();
    m_host.onStructuralEdit();
    if (!collaborative())
        return;
    m_host.onCollaborativeEdit();
    flushGridToFlowForSave();
    m_collab.queueLocalFlowUpdate(m_host.flow(), false);
}

// MARK: Cell-edit route and headers

void FlowWorkAreaModel::onCellChanged(int row, int col, const QString &text)
{
    if (m_host.isApplyingRemoteUpdate() || m_isSyncingFlowDataIntoGrid)
        return;
    const SavedFlow &flow = m_host.flow();
    if (isCollaborative(flow)) {
        // The shape the edit was made against is the working grid's: the
        // flow's copy trails it by the sync delay and would misplace a cell
        // typed into a row added a moment ago.
        m_collab.queueDelta(decoding::upperUuidText(flow.id), flow.routingOwnerId(), flow.routingFlowPath(), row, col,
                            text, flow.rev, rowShape(m_grid));
        m_collab.noteLocalTyping(row, col, QStringLiteral("flow"), impliedMode(myRole));
    }
    m_host.onNearbyCellEdit(row, col, text);
}

QStringList FlowWorkAreaModel::segments() const
{
    const SavedFlow &flow = m_host.flow();
    if (flow.customSegments && !flow.customSegments->isEmpty())
        return *flow.customSegments;
    return m_host.builtInSegments(flow);
}

void FlowWorkAreaModel::setSegments(const QStringList &names)
{
    const QStringList next = names.mid(0, kMaxSegments);
    if (next.isEmpty())
        return;
    const SavedFlow &flow = m_host.flow();
    if (flow.customSegments && *flow.customSegments == next)
        return;
    if (!flow.customDurations || flow.customDurations->isEmpty()) {
        m_host.writeCustomSegments(next);
        customSegmentsChanged();
        return;
    }
    const QStringList oldNames =
        flow.customSegments && !flow.customSegments->isEmpty() ? *flow.customSegments : m_host.builtInSegments(flow);
    const QList<qint64> &durations = *flow.customDurations;
    QHash<QString, qint64> byName;
    for (int i = 0; i < oldNames.size(); ++i) {
        if (byName.contains(oldNames[i]))
            continue;
        byName.insert(oldNames[i], i < durations.size() ? std::clamp<qint64>(durations[i], 15, 3600)
                                                        : kDefaultSpeechSeconds);
    }
    QList<qint64> nextDurations;
    for (const QString &name : next)
        nextDurations.append(byName.value(name, kDefaultSpeechSeconds));
    m_host.writeCustomDurations(nextDurations);
    m_host.writeCustomSegments(next);
    customSegmentsChanged();
}

// MARK: Save

bool FlowWorkAreaModel::docPaneIsMounted() const
{
    return splitShown() || m_activeTab == kDocsTab;
}

void FlowWorkAreaModel::handleSave()
{
    m_host.flushPendingEditors();
    flushGridToFlowForSave();
    const QUuid flowID = m_host.flow().id;
    if (!m_host.hasUnflushedDraft(flowID)) {
        finishSave(false);
        return;
    }
    captureThenSave(flowID);
}

QCoro::Task<void> FlowWorkAreaModel::captureThenSave(QUuid flowID)
{
    std::weak_ptr<bool> alive = m_alive;
    auto capture = m_host.captureLatestDraft(flowID);
    const SpeechDraftCaptureOutcome outcome = co_await capture;
    if (alive.expired())
        co_return;
    finishSave(outcome == SpeechDraftCaptureOutcome::Failed);
}

void FlowWorkAreaModel::finishSave(bool captureFailed)
{
    if (!captureFailed) {
        m_host.onSave({});
        return;
    }
    // The rest of the flow is saved, but the speech document is not: the
    // flow must not read "Saved" while the newest speech text is only here.
    QPointer<FlowWorkAreaModel> self(this);
    m_host.onSave([self] {
        if (!self)
            return;
        self->m_host.setHasUnsavedChanges(true);
        self->m_host.setSaveStatus(SaveStatus::Unsaved);
    });
    m_saveWarning = kSpeechCaptureFailedMessage;
    emit saveWarningChanged();
}

void FlowWorkAreaModel::dismissSaveWarning()
{
    if (!m_saveWarning)
        return;
    m_saveWarning.reset();
    emit saveWarningChanged();
}

void FlowWorkAreaModel::handleSaveShortcut()
{
    if (m_nearbyGuestMode) {
        handleSave();
        return;
    }
    if (m_host.flushFrontCaseDocument)
        m_host.flushFrontCaseDocument();
    handleSave();
}

// MARK: Grid find

std::optional<CellIndex> FlowWorkAreaModel::currentGridFindMatch() const
{
    if (!m_showGridFind || m_gridFindIndex < 0 || m_gridFindIndex >= m_gridFindMatches.size())
        return std::nullopt;
    return m_gridFindMatches[m_gridFindIndex];
}

void FlowWorkAreaModel::setGridFindQuery(const QString &query)
{
    if (query == m_gridFindQuery)
        return;
    m_gridFindQuery = query;
    m_gridFindIndex = 0;
    recomputeGridFind();
}

bool FlowWorkAreaModel::cellMatches(const QString &cell, const QString &trimmedQuery)
{
    // Canonically equal texts match; letter case does not count, accents do.
    const QString text = rtfToPlainText(cell).normalized(QString::NormalizationForm_C);
    return text.contains(trimmedQuery.normalized(QString::NormalizationForm_C), Qt::CaseInsensitive);
}

void FlowWorkAreaModel::recomputeGridFind()
{
    const QString q = m_gridFindQuery.trimmed();
    if (q.isEmpty()) {
        m_gridFindMatches.clear();
        m_gridFindIndex = 0;
        emit findChanged();
        return;
    }
    QList<CellIndex> matches;
    for (int r = 0; r < m_grid.size(); ++r)
        for (int c = 0; c < m_grid[r].size(); ++c)
            if (cellMatches(m_grid[r][c], q))
                matches.append({r, c});
    m_gridFindMatches = std::move(matches);
    m_gridFindIndex = m_gridFindMatches.isEmpty() ? 0 : std::min(m_gridFindIndex, int(m_gridFindMatches.size()) - 1);
    emit findChanged();
}

void FlowWorkAreaModel::stepGridFind(int delta)
{
    const int count = int(m_gridFindMatches.size());
    if (count == 0)
        return;
    m_gridFindIndex = ((m_gridFindIndex + delta) % count + count) % count;
    emit findChanged();
}

void FlowWorkAreaModel::closeGridFind()
{
    if (m_gridFindWorkItem) {
        m_gridFindWorkItem->stop();
        m_gridFindWorkItem.reset();
    }
    m_showGridFind = false;
    m_gridFindQuery.clear();
    m_gridFindMatches.clear();
    m_gridFindIndex = 0;
    emit findChanged();
}

void FlowWorkAreaModel::scheduleGridFindRecompute()
{
    if (m_gridFindWorkItem)
        m_gridFindWorkItem->stop();
    QPointer<FlowWorkAreaModel> self(this);
    m_gridFindWorkItem = m_scheduler->once(kGridFindDelay, [self] {
        if (self)
            self->recomputeGridFind();
    });
}

void FlowWorkAreaModel::handleFindShortcut()
{
    const bool docsSide = splitShown() ? m_activeTextView == TextViewKind::SpeechDocument : m_activeTab == kDocsTab;
    if (docsSide) {
        ++m_docFindRequest;
        emit findChanged();
        return;
    }
    m_showGridFind = true;
    ++m_gridFindFocusToken;
    recomputeGridFind();
}

// MARK: Tabs, split and the format bar's target

void FlowWorkAreaModel::reportTabCursor(const QString &tab)
{
    if (collaborative())
        m_collab.sendCursor(std::nullopt, std::nullopt, tab, impliedMode(myRole), false);
}

void FlowWorkAreaModel::setActiveTab(const QString &tab)
{
    if (tab == m_activeTab)
        return;
    m_activeTab = tab;
    reportTabCursor(tab == kDocsTab ? QStringLiteral("speech") : QStringLiteral("flow"));
    emit layoutChanged();
}

void FlowWorkAreaModel::setSplitView(bool on)
{
    if (on == m_isSplitView)
        return;
    m_isSplitView = on;
    if (!on && m_activeTextView == TextViewKind::SpeechDocument) {
        m_activeTextView = TextViewKind::None;
        emit textViewTargetChanged();
    }
    reportTabCursor(on || m_activeTab != kDocsTab ? QStringLiteral("flow") : QStringLiteral("speech"));
    emit layoutChanged();
}

void FlowWorkAreaModel::toggleTabShortcut()
{
    if (m_isSplitView)
        setSplitView(false);
    setActiveTab(m_activeTab == kFlowTab ? kDocsTab : kFlowTab);
}

void FlowWorkAreaModel::toggleSplitShortcut()
{
    setSplitView(!m_isSplitView);
}

void FlowWorkAreaModel::setActiveTextView(TextViewKind kind)
{
    if (kind == m_activeTextView)
        return;
    m_activeTextView = kind;
    emit textViewTargetChanged();
}

bool FlowWorkAreaModel::formattingAllowed() const
{
    const bool roleCanEdit = collaborative() ? CollabRoles::canEdit(myRole) : true;
    if (!m_nearbyGuestMode)
        return roleCanEdit;
    if (!nearbyGuestReady)
        return false;
    return roleCanEdit && m_activeTextView == TextViewKind::Cell;
}

void FlowWorkAreaModel::toggleSelectionMode()
{
    isSelectionMode = !isSelectionMode;
    if (!isSelectionMode)
        selectedCells.clear();
    emit layoutChanged();
}

void FlowWorkAreaModel::setNearbySessionActive(bool active)
{
    m_nearbySessionActive = active;
    if (active && showCloudDocumentSheet)
        setShowCloudDocumentSheet(false);
}

void FlowWorkAreaModel::setNearbyGuestMode(bool guest)
{
    const bool entering = guest && !m_nearbyGuestMode;
    m_nearbyGuestMode = guest;
    if (entering) {
        emit resignTextFocusRequested();
        if (m_activeTextView != TextViewKind::None) {
            m_activeTextView = TextViewKind::None;
            emit textViewTargetChanged();
        }
    }
    emit layoutChanged();
}

void FlowWorkAreaModel::setShowCloudDocumentSheet(bool show)
{
    if (show == showCloudDocumentSheet)
        return;
    showCloudDocumentSheet = show;
    emit sheetsChanged();
}

void FlowWorkAreaModel::cloudDocumentCreated(const FlowCloudBinding &binding)
{
    // A document made while a nearby session runs is not this flow's to keep.
    if (m_nearbySessionActive)
        return;
    cloudDocumentBinding = binding;
    m_host.storeCloudBinding(binding, m_host.flow().id);
    m_host.onSave({});
    emit sheetsChanged();
}

void FlowWorkAreaModel::openOfflineShare(bool isNearbyGuestRole, const std::optional<QString> &offlineShareCode)
{
    shareModalInitialMode = ShareConnectionMode::Offline;
    shareModalOfflineAction = isNearbyGuestRole ? OfflineShareAction::Join : OfflineShareAction::Share;
    shareModalOfflineCode = offlineShareCode.value_or(QString());
    showShareModal = true;
    emit sheetsChanged();
}

} // namespace qs
