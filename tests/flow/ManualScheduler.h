#pragma once

#include "flow/FlowEditorScheduler.h"

#include <QList>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace qs::test {

// Time that moves only when the test says so: advance() runs every timer
// that falls due, in order; runPosted() runs the next-turn work.
class ManualScheduler final : public FlowEditorScheduler {
public:
    ScheduledHandle repeating(double seconds, std::function<void()> tick) override { return add(seconds, true, tick); }
    ScheduledHandle once(double seconds, std::function<void()> work) override { return add(seconds, false, work); }
    void post(std::function<void()> work) override { m_posted.append(std::move(work)); }

    void runPosted()
    {
        // Work posted while running runs too, as later turns would.
        for (int guard = 0; guard < 100 && !m_posted.isEmpty(); ++guard) {
            auto batch = std::move(m_posted);
            m_posted.clear();
            for (auto &work : batch)
                work();
        }
    }

    void advance(double seconds)
    {
        const double until = m_now + seconds;
        for (;;) {
            Entry *next = nullptr;
            for (auto &entry : m_entries) {
                auto handle = entry.handle.lock();
                if (!handle || !handle->isActive() || entry.due > until + 1e-9)
                    continue;
                if (!next || entry.due < next->due)
                    next = &entry;
            }
            if (!next)
                break;
            m_now = next->due;
            auto work = next->work;
            auto handle = next->handle.lock();
            if (next->repeating)
                next->due += handle->interval;
            else
                handle->cancel = nullptr;
            work();
            runPosted();
        }
        m_now = until;
    }

    // Active timers of a given interval.
    int activeTimers(double interval, bool repeating) const
    {
        return int(std::count_if(m_entries.cbegin(), m_entries.cend(), [&](const Entry &entry) {
            auto handle = entry.handle.lock();
            return handle && handle->isActive() && entry.repeating == repeating
                && std::abs(handle->interval - interval) < 1e-9;
        }));
    }
    double now() const { return m_now; }

private:
    struct Entry {
        std::weak_ptr<ScheduledWork> handle;
        double due = 0;
        bool repeating = false;
        std::function<void()> work;
    };

    ScheduledHandle add(double seconds, bool repeating, std::function<void()> work)
    {
        auto handle = std::make_shared<ScheduledWork>();
        handle->interval = seconds;
        handle->repeating = repeating;
        handle->cancel = [] {};
        m_entries.append(Entry{handle, m_now + seconds, repeating, std::move(work)});
        return handle;
    }

    double m_now = 0;
    QList<Entry> m_entries;
    QList<std::function<void()>> m_posted;
};

} // namespace qs::test
