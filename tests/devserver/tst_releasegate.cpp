#include "DevServerFixture.h"

#include "core/AuthTestFixture.h"
#include "settings/VersionGate.h"
#include "support/RunTask.h"
#include "support/TestHome.h"

#include <QFile>
#include <QTest>

using namespace qs;

// The release gate against the development backend: with no record file it
// neither blocks nor announces; an edited record is read on the next fetch.
class TestReleaseGate : public QObject {
    Q_OBJECT

private slots:
    void gateFollowsTheBackendsRecord()
    {
        test::TestHome home;
        test::DevServerProcess server;
        const QString data = home.path() + QStringLiteral("/devserver");
        QVERIFY2(server.start(data), qPrintable(server.output()));
        test::useBackend(server.origin());

        VersionGateModel gate;
        gate.setClientBuildForTesting(500);
        QVERIFY(test::runTask(gate.refresh()));
        QVERIFY(gate.info());
        QCOMPARE(gate.decision(), VersionGateDecision::current);

        QFile record(data + QStringLiteral("/release.json"));
        QVERIFY(record.open(QIODevice::WriteOnly));
        record.write("{\"latestVersion\":\"0.2\",\"latestBuild\":510,\"minSupportedBuild\":400,"
                     "\"releaseNotesUrl\":\"https://example.org/notes\"}");
        record.close();
        QVERIFY(test::runTask(gate.refresh()));
        QCOMPARE(gate.decision(), VersionGateDecision::updateAvailable);
        QCOMPARE(gate.updateNotice()->latestVersion, QStringLiteral("0.2"));

        QVERIFY(record.open(QIODevice::WriteOnly | QIODevice::Truncate));
        record.write("{\"latestBuild\":510,\"minSupportedBuild\":501}");
        record.close();
        QVERIFY(test::runTask(gate.refresh()));
        QCOMPARE(gate.decision(), VersionGateDecision::blocked);
        server.stop();
    }
};

QTEST_MAIN(TestReleaseGate)
#include "tst_releasegate.moc"
