#pragma once

#include "core/BoundedContinuation.h"
#include "platform/UrlSession.h"

#include <QMetaObject>

#include <functional>
#include <mutex>
#include <optional>

namespace qs::BoundedClientIO {

// Ends a collector's session on the session's own thread: every task is
// cancelled, then the session is deleted. Safe from any thread and from
// inside the session's callbacks.
inline void retireSession(UrlSession *session)
{
    if (!session)
        return;
    QMetaObject::invokeMethod(
        session,
        [session] {
            session->invalidateAndCancel();
            session->deleteLater();
        },
        Qt::QueuedConnection);
}

// What every bounded collector shares: one URL session and task of its own,
// a cancellation that may come before, during or after the transfer, and a
// result delivered exactly once whatever order those arrive in.
template <typename T>
class BoundedCollectorLifecycle {
public:
    using Outcome = Result<T>;

    // Any thread. Before the start: the start ends at once. During the
    // transfer: the result is CancellationError at once. After: nothing.
    void cancel()
    {
        UrlTaskPtr task;
        bool owed = false;
        {
            std::lock_guard guard(m_lock);
            m_cancellationRequested = true;
            task = m_task;
            owed = m_continuation.has_value() && !m_finished;
        }
        // The caller hears of the cancellation before the task can report a
        // transport error of its own.
        if (owed)
            deliver(CancellationError::make());
        if (task)
            task->cancel();
    }

protected:
    BoundedCollectorLifecycle() = default;
    ~BoundedCollectorLifecycle() = default;

    // Starts the task `makeTask` creates on a new session with
    // `configuration`, on the calling thread, unless a cancellation came first.
    void begin(BoundedContinuation<T> continuation, const UrlSessionConfiguration &configuration,
               const std::function<UrlTaskPtr(UrlSession &)> &makeTask)
    {
        std::unique_lock lock(m_lock);
        if (m_cancellationRequested) {
            lock.unlock();
            continuation.resume(CancellationError::make());
            return;
        }
        m_continuation = std::move(continuation);
        m_session = new UrlSession(configuration);
        m_task = makeTask(*m_session);
        UrlTaskPtr task = m_task;
        lock.unlock();
        task->resume();
    }

    // Delivers `outcome` unless a result was already delivered, then retires
    // the session. `releaseLocked` runs under the lock with the outcome to
    // drop the collector's own transfer state; `afterUnlock` runs once the
    // lock is released, before the caller resumes.
    void deliver(Outcome outcome, const std::function<void(const Outcome &)> &releaseLocked = {},
                 const std::function<void()> &afterUnlock = {})
    {
        std::unique_lock lock(m_lock);
        if (m_finished || !m_continuation)
            return;
        m_finished = true;
        BoundedContinuation<T> continuation = std::move(*m_continuation);
        m_continuation.reset();
        UrlSession *session = std::exchange(m_session, nullptr);
        m_task.reset();
        if (releaseLocked)
            releaseLocked(outcome);
        lock.unlock();
        if (afterUnlock)
            afterUnlock();
        retireSession(session);
        continuation.resume(std::move(outcome));
    }

    std::mutex m_lock; // guards these fields and the collector's own
    bool m_finished = false;

private:
    std::optional<BoundedContinuation<T>> m_continuation;
    UrlSession *m_session = nullptr;
    UrlTaskPtr m_task;
    bool m_cancellationRequested = false;
};

} // namespace qs::BoundedClientIO
