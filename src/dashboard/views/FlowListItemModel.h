#pragma once

#include "dashboard/DashboardRules.h"

#include <QAbstractListModel>

namespace qs {

// The flow list's rows: group titles ("Pinned", "Recent") and flows.
class FlowListItemModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { KindRole = Qt::UserRole + 1, FlowRole, TitleRole, PendingSyncRole, PinnedRole, SelectedRole, MultiSelectRole };
    enum class Kind { groupTitle, flow };

    struct Item {
        Kind kind = Kind::flow;
        QString title;
        SavedFlow flow;
        bool pendingSync = false;
        bool extraSpaceAbove = false;
        bool pinned = false;
        bool selected = false;
    };

    // The row flags the list computes besides the groups.
    struct RowFlags {
        QSet<QUuid> pendingSync;
        QSet<QString> pinnedIds; // id texts
        QSet<QUuid> selected;
        bool multiSelect = false;
    };

    using QAbstractListModel::QAbstractListModel;

    void setGroups(const dashboard::FlowGroups &groups, const RowFlags &flags);
    bool multiSelect() const { return m_multiSelect; }
    const QList<Item> &items() const { return m_items; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<Item> m_items;
    bool m_multiSelect = false;
};

} // namespace qs
