#pragma once

#include "Dispatch.h"

#include <QMetaObject>
#include <QObject>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <functional>
#include <optional>
#include <type_traits>

// Awaiting blocking work from a coroutine: the work runs on a serial queue (or
// the background pool) and the coroutine resumes on its own thread's event
// loop, exactly once, after the result is stored.
namespace qs {

namespace detail {

template <typename R>
class WorkAwaiter {
public:
    using Submit = std::function<void(std::function<void()>)>;

    WorkAwaiter(Submit submit, std::function<R()> work) : m_submit(std::move(submit)), m_work(std::move(work)) {}

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> awaiting)
    {
        // Lives on the awaiting thread, so the resume is queued there.
        auto *context = new QObject();
        m_submit([this, context, awaiting] {
            if constexpr (std::is_void_v<R>)
                m_work();
            else
                m_result.emplace(m_work());
            QMetaObject::invokeMethod(
                context,
                [context, awaiting] {
                    delete context;
                    awaiting.resume();
                },
                Qt::QueuedConnection);
        });
    }

    R await_resume()
    {
        if constexpr (!std::is_void_v<R>)
            return std::move(*m_result);
    }

private:
    Submit m_submit;
    std::function<R()> m_work;
    std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> m_result{};
};

} // namespace detail

// Both return an awaitable (not a Task). Create it in its own statement and
// co_await the named object: GCC 12 destroys a lambda temporary that sits in
// a suspending co_await expression twice (captured strings get freed twice).
//     auto pendingWork = awaitBackground([path] { ... });
//     const bool ok = co_await pendingWork;
template <typename F>
detail::WorkAwaiter<std::invoke_result_t<F>> awaitOnQueue(SerialQueue &queue, F &&work)
{
    using R = std::invoke_result_t<F>;
    return detail::WorkAwaiter<R>([&queue](std::function<void()> job) { queue.async(std::move(job)); },
                                  std::function<R()>(std::forward<F>(work)));
}

template <typename F>
detail::WorkAwaiter<std::invoke_result_t<F>> awaitBackground(F &&work)
{
    using R = std::invoke_result_t<F>;
    return detail::WorkAwaiter<R>([](std::function<void()> job) { dispatch::background(std::move(job)); },
                                  std::function<R()>(std::forward<F>(work)));
}

} // namespace qs
