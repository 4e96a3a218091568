// The shared-flow poll against a real backend on 127.0.0.1: one fetch at the
// start and one per tick for 60 ticks, then the timeout message; a restart
// keeps a single timer; calls from other threads take effect on the main one.

#include "FlowServiceFixture.h"

#include "platform/Dispatch.h"

#include <atomic>
#include <memory>

using namespace qs;
using namespace qs::test;

namespace {

const QString kTimedOut = QStringLiteral("Timed out waiting for shared flow to become available.");
constexpr double kInterval = 0.05;

// Every answer the poll hands to onChange, in order.
struct PollLog {
    QMutex mutex;
    QList<std::optional<QString>> messages;

    VeruRazaraz::FlowCompletion callback()
    {
        return [this](std::optional<SavedFlow>, std::optional<QString> message) {
            QMutexLocker lock(&mutex);
            messages.append(message);
        };
    }
    int count()
    {
        QMutexLocker lock(&mutex);
        return int(messages.size());
    }
    int timeouts()
    {
        QMutexLocker lock(&mutex);
        return int(messages.count(std::optional(kTimedOut)));
    }
};

} // namespace

class TestFlowPolling : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pollFetchesSixtyOneTimesThenTimesOut();
    void restartKeepsOneTimerAndStopIsHarmless();
    void callsFromAnotherThreadTakeEffectOnMain();

private:
    std::unique_ptr<FlowServiceEnvironment> env;
};

void TestFlowPolling::init()
{
    env = std::make_unique<FlowServiceEnvironment>();
    QVERIFY(env->start());
    env->server.route("POST", QStringLiteral("/fetch_flow"), jsonReply(R"({"message":"Not yet"})", 404));
}

void TestFlowPolling::cleanup()
{
    env.reset();
}

void TestFlowPolling::pollFetchesSixtyOneTimesThenTimesOut()
{
    PollLog log;
    const QUuid id = QUuid::createUuid();
    VeruRazaraz::shared().listenToFlowPoll(id, kInterval, log.callback());
    QVERIFY(waitUntil([&] { return log.count() >= 62; }, 20000));
    QTest::qWait(200);
    // A failed fetch does not stop the poll; only the 61st tick does.
    QCOMPARE(log.count(), 62);
    QCOMPARE(log.timeouts(), 1);
    QCOMPARE(env->server.requestCount(QStringLiteral("/fetch_flow")), 61);
    const auto body = bodyOf(env->server.requests().first());
    QVERIFY(!body->contains("owner_id"));
}

void TestFlowPolling::restartKeepsOneTimerAndStopIsHarmless()
{
    PollLog log;
    const QUuid id = QUuid::createUuid();
    VeruRazaraz::shared().stopListening(id); // nothing to stop
    VeruRazaraz::shared().listenToFlowPoll(id, 10, log.callback());
    VeruRazaraz::shared().listenToFlowPoll(id, kInterval, log.callback());
    QVERIFY(waitUntil([&] { return log.timeouts() == 1; }, 20000));
    // Fetches of the last ticks may still be answering after the timeout.
    QVERIFY(waitUntil([&] { return log.count() >= 63; }, 20000));
    QTest::qWait(200);
    // Two immediate fetches, 60 ticks of the second poll, one timeout.
    QCOMPARE(log.count(), 63);
    QCOMPARE(log.timeouts(), 1);

    PollLog stopped;
    VeruRazaraz::shared().listenToFlowPoll(id, kInterval, stopped.callback());
    VeruRazaraz::shared().stopListening(id);
    QVERIFY(waitUntil([&] { return stopped.count() >= 1; }));
    QTest::qWait(300);
    QCOMPARE(stopped.count(), 1); // only the fetch started before the stop
}

void TestFlowPolling::callsFromAnotherThreadTakeEffectOnMain()
{
    PollLog log;
    const QUuid id = QUuid::createUuid();
    std::unique_ptr<QThread> thread(
        QThread::create([&] { VeruRazaraz::shared().listenToFlowPoll(id, 0.05, log.callback()); }));
    thread->start();
    QVERIFY(thread->wait(5000));
    QVERIFY(waitUntil([&] { return log.count() >= 2; }));

    std::unique_ptr<QThread> stopper(QThread::create([&] { VeruRazaraz::shared().stopListening(id); }));
    stopper->start();
    QVERIFY(stopper->wait(5000));
    // The stop was queued to the main thread before this marker.
    auto stopApplied = std::make_shared<std::atomic<bool>>(false);
    dispatch::toMain([stopApplied] { *stopApplied = true; });
    QVERIFY(waitUntil([&] { return stopApplied->load(); }));

    // Fetches started before the stop still answer, however slowly; after
    // them nothing more is fetched.
    const auto settled = [&] { return log.count() == env->server.requestCount(QStringLiteral("/fetch_flow")); };
    QVERIFY(waitUntil(settled, 10000));
    QTest::qWait(300);
    QVERIFY(waitUntil(settled, 10000));
    const int afterStop = log.count();
    QTest::qWait(300);
    QCOMPARE(log.count(), afterStop);
    QCOMPARE(env->server.requestCount(QStringLiteral("/fetch_flow")), afterStop);
    QCOMPARE(log.timeouts(), 0);
}

QTEST_GUILESS_MAIN(TestFlowPolling)
#include "tst_flowpolling.moc"
