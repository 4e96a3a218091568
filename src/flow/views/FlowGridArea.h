#pragma once

#include "flow/FlowCellEditorRegistry.h"
#include "flow/GridModel.h"
#include "flow/views/CellTextEditor.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace qs {

class FlowAddColumnTile;
class FlowColumnResizeHandle;
class FlowEditorModel;
class FlowGridHeaderCell;
class FlowGridRow;
class FlowGridTile;
enum class FlowTileTone;
namespace motion {
struct Curve;
class Tween;
}

// The flow grid: one column per speech, one row per argument. A scroll area
// that makes row widgets only near the viewport and reuses them as rows
// scroll by, so a flow of thousands of rows keeps a screenful of widgets.
// The rules live in `GridModel`; this view draws them and writes every edit
// to the editor at once (its flush has nothing left to write).
class FlowGridArea : public QAbstractScrollArea {
    Q_OBJECT
public:
    FlowGridArea(FlowEditorModel &model, FlowCellEditorRegistry &registry, QWidget *parent = nullptr);
    ~FlowGridArea() override;

    // Column titles of the flow on screen.
    void setSegments(const QStringList &segments);
    // Re-reads the editor's flow and shows what changed.
    void refresh();
    void flush() {}

    // A host that keeps its own working copy of the rows: edits are written
    // through `cellWriter` and rows read from `rowSource` instead of the
    // editor's flow.
    std::function<void(int row, int col, const QString &text)> cellWriter;
    std::function<FlowGrid()> rowSource;

    // Host inputs.
    void setCanModifyStructure(bool can);
    void setCanEditCells(bool can);
    void setMinCellWidthOverride(std::optional<double> width);
    void setFindMatches(const QSet<CellIndex> &matches, std::optional<CellIndex> current);
    // The live session's cursors and comments, shown on the cells of a
    // shared flow. The grid follows the shared collaboration manager itself;
    // this is for hosts and tests that supply their own.
    void setCollaboration(const QHash<QString, RemoteCursor> &cursors, const QList<FlowComment> &comments);
    // Comment badges show only when the host offers comment actions.
    void setShowsCommentActions(bool shows);
    std::function<void(const CellIndex &)> onCommentCell;
    const QHash<CellIndex, QList<RemoteCursor>> &cursorsByCell() const { return m_cursorsByCell; }
    const QHash<CellIndex, int> &openCommentCounts() const { return m_commentCounts; }

    int rowCount() const { return m_grid.rowCount(); }
    int columnCount() const { return m_grid.columnCount(); }
    const GridModel &gridModel() const { return m_grid; }
    // The text view of a cell while its row is on screen.
    FlowGridCell *cell(int row, int col) const;
    // How many row widgets exist (shown or waiting for reuse).
    int rowWidgetCount() const { return int(m_pool.size() + m_shown.size()); }
    // Where the columns are going; shownWidths() is where they are drawn
    // while they ease there.
    QList<double> resolvedWidths() const { return m_resolvedWidths; }
    QList<double> shownWidths() const { return m_widths; }
    // A row's height as drawn (easing towards its effective height).
    double shownRowHeight(int row) const;

    // Column operations and renaming.
    void insertColumn(int position);
    void deleteColumn(int index);
    void beginRenaming(int index);
    void commitHeaderEdit();
    void cancelHeaderEdit();
    std::optional<int> editingHeader() const { return m_editingHeader; }
    FlowGridHeaderCell *headerCell(int index) const;

    // Widths and heights.
    void fitColumn(int index);
    void resetWidth(int index);
    void resetAllWidths();
    void setColumnWidth(std::optional<double> width, int index);
    void fitRow(int row);
    void resetAllRowHeights();
    void setRowHeight(std::optional<double> height, int row);

    // Rows and selection.
    void addRow();
    void toggleCellSelection(const CellIndex &cell);
    void selectAllInRow(int row);
    void selectAllInColumn(int col);
    void clearSelection();

    // Keyboard movement: true when the grid took the key.
    bool handleGridKeyMove(FlowGridKeyMove move, const CellIndex &from);
    // Puts the caret into a cell now, or once its row is on screen.
    void focusCell(const CellIndex &cell);
    std::optional<CellIndex> pendingFocusCell() const { return m_pendingFocus; }
    void scrollToRow(int row);
    bool isScrollAnimating() const;
    // Scrolls the cell's tile to the middle of the view, as far as the
    // content allows; nothing when its row is not built.
    void centerOnCell(const CellIndex &cell);

signals:
    // The user's own edit of a cell (never a write that came from the flow).
    void cellChanged(int row, int col, const QString &text);
    // The cell that has the caret.
    void cellFocused(const CellIndex &cell);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    void relayout();
    void layoutRows();
    // The least scrolling that shows the row, along `curve`.
    void scrollToRow(int row, const motion::Curve &curve);
    int scrollValueShowing(int row) const;
    // Runs `change` and eases the columns from where they are drawn to
    // their new widths.
    void easeWidths(const motion::Curve &curve, const std::function<void()> &change);
    // The same for the heights of `rows`.
    void easeRowHeights(const QList<int> &rows, const motion::Curve &curve, const std::function<void()> &change);
    void fadeSizeBadge(bool shown);
    void bindRow(FlowGridRow *row, int index);
    void bindTile(FlowGridTile *tile, int row, int col);
    FlowGridRow *takeRowWidget();
    void releaseRow(int index);
    void rebuildHeaders();
    void layoutHeaders();
    void cellEdited(FlowGridCell *editor);
    void writeCell(int row, int col, const QString &text);
    void editorHeight(FlowGridCell *editor, double height);
    void scheduleRelayout();
    void scheduleRowRemeasure();
    void applyColumnChange();
    void showColumnMenu(int index, QWidget *anchor, QPoint globalPos);
    double measure(const QString &cell, double width) const;
    GridModel::Measure measurer() const;
    // A quick height from the text's length, for rows not yet measured.
    GridModel::Measure estimator() const;
    QFont cellFont() const;
    FlowTileTone toneFor(const CellIndex &cell) const;
    void syncSelectionToModel();
    // The flow's stored widths and hand-set heights, where the grid holds none.
    void loadStoredLayout();
    void persistColumnWidths();
    void persistRowHeights();
    void resolvePendingFocus(const CellIndex &cell);
    // The "N pt" badge shown while an edge is dragged, at a point of the viewport.
    void showSizeBadge(double size, QPoint at);

    FlowEditorModel &m_model;
    FlowCellEditorRegistry &m_registry;
    GridModel m_grid;
    bool m_canEditCells = true;
    QSet<CellIndex> m_findMatches;
    QHash<QString, RemoteCursor> m_cursors;
    QList<FlowComment> m_comments;
    bool m_showsCommentActions = false;
    QHash<CellIndex, QList<RemoteCursor>> m_cursorsByCell;
    QHash<CellIndex, int> m_commentCounts;
    void rebuildCollaboration();
    std::optional<CellIndex> m_currentFind;

    QList<double> m_widths;
    QList<double> m_resolvedWidths;
    QList<double> m_widthsFrom;
    motion::Tween *m_widthEase = nullptr;
    QHash<int, double> m_heightsFrom;
    motion::Tween *m_heightEase = nullptr;
    motion::Tween *m_scrollX = nullptr;
    motion::Tween *m_scrollY = nullptr;
    motion::Tween *m_badgeFade = nullptr;
    double m_lastSignature = -1;
    QList<double> m_rowTop; // row r spans [m_rowTop[r], m_rowTop[r] + height)
    double m_rowsEnd = 0;
    double m_contentWidth = 0;
    double m_contentHeight = 0;

    QWidget *m_header = nullptr;
    QList<FlowGridHeaderCell *> m_headerCells;
    QList<FlowColumnResizeHandle *> m_columnHandles;
    FlowAddColumnTile *m_addColumn = nullptr;
    QPushButton *m_addRow = nullptr;
    QLabel *m_sizeBadge = nullptr;
    std::optional<int> m_editingHeader;

    QHash<int, FlowGridRow *> m_shown;
    QList<FlowGridRow *> m_pool;

    std::optional<CellIndex> m_pendingFocus;
    std::optional<int> m_resizingRow;
    double m_rowResizeBase = 0;
    QTimer m_remeasure;
    bool m_relayoutQueued = false;
    bool m_inLayout = false;
    bool m_applying = false;
    bool m_shownOnce = false;
    QUuid m_layoutFlowID; // the flow whose layout the grid holds
};

} // namespace qs
