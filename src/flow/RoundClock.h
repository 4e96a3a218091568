#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace qs {

// Where the round timer reads the time. Its state is kept against this clock,
// never in counted ticks, so a late, dropped or paused view tick loses no
// time. Tests drive a clock of their own.
class RoundClock {
public:
    virtual ~RoundClock() = default;
    // Milliseconds on a clock that never goes back (not wall time).
    virtual qint64 nowMs() const = 0;
    // Calls `wake` once when the clock reaches `atMs` (at once when it has);
    // a new call replaces the pending one.
    virtual void wakeAt(qint64 atMs, std::function<void()> wake) = 0;
    virtual void cancelWake() = 0;
};

// The monotonic clock of the process; wake-ups are main-thread timers bound
// to `context`, so none runs after the context is gone.
class SteadyRoundClock final : public RoundClock {
public:
    explicit SteadyRoundClock(QObject *context);
    qint64 nowMs() const override;
    void wakeAt(qint64 atMs, std::function<void()> wake) override;
    void cancelWake() override;

private:
    QElapsedTimer m_elapsed;
    QPointer<QTimer> m_timer;
};

} // namespace qs
