#pragma once

#include <mutex>

namespace qs {

// The reachability side of offline sync: the confirmed online state other
// parts read before sending. Probing and the pending-sync status build on it.
class SyncManager {
public:
    static SyncManager &shared();

    // Online until a probe has said otherwise. Any thread.
    bool isOnline() const;
    // Returns whether the stored state changed.
    bool setOnline(bool online);

private:
    mutable std::mutex m_stateLock;
    bool m_storedOnline = true;
};

} // namespace qs
