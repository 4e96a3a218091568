#pragma once

#include "support/Wait.h"

#include <qcoro/qcorotask.h>

#include <optional>

namespace qs::test {

// Runs `task` on the event loop and returns its result, or nothing when it
// did not finish within `timeoutMs` (unlike QCoro::waitFor, a hung task
// fails the test instead of hanging it).
template <typename T>
std::optional<T> runTask(QCoro::Task<T> task, int timeoutMs = 20000)
{
    auto out = std::make_shared<std::optional<T>>();
    auto wrapper = [](QCoro::Task<T> inner, std::shared_ptr<std::optional<T>> slot) -> QCoro::Task<void> {
        *slot = co_await inner;
    };
    auto running = wrapper(std::move(task), out);
    if (!waitUntil([&] { return out->has_value(); }, timeoutMs))
        return std::nullopt;
    return *out;
}

// The same for a task without a result: whether it finished in time.
inline bool runTask(QCoro::Task<void> task, int timeoutMs = 20000)
{
    auto finished = std::make_shared<bool>(false);
    auto wrapper = [](QCoro::Task<void> inner, std::shared_ptr<bool> done) -> QCoro::Task<void> {
        co_await inner;
        *done = true;
    };
    auto running = wrapper(std::move(task), finished);
    return waitUntil([&] { return *finished; }, timeoutMs);
}

} // namespace qs::test
