#include "Dispatch.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtDebug>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace qs {

namespace dispatch {

bool isMainThread()
{
    auto *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void toMain(std::function<void()> work)
{
    toMain(nullptr, std::move(work));
}

void toMain(QObject *context, std::function<void()> work)
{
    QObject *app = QCoreApplication::instance();
    if (!app) {
        qWarning("⚠️ Dispatch: no application object; work for the main thread dropped");
        return;
    }
    if (context && context->thread() == app->thread()) {
        // Qt discards events of a receiver that is destroyed meanwhile.
        QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
    } else if (context) {
        QPointer<QObject> guard(context);
        QMetaObject::invokeMethod(
            app, [guard, work = std::move(work)] {
                if (guard)
                    work();
            },
            Qt::QueuedConnection);
    } else {
        QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
    }
}

void afterOnMain(int ms, QObject *context, WorkItemPtr item)
{
    ms = std::max(ms, 0);
    const bool bound = context != nullptr;
    QPointer<QObject> guard(context);
    auto start = [ms, bound, guard, item] {
        QObject *app = QCoreApplication::instance();
        if (!app || (bound && !guard))
            return;
        // A context on the main thread doubles as the timer's receiver, so Qt
        // drops the timer with it; any other context is checked at fire time,
        // and the work still runs on the main thread.
        if (bound && guard->thread() == app->thread()) {
            QTimer::singleShot(ms, guard.data(), [item] { item->perform(); });
        } else {
            QTimer::singleShot(ms, app, [bound, guard, item] {
                if (!bound || guard)
                    item->perform();
            });
        }
    };
    if (isMainThread())
        start();
    else
        toMain(std::move(start));
}

WorkItemPtr afterOnMain(int ms, QObject *context, std::function<void()> work)
{
    auto item = makeWorkItem(std::move(work));
    afterOnMain(ms, context, item);
    return item;
}

void background(std::function<void()> work)
{
    QThreadPool::globalInstance()->start(std::move(work));
}

void background(WorkItemPtr item)
{
    background([item] { item->perform(); });
}

WorkItemPtr backgroundAfter(int ms, std::function<void()> work)
{
    auto item = makeWorkItem(std::move(work));
    afterOnMain(ms, nullptr, [item] {
        if (!item->isCancelled())
            background(item);
    });
    return item;
}

} // namespace dispatch

// ---------------------------------------------------------------------------

Timer::Timer(int intervalMs, bool repeats, QObject *context, std::function<void()> onFire)
    : m_timer(new QTimer), m_intervalMs(std::max(intervalMs, 0))
{
    m_timer->setInterval(m_intervalMs);
    m_timer->setSingleShot(!repeats);
    if (context) {
        QObject::connect(m_timer, &QTimer::timeout, context, std::move(onFire));
    } else {
        QObject::connect(m_timer, &QTimer::timeout, m_timer, std::move(onFire));
    }
    m_timer->start();
}

Timer::~Timer()
{
    invalidate();
    // The owner may drop the Timer from inside its own callback, while the
    // QTimer is still emitting; let the event loop delete it afterwards.
    if (QCoreApplication::instance())
        m_timer->deleteLater();
    else
        delete m_timer;
}

void Timer::invalidate()
{
    m_timer->stop();
    m_timer->disconnect();
}

bool Timer::isValid() const
{
    return m_timer->isActive();
}

// ---------------------------------------------------------------------------

struct SerialQueue::Core {
    QString label;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> work;
    bool stopping = false;
    std::thread thread;

    void enqueue(std::function<void()> fn)
    {
        {
            std::lock_guard lock(mutex);
            work.push_back(std::move(fn));
        }
        wake.notify_one();
    }

    void run();
};

namespace {
thread_local const SerialQueue::Core *t_currentQueue = nullptr;
}

void SerialQueue::Core::run()
{
    t_currentQueue = this;
    // Linux limits thread names to 15 bytes; the tail of a reverse-DNS label
    // is the telling part.
    const QByteArray name = label.toUtf8().right(15);
    pthread_setname_np(pthread_self(), name.constData());
    for (;;) {
        std::function<void()> next;
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [this] { return stopping || !work.empty(); });
            if (work.empty())
                break; // stopping and drained
            next = std::move(work.front());
            work.pop_front();
        }
        next();
    }
    t_currentQueue = nullptr;
}

SerialQueue::SerialQueue(QString label) : m_core(std::make_shared<Core>())
{
    m_core->label = std::move(label);
    // The worker holds its own reference so the state outlives a detached thread.
    m_core->thread = std::thread([core = m_core] { core->run(); });
}

SerialQueue::~SerialQueue()
{
    Q_ASSERT_X(!isCurrent(), "SerialQueue", "destroyed from its own work");
    {
        std::lock_guard lock(m_core->mutex);
        m_core->stopping = true;
    }
    m_core->wake.notify_one();
    if (m_core->thread.get_id() == std::this_thread::get_id())
        m_core->thread.detach(); // misuse in a release build: leak rather than self-join
    else
        m_core->thread.join();
}

QString SerialQueue::label() const
{
    return m_core->label;
}

bool SerialQueue::isCurrent() const
{
    return t_currentQueue == m_core.get();
}

void SerialQueue::async(std::function<void()> work)
{
    m_core->enqueue(std::move(work));
}

void SerialQueue::async(WorkItemPtr item)
{
    m_core->enqueue([item] { item->perform(); });
}

WorkItemPtr SerialQueue::asyncAfter(int ms, std::function<void()> work)
{
    auto item = makeWorkItem(std::move(work));
    asyncAfter(ms, item);
    return item;
}

void SerialQueue::asyncAfter(int ms, WorkItemPtr item)
{
    std::weak_ptr<Core> weak = m_core;
    dispatch::afterOnMain(ms, nullptr, [weak, item] {
        if (item->isCancelled())
            return;
        if (auto core = weak.lock()) {
            std::lock_guard lock(core->mutex);
            if (core->stopping)
                return;
            core->work.push_back([item] { item->perform(); });
            core->wake.notify_one();
        }
    });
}

Status SerialQueue::syncRun(std::function<void()> work)
{
    if (isCurrent()) {
        qWarning().noquote() << "❌ Dispatch: sync onto the current queue" << m_core->label << "refused";
        return Error(dispatch::ErrorDomain, dispatch::SyncOnCurrentQueue,
                     QStringLiteral("Synchronous work on the queue it would wait for."));
    }
    std::mutex doneMutex;
    std::condition_variable doneWake;
    bool done = false;
    m_core->enqueue([&] {
        work();
        // Notify under the lock: once the waiter sees `done` it returns and
        // these stack variables are gone, so nothing may touch them after.
        std::lock_guard lock(doneMutex);
        done = true;
        doneWake.notify_one();
    });
    std::unique_lock lock(doneMutex);
    doneWake.wait(lock, [&] { return done; });
    return {};
}

} // namespace qs
