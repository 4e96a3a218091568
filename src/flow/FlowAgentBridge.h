#pragma once

#include "core/FlowGridSafety.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace qs {

// One proposed edit of one cell by the AI agent.
struct FlowCellEdit {
    enum class Op { Set, Append };
    QString id;
    Op op = Op::Set;
    int row = 0;
    int col = 0;
    QString content;
    // The text the agent saw in the cell; a `set` over different text is a
    // conflict, so a newer edit is never overwritten.
    std::optional<QString> oldContent;
};

// The agent's edits of one reply, with rows to add first.
struct FlowEditBatch {
    QString id;
    QList<FlowCellEdit> edits;
    int addRows = 0;
    QString rationale;
};

enum class FlowEditState { Pending, Applied, SkippedFocused, SkippedConflict, Dismissed, Undone };
// The case name ("applied", "skippedFocused", ...), as reported back to the AI.
QString flowEditStateName(FlowEditState state);

// What an applied batch changed, for undo.
struct FlowEditUndoRecord {
    struct PriorCell {
        int row = 0;
        int col = 0;
        QString previousContent;
        QString writtenContent;
        QString editID;
    };
    QString batchID;
    int priorRowCount = 0;
    int postApplyRowCount = 0;
    QList<PriorCell> cells;
};

struct QSAISelectedCell {
    int row = 0;
    int col = 0;
    QString content;
};

// The flow as an AI turn reads it.
struct QSAIFlowContext {
    std::optional<QString> flowId;
    QString name;
    QString format;
    FlowGrid flowData;
    QStringList segments;
    QList<QSAISelectedCell> selectedCells;
    // None reads the whole flow; a set limits the reading to those rows.
    std::optional<QSet<int>> readingScopeRows;
    std::optional<QString> side;
};

// Whether a cell's text stays within the 1 MiB (UTF-8) cell cap.
bool fitsInCell(const QString &text);

namespace CellContentCodec {
// `content` after the old cell text on a new line; an RTF cell stays RTF with
// the new text in the attributes of its last character.
QString appending(const QString &content, const QString &oldText);
} // namespace CellContentCodec

// The narrow door between the AI panel and the open flow: the panel calls
// these four callbacks on the main thread; the workspace installs them.
class FlowAgentBridge {
public:
    struct ApplyResult {
        QHash<QString, FlowEditState> states; // by edit id
        std::optional<FlowEditUndoRecord> undo;
        QVariantMap toolPayload;
    };

    std::function<std::optional<QSAIFlowContext>()> readContext;
    std::function<ApplyResult(const FlowEditBatch &)> applyBatchImpl;
    // States by cell key ("row:col"), not by edit id.
    std::function<QHash<QString, FlowEditState>(const FlowEditUndoRecord &)> undoBatchImpl;
    std::function<bool(int row, int col)> isCellFocused;

    // How an apply reaches the workspace's state.
    struct Hooks {
        std::function<void()> flushEditors;
        std::function<FlowGrid()> readGrid;
        std::function<void(const FlowGrid &)> writeGrid;
        std::function<void()> markDirty;
        std::function<void()> broadcastStructural;
        std::function<void(int row, int col, const QString &text)> broadcastCell;
        std::function<void()> scheduleAutosave;
    };
    static ApplyResult performApply(const FlowEditBatch &batch, int segmentsCount, bool isCollaborative,
                                    const std::function<bool(int, int)> &isCellFocused, const Hooks &hooks);

    // Restores the cells of `record` in `grid` that still show what the batch
    // wrote. States are keyed by cell key; `restored` lists the cells
    // written back, in the order they were restored.
    struct UndoOutcome {
        QHash<QString, FlowEditState> states;
        QList<FlowEditUndoRecord::PriorCell> restored; // row, col and the restored text as previousContent
    };
    static UndoOutcome performUndo(const FlowEditUndoRecord &record, FlowGrid &grid,
                                   const std::function<bool(int, int)> &isCellFocused);

    static QString cellKey(int row, int col);
};

} // namespace qs
