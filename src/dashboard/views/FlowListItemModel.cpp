#include "FlowListItemModel.h"

namespace qs {

void FlowListItemModel::setGroups(const dashboard::FlowGroups &groups, const RowFlags &flags)
{
    QList<Item> items;
    const auto addFlows = [&](const QList<SavedFlow> &flows) {
        for (const SavedFlow &flow : flows)
            items.append({Kind::flow, {}, flow, flags.pendingSync.contains(flow.id), false,
                          flags.pinnedIds.contains(dashboard::idText(flow.id)), flags.selected.contains(flow.id)});
    };
    if (groups.grouped) {
        items.append({Kind::groupTitle, QStringLiteral("Pinned"), {}, false, false});
        addFlows(groups.pinned);
        if (!groups.recent.isEmpty()) {
            items.append({Kind::groupTitle, QStringLiteral("Recent"), {}, false, true});
            addFlows(groups.recent);
        }
    } else {
        addFlows(groups.recent);
    }
    beginResetModel();
    m_items = std::move(items);
    m_multiSelect = flags.multiSelect;
    endResetModel();
}

int FlowListItemModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant FlowListItemModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const Item &item = m_items.at(index.row());
    switch (role) {
    case KindRole:
        return int(item.kind);
    case FlowRole:
        return item.kind == Kind::flow ? QVariant::fromValue(item.flow) : QVariant();
    case TitleRole:
        return item.title;
    case PendingSyncRole:
        return item.pendingSync;
    case PinnedRole:
        return item.pinned;
    case SelectedRole:
        return item.selected;
    case MultiSelectRole:
        return m_multiSelect;
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return item.kind == Kind::flow ? item.flow.name : item.title;
    default:
        return {};
    }
}

} // namespace qs
