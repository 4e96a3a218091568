#pragma once

#include "flow/FlowEditorServices.h"

#include <QString>

#include <optional>

namespace qs::test {

// Editor services for a view test: a signed-in, online account outside any
// flow room. Saves go to `saveFlow`; fetches never answer; pending writes
// drain at once.
inline FlowEditorServices stubEditorServices(decltype(FlowEditorServices::saveFlow) saveFlow)
{
    FlowEditorServices services;
    services.saveFlow = std::move(saveFlow);
    services.fetchFlow = [](const SavedFlow &, FlowEditorServices::FetchCompletion) {};
    services.fetchSharedFlow = services.fetchFlow;
    services.isFlowPendingSync = [](const QUuid &) { return false; };
    services.visibleAccountID = [] { return std::optional<QString>(QStringLiteral("account")); };
    services.isOfflineMode = [] { return false; };
    services.isOnline = [] { return true; };
    services.currentUserDisplayName = [] { return QStringLiteral("Debater"); };
    services.currentUserEmail = [] { return std::optional<QString>(); };
    services.connect = [] {};
    services.join = [](const SavedFlow &, const QString &) {};
    services.isConnectedAndJoined = [] { return false; };
    services.hasPendingWrites = [] { return false; };
    services.requestCanonicalState = [] {};
    services.queueWholeFlowUpdate = [](const SavedFlow &) {};
    services.flushPendingWrites = [] {};
    services.drainPendingWrites = [](const QUuid &, double, std::function<void()> done) { done(); };
    services.endSession = [](const QUuid &) {};
    return services;
}

} // namespace qs::test
