#pragma once

#include "flow/DetachedWorkGate.h"

#include <QList>

namespace qs::test {

// Background work that runs only when the test says so, on the test's own
// thread; `full` makes the gate refuse jobs as a saturated gate does.
class ManualWork final : public DetachedWork {
public:
    bool full = false;

    bool submit(Job job) override
    {
        if (full)
            return false;
        m_jobs.append(std::move(job));
        return true;
    }
    int pending() const { return int(m_jobs.size()); }
    // Runs every queued job and its main-thread step, including jobs those
    // steps queue.
    void runAll()
    {
        for (int guard = 0; guard < 100 && !m_jobs.isEmpty(); ++guard)
            runNext();
    }
    void runNext()
    {
        if (m_jobs.isEmpty())
            return;
        auto job = m_jobs.takeFirst();
        if (auto finish = job())
            finish();
    }

private:
    QList<Job> m_jobs;
};

} // namespace qs::test
