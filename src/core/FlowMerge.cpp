#include "core/FlowMerge.h"

#include <algorithm>
#include <cstring>

namespace qs::FlowMerge {

namespace {

// A code unit below U+0300 is a starter that never combines with what comes
// before it (no mark, no second half of a composition, no surrogate), so NFC
// of a text is NFC of the part before such a unit followed by NFC of the rest;
// a text made only of such units is its own NFC.
bool isStableBoundary(QStringView text, qsizetype at)
{
    return at == text.size() || text[at].unicode() < 0x300;
}

bool allBelowCombiningMarks(QStringView text)
{
    for (const QChar c : text)
        if (c.unicode() >= 0x300)
            return false;
    return true;
}

} // namespace

bool textEqual(const QString &a, const QString &b)
{
    if (a.constData() == b.constData() && a.size() == b.size())
        return true; // the same storage
    // Only the part between the longest common prefix and suffix can differ;
    // it is widened to stable boundaries and normalized alone, so the cost
    // follows the size of the change, not of the text.
    const QStringView x(a), y(b);
    const qsizetype shorter = std::min(x.size(), y.size());
    // Whole blocks first (memcmp is far faster than a loop of characters).
    constexpr qsizetype kBlock = 512;
    qsizetype prefix = 0;
    while (prefix + kBlock <= shorter
           && std::memcmp(x.data() + prefix, y.data() + prefix, std::size_t(kBlock) * sizeof(QChar)) == 0)
        prefix += kBlock;
    while (prefix < shorter && x[prefix] == y[prefix])
        ++prefix;
    if (prefix == x.size() && x.size() == y.size())
        return true;
    while (prefix > 0 && !(isStableBoundary(x, prefix) && isStableBoundary(y, prefix)))
        --prefix;
    qsizetype suffix = 0;
    while (suffix + kBlock <= shorter - prefix
           && std::memcmp(x.data() + x.size() - suffix - kBlock, y.data() + y.size() - suffix - kBlock,
                          std::size_t(kBlock) * sizeof(QChar))
               == 0)
        suffix += kBlock;
    while (suffix < shorter - prefix && x[x.size() - 1 - suffix] == y[y.size() - 1 - suffix])
        ++suffix;
    // The common suffix starts at the same character in both texts.
    while (suffix > 0 && !isStableBoundary(x, x.size() - suffix))
        --suffix;
    const QStringView middleA = x.sliced(prefix, x.size() - prefix - suffix);
    const QStringView middleB = y.sliced(prefix, y.size() - prefix - suffix);
    if (allBelowCombiningMarks(middleA) && allBelowCombiningMarks(middleB))
        return false; // both are their own NFC and they differ
    return middleA.toString().normalized(QString::NormalizationForm_C)
        == middleB.toString().normalized(QString::NormalizationForm_C);
}

bool valuesEqual(const QString &a, const QString &b)
{
    return textEqual(a, b);
}

bool valuesEqual(const QStringList &a, const QStringList &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!textEqual(a[i], b[i]))
            return false;
    }
    return true;
}

bool valuesEqual(qint64 a, qint64 b)
{
    return a == b;
}

bool valuesEqual(const QList<qint64> &a, const QList<qint64> &b)
{
    return a == b;
}

bool valuesEqual(const FlowGrid &a, const FlowGrid &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype r = 0; r < a.size(); ++r) {
        if (!valuesEqual(a[r], b[r]))
            return false;
    }
    return true;
}

QList<qsizetype> gridShape(const FlowGrid &grid)
{
    QList<qsizetype> shape;
    shape.reserve(grid.size());
    for (const QStringList &row : grid)
        shape.append(row.size());
    return shape;
}

bool hasAmbiguousStructuralGridConflict(const FlowGrid &base, const FlowGrid &local, const FlowGrid &remote)
{
    const auto baseShape = gridShape(base);
    if (gridShape(local) != baseShape && !valuesEqual(remote, base))
        return true;
    if (gridShape(remote) == baseShape)
        return false;
    return !valuesEqual(local, base);
}

FlowGrid mergeGrids(const std::optional<FlowGrid> &base, const FlowGrid &local, const FlowGrid &remote)
{
    static const QString empty;
    const auto cell = [](const FlowGrid &grid, qsizetype r, qsizetype c) -> const QString & {
        if (r < grid.size() && c < grid[r].size())
            return grid[r][c];
        return empty;
    };
    const auto width = [](const FlowGrid &grid, qsizetype r) -> qint64 { return r < grid.size() ? grid[r].size() : 0; };
    const auto mergedDimension = [&](qint64 b, qint64 l, qint64 x) {
        return base ? threeWayValue(b, l, x) : std::max(l, x);
    };
    const FlowGrid noBase;
    const FlowGrid &b = base ? *base : noBase;

    const qint64 rows = mergedDimension(b.size(), local.size(), remote.size());
    FlowGrid merged;
    merged.reserve(rows);
    for (qsizetype r = 0; r < rows; ++r) {
        const qint64 columns = mergedDimension(width(b, r), width(local, r), width(remote, r));
        QStringList row;
        row.reserve(columns);
        for (qsizetype c = 0; c < columns; ++c) {
            const QString &l = cell(local, r, c);
            const QString &x = cell(remote, r, c);
            if (textEqual(l, x))
                row.append(l);
            else if (!base)
                row.append(x.isEmpty() ? l : x); // an empty server cell never erases local text
            else
                row.append(threeWayValue(cell(b, r, c), l, x));
        }
        merged.append(std::move(row));
    }
    return merged;
}

bool nonGridEditableContentEqual(const SavedFlow &a, const SavedFlow &b)
{
    return textEqual(a.name, b.name) && textEqual(a.format, b.format) && valuesEqual(a.customSegments, b.customSegments)
        && valuesEqual(a.customDurations, b.customDurations) && textEqual(a.status, b.status)
        && valuesEqual(a.side, b.side) && valuesEqual(a.startsFirst, b.startsFirst)
        && valuesEqual(a.speechDocContent, b.speechDocContent);
}

bool editableContentEqual(const SavedFlow &a, const SavedFlow &b)
{
    return valuesEqual(a.flowData, b.flowData) && nonGridEditableContentEqual(a, b);
}

SavedFlow mergeEditableDocument(const std::optional<SyncedFlowBaseline> &base,
                                const std::optional<FlowGrid> &legacyGridBase, const SavedFlow &local,
                                const SavedFlow &remote)
{
    SavedFlow merged = remote;
    merged.flowData = mergeGrids(base ? std::optional<FlowGrid>(base->flowData) : legacyGridBase, local.flowData,
                                 remote.flowData);
    if (!base)
        return merged;
    merged.name = threeWayValue(base->name, local.name, remote.name);
    // A baseline written before a format was renamed holds the retired name;
    // compared raw, it would look like a change on both sides and drop a
    // format chosen on this device.
    merged.format = threeWayValue<QString>(CanonicalFlowFormat::canonicalize(base->format), local.format,
                                           remote.format);
    merged.customSegments = threeWayValue(base->customSegments, local.customSegments, remote.customSegments);
    merged.customDurations = threeWayValue(base->customDurations, local.customDurations, remote.customDurations);
    merged.status = threeWayValue(base->status, local.status, remote.status);
    merged.side = threeWayValue(base->side, local.side, remote.side);
    merged.startsFirst = threeWayValue(base->startsFirst, local.startsFirst, remote.startsFirst);
    merged.speechDocContent = threeWayValue(base->speechDocContent, local.speechDocContent, remote.speechDocContent);
    return merged;
}

} // namespace qs::FlowMerge
