#pragma once

#include "core/SavedFlow.h"
#include "core/SyncManager.h"

#include <QColor>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace qs::dashboard {

// ---- sync status chip ----

enum class ChipClick { none, probe, sync };
struct SyncChip {
    bool indicator = false; // "Syncing…": no outline, tooltip or click
    QString icon;
    QString text;
    QColor colour;
    QString help;
    ChipClick click = ChipClick::none;
    bool enabled = true;
    double opacity = 1.0;
};
// The offline flag wins over whatever the sync manager reports.
SyncChip syncChip(bool isOffline, const SyncStatus &status, bool headerSyncDisabled);

// ---- scope chips of the flows page ----

struct ScopeChip {
    QString title;
    std::optional<int> count; // shown only when at least 1
    bool selected = false;
};
QList<ScopeChip> scopeChips(const QList<SavedFlow> &flows, const QSet<QString> &pinnedIds, const QString &scope);

// ---- multi-select action bar ----

struct ActionBarState {
    bool visible = false;
    bool deleting = false;
    QString status;         // "3 selected" or "Deleting 3…"
    bool buttonsEnabled = true;
};
ActionBarState actionBarState(bool multiSelect, int selectedCount, bool isBulkDeleting, bool isBulkExporting,
                              int pendingBulkDeleteCount);

} // namespace qs::dashboard
