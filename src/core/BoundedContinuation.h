#pragma once

#include "core/BoundedClientIOError.h"
#include "platform/Result.h"
#include "platform/TaskCancellation.h"

#include <QFuture>
#include <QPromise>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <atomic>
#include <memory>

namespace qs::BoundedClientIO {

// A suspended caller's result slot, resumed once from any thread. The
// awaiting coroutine continues on its own thread (QCoro watches the future
// there), never on the thread that delivered the result. A slot dropped
// without a result (its owner torn down) resumes with CancellationError, so
// no caller waits forever.
template <typename T>
class BoundedContinuation {
public:
    BoundedContinuation() : m_state(std::make_shared<State>()) {}

    QFuture<Result<T>> future() const { return m_state->promise.future(); }

    void resume(Result<T> result) { m_state->resume(std::move(result)); }

private:
    struct State {
        QPromise<Result<T>> promise;
        std::atomic<bool> resumed{false};

        State() { promise.start(); }
        ~State() { resume(CancellationError::make()); }

        void resume(Result<T> result)
        {
            if (resumed.exchange(true))
                return;
            promise.addResult(std::move(result));
            promise.finish();
        }
    };
    std::shared_ptr<State> m_state;
};

// Starts a collector with a fresh continuation and awaits its result. While
// the caller waits, cancelling `cancellation` cancels the collector (at once
// when it is already cancelled, before the start); the collector is kept
// alive by `self` until the result is in.
template <typename T, typename Collector>
QCoro::Task<Result<T>> awaitCollector(std::shared_ptr<Collector> self, TaskCancellation cancellation,
                                      void (Collector::*start)(BoundedContinuation<T>))
{
    const std::weak_ptr<Collector> weak = self;
    const auto handler = cancellation.addHandler([weak] {
        if (auto collector = weak.lock())
            collector->cancel();
    });
    BoundedContinuation<T> continuation;
    QFuture<Result<T>> future = continuation.future();
    ((*self).*start)(std::move(continuation));
    Result<T> outcome = co_await future;
    cancellation.removeHandler(handler);
    co_return outcome;
}

} // namespace qs::BoundedClientIO
