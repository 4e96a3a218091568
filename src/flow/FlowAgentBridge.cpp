#include "flow/FlowAgentBridge.h"

#include "core/JsonDecoding.h"
#include "flow/RtfPlainText.h"
#include "platform/RtfCodec.h"

#include <algorithm>

namespace qs {

namespace {

constexpr int kMaxRows = int(FlowGridSafety::kMaxRows);
constexpr int kMaxColumns = int(FlowGridSafety::kMaxCellsPerRow);
// One reply never adds more rows than this, whatever it asks for.
constexpr int kMaxRowsAddedPerBatch = 50;

// Cells are capped at 1 MiB; their RTF is read no further than that.
rtf::ReadLimits cellReadLimits()
{
    rtf::ReadLimits limits;
    limits.maxBytes = qsizetype(FlowGridSafety::kMaxCellBytes);
    return limits;
}

} // namespace

bool fitsInCell(const QString &text)
{
    return decoding::utf8Size(text) <= FlowGridSafety::kMaxCellBytes;
}

namespace {

QStringList emptyRow(int columns)
{
    QStringList row;
    row.reserve(columns);
    for (int i = 0; i < columns; ++i)
        row.append(QString());
    return row;
}

} // namespace

QString flowEditStateName(FlowEditState state)
{
    switch (state) {
    case FlowEditState::Pending:
        return QStringLiteral("pending");
    case FlowEditState::Applied:
        return QStringLiteral("applied");
    case FlowEditState::SkippedFocused:
        return QStringLiteral("skippedFocused");
    case FlowEditState::SkippedConflict:
        return QStringLiteral("skippedConflict");
    case FlowEditState::Dismissed:
        return QStringLiteral("dismissed");
    case FlowEditState::Undone:
        return QStringLiteral("undone");
    }
    return QStringLiteral("pending");
}

QString CellContentCodec::appending(const QString &content, const QString &oldText)
{
    if (oldText.isEmpty())
        return content;
    if (!isRichCellString(oldText))
        return oldText + QLatin1Char('\n') + content;
    auto read = rtf::read(oldText.toUtf8(), cellReadLimits());
    if (read) {
        AttributedString text = std::move(*read);
        const Attributes last =
            text.isEmpty() ? Attributes{} : text.attributes(text.length() - 1);
        text.append(QLatin1Char('\n') + content, last);
        return QString::fromLatin1(rtf::write(text));
    }
    // RTF the bounded reader refuses: keep its characters, lose its styling.
    return rtfToPlainText(oldText) + QLatin1Char('\n') + content;
}

QString FlowAgentBridge::cellKey(int row, int col)
{
    return QString::number(row) + QLatin1Char(':') + QString::number(col);
}

FlowAgentBridge::ApplyResult FlowAgentBridge::performApply(const FlowEditBatch &batch, int segmentsCount,
                                                           bool isCollaborative,
                                                           const std::function<bool(int, int)> &isCellFocused,
                                                           const Hooks &hooks)
{
    if (hooks.flushEditors)
        hooks.flushEditors();
    FlowGrid grid = hooks.readGrid ? hooks.readGrid() : FlowGrid{};

    int widest = 0;
    for (const QStringList &row : grid)
        widest = std::max(widest, int(row.size()));
    const int columns = std::clamp(grid.isEmpty() ? segmentsCount : std::max(widest, segmentsCount), 1, kMaxColumns);

    const int priorRowCount = int(grid.size());
    if (batch.addRows > 0 && grid.size() <= kMaxRows) {
        const int add = std::min({batch.addRows, kMaxRows - int(grid.size()), kMaxRowsAddedPerBatch});
        for (int i = 0; i < add; ++i)
            grid.append(emptyRow(columns));
    }

    ApplyResult result;
    QList<FlowEditUndoRecord::PriorCell> written;
    int skippedFocused = 0;
    for (const FlowCellEdit &edit : batch.edits) {
        if (edit.row < 0 || edit.row >= kMaxRows || edit.col < 0 || edit.col >= columns) {
            result.states.insert(edit.id, FlowEditState::SkippedConflict);
            continue;
        }
        if (isCellFocused && isCellFocused(edit.row, edit.col)) {
            result.states.insert(edit.id, FlowEditState::SkippedFocused);
            ++skippedFocused;
            continue;
        }
        const QString current = edit.row < grid.size() ? grid[edit.row].value(edit.col) : QString();
        if (edit.op == FlowCellEdit::Op::Set && edit.oldContent && *edit.oldContent != current) {
            // The cell changed since the agent read it: its newer text wins.
            result.states.insert(edit.id, FlowEditState::SkippedConflict);
            continue;
        }
        const QString text =
            edit.op == FlowCellEdit::Op::Set ? edit.content : CellContentCodec::appending(edit.content, current);
        if (!fitsInCell(text)) {
            // Over the cell cap no save or room would take it.
            result.states.insert(edit.id, FlowEditState::SkippedConflict);
            continue;
        }
        while (grid.size() <= edit.row)
            grid.append(emptyRow(columns));
        QStringList &row = grid[edit.row];
        while (row.size() <= edit.col)
            row.append(QString());
        row[edit.col] = text;
        written.append({edit.row, edit.col, current, text, edit.id});
        result.states.insert(edit.id, FlowEditState::Applied);
    }

    QVariantMap states;
    for (auto it = result.states.cbegin(); it != result.states.cend(); ++it)
        states.insert(it.key(), flowEditStateName(it.value()));

    const bool rowsChanged = grid.size() != priorRowCount;
    if (written.isEmpty() && !rowsChanged) {
        result.toolPayload = {{QStringLiteral("status"), QStringLiteral("nothing_applied")},
                              {QStringLiteral("states"), states},
                              {QStringLiteral("note"),
                               QStringLiteral("cells were focused or out of bounds — tell the user")}};
        return result;
    }

    if (hooks.writeGrid)
        hooks.writeGrid(grid);
    if (hooks.markDirty)
        hooks.markDirty();
    if (isCollaborative) {
        if (rowsChanged && hooks.broadcastStructural)
            hooks.broadcastStructural();
        if (hooks.broadcastCell)
            for (const auto &cell : written)
                hooks.broadcastCell(cell.row, cell.col, cell.writtenContent);
        if (hooks.scheduleAutosave)
            hooks.scheduleAutosave();
    }

    result.undo = FlowEditUndoRecord{batch.id, priorRowCount, int(grid.size()), written};
    result.toolPayload = {{QStringLiteral("status"), QStringLiteral("applied")},
                          {QStringLiteral("applied"), int(written.size())},
                          {QStringLiteral("states"), states}};
    if (skippedFocused > 0) {
        result.toolPayload.insert(QStringLiteral("skipped_focused"), skippedFocused);
        result.toolPayload.insert(QStringLiteral("note"),
                                  QStringLiteral("some cells were being edited by the user — mention it"));
    }
    return result;
}

FlowAgentBridge::UndoOutcome FlowAgentBridge::performUndo(const FlowEditUndoRecord &record, FlowGrid &grid,
                                                          const std::function<bool(int, int)> &isCellFocused)
{
    // Writes grouped by cell, keys in order of first appearance.
    QStringList keys;
    QHash<QString, QList<FlowEditUndoRecord::PriorCell>> writes;
    for (const auto &cell : record.cells) {
        const QString key = cellKey(cell.row, cell.col);
        auto it = writes.find(key);
        if (it == writes.end()) {
            keys.append(key);
            it = writes.insert(key, {});
        }
        it->append(cell);
    }

    UndoOutcome outcome;
    for (qsizetype k = keys.size() - 1; k >= 0; --k) {
        const QString &key = keys[k];
        const QList<FlowEditUndoRecord::PriorCell> &cellWrites = writes[key];
        const FlowEditUndoRecord::PriorCell &last = cellWrites.last();
        if (last.row < 0 || last.col < 0 || last.row >= grid.size() || last.col >= grid[last.row].size()) {
            outcome.states.insert(key, FlowEditState::SkippedConflict);
            continue;
        }
        if (isCellFocused && isCellFocused(last.row, last.col)) {
            outcome.states.insert(key, FlowEditState::SkippedFocused);
            continue;
        }
        if (grid[last.row][last.col] != last.writtenContent) {
            // Someone changed the cell since: their text stays.
            outcome.states.insert(key, FlowEditState::SkippedConflict);
            continue;
        }
        QString value = last.previousContent;
        for (qsizetype i = cellWrites.size() - 2; i >= 0; --i) {
            if (cellWrites[i].writtenContent != value)
                break;
            value = cellWrites[i].previousContent;
        }
        grid[last.row][last.col] = value;
        outcome.states.insert(key, FlowEditState::Undone);
        outcome.restored.append({last.row, last.col, value, last.writtenContent, last.editID});
    }
    return outcome;
}

} // namespace qs
