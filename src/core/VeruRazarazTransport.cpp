#include "core/VeruRazaraz.h"

#include "platform/Crypto.h"
#include "platform/Dispatch.h"

#include <QFuture>
#include <QPointer>
#include <QPromise>

#include <qcoro/qcorofuture.h>

namespace qs {
namespace {

// A retry is sent on the main thread after a fixed delay; it carries the
// request as first passed in and the epoch of the first attempt.
struct VeruRazarazRetryContext {
    std::function<void()> action;
};

} // namespace

void VeruRazaraz::performRequest(const UrlRequest &request, RequestCompletion completion)
{
    if (const std::optional<QString> key = getCacheKey(request)) {
        std::lock_guard lock(requestsLock);
        requestCache.remove(*key);
    }
    if (!invalidatesTeamCache(request)) {
        performRequestWithRetry(request, 0, std::nullopt, std::move(completion));
        return;
    }
    QPointer<VeruRazaraz> self(this);
    performRequestWithRetry(request, 0, std::nullopt,
                            [self, completion = std::move(completion)](Result<BoundedHTTPResult> result) {
                                // Success or not, the write may have changed what team lists hold.
                                if (self)
                                    self->invalidateTeamGETCache();
                                completion(std::move(result));
                            });
}

void VeruRazaraz::performRequestWithRetry(const UrlRequest &request, int attempt,
                                          std::optional<quint64> boundSessionEpoch, RequestCompletion completion)
{
    const quint64 epoch = boundSessionEpoch ? *boundSessionEpoch : currentAuthSessionEpoch();
    if (!requestSessionIsCurrent(request, epoch)) {
        completion(staleSessionRequestError());
        return;
    }
    const QString key = crypto::uuid();
    const bool retryable = isAutomaticallyRetryable(request);
    const qint64 limit = qMax<qint64>(1, responseByteLimit(request));

    QPointer<VeruRazaraz> self(this);
    auto loader = BoundedHTTPResponseLoader::create(
        limit, errorReplyByteLimit, {},
        [self, key, request, epoch, attempt, retryable, completion](Result<BoundedHTTPResult> result) {
            if (!self) {
                completion(Error(UrlError::Domain, UrlError::Cancelled));
                return;
            }
            {
                std::lock_guard lock(self->requestsLock);
                self->activeRequests.remove(key);
            }
            self->finishReply(request, epoch, attempt, retryable, std::move(result), completion);
        });
    std::shared_ptr<BoundedHTTPTask> task = loader->dataTask(request);
    {
        std::lock_guard lock(requestsLock);
        activeRequests.insert(key, task);
    }
    task->resume();
}

void VeruRazaraz::finishReply(const UrlRequest &request, quint64 epoch, int attempt, bool retryable,
                              Result<BoundedHTTPResult> result, const RequestCompletion &completion)
{
    // A reply that arrives after a sign-out or another sign-in is never
    // delivered, not even a success.
    if (!requestSessionIsCurrent(request, epoch)) {
        completion(staleSessionRequestError());
        return;
    }
    if (!result) {
        if (retryable && attempt < maxRetries && shouldRetry(result.error()))
            scheduleRetry(request, attempt, epoch, completion);
        else
            completion(result.error());
        return;
    }
    const BoundedHTTPResult &reply = result.value();
    const int status = reply.response.statusCode;
    if (status <= 0) {
        completion(Error(QStringLiteral("VeruRazaraz"), -1, QStringLiteral("Invalid response type")));
        return;
    }
    if (status >= 500 && status <= 599 && retryable && attempt < maxRetries) {
        scheduleRetry(request, attempt, epoch, completion);
        return;
    }
    if (status < 200 || status > 299) {
        const std::optional<QString> message = serverErrorMessage(reply.data);
        if (status == 401) {
            if (message == QStringLiteral("session_revoked"))
                handleSessionRevoked(request, epoch);
            else
                handleSessionInvalidated(request, epoch);
        }
        QVariantMap info;
        if (const std::optional<QString> human = serverHumanMessage(reply.data))
            info.insert(kServerMessageKey, *human);
        completion(Error(QStringLiteral("HTTPError"), status,
                         message.value_or(QStringLiteral("HTTP ") + QString::number(status)), info));
        return;
    }
    completion(std::move(result));
}

void VeruRazaraz::scheduleRetry(const UrlRequest &request, int attempt, quint64 epoch, RequestCompletion completion)
{
    // The retry is dropped with the client, but its caller still hears once.
    QPointer<VeruRazaraz> self(this);
    auto context = std::make_shared<VeruRazarazRetryContext>();
    context->action = [self, request, attempt, epoch, completion] {
        if (!self) {
            completion(Error(UrlError::Domain, UrlError::Cancelled));
            return;
        }
        self->performRequestWithRetry(request, attempt + 1, epoch, completion);
    };
    dispatch::afterOnMain(m_retryDelayMs.load(), nullptr, [context] { context->action(); });
}

std::shared_ptr<BoundedHTTPTask> VeruRazaraz::startBoundedRawRequest(const UrlRequest &request,
                                                                     std::optional<qint64> successByteLimit,
                                                                     bool trackForCancellation, RawCompletion completion)
{
    const QString key = crypto::uuid();
    const qint64 limit = qMax<qint64>(1, successByteLimit.value_or(responseByteLimit(request)));
    QPointer<VeruRazaraz> self(this);
    auto loader = BoundedHTTPResponseLoader::create(
        limit, errorReplyByteLimit, {},
        [self, key, trackForCancellation, completion](Result<BoundedHTTPResult> result) {
            if (trackForCancellation && self) {
                std::lock_guard lock(self->requestsLock);
                self->activeRequests.remove(key);
            }
            if (result)
                completion(std::move(result.value().data), std::move(result.value().response), std::nullopt);
            else
                completion(std::nullopt, std::nullopt, result.error());
        });
    std::shared_ptr<BoundedHTTPTask> task = loader->dataTask(request);
    if (trackForCancellation) {
        std::lock_guard lock(requestsLock);
        activeRequests.insert(key, task);
    }
    return task;
}

QCoro::Task<Result<BoundedHTTPResult>> VeruRazaraz::performRequestAwaitable(UrlRequest request)
{
    auto promise = std::make_shared<QPromise<Result<BoundedHTTPResult>>>();
    QFuture<Result<BoundedHTTPResult>> future = promise->future();
    promise->start();
    performRequest(request, [promise](Result<BoundedHTTPResult> result) {
        promise->addResult(std::move(result));
        promise->finish();
    });
    co_return co_await future;
}

} // namespace qs
