#pragma once

#include <QtGlobal>

#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace qs {

// The cancellation of an awaiting caller's task. Coroutines have no built-in
// cancellation, so an operation that should stop when its caller gives up
// takes one of these; the caller keeps a copy and calls cancel() from any
// thread. Copies share one state. A default-made handle is simply never
// cancelled unless someone cancels it.
class TaskCancellation {
public:
    using HandlerId = quint64;

    TaskCancellation() : m_state(std::make_shared<State>()) {}

    // Sets the flag once and runs every registered handler, on the calling
    // thread, outside the lock.
    void cancel()
    {
        std::map<HandlerId, std::function<void()>> handlers;
        {
            std::lock_guard guard(m_state->lock);
            if (m_state->cancelled)
                return;
            m_state->cancelled = true;
            handlers.swap(m_state->handlers);
        }
        for (auto &[id, handler] : handlers)
            handler();
    }

    bool isCancelled() const
    {
        std::lock_guard guard(m_state->lock);
        return m_state->cancelled;
    }

    // Registers `handler`; when already cancelled it runs at once, here, and
    // 0 is returned. Each handler runs at most once.
    HandlerId addHandler(std::function<void()> handler)
    {
        {
            std::lock_guard guard(m_state->lock);
            if (!m_state->cancelled) {
                const HandlerId id = ++m_state->nextId;
                m_state->handlers.emplace(id, std::move(handler));
                return id;
            }
        }
        handler();
        return 0;
    }

    void removeHandler(HandlerId id)
    {
        std::lock_guard guard(m_state->lock);
        m_state->handlers.erase(id);
    }

private:
    struct State {
        std::mutex lock;
        bool cancelled = false;
        HandlerId nextId = 0;
        std::map<HandlerId, std::function<void()>> handlers;
    };
    std::shared_ptr<State> m_state;
};

} // namespace qs
