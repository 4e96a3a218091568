#include "core/VeruRazaraz.h"

#include "core/FlowServiceHooks.h"
#include "core/LocalCacheManager.h"
#include "core/SyncManager.h"
#include "platform/Dispatch.h"
#include "platform/Json.h"

#include <QLoggingCategory>
#include <QPointer>

namespace qs {
namespace {

const QString kUnavailable = QStringLiteral("Ziri manager is unavailable");

bool isPresent(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

QCoro::Task<void> runDeletion(QPointer<VeruRazaraz> self, QUuid id, std::optional<QString> ownerId,
                              std::optional<QString> serverGenerationID, std::optional<QString> account,
                              std::optional<QString> token, VeruRazaraz::BoolMessageCompletion completion)
{
    if (!self || !account) {
        completion(false, self ? QStringLiteral("Failed to record the local deletion") : kUnavailable);
        co_return;
    }
    LocalCacheManager &cache = LocalCacheManager::shared();
    auto journaling = cache.beginFlowDeletionAsync(id, ownerId, serverGenerationID, *account);
    const std::optional<FlowCacheTicket> ticket = co_await journaling;
    if (!ticket) {
        completion(false, QStringLiteral("Failed to record the local deletion"));
        co_return;
    }
    const PendingFlowDeletion deletion{id, ownerId, serverGenerationID, *ticket};
    // Runs on the main thread already, where the temp-folder store lives.
    if (cache.isActiveUser(*account))
        flowServiceHooks()->purgeTempFolder(id);

    // The tombstone stays in the journal of the account it was made in.
    if (!self || !cache.isActiveUser(*account) || self->currentSessionToken() != token) {
        completion(true, std::nullopt);
        co_return;
    }
    if (self->isOfflineMode() || !SyncManager::shared().isOnline()) {
        SyncManager::shared().updatePendingStatus();
        completion(true, std::nullopt);
        co_return;
    }
    self->syncPendingFlowDeletion(deletion, [completion](bool success, std::optional<QString> message) {
        if (success)
            qInfo().noquote() << "✅ Ziri deleted from backend successfully";
        else
            qWarning().noquote() << "⚠️ Backend deletion pending retry: " + message.value_or(QStringLiteral("Unknown error"));
        dispatch::toMain([completion] {
            SyncManager::shared().updatePendingStatus();
            completion(true, std::nullopt);
        });
    });
}

} // namespace

void VeruRazaraz::deleteFlow(const SavedFlow &flow, BoolMessageCompletion completion)
{
    const std::optional<QString> account = LocalCacheManager::shared().activeUserID();
    QPointer<VeruRazaraz> self(this);
    dispatch::toMain([self, flow, account, completion] {
        const auto run = [](QPointer<VeruRazaraz> self, SavedFlow flow, std::optional<QString> account,
                            BoolMessageCompletion completion) -> QCoro::Task<void> {
            LocalCacheManager &cache = LocalCacheManager::shared();
            auto reading = cache.loadLocalFlowAsync(flow.id, account);
            const std::optional<SavedFlow> cached = co_await reading;
            if (!self) {
                completion(false, kUnavailable);
                co_return;
            }
            if (!account || !cache.isActiveUser(*account)) {
                completion(false, QStringLiteral("Account changed before the flow could be deleted"));
                co_return;
            }
            std::optional<QString> owner = flow.routingOwnerId();
            if (!owner && cached)
                owner = cached->routingOwnerId();
            std::optional<QString> generation = flow.generationId;
            if (!generation && cached)
                generation = cached->generationId;
            qInfo().noquote() << "🗑️ Deleting flow: " + decoding::upperUuidText(flow.id);
            self->deleteFlow(flow.id, owner, generation, completion);
        };
        QCoro::Task<void> running = run(self, flow, account, completion);
        Q_UNUSED(running);
    });
}

void VeruRazaraz::deleteFlow(const QUuid &id, const std::optional<QString> &ownerId,
                             const std::optional<QString> &serverGenerationID, BoolMessageCompletion completion)
{
    const std::optional<QString> account = LocalCacheManager::shared().activeUserID();
    const std::optional<QString> token = currentSessionToken();
    QPointer<VeruRazaraz> self(this);
    dispatch::toMain([self, id, ownerId, serverGenerationID, account, token, completion] {
        QCoro::Task<void> running = runDeletion(self, id, ownerId, serverGenerationID, account, token, completion);
        Q_UNUSED(running);
    });
}

void VeruRazaraz::syncPendingFlowDeletion(const PendingFlowDeletion &deletion, BoolMessageCompletion completion)
{
    if (!LocalCacheManager::shared().isTicketCurrent(deletion.ticket)) {
        completion(false, QStringLiteral("Deletion belongs to an inactive account or stale generation"));
        return;
    }
    boost::json::object body;
    body["id"] = json::toJson(decoding::upperUuidText(deletion.id));
    if (isPresent(deletion.ownerID))
        body["owner_id"] = json::toJson(*deletion.ownerID);
    if (isPresent(deletion.serverGenerationID))
        body["generation_id"] = json::toJson(*deletion.serverGenerationID);
    Result<UrlRequest> request = createURLRequest(QStringLiteral("/delete_flow"), "POST", body);
    if (!request) {
        completion(false, request.error().description);
        return;
    }
    const FlowCacheTicket ticket = deletion.ticket;
    performRequest(request.value(), [ticket, completion](Result<BoundedHTTPResult> result) {
        const bool gone = result.ok()
            || (result.error().domain == QLatin1String("HTTPError") && result.error().code == 404);
        if (!gone) {
            completion(false, result.error().description);
            return;
        }
        dispatch::toMain([ticket, completion] {
            const auto clear = [](FlowCacheTicket ticket, BoolMessageCompletion completion) -> QCoro::Task<void> {
                auto clearing = LocalCacheManager::shared().completeFlowDeletionAsync(ticket);
                if (co_await clearing)
                    completion(true, std::nullopt);
                else
                    completion(false, QStringLiteral("Local deletion cleanup is still pending"));
            };
            QCoro::Task<void> clearing = clear(ticket, completion);
            Q_UNUSED(clearing);
        });
    });
}

} // namespace qs
