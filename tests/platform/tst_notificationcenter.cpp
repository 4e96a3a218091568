#include "platform/NotificationCenter.h"

#include "support/Wait.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <atomic>
#include <thread>

using namespace qs;
using Delivery = NotificationCenter::Delivery;

class TestNotificationCenter : public QObject {
    Q_OBJECT
private slots:
    void matching_data();
    void matching();
    void contextBoundsObserverLifetime();
    void removalDuringPostStopsLaterObservers();
    void handlersMayPostAndObserve();
    void mainThreadDelivery();
    void mainThreadDeliveryDroppedAfterRemovalOrContextLoss();
    void postingThreadDeliveryRunsOnPoster();
};

void TestNotificationCenter::matching_data()
{
    QTest::addColumn<QString>("observedName");
    QTest::addColumn<QVariant>("observedObject");
    QTest::addColumn<QString>("postedName");
    QTest::addColumn<QVariant>("postedObject");
    QTest::addColumn<bool>("delivered");

    QTest::newRow("same name") << "flowsDidChange" << QVariant() << "flowsDidChange" << QVariant() << true;
    QTest::newRow("other name") << "flowsDidChange" << QVariant() << "qsOpenFlowByID" << QVariant() << false;
    QTest::newRow("names are case-sensitive") << "flowsDidChange" << QVariant() << "FlowsDidChange" << QVariant() << false;
    QTest::newRow("any name") << "" << QVariant() << "qsOpenFlowByID" << QVariant() << true;
    QTest::newRow("any object") << "n" << QVariant() << "n" << QVariant(QStringLiteral("flow-1")) << true;
    QTest::newRow("same object") << "n" << QVariant(QStringLiteral("flow-1")) << "n" << QVariant(QStringLiteral("flow-1")) << true;
    QTest::newRow("other object") << "n" << QVariant(QStringLiteral("flow-1")) << "n" << QVariant(QStringLiteral("flow-2")) << false;
    QTest::newRow("object filter, none posted") << "n" << QVariant(QStringLiteral("flow-1")) << "n" << QVariant() << false;
}

void TestNotificationCenter::matching()
{
    QFETCH(QString, observedName);
    QFETCH(QVariant, observedObject);
    QFETCH(QString, postedName);
    QFETCH(QVariant, postedObject);
    QFETCH(bool, delivered);

    NotificationCenter center;
    QList<Notification> got;
    center.addObserverForObject(observedName, observedObject, nullptr, [&](const Notification &n) { got.append(n); });
    center.post(postedName, postedObject, {{QStringLiteral("flowID"), 7}});
    QCOMPARE(got.size(), delivered ? 1 : 0);
    if (delivered) {
        QCOMPARE(got.first().name, postedName);
        QCOMPARE(got.first().object, postedObject);
        QCOMPARE(got.first().userInfo.value(QStringLiteral("flowID")).toInt(), 7);
    }
}

void TestNotificationCenter::contextBoundsObserverLifetime()
{
    NotificationCenter center;
    int calls = 0;
    auto *context = new QObject;
    center.addObserver(QStringLiteral("n"), context, [&](const Notification &) { ++calls; });
    const auto unbound = center.addObserver(QStringLiteral("n"), nullptr, [&](const Notification &) { calls += 100; });
    center.post(QStringLiteral("n"));
    QCOMPARE(calls, 101);

    delete context;
    center.post(QStringLiteral("n"));
    QCOMPARE(calls, 201);
    QCOMPARE(center.observerCount(), 1);

    center.removeObserver(unbound);
    center.post(QStringLiteral("n"));
    QCOMPARE(calls, 201);
    QCOMPARE(center.observerCount(), 0);

    QObject owner;
    center.addObserver(QStringLiteral("a"), &owner, [&](const Notification &) { ++calls; });
    center.addObserver(QStringLiteral("b"), &owner, [&](const Notification &) { ++calls; });
    center.removeObservers(&owner);
    center.post(QStringLiteral("a"));
    center.post(QStringLiteral("b"));
    QCOMPARE(calls, 201);
}

void TestNotificationCenter::removalDuringPostStopsLaterObservers()
{
    NotificationCenter center;
    NotificationCenter::ObserverId second = 0;
    QStringList order;
    center.addObserver(QStringLiteral("n"), nullptr, [&](const Notification &) {
        order << QStringLiteral("first");
        center.removeObserver(second);
    });
    second = center.addObserver(QStringLiteral("n"), nullptr, [&](const Notification &) { order << QStringLiteral("second"); });
    center.post(QStringLiteral("n"));
    QCOMPARE(order, QStringList{"first"});
}

void TestNotificationCenter::handlersMayPostAndObserve()
{
    // Handlers run outside the centre's lock: re-entrant use must not
    // deadlock.
    NotificationCenter center;
    QStringList seen;
    center.addObserver(QStringLiteral("outer"), nullptr, [&](const Notification &) {
        seen << QStringLiteral("outer");
        center.addObserver(QStringLiteral("late"), nullptr, [&](const Notification &) { seen << QStringLiteral("late"); });
        center.post(QStringLiteral("inner"));
    });
    center.addObserver(QStringLiteral("inner"), nullptr, [&](const Notification &) { seen << QStringLiteral("inner"); });
    center.post(QStringLiteral("outer"));
    // An observer added during a post is not called by that post.
    center.post(QStringLiteral("late"));
    QCOMPARE(seen, (QStringList{"outer", "inner", "late"}));
}

void TestNotificationCenter::mainThreadDelivery()
{
    NotificationCenter center;
    QObject receiver;
    std::atomic<int> calls{0};
    bool onMain = false;
    center.addObserver(QStringLiteral("n"), &receiver, [&](const Notification &n) {
        onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
        QCOMPARE(n.userInfo.value(QStringLiteral("k")).toString(), QStringLiteral("v"));
        ++calls;
    }, Delivery::MainThread);

    // Queued even when posted on the main thread.
    center.post(QStringLiteral("n"), {}, {{QStringLiteral("k"), QStringLiteral("v")}});
    QCOMPARE(calls.load(), 0);
    QVERIFY(test::waitUntil([&] { return calls == 1; }));
    QVERIFY(onMain);

    std::thread poster([&] { center.post(QStringLiteral("n"), {}, {{QStringLiteral("k"), QStringLiteral("v")}}); });
    poster.join();
    QVERIFY(test::waitUntil([&] { return calls == 2; }));
    QVERIFY(onMain);
}

void TestNotificationCenter::mainThreadDeliveryDroppedAfterRemovalOrContextLoss()
{
    NotificationCenter center;
    int calls = 0;
    const auto id = center.addObserver(QStringLiteral("n"), nullptr, [&](const Notification &) { ++calls; },
                                       Delivery::MainThread);
    center.post(QStringLiteral("n"));
    center.removeObserver(id);

    auto *context = new QObject;
    center.addObserver(QStringLiteral("m"), context, [&](const Notification &) { ++calls; }, Delivery::MainThread);
    center.post(QStringLiteral("m"));
    delete context;

    // A sentinel queued after both shows the queue has been drained.
    bool sentinel = false;
    center.addObserver(QStringLiteral("s"), nullptr, [&](const Notification &) { sentinel = true; }, Delivery::MainThread);
    center.post(QStringLiteral("s"));
    QVERIFY(test::waitUntil([&] { return sentinel; }));
    QCOMPARE(calls, 0);
}

void TestNotificationCenter::postingThreadDeliveryRunsOnPoster()
{
    NotificationCenter center;
    std::thread::id ranOn;
    center.addObserver(QStringLiteral("n"), nullptr, [&](const Notification &) { ranOn = std::this_thread::get_id(); });
    std::thread::id posterId;
    std::thread poster([&] {
        posterId = std::this_thread::get_id();
        center.post(QStringLiteral("n"));
    });
    poster.join();
    QVERIFY(ranOn == posterId);
}

QTEST_GUILESS_MAIN(TestNotificationCenter)
#include "tst_notificationcenter.moc"
