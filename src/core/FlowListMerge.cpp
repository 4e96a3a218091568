#include "core/FlowListMerge.h"

#include "core/LocalCacheManager.h"

#include <QHash>

#include <algorithm>
#include <utility>

namespace qs {

namespace FlowListIdentity {

Error make(int code)
{
    static const QHash<int, QString> descriptions{
        {SharedFlowWithoutOwner, QStringLiteral("A shared Ziri has no verifiable owner")},
        {ServerOwnersDisagree, QStringLiteral("Two different owners returned the same Ziri identifier")},
        {CachedSharedFlowWithoutOwner, QStringLiteral("A cached shared Ziri has no verifiable owner")},
        {CachedOwnerDisagrees, QStringLiteral("A cached Ziri identifier belongs to a different owner")},
    };
    return Error(Domain, code, descriptions.value(code));
}

} // namespace FlowListIdentity

std::optional<QString> dashboardOwnerID(const SavedFlow &flow, const QString &accountID)
{
    if (const auto routing = flow.routingOwnerId()) {
        const QString trimmed = routing->trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    if (!flow.accessType || flow.accessType->compare(u"owned", Qt::CaseInsensitive) == 0)
        return accountID;
    return std::nullopt;
}

Result<QList<SavedFlow>> mergedDashboardMetadata(const QList<SavedFlow> &serverFlows,
                                                 const QList<SavedFlow> &localFlows,
                                                 const QList<PendingFlowDeletion> &pendingDeletions,
                                                 const QString &accountID)
{
    using namespace FlowListIdentity;
    QHash<QUuid, QList<const PendingFlowDeletion *>> deletionsByID;
    for (const PendingFlowDeletion &deletion : pendingDeletions)
        deletionsByID[deletion.id].append(&deletion);

    QHash<QUuid, std::pair<QString, SavedFlow>> rows;
    for (const SavedFlow &flow : serverFlows) {
        const auto owner = dashboardOwnerID(flow, accountID);
        if (!owner)
            return make(SharedFlowWithoutOwner);
        const auto deletions = deletionsByID.constFind(flow.id);
        if (deletions != deletionsByID.constEnd()) {
            const bool deleted = std::any_of(deletions->begin(), deletions->end(), [&](const PendingFlowDeletion *d) {
                const QString deletionOwner = d->ownerID && !d->ownerID->isEmpty() ? *d->ownerID : accountID;
                return deletionOwner == *owner;
            });
            if (deleted)
                continue;
        }
        const auto held = rows.constFind(flow.id);
        if (held != rows.constEnd() && held->first != *owner)
            return make(ServerOwnersDisagree);
        rows.insert(flow.id, {*owner, flow});
    }
    for (const SavedFlow &flow : localFlows) {
        const auto owner = dashboardOwnerID(flow, accountID);
        if (!owner)
            return make(CachedSharedFlowWithoutOwner);
        const auto held = rows.constFind(flow.id);
        if (held != rows.constEnd()) {
            if (held->first != *owner)
                return make(CachedOwnerDisagrees);
            continue;
        }
        rows.insert(flow.id, {*owner, flow});
    }

    QList<SavedFlow> merged;
    merged.reserve(rows.size());
    for (const auto &row : std::as_const(rows))
        merged.append(row.second);
    // Ties are broken by id so equal times come out in a fixed order.
    std::sort(merged.begin(), merged.end(), [](const SavedFlow &a, const SavedFlow &b) {
        if (a.lastModified != b.lastModified)
            return a.lastModified > b.lastModified;
        return a.id < b.id;
    });
    return merged;
}

} // namespace qs
