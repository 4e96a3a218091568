#pragma once

#include <QHashFunctions>
#include <QString>

namespace qs {

// The address of one cell of a flow grid: row (argument) and column (speech).
struct CellIndex {
    int row = 0;
    int col = 0;

    // "row:col", stable wherever a list of cells needs identities.
    QString id() const { return QString::number(row) + QLatin1Char(':') + QString::number(col); }

    bool operator==(const CellIndex &) const = default;
    // Row-major, for sets that must iterate in reading order.
    bool operator<(const CellIndex &other) const
    {
        return row != other.row ? row < other.row : col < other.col;
    }
};

inline size_t qHash(const CellIndex &cell, size_t seed = 0)
{
    return qHashMulti(seed, cell.row, cell.col);
}

} // namespace qs
