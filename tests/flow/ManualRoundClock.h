#pragma once

#include "flow/RoundClock.h"

#include <functional>
#include <optional>

namespace qs::test {

// A clock the test moves by hand; a due wake-up runs inside advance().
class ManualRoundClock final : public RoundClock {
public:
    qint64 nowMs() const override { return m_now; }
    void wakeAt(qint64 atMs, std::function<void()> wake) override
    {
        m_wakeAt = atMs;
        m_wake = std::move(wake);
    }
    void cancelWake() override
    {
        m_wakeAt.reset();
        m_wake = nullptr;
    }

    // Moves the clock on and runs the wake-up when it falls due. Wake-ups
    // stand for a main-thread timer, so a view's refresh is not needed.
    void advance(qint64 ms)
    {
        m_now += ms;
        while (m_wakeAt && *m_wakeAt <= m_now) {
            auto wake = std::move(m_wake);
            m_wakeAt.reset();
            m_wake = nullptr;
            if (wake)
                wake();
        }
    }
    // Moves the clock without running anything: a stalled event loop.
    void jump(qint64 ms) { m_now += ms; }

    std::optional<qint64> pendingWake() const { return m_wakeAt; }

private:
    qint64 m_now = 1'000'000;
    std::optional<qint64> m_wakeAt;
    std::function<void()> m_wake;
};

} // namespace qs::test
