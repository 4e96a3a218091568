#include "core/VeruRazaraz.h"

#include "core/FlowListMerge.h"
#include "core/FlowListPage.h"
#include "core/FlowServiceHooks.h"
#include "core/LocalCacheManager.h"
#include "core/SyncManager.h"
#include "core/Constants.h"
#include "platform/Dispatch.h"
#include "platform/Json.h"
#include "platform/Safety.h"

#include <QLoggingCategory>
#include <QPointer>

namespace qs {
namespace {

const QString kAccountChangedLoading = QStringLiteral("Account changed while loading flows");
const QString kAccountChangedCached = QStringLiteral("Account changed while loading cached flows");

// The cached flows of `account`, none when the cache holds another account.
std::optional<QList<SavedFlow>> cachedFlowList(LocalCacheManager &cache, const std::optional<QString> &account)
{
    std::optional<CachedFlowList> list = cache.loadLocalFlowListMetadata(account);
    if (!list)
        return std::nullopt;
    return list->flows;
}
const QString kAccountChangedApplying = QStringLiteral("Account changed while applying flows");

std::optional<QString> filterFor(const QString &format)
{
    const QString trimmed = format.trimmed();
    if (trimmed.isEmpty() || trimmed.compare(QLatin1String("All"), Qt::CaseInsensitive) == 0)
        return std::nullopt;
    // Cut by user-perceived characters, so a surrogate pair or an accent is
    // never split into text the query cannot carry.
    return decoding::prefixCharacters(trimmed, 120);
}

} // namespace

bool VeruRazaraz::flowListScopeIsCurrent(quint64 listGeneration, const std::optional<QString> &account) const
{
    if (flowListTraversalIsRetired(listGeneration))
        return false;
    if (!account)
        return !LocalCacheManager::shared().activeUserID().has_value();
    return LocalCacheManager::shared().isActiveUser(*account);
}

void VeruRazaraz::fetchFlowListPages(std::optional<QString> format, std::optional<QString> cursor,
                                     std::shared_ptr<FlowListPaginationAccumulator> accumulator,
                                     std::optional<QString> cacheAccountAtStart, quint64 requestEpoch,
                                     quint64 listGeneration, std::shared_ptr<FlowListCompletionGate> completionGate,
                                     FlowTraversalCompletion completion)
{
    const auto fail = [&](const Error &error) {
        removeFlowListTask(listGeneration);
        completionGate->deliver(error, completion);
    };
    if (!flowListScopeIsCurrent(listGeneration, cacheAccountAtStart)) {
        fail(staleSessionRequestError());
        return;
    }

    // Order matters to the backend: page_size, summary, format, cursor.
    QString query = QStringLiteral("page_size=%1&summary=1").arg(flowListPageSize);
    if (format && !format->isEmpty())
        query += QStringLiteral("&format=") + safety::encodeQueryValue(*format);
    if (cursor)
        query += QStringLiteral("&cursor=") + safety::encodeQueryValue(*cursor);
    if (!QUrl(baseURL() + QStringLiteral("/flows?") + query, QUrl::StrictMode).isValid()) {
        fail(FlowListPagination::make(FlowListPagination::QueryEncodingFailed));
        return;
    }

    Result<UrlRequest> built = createURLRequest(QStringLiteral("/flows?") + query, "GET");
    if (!built) {
        fail(built.error());
        return;
    }
    const UrlRequest request = built.value();
    QPointer<VeruRazaraz> self(this);
    auto task = startBoundedRawRequest(
        request, flowListPageByteLimit, false,
        [self, request, format, accumulator, cacheAccountAtStart, requestEpoch, listGeneration, completionGate,
         completion](std::optional<QByteArray> data, std::optional<UrlResponse> response, std::optional<Error> error) {
            if (!self) {
                completionGate->deliver(staleSessionRequestError(), completion);
                return;
            }
            self->handleFlowListPageReply(request, std::move(data), std::move(response), std::move(error), format,
                                          accumulator, cacheAccountAtStart, requestEpoch, listGeneration,
                                          completionGate, completion);
        });
    if (!installFlowListTask(task, listGeneration)) {
        task->cancel();
        // The cancelled task still completes; the gate keeps this the only outcome.
        completionGate->deliver(staleSessionRequestError(), completion);
        return;
    }
    task->resume();
}

void VeruRazaraz::handleFlowListPageReply(const UrlRequest &request, std::optional<QByteArray> data,
                                          std::optional<UrlResponse> response, std::optional<Error> error,
                                          std::optional<QString> format,
                                          std::shared_ptr<FlowListPaginationAccumulator> accumulator,
                                          std::optional<QString> cacheAccountAtStart, quint64 requestEpoch,
                                          quint64 listGeneration,
                                          std::shared_ptr<FlowListCompletionGate> completionGate,
                                          FlowTraversalCompletion completion)
{
    const auto fail = [&](const Error &failure) {
        removeFlowListTask(listGeneration);
        completionGate->deliver(failure, completion);
    };
    if (!flowListScopeIsCurrent(listGeneration, cacheAccountAtStart)
        || !requestSessionIsCurrent(request, requestEpoch)) {
        fail(staleSessionRequestError());
        return;
    }
    if (error) {
        fail(*error);
        return;
    }
    if (!data || !response || response->statusCode <= 0) {
        fail(FlowListPagination::make(FlowListPagination::NoResponse));
        return;
    }
    const int status = response->statusCode;
    if (status < 200 || status > 299) {
        // A 401 here is an error like any other: this path never ends the session.
        fail(Error(QStringLiteral("HTTPError"), status,
                   serverErrorMessage(*data).value_or(QStringLiteral("HTTP ") + QString::number(status))));
        return;
    }
    Result<boost::json::value> parsed = json::parse(*data);
    if (!parsed) {
        fail(parsed.error());
        return;
    }
    Result<FlowListPageEnvelope> page = FlowListPageEnvelope::decode(parsed.value(), flowFlexibleISO());
    if (!page) {
        fail(page.error());
        return;
    }
    if (Status absorbed = accumulator->absorb(page.value(), data->size()); !absorbed) {
        fail(absorbed.error());
        return;
    }
    if (page->hasMore == page->complete) {
        fail(FlowListPagination::make(FlowListPagination::InconsistentPageState));
        return;
    }
    if (!page->complete) {
        const std::optional<QString> &next = page->nextCursor;
        if (!next || next->isEmpty() || !accumulator->registerNextCursor(*next)) {
            fail(FlowListPagination::make(FlowListPagination::CursorMadeNoProgress));
            return;
        }
        fetchFlowListPages(format, *next, accumulator, cacheAccountAtStart, requestEpoch, listGeneration,
                           completionGate, completion);
        return;
    }
    if (page->nextCursor) {
        fail(FlowListPagination::make(FlowListPagination::CompletedPageCarriedCursor));
        return;
    }
    removeFlowListTask(listGeneration);
    completionGate->deliver(accumulator->result(), completion);
}

void VeruRazaraz::fetchAllFlows(bool forceRefresh, FlowListCompletion completion)
{
    LocalCacheManager &cache = LocalCacheManager::shared();
    const std::optional<QString> account = cache.activeUserID();
    const quint64 generation = beginFlowListTraversal();
    if (forceRefresh)
        clearCache(QStringLiteral("/flows"));

    QPointer<VeruRazaraz> self(this);
    // Checked again on the main thread right before the caller hears.
    const auto stillCurrent = [self, generation, account] {
        return self && self->flowListScopeIsCurrent(generation, account);
    };
    const auto answer = [completion](std::optional<QList<SavedFlow>> flows, std::optional<QString> message) {
        dispatch::toMain([completion, flows = std::move(flows), message = std::move(message)] {
            completion(flows, message);
        });
    };
    const auto answerIfCurrent = [completion, stillCurrent](std::optional<QList<SavedFlow>> flows, std::optional<QString> message,
                                                            QString otherwise) {
        dispatch::toMain([completion, stillCurrent, flows = std::move(flows), message = std::move(message),
                          otherwise = std::move(otherwise)] {
            if (stillCurrent())
                completion(flows, message);
            else
                completion(std::nullopt, otherwise);
        });
    };

    if (!isOfflineMode() && SyncManager::shared().isOnline()) {
        const quint64 epoch = currentAuthSessionEpoch();
        auto accumulator = std::make_shared<FlowListPaginationAccumulator>();
        auto gate = std::make_shared<FlowListCompletionGate>();
        fetchFlowListPages(
            std::nullopt, std::nullopt, accumulator, account, epoch, generation, gate,
            [account, stillCurrent, answer, answerIfCurrent](Result<FlowListTraversalResult> outcome) {
                LocalCacheManager &cache = LocalCacheManager::shared();
                if (!stillCurrent()) {
                    answer(std::nullopt, kAccountChangedLoading);
                    return;
                }
                if (!outcome) {
                    if (!account || !cache.isActiveUser(*account)) {
                        answer(std::nullopt, kAccountChangedLoading);
                        return;
                    }
                    std::optional<QList<SavedFlow>> cached = cachedFlowList(cache, account);
                    if (!cached) {
                        answer(std::nullopt, kAccountChangedCached);
                        return;
                    }
                    answerIfCurrent(*cached,
                                    QStringLiteral("Network or pagination error - using cached data: ")
                                        + outcome.error().description,
                                    kAccountChangedLoading);
                    return;
                }
                const QList<PendingFlowDeletion> deletions = cache.getPendingDeletions();
                std::optional<QList<SavedFlow>> cached = cachedFlowList(cache, account);
                if (!cached || !stillCurrent()) {
                    answer(std::nullopt, kAccountChangedApplying);
                    return;
                }
                const FlowListTraversalResult &result = outcome.value();
                Result<QList<SavedFlow>> merged =
                    mergedDashboardMetadata(result.flows, *cached, deletions, account.value_or(QString()));
                if (!merged) {
                    answerIfCurrent(std::nullopt, merged.error().description, kAccountChangedApplying);
                    return;
                }
                qInfo().noquote() << QStringLiteral("📥 GET /flows pages: listed %1, authoritative=%2")
                                         .arg(result.flows.size())
                                         .arg(result.snapshotAuthoritative ? QStringLiteral("true")
                                                                           : QStringLiteral("false"));
                answerIfCurrent(merged.value(), std::nullopt, kAccountChangedApplying);
            });
        return;
    }

    dispatch::background([self, account, generation, stillCurrent, completion] {
        LocalCacheManager &cache = LocalCacheManager::shared();
        const auto finish = [self, generation, completion](std::function<void()> deliver) {
            dispatch::toMain([self, generation, deliver = std::move(deliver)] {
                if (self)
                    self->removeFlowListTask(generation);
                deliver();
            });
        };
        if (!account || !cache.isActiveUser(*account)) {
            finish([completion] { completion(std::nullopt, kAccountChangedLoading); });
            return;
        }
        std::optional<QList<SavedFlow>> cached = cachedFlowList(cache, account);
        if (cached && stillCurrent()) {
            finish([completion, stillCurrent, cached] {
                if (stillCurrent())
                    completion(*cached, QStringLiteral("Offline mode - using cached data"));
                else
                    completion(std::nullopt, kAccountChangedLoading);
            });
            return;
        }
        finish([completion] { completion(std::nullopt, kAccountChangedLoading); });
    });
}

void VeruRazaraz::fetchFlows(const QString &format, FlowListCompletion completion)
{
    const std::optional<QString> filter = filterFor(format);
    const std::optional<QString> account = LocalCacheManager::shared().activeUserID();
    const quint64 epoch = currentAuthSessionEpoch();
    const quint64 generation = beginFlowListTraversal();
    auto accumulator = std::make_shared<FlowListPaginationAccumulator>();
    auto gate = std::make_shared<FlowListCompletionGate>();
    QPointer<VeruRazaraz> self(this);
    fetchFlowListPages(filter, std::nullopt, accumulator, account, epoch, generation, gate,
                       [self, account, generation, completion](Result<FlowListTraversalResult> outcome) {
                           dispatch::toMain([self, account, generation, completion, outcome = std::move(outcome)] {
                               if (!self || !self->flowListScopeIsCurrent(generation, account)) {
                                   completion(std::nullopt, kAccountChangedLoading);
                                   return;
                               }
                               if (outcome) {
                                   completion(outcome->flows, std::nullopt);
                                   return;
                               }
                               qWarning().noquote()
                                   << "fetchFlows pagination error: " + outcome.error().description;
                               completion(std::nullopt, outcome.error().description);
                           });
                       });
}

} // namespace qs
