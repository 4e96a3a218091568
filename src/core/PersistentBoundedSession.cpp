#include "core/PersistentBoundedSession.h"

#include "core/BoundedContinuation.h"
#include "core/StaleDownloadCleanup.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <map>
#include <mutex>

namespace qs::BoundedClientIO {

namespace {

// One fetch in progress, kept under its task's identifier.
struct Operation {
    qint64 successLimit = 0;
    qint64 errorLimit = 0;
    RedirectPolicy redirectPolicy = RedirectPolicy::Refuse;
    std::optional<BoundedContinuation<Reply>> continuation;
    std::optional<UrlResponse> response;
    QByteArray payload;
    qint64 chunkCount = 0;

    qint64 limit(const UrlResponse &r) const { return detail::limitFor(r, successLimit, errorLimit); }
};

// Carries the caller's cancellation to the URL task, whichever of the two
// exists first. Its lock is never held together with the session's.
class Cancellation {
public:
    void install(UrlTaskPtr task, std::function<void()> action)
    {
        {
            std::lock_guard guard(m_lock);
            if (!m_cancelled) {
                m_task = std::move(task);
                m_action = std::move(action);
                return;
            }
        }
        // The caller's result comes first: the task's own report, on the
        // session thread, could otherwise win with a transport error.
        action();
        task->cancel();
    }

    void cancel()
    {
        UrlTaskPtr task;
        std::function<void()> action;
        {
            std::lock_guard guard(m_lock);
            m_cancelled = true;
            task = std::exchange(m_task, nullptr);
            action = std::exchange(m_action, nullptr);
        }
        if (action)
            action();
        if (task)
            task->cancel();
    }

private:
    std::mutex m_lock;
    UrlTaskPtr m_task;
    std::function<void()> m_action;
    bool m_cancelled = false;
};

} // namespace

struct PersistentDataSession::Core : std::enable_shared_from_this<PersistentDataSession::Core> {
    UrlSessionConfiguration configuration;
    QThread *thread = nullptr;
    QObject *threadContext = nullptr; // lives on `thread`; work is posted to it

    std::mutex lock; // guards operations, session and every operation's fields
    std::map<quint64, std::shared_ptr<Operation>> operations;
    UrlSession *session = nullptr;

    // On `thread` only: the session is created there so its callbacks run there.
    UrlSession *sharedSession()
    {
        std::lock_guard guard(lock);
        if (!session)
            session = new UrlSession(configuration);
        return session;
    }

    void finish(quint64 identifier, Result<Reply> result)
    {
        std::unique_lock guard(lock);
        const auto it = operations.find(identifier);
        if (it == operations.end())
            return;
        const std::shared_ptr<Operation> op = it->second;
        operations.erase(it);
        if (!op->continuation)
            return;
        BoundedContinuation<Reply> continuation = std::move(*op->continuation);
        op->continuation.reset();
        op->payload = QByteArray();
        guard.unlock();
        continuation.resume(std::move(result));
    }

    UrlTaskDelegate makeDelegate()
    {
        const std::weak_ptr<Core> weak = shared_from_this();
        UrlTaskDelegate delegate;
        delegate.willPerformRedirect = [weak](UrlTask &task, const UrlResponse &, const UrlRequest &proposed) {
            auto core = weak.lock();
            if (!core)
                return std::optional<UrlRequest>();
            std::lock_guard guard(core->lock);
            const auto it = core->operations.find(task.taskIdentifier());
            // A finished fetch, or one that refuses, gets the 3xx as its reply.
            if (it == core->operations.end() || it->second->redirectPolicy != RedirectPolicy::Follow)
                return std::optional<UrlRequest>();
            return std::optional<UrlRequest>(detail::prepareRequest(proposed));
        };
        delegate.didReceiveResponse = [weak](UrlTask &task, const UrlResponse &response) {
            auto core = weak.lock();
            return core ? core->didReceiveResponse(task, response) : UrlTaskDelegate::Disposition::Cancel;
        };
        delegate.didReceiveData = [weak](UrlTask &task, const QByteArray &chunk) {
            auto core = weak.lock();
            return core && core->didReceiveData(task, chunk);
        };
        delegate.didComplete = [weak](UrlTask &task, const std::optional<Error> &error) {
            if (auto core = weak.lock())
                core->didComplete(task, error);
        };
        return delegate;
    }

    UrlTaskDelegate::Disposition didReceiveResponse(UrlTask &task, const UrlResponse &response)
    {
        const quint64 id = task.taskIdentifier();
        if (response.statusCode <= 0) {
            finish(id, BoundedClientIOError::invalidResponse());
            return UrlTaskDelegate::Disposition::Cancel;
        }
        std::unique_lock guard(lock);
        const auto it = operations.find(id);
        if (it == operations.end())
            return UrlTaskDelegate::Disposition::Cancel;
        Operation &op = *it->second;
        const qint64 limit = op.limit(response);
        if (response.expectedContentLength > limit) {
            guard.unlock();
            finish(id, BoundedClientIOError::payloadTooLarge(limit));
            return UrlTaskDelegate::Disposition::Cancel;
        }
        op.response = response;
        if (response.expectedContentLength > 0)
            op.payload.reserve(qsizetype(std::min(response.expectedContentLength, limit)));
        return UrlTaskDelegate::Disposition::Allow;
    }

    bool didReceiveData(UrlTask &task, const QByteArray &chunk)
    {
        const quint64 id = task.taskIdentifier();
        std::unique_lock guard(lock);
        const auto it = operations.find(id);
        if (it == operations.end())
            return false;
        Operation &op = *it->second;
        // Bytes before the response are dropped and not counted.
        if (!op.response)
            return true;
        std::optional<Error> failure;
        if (++op.chunkCount > kMaximumChunks) {
            failure = BoundedClientIOError::responseTooFragmented(kMaximumChunks);
        } else {
            const qint64 limit = op.limit(*op.response);
            if (qint64(op.payload.size()) + qint64(chunk.size()) <= limit) {
                op.payload.append(chunk);
                return true;
            }
            failure = BoundedClientIOError::payloadTooLarge(limit);
        }
        guard.unlock();
        finish(id, *failure);
        return false; // stops reading and cancels the task
    }

    void didComplete(UrlTask &task, const std::optional<Error> &error)
    {
        const quint64 id = task.taskIdentifier();
        if (error) {
            finish(id, *error);
            return;
        }
        std::unique_lock guard(lock);
        const auto it = operations.find(id);
        if (it != operations.end() && it->second->response) {
            Reply reply{it->second->payload, *it->second->response};
            guard.unlock();
            finish(id, std::move(reply));
            return;
        }
        guard.unlock();
        finish(id, BoundedClientIOError::invalidResponse());
    }
};

PersistentDataSession::PersistentDataSession(const UrlSessionConfiguration &configuration)
    : d(std::make_shared<Core>())
{
    d->configuration = configuration;
    // No cookie storage, nothing stored from replies; time-outs and the
    // per-host limit stay as the owner set them.
    d->configuration.ephemeral = true;
    d->thread = new QThread;
    d->thread->setObjectName(QStringLiteral("com.quillstone.bounded-persistent-data"));
    d->threadContext = new QObject;
    d->threadContext->moveToThread(d->thread);
    d->thread->start();
}

PersistentDataSession::~PersistentDataSession()
{
    // Cancels what is in flight (each caller gets the session's cancellation
    // error) and tears the session down on its own thread.
    const std::shared_ptr<Core> core = d;
    QMetaObject::invokeMethod(
        core->threadContext,
        [core] {
            UrlSession *session = nullptr;
            {
                std::lock_guard guard(core->lock);
                session = std::exchange(core->session, nullptr);
            }
            if (session) {
                session->invalidateAndCancel();
                // Cancelled tasks report from the event loop; let them.
                QCoreApplication::processEvents();
                delete session;
            }
        },
        Qt::BlockingQueuedConnection);
    core->thread->quit();
    core->thread->wait();
    // Fetches not yet started or never reported: their dropped slots resume
    // the callers with CancellationError.
    {
        std::lock_guard guard(core->lock);
        core->operations.clear();
    }
    delete core->threadContext;
    delete core->thread;
}

const UrlSessionConfiguration &PersistentDataSession::configuration() const
{
    return d->configuration;
}

QCoro::Task<Result<Reply>> PersistentDataSession::data(UrlRequest request, qint64 maximumBytes,
                                                       qint64 maximumErrorBytes, RedirectPolicy redirectPolicy,
                                                       TaskCancellation cancellation)
{
    if (maximumBytes < 1 || maximumErrorBytes < 1)
        co_return BoundedClientIOError::invalidLimit();
    UrlRequest prepared = detail::prepareRequest(request);

    auto bridge = std::make_shared<Cancellation>();
    // Runs at once when the caller is already cancelled.
    const auto handler = cancellation.addHandler([bridge] { bridge->cancel(); });

    BoundedContinuation<Reply> continuation;
    QFuture<Result<Reply>> future = continuation.future();
    auto op = std::make_shared<Operation>();
    op->successLimit = maximumBytes;
    op->errorLimit = maximumErrorBytes;
    op->redirectPolicy = redirectPolicy;
    op->continuation = std::move(continuation);

    const std::weak_ptr<Core> weak = d;
    QMetaObject::invokeMethod(
        d->threadContext,
        [weak, prepared = std::move(prepared), op, bridge] {
            auto core = weak.lock();
            if (!core)
                return;
            UrlTaskPtr task = core->sharedSession()->dataTask(prepared, core->makeDelegate());
            const quint64 key = task->taskIdentifier();
            {
                std::lock_guard guard(core->lock);
                core->operations.emplace(key, op);
            }
            bridge->install(task, [weak, key] {
                if (auto c = weak.lock())
                    c->finish(key, CancellationError::make());
            });
            // Also when install has just cancelled it: a cancelled task ends at
            // once and its report finds no operation.
            task->resume();
        },
        Qt::QueuedConnection);

    Result<Reply> result = co_await future;
    cancellation.removeHandler(handler);
    co_return result;
}

QCoro::Task<Result<Reply>> data(UrlRequest request, PersistentDataSession &persistentSession, qint64 maximumBytes,
                                RedirectPolicy redirectPolicy, TaskCancellation cancellation)
{
    scheduleStaleDownloadCleanup();
    co_return co_await persistentSession.data(std::move(request), maximumBytes, std::min(maximumBytes, kErrorLimitCap),
                                              redirectPolicy, std::move(cancellation));
}

} // namespace qs::BoundedClientIO
