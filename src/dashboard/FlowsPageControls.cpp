#include "FlowsPageControls.h"

#include "dashboard/DashboardMetrics.h"
#include "dashboard/DashboardPalette.h"
#include "dashboard/DashboardRules.h"
#include "dashboard/FlowListQuery.h"

namespace qs::dashboard {

namespace {

SyncChip offlineChip()
{
    return {false, QStringLiteral("wifi.slash"), QStringLiteral("Offline"), DashboardPalette::pendingAmber(),
            QStringLiteral("Offline — edits save locally and sync when you reconnect. Click to retry now."),
            ChipClick::probe};
}

} // namespace

SyncChip syncChip(bool isOffline, const SyncStatus &status, bool headerSyncDisabled)
{
    if (isOffline)
        return offlineChip();
    switch (status.kind) {
    case SyncStatus::Kind::Pending: {
        const QString n = QString::number(status.count);
        return {false, QStringLiteral("arrow.triangle.2.circlepath"), n + QStringLiteral(" pending"),
                DashboardPalette::pendingAmber(),
                n + QStringLiteral(" flow") + (status.count == 1 ? QString() : QStringLiteral("s"))
                    + QStringLiteral(" waiting to sync. Click to sync now."),
                ChipClick::sync};
    }
    case SyncStatus::Kind::Error:
        return {false, QStringLiteral("exclamationmark.triangle"), QStringLiteral("Sync issue"),
                DashboardPalette::errorInk(), status.message + QStringLiteral(" — click to retry."), ChipClick::sync};
    case SyncStatus::Kind::Synced:
        return {false,
                QStringLiteral("checkmark"),
                QStringLiteral("Synced"),
                DashboardPalette::tertiary(),
                QStringLiteral("All flows synced. Click to refresh."),
                ChipClick::sync,
                !headerSyncDisabled,
                headerSyncDisabled ? 0.5 : 1.0};
    case SyncStatus::Kind::Syncing:
        return {true, QString(), QStringLiteral("Syncing…"), DashboardPalette::secondary(), QString(), ChipClick::none,
                false};
    case SyncStatus::Kind::Offline:
        return offlineChip();
    }
    return offlineChip();
}

QList<ScopeChip> scopeChips(const QList<SavedFlow> &flows, const QSet<QString> &pinnedIds, const QString &scope)
{
    QList<ScopeChip> chips{{QStringLiteral("All"), std::nullopt},
                           {QStringLiteral("Starred"),
                            flowquery::starredCount(flows, QStringList(pinnedIds.begin(), pinnedIds.end()))},
                           {QStringLiteral("Shared"), sharedFlowsCount(flows)}};
    for (ScopeChip &chip : chips)
        chip.selected = chip.title == scope;
    return chips;
}

ActionBarState actionBarState(bool multiSelect, int selectedCount, bool isBulkDeleting, bool isBulkExporting,
                              int pendingBulkDeleteCount)
{
    ActionBarState state;
    state.visible = multiSelect && selectedCount > 0;
    state.deleting = isBulkDeleting;
    state.status = isBulkDeleting ? QStringLiteral("Deleting %1…").arg(pendingBulkDeleteCount)
                                  : QStringLiteral("%1 selected").arg(selectedCount);
    state.buttonsEnabled = !isBulkDeleting && !isBulkExporting;
    return state;
}

} // namespace qs::dashboard
