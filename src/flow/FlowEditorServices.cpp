#include "flow/FlowEditorServices.h"

#include "core/LocalCacheManager.h"
#include "core/SyncManager.h"
#include "core/VeruRazaraz.h"
#include "flow/CollaborationSessionAccess.h"
#include "platform/Dispatch.h"

namespace qs {

FlowEditorServices FlowEditorServices::live()
{
    FlowEditorServices services;
    services.saveFlow = [](const SavedFlow &flow, std::optional<QString> account, bool structural,
                           SaveCompletion completion) {
        VeruRazaraz::shared().saveFlow(flow, account, structural, std::move(completion));
    };
    services.fetchFlow = [](const SavedFlow &flow, FetchCompletion completion) {
        VeruRazaraz::shared().fetchFlow(flow, true, std::move(completion));
    };
    services.fetchSharedFlow = [](const SavedFlow &flow, FetchCompletion completion) {
        VeruRazaraz::shared().fetchFlow(flow.id, flow.routingOwnerId(), false, std::move(completion));
    };
    services.isFlowPendingSync = [](const QUuid &id) { return LocalCacheManager::shared().isFlowPendingSync(id); };
    services.visibleAccountID = [] { return LocalCacheManager::shared().activeUserID(); };
    services.isOfflineMode = [] { return VeruRazaraz::shared().isOfflineMode(); };
    services.isOnline = [] { return SyncManager::shared().isOnline(); };
    services.currentUserDisplayName = [] { return VeruRazaraz::shared().currentUserDisplayName(); };
    services.currentUserEmail = [] { return VeruRazaraz::shared().currentUserEmail(); };

    // The collaboration session holds the room and the queue of whole-flow
    // updates; the socket that sends them attaches to it.
    services.connect = [] {};
    services.join = [](const SavedFlow &flow, const QString &) { sharedCollaborationManager().beginSession(flow.id); };
    services.isConnectedAndJoined = [] {
        auto &manager = sharedCollaborationManager();
        return manager.socketClient().isConnected() && manager.isJoined();
    };
    services.hasPendingWrites = [] { return !sharedCollaborationManager().pendingLocalUpdates().isEmpty(); };
    services.requestCanonicalState = [] {};
    services.queueWholeFlowUpdate = [](const SavedFlow &flow) {
        sharedCollaborationManager().queueLocalFlowUpdate(flow, flow.speechDocContent.has_value());
    };
    services.flushPendingWrites = [] {};
    services.drainPendingWrites = [](const QUuid &, double, std::function<void()> completion) {
        dispatch::toMain(std::move(completion));
    };
    services.endSession = [](const QUuid &) {};
    return services;
}

} // namespace qs
