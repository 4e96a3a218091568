#include "core/FlowGridSafety.h"

#include "core/JsonDecoding.h"

namespace qs::FlowGridSafety {

std::optional<qint64> utf8ByteCount(const FlowGrid &grid)
{
    if (grid.size() > kMaxRows)
        return std::nullopt;
    qint64 cells = 0;
    qint64 bytes = 0;
    for (const QStringList &row : grid) {
        if (row.size() > kMaxCellsPerRow)
            return std::nullopt;
        cells += row.size();
        if (cells > kMaxCells)
            return std::nullopt;
        for (const QString &cell : row) {
            const qint64 size = decoding::utf8Size(cell);
            if (size > kMaxCellBytes)
                return std::nullopt;
            bytes += size;
            if (bytes > kMaxGridBytes)
                return std::nullopt;
        }
    }
    return bytes;
}

bool writeCell(FlowGrid &grid, int row, int col, const QString &text)
{
    const bool grew = grid.size() <= row;
    while (grid.size() <= row)
        grid.append(QStringList());
    while (grid[row].size() <= col)
        grid[row].append(QString());
    grid[row][col] = text;
    return grew;
}

} // namespace qs::FlowGridSafety
