#pragma once

#include "core/SavedFlow.h"
#include "flow/CellIndex.h"
#include "flow/CollabKit.h"
#include "richtext/GridKeys.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace qs {

class FlowCellEditorRegistry;

// One entry per column: a fixed width, or none for a flexible column.
using ColumnWidths = QList<std::optional<double>>;

// The flow grid's state and rules, without widgets: column widths and their
// resolution, row heights, column operations, the cell a key move leads to
// and the cell selection. The grid view holds one, feeds it the host's rows
// and titles, and draws what it answers. Main thread.
class GridModel {
public:
    static constexpr double minCellWidth = 148;
    static constexpr double gridGap = 6;
    static constexpr double gridHorizontalMargin = 12;
    static constexpr double maxCellHeight = 640;
    static constexpr double rowNumberGutter = 32;
    static constexpr double addColumnTileWidth = 34;
    static constexpr double minFixedWidth = 96;
    static constexpr double maxFixedWidth = 720;
    static constexpr double minManualHeight = 28;
    static constexpr double maxManualHeight = 640;
    static constexpr double maxFittedWidth = 460;
    static constexpr int maxColumns = 16;
    static constexpr int maxRows = 5000;

    // Inputs from the host.
    QStringList segments;
    FlowGrid grid;
    bool showRowNumbers = true;
    bool canModifyStructure = true;
    bool isCollaborative = false;
    bool roleCanEdit = true;
    std::optional<double> minCellWidthOverride;
    QString cellHeightMode = QStringLiteral("Normal");

    // The grid's own state.
    ColumnWidths columnWidths;
    QHash<int, double> rowHeights;         // measured
    QHash<int, double> rowHeightOverrides; // set by hand
    QSet<CellIndex> selection;
    std::optional<int> resizingColumn;
    double resizeBaseWidth = 0;

    int columnCount() const { return int(segments.size()); }
    int rowCount() const { return int(grid.size()); }

    // MARK: Structure rights
    bool canEditStructure() const { return canModifyStructure && (!isCollaborative || roleCanEdit); }
    bool canAddColumn() const { return canEditStructure() && columnCount() < maxColumns; }

    // MARK: Widths
    double effectiveMinCellWidth() const { return minCellWidthOverride.value_or(minCellWidth); }
    double rowNumberWidth() const { return showRowNumbers ? rowNumberGutter : 0; }
    double gridGapCount() const;
    double addColumnReserve() const { return canAddColumn() ? gridGap + addColumnTileWidth : 0; }
    // The width rows can use in a view `viewWidth` wide: never negative.
    static double availableWidth(double viewWidth);
    static ColumnWidths padded(const ColumnWidths &widths, int count);
    // A non-finite width becomes the narrowest; others are kept to 96...720.
    static double clampWidth(double width);
    QList<double> resolvedColumnWidths(double available) const;
    double totalGridWidth(const QList<double> &widths) const;
    // Changes when one width changes and when two different widths swap.
    static double widthSignature(const QList<double> &widths);
    void setWidth(std::optional<double> width, int column);
    // Freezes every flexible column at its resolved width, so that dragging
    // one edge never reflows the others.
    void beginResize(int column, const QList<double> &resolved);
    void endResize() { resizingColumn.reset(); }
    // A fitted width from the widest line (header need included): 96...460.
    static double fittedWidth(double widestNeed);
    // Widths for measuring: fixed widths, flexible ones at their minimum.
    QList<double> measuringWidths() const;
    // Keeps `columnWidths` in step with a column count changed from outside.
    void syncWidthsToColumnCount();

    // MARK: Columns
    QString newColumnName() const;
    // Titles are single-spaced, trimmed and cut to 48 characters; a blank
    // draft gives none (the old title stays).
    static std::optional<QString> sanitizedHeader(const QString &draft);
    // These change titles, rows, widths and selection together; false when
    // the rules refuse the change (nothing changed then).
    bool insertColumn(int position);
    bool deleteColumn(int index);
    bool renameColumn(int index, const QString &draft);
    static QSet<CellIndex> shiftedSelection(const QSet<CellIndex> &cells, int insertedAt);
    static QSet<CellIndex> selectionWithoutColumn(const QSet<CellIndex> &cells, int removedAt);

    // MARK: Cells
    QString cellText(int row, int col) const;
    // Cells longer than this (UTF-16 units of their characters) are shown
    // as a plain, read-only start: laying out such a paragraph again on
    // every keystroke takes seconds to minutes.
    static constexpr qsizetype kMaxInPlaceCellLength = 65'536;
    static constexpr qsizetype kOversizedPreviewLength = 4'000;
    static bool isOversizedCell(const QString &plain) { return plain.size() > kMaxInPlaceCellLength; }
    // The start of an oversized cell (never cut inside a character), an
    // ellipsis and how much is hidden.
    static QString oversizedCellPreview(const QString &plain);
    // The cell a move from `from` leads to. Sets `*appendsRow` when the
    // destination is a new last row the caller must add first.
    std::optional<CellIndex> destination(const CellIndex &from, FlowGridKeyMove move, bool *appendsRow) const;

    // MARK: Row heights
    double minCellHeight() const;
    double effectiveRowHeight(int row) const;
    // The height of a text at a width: what the grid lays out, injected so
    // the rules can be tested without fonts.
    using Measure = std::function<double(const QString &cell, double width)>;
    double calculateRowHeight(int row, const QList<double> &widths, const Measure &measure) const;
    // Stores the measured height unless it is within 0.5 of the held one;
    // true when it changed.
    bool updateRowHeight(int row, const QList<double> &widths, const Measure &measure);
    void updateAllRowHeights(const QList<double> &widths, const Measure &measure);
    bool applyMeasuredCellHeight(double height, int row, int col, FlowCellEditorRegistry &registry);
    void setRowHeight(std::optional<double> height, int row);
    // Forgets manual heights of rows that no longer exist; true when any went.
    bool dropHeightsFrom(int rowCount);

    // MARK: Collaboration chrome
    // The grid cursors ("flow" tab) of other collaborators per cell, none
    // outside a shared flow. Within a cell ordered by name, then id, so the
    // one whose colour outlines the cell does not change between drawings.
    static QHash<CellIndex, QList<RemoteCursor>> cursorsByCell(bool collaborative,
                                                               const QHash<QString, RemoteCursor> &cursors);
    // Open comment threads per cell (speech-document threads and resolved
    // ones left out), none unless the host shows comment actions.
    static QHash<CellIndex, int> openCommentCounts(bool collaborative, bool showsCommentActions,
                                                   const QList<FlowComment> &comments);
    // The flag over a cell: the first word of the first name, and " +N"
    // for the others in the cell.
    static QString cursorFlagLabel(const QList<RemoteCursor> &cursors);

    // MARK: Selection
    void toggleCellSelection(const CellIndex &cell);
    void selectAllInRow(int row);
    void selectAllInColumn(int col);
    void clearSelection();
};

} // namespace qs
