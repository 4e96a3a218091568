#include "platform/Dispatch.h"

#include "support/Wait.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using namespace qs;

class TestDispatch : public QObject {
    Q_OBJECT
private slots:
    void toMainIsQueuedOrderedAndContextBound();
    void toMainFromWorkerLandsOnMain();
    void delayedWorkHonoursDelayCancelAndContext();
    void timers();
    void timerMayBeDestroyedFromItsOwnCallback();

    void serialQueueRunsInOrderOneAtATime();
    void serialQueueSync();
    void serialQueueRefusesSyncOntoItself();
    void serialQueueDrainsOnDestruction();
    void serialQueueDelayedWork();
    void backgroundWork();
};

void TestDispatch::toMainIsQueuedOrderedAndContextBound()
{
    QStringList order;
    auto *context = new QObject;
    dispatch::toMain([&] { order << QStringLiteral("a"); });
    dispatch::toMain(context, [&] { order << QStringLiteral("dropped"); });
    QObject keeper;
    dispatch::toMain(&keeper, [&] { order << QStringLiteral("b"); });
    delete context;
    QVERIFY(order.isEmpty()); // never inline
    QVERIFY(test::waitUntil([&] { return order.size() == 2; }));
    QTest::qWait(20);
    QCOMPARE(order, (QStringList{"a", "b"}));
}

void TestDispatch::toMainFromWorkerLandsOnMain()
{
    std::atomic<bool> done{false};
    std::atomic<bool> workerWasMain{true};
    bool onMain = false;
    std::thread worker([&] {
        workerWasMain = dispatch::isMainThread();
        dispatch::toMain([&] {
            onMain = dispatch::isMainThread();
            done = true;
        });
    });
    worker.join();
    QVERIFY(!workerWasMain);
    QVERIFY(test::waitUntil([&] { return done.load(); }));
    QVERIFY(onMain);
}

void TestDispatch::delayedWorkHonoursDelayCancelAndContext()
{
    QElapsedTimer clock;
    clock.start();
    qint64 firedAfter = -1;
    auto item = dispatch::afterOnMain(60, nullptr, [&] { firedAfter = clock.elapsed(); });

    bool cancelledRan = false;
    auto cancelled = dispatch::afterOnMain(10, nullptr, [&] { cancelledRan = true; });
    cancelled->cancel();

    bool orphanRan = false;
    auto *context = new QObject;
    dispatch::afterOnMain(10, context, [&] { orphanRan = true; });
    delete context;

    // Scheduled from a worker thread: timed on the main loop.
    std::atomic<bool> fromWorker{false};
    std::thread([&] { dispatch::afterOnMain(-5, nullptr, [&] { fromWorker = dispatch::isMainThread(); }); }).join();

    QVERIFY(test::waitUntil([&] { return firedAfter >= 0 && fromWorker; }));
    QVERIFY2(firedAfter >= 55, qPrintable(QString::number(firedAfter)));
    QVERIFY(!cancelledRan);
    QVERIFY(!orphanRan);
    QVERIFY(!item->isCancelled());
}

void TestDispatch::timers()
{
    int ticks = 0;
    auto repeating = Timer::scheduled(10, true, nullptr, [&] { ++ticks; });
    QVERIFY(repeating->isValid());
    QVERIFY(test::waitUntil([&] { return ticks >= 3; }));
    repeating->invalidate();
    QVERIFY(!repeating->isValid());
    const int frozen = ticks;
    QTest::qWait(40);
    QCOMPARE(ticks, frozen);

    int once = 0;
    auto oneShot = Timer::scheduled(5, false, nullptr, [&] { ++once; });
    QVERIFY(test::waitUntil([&] { return once == 1; }));
    QTest::qWait(30);
    QCOMPARE(once, 1);
    QVERIFY(!oneShot->isValid());

    int orphanTicks = 0;
    auto *context = new QObject;
    auto bound = Timer::scheduled(5, true, context, [&] { ++orphanTicks; });
    delete context;
    QTest::qWait(30);
    QCOMPARE(orphanTicks, 0);
}

void TestDispatch::timerMayBeDestroyedFromItsOwnCallback()
{
    std::unique_ptr<Timer> timer;
    int ticks = 0;
    timer = Timer::scheduled(5, true, nullptr, [&] {
        ++ticks;
        timer.reset();
    });
    QVERIFY(test::waitUntil([&] { return !timer; }));
    QTest::qWait(30);
    QCOMPARE(ticks, 1);
}

void TestDispatch::serialQueueRunsInOrderOneAtATime()
{
    SerialQueue queue(QStringLiteral("com.emberwright.quillstone.test"));
    QCOMPARE(queue.label(), QStringLiteral("com.emberwright.quillstone.test"));
    std::atomic<int> running{0};
    std::atomic<int> maxRunning{0};
    std::atomic<int> offQueue{0};
    std::mutex seenMutex;
    std::vector<std::vector<int>> seen(3);

    std::vector<std::thread> producers;
    for (int p = 0; p < 3; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < 300; ++i) {
                queue.async([&, p, i] {
                    const int now = ++running;
                    maxRunning = std::max(maxRunning.load(), now);
                    if (!queue.isCurrent())
                        ++offQueue;
                    {
                        std::lock_guard lock(seenMutex);
                        seen[p].push_back(i);
                    }
                    --running;
                });
            }
        });
    }
    for (auto &t : producers)
        t.join();
    QVERIFY(queue.sync([] {}).ok());
    QCOMPARE(maxRunning.load(), 1);
    QCOMPARE(offQueue.load(), 0);
    QVERIFY(!queue.isCurrent());
    for (const auto &s : seen) {
        QCOMPARE(int(s.size()), 300);
        QVERIFY(std::is_sorted(s.begin(), s.end()));
    }
}

void TestDispatch::serialQueueSync()
{
    SerialQueue queue(QStringLiteral("q"));
    int state = 0;
    queue.async([&] { state = 1; });
    auto got = queue.sync([&] { return state + 41; });
    QVERIFY(got.ok());
    QCOMPARE(*got, 42);

    auto text = queue.sync([] { return QStringLiteral("done"); });
    QCOMPARE(text.value(), QStringLiteral("done"));
}

void TestDispatch::serialQueueRefusesSyncOntoItself()
{
    SerialQueue queue(QStringLiteral("q"));
    std::optional<Status> inner;
    std::optional<Result<int>> innerValue;
    QVERIFY(queue.sync([&] {
                     inner = queue.sync([] {});
                     innerValue = queue.sync([] { return 1; });
                 })
                .ok());
    QVERIFY(inner && !inner->ok());
    QCOMPARE(inner->error().domain, dispatch::ErrorDomain);
    QCOMPARE(inner->error().code, int(dispatch::SyncOnCurrentQueue));
    QVERIFY(innerValue && !innerValue->ok());
}

void TestDispatch::serialQueueDrainsOnDestruction()
{
    std::vector<int> ran;
    {
        SerialQueue queue(QStringLiteral("q"));
        queue.async([&] {
            QThread::msleep(30);
            ran.push_back(1);
            // Work submitted by work during shutdown still runs.
            queue.async([&] { ran.push_back(3); });
        });
        queue.async([&] { ran.push_back(2); });
    }
    QCOMPARE(ran, (std::vector<int>{1, 2, 3}));
}

void TestDispatch::serialQueueDelayedWork()
{
    std::atomic<bool> onQueue{false};
    std::atomic<bool> cancelledRan{false};
    std::atomic<bool> lateRan{false};
    {
        SerialQueue queue(QStringLiteral("q"));
        queue.asyncAfter(10, [&] { onQueue = queue.isCurrent(); });
        // A delay a descheduled test thread cannot outlast before it cancels.
        auto cancelled = queue.asyncAfter(300, [&] { cancelledRan = true; });
        cancelled->cancel();
        QVERIFY(test::waitUntil([&] { return onQueue.load(); }));
        QTest::qWait(400);

        queue.asyncAfter(30, [&] { lateRan = true; });
    }
    // The queue is gone before the delay ends: dropped, and no crash.
    QTest::qWait(60);
    QVERIFY(!cancelledRan);
    QVERIFY(!lateRan);
}

void TestDispatch::backgroundWork()
{
    std::atomic<bool> offMain{false};
    std::atomic<bool> done{false};
    dispatch::background([&] {
        offMain = !dispatch::isMainThread();
        done = true;
    });
    QVERIFY(test::waitUntil([&] { return done.load(); }));
    QVERIFY(offMain);

    std::atomic<bool> later{false};
    std::atomic<bool> cancelledRan{false};
    dispatch::backgroundAfter(10, [&] { later = true; });
    dispatch::backgroundAfter(300, [&] { cancelledRan = true; })->cancel();
    QVERIFY(test::waitUntil([&] { return later.load(); }));
    QTest::qWait(400);
    QVERIFY(!cancelledRan);
}

QTEST_GUILESS_MAIN(TestDispatch)
#include "tst_dispatch.moc"
