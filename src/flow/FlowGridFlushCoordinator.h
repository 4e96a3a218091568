#pragma once

#include "core/SavedFlow.h"

#include <QUuid>

#include <functional>
#include <mutex>
#include <optional>

namespace qs {

// The visible flow grid registers how to write its pending cell edits into
// the flow and how to read the flow back; anyone may flush, from any thread,
// and the work always runs on the main thread.
class FlowGridFlushCoordinator {
public:
    static FlowGridFlushCoordinator &shared();

    using Snapshot = std::function<std::optional<SavedFlow>()>;

    // Main thread. The last registration wins; an unregister with an older
    // token leaves a newer grid in place.
    void registerGrid(const QUuid &token, std::function<void()> flush, Snapshot snapshot);
    void unregisterGrid(const QUuid &token);

    // A grid known only by its flush (no token, no snapshot).
    void setFlushAction(std::function<void()> action);
    void clearFlushAction();

    // Runs the registered flush on the main thread, waiting for it when
    // called from another thread. Does nothing when none is registered.
    void flushNow();
    // Flush, then the snapshot; none without a registered snapshot.
    // Blocks a caller off the main thread until the main thread has run it.
    std::optional<SavedFlow> flushAndCaptureSnapshot();

    std::optional<QUuid> token() const;

private:
    std::optional<SavedFlow> runOnMain(bool wantSnapshot);

    mutable std::mutex m_lock;
    std::optional<QUuid> m_token;
    std::function<void()> m_action;
    Snapshot m_snapshot;
};

} // namespace qs
