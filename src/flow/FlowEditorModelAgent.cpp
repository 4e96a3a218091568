#include "flow/FlowEditorModel.h"

#include <QPointer>

#include <algorithm>

// The editor's side of the AI agent: what the AI panel reads and writes
// through the bridge, and the insertion of one reply into a cell.
namespace qs {

namespace {

constexpr int kMaxRows = int(FlowGridSafety::kMaxRows);
constexpr int kMaxColumns = int(FlowGridSafety::kMaxCellsPerRow);

QList<qsizetype> gridShape(const FlowGrid &grid)
{
    QList<qsizetype> shape;
    shape.reserve(grid.size());
    for (const QStringList &row : grid)
        shape.append(row.size());
    return shape;
}

} // namespace

std::optional<QString> FlowEditorModel::agentRefusal() const
{
    if (ownsNearbySession())
        return QStringLiteral("AI editing is unavailable during a nearby Bluetooth session");
    if (isCollaborative(m_editableFlow) && m_services.canEdit && !m_services.canEdit())
        return QStringLiteral("your collaboration role cannot edit this flow");
    return std::nullopt;
}

void FlowEditorModel::markDirty()
{
    bool dirty = false;
    if (!m_hasUnsavedChanges) {
        m_hasUnsavedChanges = true;
        dirty = true;
    }
    if (m_saveStatus != SaveStatus::Unsaved) {
        m_saveStatus = SaveStatus::Unsaved;
        dirty = true;
    }
    if (dirty)
        emit changed();
}

void FlowEditorModel::writeAgentGrid(const FlowGrid &grid)
{
    if (gridShape(grid) != gridShape(m_editableFlow.flowData))
        ++m_structuralEditEpoch;
    m_editableFlow.flowData = grid;
    emit changed();
}

void FlowEditorModel::configureAgentBridge()
{
    QPointer<FlowEditorModel> self(this);
    agentBridge.readContext = [self]() -> std::optional<QSAIFlowContext> {
        return self ? self->readAgentContext() : std::nullopt;
    };
    agentBridge.isCellFocused = [self](int row, int col) {
        return self && self->focusedCell && *self->focusedCell == CellIndex{row, col};
    };
    agentBridge.applyBatchImpl = [self](const FlowEditBatch &batch) {
        return self ? self->applyAgentBatch(batch) : FlowAgentBridge::ApplyResult{};
    };
    agentBridge.undoBatchImpl = [self](const FlowEditUndoRecord &record) {
        return self ? self->undoAgentBatch(record) : QHash<QString, FlowEditState>{};
    };
}

std::optional<QSAIFlowContext> FlowEditorModel::readAgentContext()
{
    flushPendingFlowEditorState();
    QSAIFlowContext context;
    context.flowId = m_editableFlow.id.toString(QUuid::WithoutBraces).toUpper();
    context.name = m_editableFlow.name;
    context.format = m_editableFlow.format.wrappedValue();
    context.flowData = m_editableFlow.flowData;
    context.segments = resolvedColumns();
    QList<CellIndex> selected(selectedCells.cbegin(), selectedCells.cend());
    std::sort(selected.begin(), selected.end()); // reading order, not the set's
    for (const CellIndex &cell : selected) {
        const FlowGrid &grid = m_editableFlow.flowData;
        const bool exists = cell.row >= 0 && cell.row < grid.size() && cell.col >= 0 && cell.col < grid[cell.row].size();
        context.selectedCells.append({cell.row, cell.col, exists ? grid[cell.row][cell.col] : QString()});
    }
    context.side = m_editableFlow.side;
    return context;
}

FlowAgentBridge::ApplyResult FlowEditorModel::applyAgentBatch(const FlowEditBatch &batch)
{
    if (const std::optional<QString> refusal = agentRefusal()) {
        FlowAgentBridge::ApplyResult result;
        for (const FlowCellEdit &edit : batch.edits)
            result.states.insert(edit.id, FlowEditState::SkippedConflict);
        result.toolPayload = {{QStringLiteral("error"), *refusal}};
        return result;
    }
    FlowAgentBridge::Hooks hooks;
    hooks.flushEditors = [this] { flushPendingFlowEditorState(); };
    hooks.readGrid = [this] { return m_editableFlow.flowData; };
    hooks.writeGrid = [this](const FlowGrid &grid) { writeAgentGrid(grid); };
    hooks.markDirty = [this] { markDirty(); };
    hooks.broadcastStructural = [this] {
        if (m_services.queueStructuralUpdate)
            m_services.queueStructuralUpdate(m_editableFlow);
    };
    hooks.broadcastCell = [this](int row, int col, const QString &text) {
        if (m_services.sendCellDelta)
            m_services.sendCellDelta(m_editableFlow, row, col, text);
    };
    hooks.scheduleAutosave = [this] { scheduleCollaborativeAutosave(); };
    return FlowAgentBridge::performApply(batch, int(resolvedColumns().size()), isCollaborative(m_editableFlow),
                                         agentBridge.isCellFocused, hooks);
}

QHash<QString, FlowEditState> FlowEditorModel::undoAgentBatch(const FlowEditUndoRecord &record)
{
    if (agentRefusal()) {
        QHash<QString, FlowEditState> states;
        for (const auto &cell : record.cells)
            states.insert(FlowAgentBridge::cellKey(cell.row, cell.col), FlowEditState::SkippedConflict);
        return states;
    }
    flushPendingFlowEditorState();
    FlowGrid grid = m_editableFlow.flowData;
    const FlowAgentBridge::UndoOutcome outcome = FlowAgentBridge::performUndo(record, grid, agentBridge.isCellFocused);
    if (outcome.restored.isEmpty())
        return outcome.states;
    writeAgentGrid(grid);
    markDirty();
    if (isCollaborative(m_editableFlow)) {
        // Cell by cell; an undo never queues the whole flow.
        if (m_services.sendCellDelta)
            for (const auto &cell : outcome.restored)
                m_services.sendCellDelta(m_editableFlow, cell.row, cell.col, cell.previousContent);
        scheduleCollaborativeAutosave();
    }
    return outcome.states;
}

void FlowEditorModel::insertAIContent(int row, int col, const QString &content)
{
    if (agentRefusal())
        return;
    int widest = 0;
    for (const QStringList &cells : m_editableFlow.flowData)
        widest = std::max(widest, int(cells.size()));
    const int columns = std::clamp(std::max(widest, int(resolvedColumns().size())), 1, kMaxColumns);
    if (row < 0 || row >= kMaxRows || col < 0 || col >= columns)
        return;
    flushPendingFlowEditorState();
    FlowGrid grid = m_editableFlow.flowData;
    while (grid.size() <= row) {
        QStringList cells;
        for (int i = 0; i < columns; ++i)
            cells.append(QString());
        grid.append(cells);
    }
    while (grid[row].size() <= col)
        grid[row].append(QString());
    const QString text = CellContentCodec::appending(content, grid[row][col]);
    if (!fitsInCell(text))
        return;
    grid[row][col] = text;
    writeAgentGrid(grid);
    markDirty();
    if (isCollaborative(m_editableFlow)) {
        // Rows added here travel in the delta's grid shape.
        if (m_services.sendCellDelta)
            m_services.sendCellDelta(m_editableFlow, row, col, grid[row][col]);
        scheduleCollaborativeAutosave();
    }
}

} // namespace qs
