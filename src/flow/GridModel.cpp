#include "flow/GridModel.h"

#include "flow/FlowCellEditorRegistry.h"
#include "flow/FlowColumnLayout.h"
#include "flow/RtfPlainText.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace qs {

namespace {

double clampManualHeight(double height)
{
    return FlowRowLayout::clamp(height);
}

} // namespace

double GridModel::gridGapCount() const
{
    if (columnCount() == 0)
        return 0;
    return double(columnCount() - 1) + (showRowNumbers ? 1 : 0);
}

double GridModel::availableWidth(double viewWidth)
{
    return std::max(0.0, viewWidth - 2 * gridHorizontalMargin);
}

ColumnWidths GridModel::padded(const ColumnWidths &widths, int count)
{
    ColumnWidths result = widths.mid(0, std::max(0, count));
    while (result.size() < count)
        result.append(std::nullopt);
    return result;
}

double GridModel::clampWidth(double width)
{
    return FlowColumnLayout::clamp(width);
}

QList<double> GridModel::resolvedColumnWidths(double available) const
{
    const int count = columnCount();
    QList<double> result;
    result.reserve(count);
    double fixed = 0;
    int flexible = 0;
    for (int i = 0; i < count; ++i) {
        if (i < columnWidths.size() && columnWidths[i]) {
            const double width = clampWidth(*columnWidths[i]);
            fixed += width;
            result.append(width);
        } else {
            ++flexible;
            result.append(-1);
        }
    }
    if (flexible == 0)
        return result;
    const double free = available - rowNumberWidth() - gridGapCount() * gridGap - fixed - addColumnReserve();
    const double share = std::max(effectiveMinCellWidth(), std::floor(free / flexible));
    for (double &width : result)
        if (width < 0)
            width = share;
    return result;
}

double GridModel::totalGridWidth(const QList<double> &widths) const
{
    double sum = 0;
    for (double width : widths)
        sum += width;
    return addColumnReserve() + rowNumberWidth() + gridGapCount() * gridGap + sum;
}

double GridModel::widthSignature(const QList<double> &widths)
{
    double signature = 0;
    for (qsizetype i = 0; i < widths.size(); ++i)
        signature += widths[i] * double(i + 1);
    return signature;
}

void GridModel::setWidth(std::optional<double> width, int column)
{
    if (column < 0 || column >= columnCount())
        return;
    columnWidths = padded(columnWidths, columnCount());
    columnWidths[column] = width ? std::optional<double>(clampWidth(*width)) : std::nullopt;
}

void GridModel::beginResize(int column, const QList<double> &resolved)
{
    columnWidths = padded(columnWidths, columnCount());
    for (int i = 0; i < columnWidths.size(); ++i)
        if (!columnWidths[i])
            columnWidths[i] = clampWidth(i < resolved.size() ? resolved[i] : effectiveMinCellWidth());
    resizingColumn = column;
    resizeBaseWidth = column >= 0 && column < resolved.size() ? resolved[column] : effectiveMinCellWidth();
}

double GridModel::fittedWidth(double widestNeed)
{
    return clampWidth(std::min(maxFittedWidth, std::ceil(widestNeed) + 24));
}

QList<double> GridModel::measuringWidths() const
{
    QList<double> widths;
    for (int i = 0; i < columnCount(); ++i)
        widths.append(i < columnWidths.size() && columnWidths[i] ? clampWidth(*columnWidths[i])
                                                                 : effectiveMinCellWidth());
    return widths;
}

void GridModel::syncWidthsToColumnCount()
{
    if (columnWidths.size() != columnCount())
        columnWidths = padded(columnWidths, columnCount());
}

QString GridModel::newColumnName() const
{
    int number = columnCount() + 1;
    while (segments.contains(QStringLiteral("Column %1").arg(number)))
        ++number;
    return QStringLiteral("Column %1").arg(number);
}

QHash<CellIndex, QList<RemoteCursor>> GridModel::cursorsByCell(bool collaborative,
                                                               const QHash<QString, RemoteCursor> &cursors)
{
    QHash<CellIndex, QList<RemoteCursor>> result;
    if (!collaborative)
        return result;
    for (const RemoteCursor &cursor : cursors) {
        if (cursor.tab != QLatin1String("flow") || !cursor.row || !cursor.col)
            continue;
        result[CellIndex{*cursor.row, *cursor.col}].append(cursor);
    }
    for (auto &list : result)
        std::sort(list.begin(), list.end(), [](const RemoteCursor &a, const RemoteCursor &b) {
            return a.name != b.name ? a.name < b.name : a.id < b.id;
        });
    return result;
}

QHash<CellIndex, int> GridModel::openCommentCounts(bool collaborative, bool showsCommentActions,
                                                   const QList<FlowComment> &comments)
{
    QHash<CellIndex, int> result;
    if (!collaborative || !showsCommentActions)
        return result;
    for (const FlowComment &comment : comments)
        if (!comment.resolved && comment.target != QLatin1String("speech"))
            ++result[CellIndex{comment.row, comment.col}];
    return result;
}

QString GridModel::cursorFlagLabel(const QList<RemoteCursor> &cursors)
{
    if (cursors.isEmpty())
        return {};
    const QString first = cursors.first().name.trimmed().section(QRegularExpression(QStringLiteral("\\s+")), 0, 0);
    if (cursors.size() == 1)
        return first;
    return first + QStringLiteral(" +") + QString::number(cursors.size() - 1);
}

QString GridModel::oversizedCellPreview(const QString &plain)
{
    qsizetype end = std::min(plain.size(), kOversizedPreviewLength);
    if (end > 0 && end < plain.size() && plain[end - 1].isHighSurrogate())
        --end;
    return plain.left(end)
        + QStringLiteral("…\n\n[This cell is too long to edit in the grid (%L1 characters). Its full text is kept.]")
              .arg(plain.size());
}

std::optional<QString> GridModel::sanitizedHeader(const QString &draft)
{
    return FlowColumnLayout::sanitizedHeader(draft);
}

bool GridModel::insertColumn(int position)
{
    if (!canEditStructure() || columnCount() >= maxColumns)
        return false;
    position = std::clamp(position, 0, columnCount());
    const int oldCount = columnCount();
    segments.insert(position, newColumnName());
    for (QStringList &row : grid) {
        while (row.size() < position)
            row.append(QString());
        row.insert(position, QString());
    }
    columnWidths = padded(columnWidths, oldCount);
    columnWidths.insert(position, std::nullopt);
    selection = shiftedSelection(selection, position);
    return true;
}

bool GridModel::deleteColumn(int index)
{
    if (!canEditStructure() || columnCount() < 2 || index < 0 || index >= columnCount())
        return false;
    segments.removeAt(index);
    for (QStringList &row : grid)
        if (row.size() > index)
            row.removeAt(index);
    if (index < columnWidths.size())
        columnWidths.removeAt(index);
    selection = selectionWithoutColumn(selection, index);
    return true;
}

bool GridModel::renameColumn(int index, const QString &draft)
{
    if (!canEditStructure() || index < 0 || index >= columnCount())
        return false;
    const auto name = sanitizedHeader(draft);
    if (!name || *name == segments[index])
        return false;
    segments[index] = *name;
    return true;
}

QSet<CellIndex> GridModel::shiftedSelection(const QSet<CellIndex> &cells, int insertedAt)
{
    QSet<CellIndex> result;
    for (const CellIndex &cell : cells)
        result.insert(cell.col >= insertedAt ? CellIndex{cell.row, cell.col + 1} : cell);
    return result;
}

QSet<CellIndex> GridModel::selectionWithoutColumn(const QSet<CellIndex> &cells, int removedAt)
{
    QSet<CellIndex> result;
    for (const CellIndex &cell : cells) {
        if (cell.col == removedAt)
            continue;
        result.insert(cell.col > removedAt ? CellIndex{cell.row, cell.col - 1} : cell);
    }
    return result;
}

QString GridModel::cellText(int row, int col) const
{
    if (row < 0 || col < 0 || row >= grid.size() || col >= grid[row].size())
        return QString();
    return grid[row][col];
}

std::optional<CellIndex> GridModel::destination(const CellIndex &from, FlowGridKeyMove move, bool *appendsRow) const
{
    if (appendsRow)
        *appendsRow = false;
    const int rows = rowCount();
    const int columns = columnCount();
    auto nextRow = [&](int row, int col) -> std::optional<CellIndex> {
        if (row + 1 < rows)
            return CellIndex{row + 1, col};
        if (canEditStructure() && rows < maxRows) {
            if (appendsRow)
                *appendsRow = true;
            return CellIndex{row + 1, col};
        }
        return std::nullopt;
    };
    switch (move) {
    case FlowGridKeyMove::NextRow:
        return nextRow(from.row, from.col);
    case FlowGridKeyMove::PreviousRow:
        if (from.row >= 1)
            return CellIndex{from.row - 1, from.col};
        return std::nullopt;
    case FlowGridKeyMove::NextColumn:
        if (from.col + 1 < columns)
            return CellIndex{from.row, from.col + 1};
        return nextRow(from.row, 0);
    case FlowGridKeyMove::PreviousColumn:
        if (from.col >= 1)
            return CellIndex{from.row, from.col - 1};
        if (from.row >= 1)
            return CellIndex{from.row - 1, std::max(columns - 1, 0)};
        return std::nullopt;
    }
    return std::nullopt;
}

double GridModel::minCellHeight() const
{
    if (cellHeightMode == QLatin1String("Compact"))
        return 36;
    if (cellHeightMode == QLatin1String("Spacious"))
        return 64;
    return 48;
}

double GridModel::effectiveRowHeight(int row) const
{
    if (auto it = rowHeightOverrides.constFind(row); it != rowHeightOverrides.constEnd())
        return clampManualHeight(*it);
    if (auto it = rowHeights.constFind(row); it != rowHeights.constEnd())
        return *it;
    return minCellHeight();
}

double GridModel::calculateRowHeight(int row, const QList<double> &widths, const Measure &measure) const
{
    double height = minCellHeight();
    if (row < 0 || row >= rowCount())
        return height;
    const QStringList &cells = grid[row];
    const int count = std::min(int(cells.size()), columnCount());
    for (int c = 0; c < count; ++c) {
        const double width = c < widths.size() ? widths[c] : effectiveMinCellWidth();
        if (rtfToPlainText(cells[c]).trimmed().isEmpty())
            continue;
        const double text = measure(cells[c], std::max(40.0, width - 24));
        const double cell = std::max(std::min(text + 20, maxCellHeight), minCellHeight());
        height = std::max(height, cell);
    }
    return height;
}

bool GridModel::updateRowHeight(int row, const QList<double> &widths, const Measure &measure)
{
    const double height = calculateRowHeight(row, widths, measure);
    const double current = rowHeights.value(row, -1);
    if (std::abs(height - current) <= 0.5)
        return false;
    rowHeights.insert(row, height);
    return true;
}

void GridModel::updateAllRowHeights(const QList<double> &widths, const Measure &measure)
{
    for (int row = 0; row < rowCount(); ++row)
        rowHeights.insert(row, calculateRowHeight(row, widths, measure));
}

bool GridModel::applyMeasuredCellHeight(double height, int row, int col, FlowCellEditorRegistry &registry)
{
    if (row < 0 || row >= rowCount())
        return false;
    const double tallest = registry.setContentHeight(height, CellIndex{row, col}, columnCount());
    const double target = std::min(std::max(tallest + 10, minCellHeight()), maxCellHeight);
    if (std::abs(target - rowHeights.value(row, -1)) <= 0.5)
        return false;
    rowHeights.insert(row, target);
    return true;
}

void GridModel::setRowHeight(std::optional<double> height, int row)
{
    if (row < 0 || row >= rowCount())
        return;
    if (!height)
        rowHeightOverrides.remove(row);
    else
        rowHeightOverrides.insert(row, clampManualHeight(*height));
}

bool GridModel::dropHeightsFrom(int count)
{
    const auto removed = rowHeightOverrides.removeIf([count](const auto &entry) { return entry.key() >= count; });
    return removed > 0;
}

void GridModel::toggleCellSelection(const CellIndex &cell)
{
    const bool removing = selection.contains(cell);
    if (removing)
        selection.remove(cell);
    else
        selection.insert(cell);
    qInfo().noquote() << QStringLiteral("🔵 %1 (%2, %3) | Total: %4")
                             .arg(removing ? QStringLiteral("Deselected") : QStringLiteral("Selected"))
                             .arg(cell.row)
                             .arg(cell.col)
                             .arg(selection.size());
}

void GridModel::selectAllInRow(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    for (int col = 0; col < columnCount(); ++col)
        selection.insert(CellIndex{row, col});
    qInfo().noquote() << QStringLiteral("🔵 Selected all cells in Row %1 | Total: %2").arg(row + 1).arg(selection.size());
}

void GridModel::selectAllInColumn(int col)
{
    if (col < 0 || col >= columnCount())
        return;
    for (int row = 0; row < rowCount(); ++row)
        selection.insert(CellIndex{row, col});
    qInfo().noquote()
        << QStringLiteral("🔵 Selected all cells in Column %1 | Total: %2").arg(col + 1).arg(selection.size());
}

void GridModel::clearSelection()
{
    selection.clear();
    qInfo().noquote() << QStringLiteral("🔵 All selections cleared");
}

} // namespace qs
