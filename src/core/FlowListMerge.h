#pragma once

#include "core/SavedFlow.h"
#include "platform/Error.h"
#include "platform/Result.h"

#include <QList>

#include <optional>

namespace qs {

// Defined with the cache that journals deletions; only id and ownerID are read.
struct PendingFlowDeletion;

namespace FlowListIdentity {
inline const QString Domain = QStringLiteral("FlowListIdentity");
enum Code : int {
    SharedFlowWithoutOwner = 1,
    ServerOwnersDisagree = 2,
    CachedSharedFlowWithoutOwner = 3,
    CachedOwnerDisagrees = 4,
};
Error make(int code);
} // namespace FlowListIdentity

// The owner a dashboard row belongs to: its trimmed routing owner, else the
// account itself for an own flow (no access type, or "owned" in any case),
// else nothing.
std::optional<QString> dashboardOwnerID(const SavedFlow &flow, const QString &accountID);

// Joins the server's list and the cached rows: the server row wins for every
// flow both know, locally deleted flows awaiting the server are hidden, and
// one id never stands for two owners' flows. Newest first. Pure.
Result<QList<SavedFlow>> mergedDashboardMetadata(const QList<SavedFlow> &serverFlows,
                                                 const QList<SavedFlow> &localFlows,
                                                 const QList<PendingFlowDeletion> &pendingDeletions,
                                                 const QString &accountID);

} // namespace qs
