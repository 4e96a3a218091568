#pragma once

#include "dashboard/DashboardRules.h"

#include <QAbstractListModel>

namespace qs {

// The flow list's rows: group titles ("Pinned", "Recent") and flows.
class FlowListItemModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { KindRole = Qt::UserRole + 1, FlowRole, TitleRole, PendingSyncRole };
    enum class Kind { groupTitle, flow };

    struct Item {
        Kind kind = Kind::flow;
        QString title;
        SavedFlow flow;
        bool pendingSync = false;
        bool extraSpaceAbove = false;
    };

    using QAbstractListModel::QAbstractListModel;

    void setGroups(const dashboard::FlowGroups &groups, const QSet<QUuid> &pendingSync);
    const QList<Item> &items() const { return m_items; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<Item> m_items;
};

} // namespace qs
