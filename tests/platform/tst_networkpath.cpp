#include "platform/NetworkPathMonitor.h"

#include <QtTest>

using namespace qs;

class TestNetworkPath : public QObject {
    Q_OBJECT

private slots:
    void reportsAStatus()
    {
        // Whether a backend loads depends on the machine (NetworkManager on a
        // desktop, none in a container); either way the status is defined.
        NetworkPathMonitor monitor;
        const auto status = monitor.status();
        QVERIFY(status == NetworkPathMonitor::PathStatus::Satisfied
                || status == NetworkPathMonitor::PathStatus::Unsatisfied
                || status == NetworkPathMonitor::PathStatus::Unknown);
        QCOMPARE(monitor.isUsable(), status != NetworkPathMonitor::PathStatus::Unsatisfied);
        if (monitor.backendName().isEmpty())
            QCOMPARE(status, NetworkPathMonitor::PathStatus::Unknown);

        // A second monitor shares the loaded backend and agrees.
        NetworkPathMonitor second;
        QCOMPARE(second.status(), status);
        QCOMPARE(second.backendName(), monitor.backendName());
    }
};

QTEST_GUILESS_MAIN(TestNetworkPath)
#include "tst_networkpath.moc"
