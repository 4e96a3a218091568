#pragma once

#include <QList>
#include <QStringList>

#include <optional>

namespace qs {

// A flow's grid: one row per argument line, one cell per column. Rows may
// differ in length.
using FlowGrid = QList<QStringList>;

// The one grid rule shared by the flow record, the .flow file, the flow list
// and live collaboration.
namespace FlowGridSafety {
inline constexpr qsizetype kMaxRows = 5000;
inline constexpr qsizetype kMaxCellsPerRow = 16;
inline constexpr qint64 kMaxCells = 100000;
inline constexpr qint64 kMaxCellBytes = 1048576;
inline constexpr qint64 kMaxGridBytes = 5242880;

// Total UTF-8 bytes of all cells, or nothing when the grid breaks a limit.
std::optional<qint64> utf8ByteCount(const FlowGrid &grid);

// Writes one cell, adding empty rows and padding the row as far as needed
// (row and column must not be negative). True when rows were added.
bool writeCell(FlowGrid &grid, int row, int col, const QString &text);
} // namespace FlowGridSafety

} // namespace qs
