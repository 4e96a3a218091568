#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>

namespace qs {

// Bounded background work: a job runs off the main thread and hands back a
// step that runs on the main thread. A full gate refuses the job at once
// (nothing runs) instead of queueing without limit, so a burst of large
// documents cannot pile up memory. Tests stand in their own gate to decide
// when jobs finish and when the gate is full.
class DetachedWork {
public:
    virtual ~DetachedWork() = default;
    using Job = std::function<std::function<void()>()>;
    // False when the gate is full; the job is then dropped unrun.
    virtual bool submit(Job job) = 0;
};

// The process-wide gate on the background pool.
class DetachedWorkGate final : public DetachedWork {
public:
    static constexpr int kMaxJobs = 12; // running and waiting together
    static DetachedWorkGate &shared();
    static QString saturatedMessage();

    bool submit(Job job) override;
    int inFlight() const { return m_inFlight.load(); }

private:
    std::atomic<int> m_inFlight{0};
};

} // namespace qs
