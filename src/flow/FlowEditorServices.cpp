#include "flow/FlowEditorServices.h"

#include "core/LocalCacheManager.h"
#include "core/SyncManager.h"
#include "core/VeruRazaraz.h"
#include "core/Constants.h"
#include "flow/CollaborationSessionAccess.h"
#include "flow/FlowCollaborationManager.h"
#include "flow/RealtimeFlowRegistry.h"
#include "platform/Dispatch.h"

namespace qs {

namespace {

QCoro::Task<void> saveLocally(SavedFlow flow, std::optional<QString> account, bool structural,
                              std::function<void(bool)> done)
{
    auto saving = LocalCacheManager::shared().saveFlowLocallyWithTicket(std::move(flow), std::move(account),
                                                                        structural);
    const std::optional<FlowCacheTicket> ticket = co_await saving;
    done(ticket.has_value());
}

} // namespace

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

    // The collaboration session: the shared flow's room, its socket and the
    // journalled queue of writes.
    services.connect = [] {
        // The backend origin and sign-in can change between sessions; read
        // them when the room is entered.
        auto &manager = sharedCollaborationManager();
        manager.configure(APIConfig::baseURL(), QString(),
                          [] { return VeruRazaraz::shared().currentSessionToken(); });
        manager.connect();
    };
    services.join = [](const SavedFlow &flow, const QString &userName) {
        sharedCollaborationManager().join(flow, userName);
    };
    services.isConnectedAndJoined = [] {
        auto &manager = sharedCollaborationManager();
        return manager.socketClient().isConnected() && manager.isJoined();
    };
    services.hasPendingWrites = [] {
        auto &manager = sharedCollaborationManager();
        return manager.hasPendingWrites() || !manager.pendingLocalUpdates().isEmpty();
    };
    services.requestCanonicalState = [] { sharedCollaborationManager().requestCanonicalState(); };
    services.queueWholeFlowUpdate = [](const SavedFlow &flow) {
        sharedCollaborationManager().queueLocalFlowUpdate(flow, flow.speechDocContent.has_value());
    };
    services.flushPendingWrites = [] { sharedCollaborationManager().flushPendingEditsNow(); };
    services.drainPendingWrites = [](const QUuid &flowID, double timeout, std::function<void()> completion) {
        sharedCollaborationManager().drainPendingWrites(flowID.toString(QUuid::WithoutBraces), timeout,
                                                       std::move(completion));
    };
    services.endSession = [](const QUuid &flowID) {
        sharedCollaborationManager().endSession(flowID.toString(QUuid::WithoutBraces));
    };
    services.canEdit = [] { return CollabRoles::canEdit(sharedCollaborationManager().myRole()); };
    services.isRealtimeActive = [](const QUuid &flowID) { return RealtimeFlowRegistry::shared().contains(flowID); };
    services.markMutationVisible = [](qint64 revision) {
        sharedCollaborationManager().confirmVisibleDeltaRevision(revision);
    };
    services.sendCellDelta = [](const SavedFlow &flow, int row, int col, const QString &text) {
        VeruRazaraz::shared().sendRealtimeDelta(flow, row, col, text);
    };
    services.queueStructuralUpdate = [](const SavedFlow &flow) {
        sharedCollaborationManager().queueLocalFlowUpdate(flow, false);
    };
    services.triggerManualSync = [] { SyncManager::shared().triggerManualSync(); };
    services.saveFlowLocally = [](const SavedFlow &flow, std::optional<QString> account, bool structural,
                                  std::function<void(bool)> done) {
        saveLocally(flow, std::move(account), structural, std::move(done));
    };
    services.isActiveUser = [](const QString &account) { return LocalCacheManager::shared().isActiveUser(account); };
    services.signedInUserID = [] { return VeruRazaraz::shared().getUserIdFromKeychain(); };
    return services;
}

} // namespace qs
