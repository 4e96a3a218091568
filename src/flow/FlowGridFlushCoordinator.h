#pragma once

#include <functional>
#include <mutex>

namespace qs {

// The visible flow grid registers how to write its pending cell edits into
// the flow; flushNow() runs that on the main thread.
class FlowGridFlushCoordinator {
public:
    static FlowGridFlushCoordinator &shared();

    void setFlushAction(std::function<void()> action);
    void clearFlushAction();
    // Runs the registered action on the main thread, waiting for it when
    // called from another thread. Does nothing when none is registered.
    void flushNow();

private:
    std::mutex m_lock;
    std::function<void()> m_action;
};

} // namespace qs
