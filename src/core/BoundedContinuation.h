#pragma once

#include "core/BoundedClientIOError.h"
#include "platform/Result.h"

#include <QFuture>
#include <QPromise>

#include <qcoro/qcorofuture.h>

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

} // namespace qs::BoundedClientIO
