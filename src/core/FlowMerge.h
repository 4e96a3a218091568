#pragma once

#include "core/SavedFlow.h"
#include "core/SyncedFlowBaseline.h"

#include <QList>
#include <QString>

#include <optional>

// The pure decisions of the offline three-way merge: base (last agreed with
// the server), local (offline edits) and remote (the server's copy). Texts
// compare as canonically equivalent Unicode, so NFC and NFD spellings of the
// same letters are one value.
namespace qs::FlowMerge {

bool textEqual(const QString &a, const QString &b);
bool valuesEqual(const QString &a, const QString &b);
bool valuesEqual(const QStringList &a, const QStringList &b);
bool valuesEqual(qint64 a, qint64 b);
bool valuesEqual(const QList<qint64> &a, const QList<qint64> &b);
bool valuesEqual(const FlowGrid &a, const FlowGrid &b);
template <typename T>
bool valuesEqual(const std::optional<T> &a, const std::optional<T> &b)
{
    if (!a || !b)
        return !a && !b;
    return valuesEqual(*a, *b);
}

// Local when both sides agree; the changed side when only one changed; the
// remote when both changed differently.
template <typename T>
T threeWayValue(const T &base, const T &local, const T &remote)
{
    if (valuesEqual(local, remote))
        return local;
    if (valuesEqual(local, base))
        return remote;
    if (valuesEqual(remote, base))
        return local;
    return remote;
}

QList<qsizetype> gridShape(const FlowGrid &grid);
// One side changed the grid's shape while the other changed the grid at all:
// a merge of such grids cannot be trusted.
bool hasAmbiguousStructuralGridConflict(const FlowGrid &base, const FlowGrid &local, const FlowGrid &remote);
FlowGrid mergeGrids(const std::optional<FlowGrid> &base, const FlowGrid &local, const FlowGrid &remote);

bool editableContentEqual(const SavedFlow &a, const SavedFlow &b);
bool nonGridEditableContentEqual(const SavedFlow &a, const SavedFlow &b);

// Starts from the remote flow, so every non-editable field is the server's.
SavedFlow mergeEditableDocument(const std::optional<SyncedFlowBaseline> &base,
                                const std::optional<FlowGrid> &legacyGridBase, const SavedFlow &local,
                                const SavedFlow &remote);

} // namespace qs::FlowMerge
