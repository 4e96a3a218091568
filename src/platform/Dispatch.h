#pragma once

#include "Result.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

class QTimer;

namespace qs {

// A unit of work that can be cancelled before it runs. Cancelling does not
// stop a run already in progress; it only keeps later runs from happening.
class WorkItem {
public:
    explicit WorkItem(std::function<void()> work) : m_work(std::move(work)) {}

    void perform()
    {
        if (!isCancelled() && m_work)
            m_work();
    }
    void cancel() { m_cancelled.store(true); }
    bool isCancelled() const { return m_cancelled.load(); }

private:
    std::function<void()> m_work;
    std::atomic<bool> m_cancelled{false};
};

using WorkItemPtr = std::shared_ptr<WorkItem>;

inline WorkItemPtr makeWorkItem(std::function<void()> work)
{
    return std::make_shared<WorkItem>(std::move(work));
}

namespace dispatch {

inline const QString ErrorDomain = QStringLiteral("qs.dispatch");
enum ErrorCode : int {
    // A sync call made from the queue's own thread, which could never return.
    SyncOnCurrentQueue = 1,
};

bool isMainThread();

// Runs `work` later on the main thread's event loop; never inline, even
// when called from the main thread. With a context, the work is dropped if
// the context has been destroyed by then (the context should live on the
// main thread). Needs a QCoreApplication.
void toMain(std::function<void()> work);
void toMain(QObject *context, std::function<void()> work);

// Runs `item` on the main thread after `ms` milliseconds (negative counts as
// 0), unless it was cancelled or `context` (if given) was destroyed first.
void afterOnMain(int ms, QObject *context, WorkItemPtr item);
WorkItemPtr afterOnMain(int ms, QObject *context, std::function<void()> work);

// Runs work on the shared background thread pool.
void background(std::function<void()> work);
void background(WorkItemPtr item);
// The delay is timed on the main thread's event loop.
WorkItemPtr backgroundAfter(int ms, std::function<void()> work);

} // namespace dispatch

// A repeating or one-shot timer on the event loop of the thread that creates
// it (in practice the main thread); a context should live on that thread too.
// The callback never runs after invalidate(), after the Timer is destroyed,
// or once `context` is gone.
class Timer {
public:
    Timer(int intervalMs, bool repeats, QObject *context, std::function<void()> onFire);
    ~Timer();
    Timer(const Timer &) = delete;
    Timer &operator=(const Timer &) = delete;

    static std::unique_ptr<Timer> scheduled(int intervalMs, bool repeats, QObject *context,
                                            std::function<void()> onFire)
    {
        return std::make_unique<Timer>(intervalMs, repeats, context, std::move(onFire));
    }

    void invalidate();
    bool isValid() const;
    int intervalMs() const { return m_intervalMs; }

private:
    QTimer *m_timer = nullptr;
    int m_intervalMs = 0;
};

// One worker thread that runs submitted work strictly in order. Stores give
// each of their files to one queue so that reads and writes never overlap.
// Destroying the queue runs all work already submitted (including work that
// work submits meanwhile), then stops the thread; delayed work not yet due
// is dropped. The queue must not be destroyed from its own work.
class SerialQueue {
public:
    explicit SerialQueue(QString label);
    ~SerialQueue();
    SerialQueue(const SerialQueue &) = delete;
    SerialQueue &operator=(const SerialQueue &) = delete;

    QString label() const;
    // True when called from this queue's worker thread.
    bool isCurrent() const;

    void async(std::function<void()> work);
    void async(WorkItemPtr item);
    // The delay is timed on the main thread's event loop; dropped if the
    // queue is gone by then.
    WorkItemPtr asyncAfter(int ms, std::function<void()> work);
    void asyncAfter(int ms, WorkItemPtr item);

    // Runs `work` on the queue and waits for it. Refused with
    // dispatch::SyncOnCurrentQueue when called from the queue itself.
    template <typename F>
    auto sync(F &&work)
    {
        using R = std::invoke_result_t<F>;
        if constexpr (std::is_void_v<R>) {
            return syncRun(std::function<void()>(std::forward<F>(work)));
        } else {
            std::optional<R> out;
            Status st = syncRun([&] { out.emplace(work()); });
            if (!st)
                return Result<R>(st.error());
            return Result<R>(std::move(*out));
        }
    }

    struct Core;

private:
    Status syncRun(std::function<void()> work);

    std::shared_ptr<Core> m_core;
};

} // namespace qs
