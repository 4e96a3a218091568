#include "core/VeruRazaraz.h"

#include "core/FlowServiceHooks.h"
#include "core/LocalCacheManager.h"
#include "core/SyncManager.h"
#include "core/Constants.h"
#include "platform/Dispatch.h"
#include "platform/Json.h"
#include "platform/NotificationCenter.h"

#include <QFuture>
#include <QLoggingCategory>
#include <QPointer>
#include <QPromise>

#include <qcoro/qcorofuture.h>

#include <cmath>
#include <limits>

namespace qs {
namespace {

const QString kUnavailable = QStringLiteral("Ziri manager is unavailable");
const QString kFlowSaveRejectedAsStale = QStringLiteral("flowSaveRejectedAsStale");

Result<SavedFlow> decodeFlowReply(const QByteArray &data)
{
    Result<boost::json::value> parsed = json::parse(data);
    if (!parsed)
        return parsed.error();
    return SavedFlow::decode(parsed.value(), flowFlexibleISO());
}

boost::json::object fetchBody(const QUuid &flowId, const std::optional<QString> &ownerId)
{
    boost::json::object body;
    body["id"] = json::toJson(decoding::upperUuidText(flowId));
    if (ownerId && !ownerId->isEmpty())
        body["owner_id"] = json::toJson(*ownerId);
    return body;
}

bool ownerMatches(const SavedFlow &flow, const std::optional<QString> &ownerId)
{
    if (!ownerId || ownerId->isEmpty())
        return true;
    return flow.routingOwnerId() == *ownerId;
}

void postOnMain(const QString &name, QVariant object)
{
    dispatch::toMain([name, object = std::move(object)] { NotificationCenter::defaultCenter().post(name, object); });
}

// Cached answers of the base fetch: read under the noted account, delivered
// on the main thread, and replaced by `changedMessage` when the account (or
// the sign-in) moved on during the read.
QCoro::Task<void> answerFromCache(QUuid flowId, std::optional<QString> ownerId, std::optional<QString> account,
                                  std::function<bool()> signInStillCurrent, QString changedMessage,
                                  QString missingMessage, QString ownerMismatchMessage,
                                  VeruRazaraz::FlowCompletion completion)
{
    LocalCacheManager &cache = LocalCacheManager::shared();
    auto reading = cache.loadLocalFlowAsync(flowId, account);
    std::optional<SavedFlow> cached = co_await reading;
    if (!account || !cache.isActiveUser(*account) || !signInStillCurrent())
        completion(std::nullopt, changedMessage);
    else if (!cached)
        completion(std::nullopt, missingMessage);
    else if (!ownerMatches(*cached, ownerId))
        completion(std::nullopt, ownerMismatchMessage);
    else
        completion(std::move(*cached), std::nullopt);
}

QString fetchStatusMessage(int status, const std::optional<QString> &serverMessage)
{
    switch (status) {
    case 404:
        return serverMessage.value_or(QStringLiteral("This flow was deleted or is no longer shared with you."));
    case 403:
        return serverMessage.value_or(QStringLiteral("You no longer have access to this flow."));
    case 401:
        return QStringLiteral("Your session expired. Sign in again to open this flow.");
    default:
        return serverMessage.value_or(
            QStringLiteral("The server couldn't open this flow (HTTP %1).").arg(status));
    }
}

} // namespace

// ---- fetch ----

void VeruRazaraz::fetchFlow(const QUuid &flowId, const std::optional<QString> &ownerId, bool allowCacheFallback,
                            FlowCompletion completion)
{
    if (!isOfflineMode() && SyncManager::shared().isOnline()) {
        Result<UrlRequest> built = makeRequest(QStringLiteral("/fetch_flow"), "POST", fetchBody(flowId, ownerId));
        if (!built) {
            completion(std::nullopt, built.error().description);
            return;
        }
        const UrlRequest request = built.value();
        const quint64 epoch = currentAuthSessionEpoch();
        QPointer<VeruRazaraz> self(this);
        auto task = startBoundedRawRequest(
            request, std::nullopt, true,
            [self, request, epoch, flowId, ownerId, allowCacheFallback,
             completion](std::optional<QByteArray> data, std::optional<UrlResponse> response,
                         std::optional<Error> error) {
                if (!self) {
                    completion(std::nullopt, staleSessionRequestError().description);
                    return;
                }
                self->handleFetchFlowReply(request, epoch, flowId, ownerId, allowCacheFallback, std::move(data),
                                           std::move(response), std::move(error), completion);
            });
        task->resume();
        return;
    }
    if (!allowCacheFallback) {
        completion(std::nullopt, QStringLiteral("Offline"));
        return;
    }
    fetchFlowFromCache(flowId, ownerId, std::move(completion));
}

void VeruRazaraz::fetchFlowFromCache(const QUuid &flowId, const std::optional<QString> &ownerId,
                                     FlowCompletion completion)
{
    const std::optional<QString> account = LocalCacheManager::shared().activeUserID();
    const std::optional<QString> token = currentSessionToken();
    QPointer<VeruRazaraz> self(this);
    dispatch::toMain([self, flowId, ownerId, account, token, completion] {
        if (!self) {
            completion(std::nullopt, kUnavailable);
            return;
        }
        const auto signInStillCurrent = [self, token] { return self && self->currentSessionToken() == token; };
        QCoro::Task<void> answering =
            answerFromCache(flowId, ownerId, account, signInStillCurrent,
                            QStringLiteral("Account changed while loading the offline flow"),
                            QStringLiteral("Offline — flow not available locally"),
                            QStringLiteral("Offline cache identity did not match this flow owner"), completion);
        Q_UNUSED(answering);
    });
}

void VeruRazaraz::handleFetchFlowReply(const UrlRequest &request, quint64 epoch, const QUuid &flowId,
                                       const std::optional<QString> &ownerId, bool allowCacheFallback,
                                       std::optional<QByteArray> data, std::optional<UrlResponse> response,
                                       std::optional<Error> error, FlowCompletion completion)
{
    if (!requestSessionIsCurrent(request, epoch)) {
        completion(std::nullopt, staleSessionRequestError().description);
        return;
    }
    if (!error) {
        if (!response || response->statusCode <= 0 || !data) {
            qWarning().noquote() << "fetchFlow: No response";
            completion(std::nullopt, QStringLiteral("No response"));
            return;
        }
        const int status = response->statusCode;
        if (status >= 200 && status <= 299) {
            Result<SavedFlow> flow = decodeFlowReply(*data);
            if (!flow)
                completion(std::nullopt, flow.error().description);
            else if (!ownerMatches(flow.value(), ownerId))
                completion(std::nullopt, QStringLiteral("Server flow identity did not match the requested owner"));
            else
                completion(std::move(flow.value()), std::nullopt);
            return;
        }
        std::optional<QString> slug;
        std::optional<QString> message;
        if (Result<boost::json::object> body = json::parseObject(*data)) {
            slug = json::stringAt(body.value(), "error");
            message = json::stringAt(body.value(), "message");
        }
        if (status == 401) {
            if (slug == QStringLiteral("session_revoked"))
                handleSessionRevoked(request, epoch);
            else
                handleSessionInvalidated(request, epoch);
        }
        completion(std::nullopt, fetchStatusMessage(status, message));
        return;
    }

    qWarning().noquote() << "fetchFlow error: " + error->description;
    if (!allowCacheFallback) {
        completion(std::nullopt, error->description);
        return;
    }
    const std::optional<QString> account = LocalCacheManager::shared().activeUserID();
    QPointer<VeruRazaraz> self(this);
    const QString transportMessage = error->description;
    dispatch::toMain([self, request, epoch, flowId, ownerId, account, transportMessage, completion] {
        const auto signInStillCurrent = [self, request, epoch] {
            return self && self->requestSessionIsCurrent(request, epoch);
        };
        QCoro::Task<void> answering =
            answerFromCache(flowId, ownerId, account, signInStillCurrent,
                            QStringLiteral("Account changed while loading cached flow"), transportMessage,
                            QStringLiteral("Cached flow identity did not match this flow owner"), completion);
        Q_UNUSED(answering);
    });
}

void VeruRazaraz::fetchFlow(const SavedFlow &flow, bool allowCacheFallback, FlowCompletion completion)
{
    LocalCacheManager &cache = LocalCacheManager::shared();
    if (isCollaborative(flow) || !cache.isFlowPendingSync(flow.id)) {
        fetchFlow(flow.id, flow.routingOwnerId(), allowCacheFallback, std::move(completion));
        return;
    }
    // Local edits not uploaded yet are newer than anything the server holds.
    const std::optional<QString> account = cache.activeUserID();
    QPointer<VeruRazaraz> self(this);
    const QUuid id = flow.id;
    const std::optional<QString> owner = flow.routingOwnerId();
    dispatch::toMain([self, id, owner, account, allowCacheFallback, completion] {
        const auto run = [](QPointer<VeruRazaraz> self, QUuid id, std::optional<QString> owner,
                            std::optional<QString> account, bool allowCacheFallback,
                            FlowCompletion completion) -> QCoro::Task<void> {
            auto reading = LocalCacheManager::shared().loadLocalFlowAsync(id, account);
            std::optional<SavedFlow> cached = co_await reading;
            if (cached && !cached->contentOmitted) {
                completion(std::move(*cached), std::nullopt);
                co_return;
            }
            if (!self) {
                completion(std::nullopt, kUnavailable);
                co_return;
            }
            self->fetchFlow(id, owner, allowCacheFallback, completion);
        };
        QCoro::Task<void> running = run(self, id, owner, account, allowCacheFallback, completion);
        Q_UNUSED(running);
    });
}

void VeruRazaraz::hydrateFlowForContentAction(const SavedFlow &flow, const QString &expectedAccountID,
                                              FlowResultCompletion completion)
{
    if (!LocalCacheManager::shared().isActiveUser(expectedAccountID)) {
        completion(staleSessionRequestError());
        return;
    }
    if (!flow.contentOmitted) {
        completion(flow);
        return;
    }
    const QUuid id = flow.id;
    const std::optional<QString> owner = flow.routingOwnerId();
    fetchFlow(flow, true,
              [id, owner, expectedAccountID, completion](std::optional<SavedFlow> full, std::optional<QString> message) {
                  if (!LocalCacheManager::shared().isActiveUser(expectedAccountID)) {
                      completion(staleSessionRequestError());
                      return;
                  }
                  if (full && full->id == id && full->routingOwnerId() == owner && !full->contentOmitted) {
                      completion(std::move(*full));
                      return;
                  }
                  completion(Error(QStringLiteral("FlowContentHydration"), 1,
                                   message.value_or(QStringLiteral("The full flow content could not be loaded."))));
              });
}

void VeruRazaraz::fetchFlowForSync(const QUuid &flowId, const std::optional<QString> &ownerId,
                                   FlowResultCompletion completion)
{
    Result<UrlRequest> request = createURLRequest(QStringLiteral("/fetch_flow"), "POST", fetchBody(flowId, ownerId));
    if (!request) {
        completion(request.error());
        return;
    }
    performRequest(request.value(), [flowId, ownerId, completion](Result<BoundedHTTPResult> result) {
        if (!result) {
            completion(result.error());
            return;
        }
        Result<SavedFlow> flow = decodeFlowReply(result->data);
        if (!flow) {
            completion(flow.error());
            return;
        }
        // The merge uploads what it builds from this reply: another flow's
        // content must never reach this flow.
        if (flow->id != flowId) {
            completion(Error(QStringLiteral("VeruRazaraz"), -1,
                             QStringLiteral("Server flow identity did not match the requested flow")));
            return;
        }
        if (!ownerMatches(flow.value(), ownerId)) {
            completion(Error(QStringLiteral("VeruRazaraz"), -1,
                             QStringLiteral("Server flow identity did not match the requested owner")));
            return;
        }
        completion(std::move(flow.value()));
    });
}

// ---- save ----

namespace {

QCoro::Task<bool> uploadAwaitable(QPointer<VeruRazaraz> self, SavedFlow snapshot, FlowCacheTicket ticket)
{
    auto promise = std::make_shared<QPromise<bool>>();
    QFuture<bool> future = promise->future();
    promise->start();
    if (!self) {
        promise->addResult(false);
        promise->finish();
    } else {
        self->syncFlowToBackend(snapshot, ticket, [promise](bool success, std::optional<QString>) {
            promise->addResult(success);
            promise->finish();
        });
    }
    co_return co_await future;
}

QCoro::Task<void> runRestSave(QPointer<VeruRazaraz> self, SavedFlow flow, std::optional<QString> expectedAccountID,
                              bool structuralEdit, quint64 authEpoch,
                              VeruRazaraz::BoolMessageCompletion completion)
{
    if (!self) {
        completion(false, kUnavailable);
        co_return;
    }
    LocalCacheManager &cache = LocalCacheManager::shared();
    auto saving = cache.saveFlowLocallyWithTicket(flow, expectedAccountID, structuralEdit);
    const std::optional<FlowCacheTicket> ticket = co_await saving;
    if (!ticket) {
        completion(false, QStringLiteral("Failed to save flow locally"));
        co_return;
    }
    // The cached copy carries what the cache inherited (rev, generation id).
    auto reading = cache.loadLocalFlowAsync(ticket->flowID, ticket->accountID);
    const SavedFlow snapshot = (co_await reading).value_or(flow);

    // The upload goes out with whatever sign-in is current when it is sent.
    // A snapshot cached for an account that is no longer active, or saved
    // before the sign-in changed, stays pending for its own account's sync
    // instead of reaching the backend under someone else's credentials.
    if (self && (!cache.isActiveUser(ticket->accountID) || self->currentAuthSessionEpoch() != authEpoch)) {
        qInfo().noquote() << "↪️ Upload left pending: the account or sign-in changed after the local save";
        SyncManager::shared().updatePendingStatus();
        completion(true, std::nullopt);
        co_return;
    }

    const bool online = self && !self->isOfflineMode() && SyncManager::shared().isOnline();
    if (!online) {
        postOnMain(Notifications::flowsDidChange, QVariant::fromValue(snapshot));
        completion(true, std::nullopt);
        SyncManager::shared().updatePendingStatus();
        co_return;
    }

    auto uploading = uploadAwaitable(self, snapshot, *ticket);
    const bool uploaded = co_await uploading;
    if (uploaded) {
        auto rereading = cache.loadLocalFlowAsync(snapshot.id, ticket->accountID);
        const SavedFlow baseline = (co_await rereading).value_or(snapshot);
        auto marking = cache.markFlowAsSyncedAsync(*ticket, QDateTime::currentDateTimeUtc(), baseline.flowData, baseline);
        if (co_await marking)
            postOnMain(Notifications::flowsDidChange, QVariant::fromValue(baseline));
    } else {
        auto marking = cache.markFlowAsPendingAsync(*ticket);
        co_await marking;
    }
    SyncManager::shared().updatePendingStatus();
    completion(true, std::nullopt);
}

} // namespace

void VeruRazaraz::saveFlow(const SavedFlow &flow, const std::optional<QString> &expectedLocalAccountID,
                           bool structuralEdit, BoolMessageCompletion completion)
{
    if (flow.contentOmitted) {
        completion(false, QStringLiteral("Load the full flow before saving it."));
        return;
    }
    if (expectedLocalAccountID && !LocalCacheManager::shared().isActiveUser(*expectedLocalAccountID)) {
        completion(false, QStringLiteral("Account changed before this editor could save"));
        return;
    }
    if (isCollaborative(flow) && flowServiceHooks()->hasLiveSession(flow.id)) {
        saveFlowToLiveSession(flow, std::move(completion));
        return;
    }
    const quint64 authEpoch = currentAuthSessionEpoch();
    QPointer<VeruRazaraz> self(this);
    dispatch::toMain([self, flow, expectedLocalAccountID, structuralEdit, authEpoch, completion] {
        QCoro::Task<void> saving = runRestSave(self, flow, expectedLocalAccountID, structuralEdit, authEpoch, completion);
        Q_UNUSED(saving);
    });
}

void VeruRazaraz::saveFlowToLiveSession(const SavedFlow &flow, BoolMessageCompletion completion)
{
    // The session owns durability and delivery for a live flow: no cache
    // write and no "/save_flow" here. Success is reported only once the
    // session's recovery journal holds the update.
    dispatch::toMain([flow, completion] {
        const std::shared_ptr<FlowServiceHooks> session = flowServiceHooks();
        session->queueLocalFlowUpdate(flow, false);
        if (flow.speechDocContent)
            session->queueLocalFlowUpdate(flow, true);
        session->persistRealtimeJournal([completion](bool durable) {
            dispatch::toMain([completion, durable] {
                flowServiceHooks()->flushIfJoined();
                if (durable)
                    completion(true, std::nullopt);
                else
                    completion(false, QStringLiteral("The live session's recovery journal could not be saved"));
            });
        });
    });
}

void VeruRazaraz::syncFlowToBackend(const SavedFlow &flow, const std::optional<FlowCacheTicket> &cacheTicket,
                                    BoolMessageCompletion completion)
{
    // A snapshot cached for one account never goes out under another
    // account's sign-in (the token is installed before the cache switches).
    if (cacheTicket) {
        const std::optional<QString> signedIn = getUserIdFromKeychain();
        if (signedIn && LocalCacheManager::normalizedAccountID(signedIn) != cacheTicket->accountID) {
            qInfo().noquote() << "↪️ Upload left pending: the sign-in belongs to another account";
            completion(false, QStringLiteral("The sign-in belongs to another account"));
            return;
        }
    }
    boost::json::object body = flow.to_dict();
    if (flow.rev)
        body["base_rev"] = *flow.rev;
    body["client_id"] = json::toJson(flowServiceHooks()->clientId());

    Result<UrlRequest> request = createURLRequest(QStringLiteral("/save_flow"), "POST", body);
    if (!request) {
        completion(false, QStringLiteral("Failed to create request: ") + request.error().description);
        return;
    }
    const QUuid id = flow.id;
    performRequest(request.value(), [flow, id, cacheTicket, completion](Result<BoundedHTTPResult> result) {
        if (!result) {
            const Error &error = result.error();
            if (error.domain == QLatin1String("HTTPError") && error.code == 409) {
                postOnMain(kFlowSaveRejectedAsStale, QVariant::fromValue(id));
                completion(false, QStringLiteral("HTTP 409 stale snapshot"));
                return;
            }
            completion(false, error.description);
            return;
        }
        const int status = result->response.statusCode;
        if (status < 200 || status > 299) {
            completion(false, QStringLiteral("HTTP ") + QString::number(status));
            return;
        }
        if (!cacheTicket) {
            completion(true, std::nullopt);
            return;
        }
        Result<boost::json::object> receipt = json::parseObject(result->data);
        std::optional<QString> generationID;
        if (receipt && !receipt->empty())
            generationID = json::stringAt(receipt.value(), "generation_id");
        if (!generationID) {
            // The upload stands; there is just no receipt to record.
            completion(true, std::nullopt);
            return;
        }
        // A revision is a whole number; 8.5 is no revision at all, not 8.
        std::optional<qint64> rev;
        if (const boost::json::value *value = receipt->if_contains("rev"); value && value->is_number()) {
            try {
                rev = decoding::readInt64(*value, QStringLiteral("rev"));
            } catch (const decoding::Failure &) {
                rev = std::nullopt;
            }
        }
        const FlowCacheTicket ticket = *cacheTicket;
        const QString generation = *generationID;
        dispatch::toMain([flow, ticket, generation, rev, completion] {
            const auto record = [](FlowCacheTicket ticket, SavedFlow flow, QString generation,
                                   std::optional<qint64> rev,
                                   VeruRazaraz::BoolMessageCompletion completion) -> QCoro::Task<void> {
                auto recording =
                    LocalCacheManager::shared().recordServerIdentityAsync(ticket, flow, generation, rev);
                const bool recorded = co_await recording;
                if (recorded)
                    completion(true, std::nullopt);
                else
                    completion(false, QStringLiteral("The server receipt could not be saved locally"));
            };
            QCoro::Task<void> recording = record(ticket, flow, generation, rev, completion);
            Q_UNUSED(recording);
        });
    });
}

} // namespace qs
