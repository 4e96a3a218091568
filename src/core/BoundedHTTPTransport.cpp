#include "core/BoundedHTTPTransport.h"

#include "core/Constants.h"
#include "platform/Safety.h"
#include "platform/UrlSession.h"

#include <QCoreApplication>
#include <QFuture>
#include <QPromise>
#include <QThread>

#include <limits>

#include <qcoro/qcorofuture.h>

namespace qs {
namespace {

constexpr qint64 kMaxReservation = 1048576;

// All loaders share one serial transport thread and one ephemeral session on
// it: no cookies, no cache, 90 s without progress, 120 s per transfer, both
// counted from the moment the loader's task is resumed. Loaders are
// independent of each other: none waits for a free slot behind another
// (hung) transfer to the same host; they share only the pool of idle
// connections.
struct TransportThread {
    QThread *thread = nullptr;
    UrlSession *session = nullptr;
};

TransportThread &transport()
{
    static TransportThread *instance = [] {
        auto *t = new TransportThread;
        t->thread = new QThread;
        t->thread->setObjectName(QStringLiteral("com.quillstone.bounded-http-response"));
        t->thread->start();
        UrlSessionConfiguration config;
        config.ephemeral = true;
        config.timeoutIntervalForRequest = 90;
        config.timeoutIntervalForResource = 120;
        config.maxConcurrentPerHost = std::numeric_limits<int>::max();
        t->session = new UrlSession(config);
        t->session->moveToThread(t->thread);
        // Stop the thread before the application object goes, so no transfer
        // outlives the event loops it reports to.
        qAddPostRoutine([] {
            TransportThread &tt = transport();
            QMetaObject::invokeMethod(tt.session, [session = tt.session] { delete session; },
                                      Qt::BlockingQueuedConnection);
            tt.thread->quit();
            tt.thread->wait();
        });
        return t;
    }();
    return *instance;
}

UrlRequest withoutDevelopmentAccess(UrlRequest request)
{
    return APIConfig::applyingDevelopmentAccess(std::move(request));
}

} // namespace

// ---- task ----

struct BoundedHTTPTask::Impl {
    std::mutex lock;
    std::shared_ptr<BoundedHTTPResponseLoader> loader;
    UrlRequest request;
    QString uploadFile;
    UrlTaskPtr task;
    bool resumed = false;
    bool cancelled = false;
};

void BoundedHTTPTask::resume()
{
    {
        std::lock_guard guard(d->lock);
        if (d->resumed)
            return;
        d->resumed = true;
    }
    UrlSession *session = transport().session;
    QMetaObject::invokeMethod(session, [impl = d, session] {
        std::unique_lock guard(impl->lock);
        if (impl->cancelled) {
            guard.unlock();
            impl->loader->didComplete(UrlError::make(UrlError::Cancelled));
            return;
        }
        std::weak_ptr<BoundedHTTPResponseLoader> weakLoader = impl->loader;
        std::shared_ptr<BoundedHTTPResponseLoader> loader = impl->loader;
        UrlTaskDelegate delegate;
        delegate.didReceiveResponse = [loader](UrlTask &task, const UrlResponse &response) {
            return loader->didReceiveResponse(task, response) ? UrlTaskDelegate::Disposition::Allow
                                                              : UrlTaskDelegate::Disposition::Cancel;
        };
        delegate.didReceiveData = [loader](UrlTask &task, const QByteArray &chunk) {
            return loader->didReceiveData(task, chunk);
        };
        delegate.didSendBodyData = [loader](UrlTask &, qint64, qint64 total, qint64 expected) {
            if (loader->m_progress)
                loader->m_progress(total, expected);
        };
        delegate.willPerformRedirect = [](UrlTask &task, const UrlResponse &,
                                          const UrlRequest &proposed) -> std::optional<UrlRequest> {
            // An https -> http hop is refused by the session itself (-1022).
            const QUrl &from = task.currentRequest().url;
            UrlRequest next = withoutDevelopmentAccess(proposed);
            safety::dropCredentialsForRedirect(next, from);
            return next;
        };
        delegate.didComplete = [loader](UrlTask &, const std::optional<Error> &error) { loader->didComplete(error); };
        impl->task = impl->uploadFile.isEmpty() ? session->dataTask(impl->request, std::move(delegate))
                                                : session->uploadTask(impl->request, impl->uploadFile,
                                                                      std::move(delegate));
        UrlTaskPtr task = impl->task;
        guard.unlock();
        task->resume();
    });
}

void BoundedHTTPTask::cancel()
{
    UrlTaskPtr task;
    {
        std::lock_guard guard(d->lock);
        d->cancelled = true;
        task = d->task;
    }
    if (task)
        task->cancel();
}

// ---- loader ----

BoundedHTTPResponseLoader::BoundedHTTPResponseLoader(qint64 successByteLimit, qint64 errorByteLimit,
                                                     Progress progress, Completion completion)
    : m_successByteLimit(qMax<qint64>(1, successByteLimit))
    , m_errorByteLimit(qMax<qint64>(1, errorByteLimit))
    , m_progress(std::move(progress))
    , m_completion(std::move(completion))
{
}

std::shared_ptr<BoundedHTTPResponseLoader> BoundedHTTPResponseLoader::create(qint64 successByteLimit,
                                                                             qint64 errorByteLimit, Progress progress,
                                                                             Completion completion)
{
    return std::shared_ptr<BoundedHTTPResponseLoader>(
        new BoundedHTTPResponseLoader(successByteLimit, errorByteLimit, std::move(progress), std::move(completion)));
}

std::shared_ptr<BoundedHTTPTask> BoundedHTTPResponseLoader::makeTask(const UrlRequest &request,
                                                                     const QString &uploadFile)
{
    auto impl = std::make_shared<BoundedHTTPTask::Impl>();
    impl->loader = shared_from_this();
    impl->request = withoutDevelopmentAccess(request);
    impl->uploadFile = uploadFile;
    return std::shared_ptr<BoundedHTTPTask>(new BoundedHTTPTask(std::move(impl)));
}

std::shared_ptr<BoundedHTTPTask> BoundedHTTPResponseLoader::dataTask(const UrlRequest &request)
{
    return makeTask(request, {});
}

std::shared_ptr<BoundedHTTPTask> BoundedHTTPResponseLoader::uploadTask(const UrlRequest &request,
                                                                       const QString &uploadFile)
{
    return makeTask(request, uploadFile);
}

Error BoundedHTTPResponseLoader::responseTooLargeError(qint64 limit)
{
    // Caps under 1 MiB are stated in bytes rather than as "0 MB".
    const QString amount = limit >= 1048576 ? QString::number(limit / 1048576) + QStringLiteral(" MB")
                                            : QString::number(limit) + QStringLiteral(" byte");
    return Error(UrlError::Domain, UrlError::DataLengthExceedsMaximum,
                 QStringLiteral("The server response exceeded the safe ") + amount + QStringLiteral(" limit."));
}

Error BoundedHTTPResponseLoader::tooManyChunksError()
{
    return Error(UrlError::Domain, UrlError::DataLengthExceedsMaximum,
                 QStringLiteral("The server response was split into too many chunks."));
}

Error BoundedHTTPResponseLoader::noResponseError()
{
    return Error(UrlError::Domain, UrlError::Unknown, QStringLiteral("The server returned no response."));
}

qint64 BoundedHTTPResponseLoader::capFor(const std::optional<UrlResponse> &response) const
{
    if (!response || response->statusCode <= 0)
        return m_successByteLimit;
    return response->isSuccess() ? m_successByteLimit : m_errorByteLimit;
}

bool BoundedHTTPResponseLoader::didReceiveResponse(UrlTask &, const UrlResponse &response)
{
    m_receivedResponse = response;
    const qint64 cap = capFor(m_receivedResponse);
    if (response.expectedContentLength >= 0 && response.expectedContentLength > cap) {
        m_terminalError = responseTooLargeError(cap);
        return false;
    }
    if (response.expectedContentLength > 0)
        m_receivedData.reserve(qMin(response.expectedContentLength, kMaxReservation));
    return true;
}

bool BoundedHTTPResponseLoader::didReceiveData(UrlTask &, const QByteArray &chunk)
{
    if (m_terminalError)
        return false;
    if (++m_receivedChunkCount > kMaxChunks) {
        m_terminalError = tooManyChunksError();
        return false;
    }
    const qint64 cap = capFor(m_receivedResponse);
    if (qint64(m_receivedData.size()) + qint64(chunk.size()) > cap) {
        m_terminalError = responseTooLargeError(cap);
        return false;
    }
    m_receivedData.append(chunk);
    return true;
}

void BoundedHTTPResponseLoader::didComplete(const std::optional<Error> &error)
{
    if (m_didComplete)
        return;
    m_didComplete = true;
    if (m_terminalError)
        m_completion(*m_terminalError);
    else if (error)
        m_completion(*error);
    else if (m_receivedResponse)
        m_completion(BoundedHTTPResult{std::exchange(m_receivedData, {}), *m_receivedResponse});
    else
        m_completion(noResponseError());
}

// ---- awaitable forms ----

void BoundedHTTPCancellation::cancel()
{
    std::shared_ptr<BoundedHTTPTask> task;
    {
        std::lock_guard guard(m_lock);
        m_cancelled = true;
        task = std::exchange(m_task, nullptr);
    }
    if (task)
        task->cancel();
}

bool BoundedHTTPCancellation::isCancelled() const
{
    std::lock_guard guard(m_lock);
    return m_cancelled;
}

void BoundedHTTPCancellation::installForTransport(const std::shared_ptr<BoundedHTTPTask> &task)
{
    {
        std::lock_guard guard(m_lock);
        if (!m_cancelled) {
            m_task = task;
            return;
        }
    }
    task->cancel();
}

namespace {

QCoro::Task<Result<BoundedHTTPResult>> runLoader(UrlRequest request, QString uploadFile, qint64 successByteLimit,
                                                 qint64 errorByteLimit, BoundedHTTPResponseLoader::Progress progress,
                                                 std::shared_ptr<BoundedHTTPCancellation> cancellation)
{
    auto promise = std::make_shared<QPromise<Result<BoundedHTTPResult>>>();
    QFuture<Result<BoundedHTTPResult>> future = promise->future();
    promise->start();
    auto loader = BoundedHTTPResponseLoader::create(
        successByteLimit, errorByteLimit, std::move(progress), [promise](Result<BoundedHTTPResult> result) {
            promise->addResult(std::move(result));
            promise->finish();
        });
    std::shared_ptr<BoundedHTTPTask> task =
        uploadFile.isEmpty() ? loader->dataTask(request) : loader->uploadTask(request, uploadFile);
    if (cancellation)
        cancellation->installForTransport(task);
    task->resume();
    co_return co_await future;
}

} // namespace

QCoro::Task<Result<BoundedHTTPResult>> BoundedHTTPTransport::data(UrlRequest request, qint64 successByteLimit,
                                                                  qint64 errorByteLimit,
                                                                  std::shared_ptr<BoundedHTTPCancellation> cancellation)
{
    co_return co_await runLoader(std::move(request), {}, successByteLimit, errorByteLimit, {},
                                 std::move(cancellation));
}

QCoro::Task<Result<BoundedHTTPResult>> BoundedHTTPTransport::upload(UrlRequest request, QString fromFile,
                                                                    qint64 successByteLimit, qint64 errorByteLimit,
                                                                    BoundedHTTPResponseLoader::Progress progress,
                                                                    std::shared_ptr<BoundedHTTPCancellation> cancellation)
{
    co_return co_await runLoader(std::move(request), std::move(fromFile), successByteLimit, errorByteLimit,
                                 std::move(progress), std::move(cancellation));
}

} // namespace qs
