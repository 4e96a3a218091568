#include "core/AuthTestFixture.h"
#include "platform/UserDefaults.h"
#include "settings/VersionGate.h"
#include "settings/views/UpdateOverlays.h"
#include "support/LoopbackHttpServer.h"
#include "support/RunTask.h"
#include "support/TestHome.h"

#include <QAbstractButton>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

using namespace qs;
using qs::test::Reply;

Q_DECLARE_METATYPE(qs::VersionGateDecision)

namespace {

ReleaseGateInfo record(qint64 latest, qint64 minimum, std::optional<QString> message = std::nullopt,
                       QString version = QStringLiteral("2.4"))
{
    ReleaseGateInfo info;
    info.latestVersion = std::move(version);
    info.latestBuild = latest;
    info.minSupportedBuild = minimum;
    info.message = std::move(message);
    return info;
}

QByteArray recordBody(qint64 latest, qint64 minimum)
{
    return QStringLiteral("{\"latestVersion\":\"9.9\",\"latestBuild\":%1,\"minSupportedBuild\":%2,"
                          "\"downloadUrl\":\"https://example.org/d\",\"releaseNotesUrl\":\"https://example.org/n\"}")
        .arg(latest)
        .arg(minimum)
        .toUtf8();
}

} // namespace

class TestVersionGate : public QObject {
    Q_OBJECT

private slots:
    void decisionRule_data()
    {
        QTest::addColumn<qint64>("client");
        QTest::addColumn<qint64>("latest");
        QTest::addColumn<qint64>("minimum");
        QTest::addColumn<VersionGateDecision>("expected");
        QTest::newRow("same build") << qint64(500) << qint64(500) << qint64(400) << VersionGateDecision::current;
        QTest::newRow("newer exists") << qint64(500) << qint64(510) << qint64(400)
                                      << VersionGateDecision::updateAvailable;
        QTest::newRow("below minimum") << qint64(500) << qint64(510) << qint64(501) << VersionGateDecision::blocked;
        QTest::newRow("minimum above latest") << qint64(500) << qint64(0) << qint64(600)
                                              << VersionGateDecision::blocked;
        QTest::newRow("empty record") << qint64(500) << qint64(0) << qint64(0) << VersionGateDecision::current;
        QTest::newRow("build in testing") << qint64(900) << qint64(510) << qint64(400)
                                          << VersionGateDecision::current;
        QTest::newRow("unreadable build") << qint64(0) << qint64(510) << qint64(501) << VersionGateDecision::current;
    }

    void decisionRule()
    {
        QFETCH(qint64, client);
        QFETCH(qint64, latest);
        QFETCH(qint64, minimum);
        QFETCH(VersionGateDecision, expected);
        QCOMPARE(VersionGate::decide(client, latest, minimum), expected);
    }

    void buildNumberText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("padded") << QStringLiteral(" 412\n") << qint64(412);
        QTest::newRow("plus") << QStringLiteral("+7") << qint64(7);
        QTest::newRow("minus") << QStringLiteral("-3") << qint64(-3);
        QTest::newRow("dotted") << QStringLiteral("1.0.2") << qint64(0);
        QTest::newRow("decimal") << QStringLiteral("1.0") << qint64(0);
        QTest::newRow("inner blank") << QStringLiteral("4 12") << qint64(0);
        QTest::newRow("sign only") << QStringLiteral("+") << qint64(0);
        QTest::newRow("empty") << QString() << qint64(0);
        QTest::newRow("over 64 bits") << QStringLiteral("9223372036854775808") << qint64(0);
        QTest::newRow("largest") << QStringLiteral("9223372036854775807") << qint64(9223372036854775807LL);
    }

    void buildNumberText()
    {
        QFETCH(QString, text);
        QFETCH(qint64, expected);
        QCOMPARE(VersionGate::parseBuildNumber(text), expected);
        QCOMPARE(VersionGate::shortVersionFrom(std::nullopt), QStringLiteral("\u2014"));
    }

    void recordDecoding()
    {
        const auto empty = ReleaseGateInfo::decode("{}");
        QVERIFY(empty);
        QCOMPARE(*empty, ReleaseGateInfo{});
        QVERIFY(!ReleaseGateInfo::decode("[]"));
        QVERIFY(!ReleaseGateInfo::decode("not json"));

        const auto mistyped = ReleaseGateInfo::decode(
            "{\"latestBuild\":\"510\",\"minSupportedBuild\":2.5,\"message\":null,\"latestVersion\":7,\"extra\":1}");
        QVERIFY(mistyped);
        QCOMPARE(mistyped->latestBuild, 0);
        QCOMPARE(mistyped->minSupportedBuild, 0);
        QVERIFY(!mistyped->message);
        QCOMPARE(mistyped->latestVersion, QString());

        const auto whole = ReleaseGateInfo::decode(
            "{\"latestBuild\":510.0,\"minSupportedBuild\":18446744073709551615,\"message\":\" hi \"}");
        QVERIFY(whole);
        QCOMPARE(whole->latestBuild, 510);
        QCOMPARE(whole->minSupportedBuild, 0);
        QCOMPARE(whole->message, std::optional<QString>(QStringLiteral(" hi ")));
    }

    void noticeTexts()
    {
        const QString standard = QStringLiteral(
            "This version of Quillstone is no longer supported. Please update to version 2.4 to keep working.");
        QCOMPARE(VersionGate::forcedUpdateExplanation(record(1, 1)), standard);
        QCOMPARE(VersionGate::forcedUpdateExplanation(record(1, 1, QStringLiteral(" \n "))), standard);
        QCOMPARE(VersionGate::forcedUpdateExplanation(record(1, 1, QStringLiteral("  Update today.\n"))),
                 QStringLiteral("Update today."));
        QCOMPARE(VersionGate::forcedUpdateExplanation(record(1, 1, std::nullopt, QString())),
                 QStringLiteral("This version of Quillstone is no longer supported. Please update to a newer "
                                "version to keep working."));

        QCOMPARE(VersionGate::updateBannerBody(record(1, 1)),
                 QStringLiteral("Version 2.4 of Quillstone is ready to install."));
        QCOMPARE(VersionGate::updateBannerBody(record(1, 1, QString(), QString())),
                 QStringLiteral("A newer version of Quillstone is ready to install."));
        QCOMPARE(VersionGate::updateBannerBody(record(1, 1, std::nullopt, QStringLiteral("  "))),
                 QStringLiteral("Version    of Quillstone is ready to install."));
        // 401 characters, one of them a flag made of two code points pairs.
        const QString flag = QStringLiteral("\U0001F1EB\U0001F1F7");
        const QString longMessage = flag + QString(400, QLatin1Char('a'));
        const QString cut = VersionGate::updateBannerBody(record(1, 1, longMessage));
        QCOMPARE(cut, flag + QString(399, QLatin1Char('a')));
    }

    void releaseLinks_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("kept");
        QTest::newRow("https padded") << QStringLiteral("  https://example.org/notes \n") << true;
        QTest::newRow("capital scheme") << QStringLiteral("HTTPS://example.org/") << true;
        QTest::newRow("plain http") << QStringLiteral("http://example.org/") << false;
        QTest::newRow("no host") << QStringLiteral("https:///path") << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("not a url") << QStringLiteral("download page") << false;
    }

    void releaseLinks()
    {
        QFETCH(QString, address);
        QFETCH(bool, kept);
        qs::test::TestHome home;
        const QString resolved = ReleaseLink::resolve(address);
        if (kept) {
            QCOMPARE(resolved, address.trimmed());
        } else {
            QVERIFY(resolved.startsWith(QStringLiteral("https://")));
            QVERIFY(resolved != address.trimmed());
        }
    }

    // Fetches against a real server: at most one a day while they succeed,
    // a failure changes nothing and the next activation asks again.
    void fetchesAndDecides()
    {
        qs::test::TestHome home;
        qs::test::LoopbackHttpServer server;
        QVERIFY(server.start());
        qs::test::useBackend(server.url().toString(QUrl::StripTrailingSlash));
        server.route("GET", QStringLiteral("/app_version"), Reply{.status = 204});

        VersionGateModel gate;
        gate.setClientBuildForTesting(500);
        QDateTime now = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);
        gate.setClockForTesting([&now] { return now; });

        // A 204 and a body that is not an object leave everything as it was.
        QVERIFY(qs::test::runTask(gate.refreshIfNeeded(false)));
        server.route("GET", QStringLiteral("/app_version"), Reply{.body = "[]"});
        QVERIFY(qs::test::runTask(gate.refreshIfNeeded(false)));
        QCOMPARE(server.requestCount(QStringLiteral("/app_version")), 2);
        QVERIFY(!gate.info());
        QCOMPARE(gate.decision(), VersionGateDecision::current);

        server.route("GET", QStringLiteral("/app_version"), Reply{.body = recordBody(510, 400)});
        QSignalSpy changed(&gate, &VersionGateModel::changed);
        QVERIFY(qs::test::runTask(gate.refreshIfNeeded(false)));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(gate.decision(), VersionGateDecision::updateAvailable);
        QVERIFY(gate.updateNotice());
        QVERIFY(gate.isOutOfDate());

        const auto request = server.requests().last();
        QCOMPARE(request.query, QStringLiteral("platform=linux"));
        QVERIFY(!request.hasHeader("Authorization"));
        QVERIFY(!request.hasHeader("X-Quillstone-Dev-Key"));

        // Within a day, and with the clock set back: no request.
        now = now.addSecs(86399);
        QVERIFY(qs::test::runTask(gate.refreshIfNeeded(false)));
        now = now.addSecs(-100000);
        QVERIFY(qs::test::runTask(gate.refreshIfNeeded(false)));
        QCOMPARE(server.requestCount(QStringLiteral("/app_version")), 3);

        // Closing the banner hides it for this build, persistently.
        gate.dismissUpdateNotice();
        QVERIFY(!gate.updateNotice());
        QVERIFY(gate.isOutOfDate());
        QCOMPARE(UserDefaults::standard().integer(VersionGateModel::kDismissedBuildKey), 510);
        QCOMPARE(VersionGateModel().dismissedBuild(), 510);

        // A day later a newer build brings the notice back; then a raised
        // minimum blocks, which never announces.
        now = now.addSecs(100000 + 86400);
        server.route("GET", QStringLiteral("/app_version"), Reply{.body = recordBody(520, 400)});
        QVERIFY(qs::test::runTask(gate.refreshIfNeeded(false)));
        QVERIFY(gate.updateNotice());
        server.route("GET", QStringLiteral("/app_version"), Reply{.body = recordBody(520, 501)});
        QVERIFY(qs::test::runTask(gate.refreshIfNeeded(true)));
        QCOMPARE(gate.decision(), VersionGateDecision::blocked);
        QVERIFY(!gate.updateNotice());
        QCOMPARE(gate.outOfDateInfo(), gate.info());

        // A reply over 64 KiB is refused by the transport.
        server.route("GET", QStringLiteral("/app_version"),
                     Reply{.body = "{\"pad\":\"" + QByteArray(70000, 'x') + "\"}"});
        QVERIFY(qs::test::runTask(gate.refresh()));
        QCOMPARE(gate.decision(), VersionGateDecision::blocked);
    }

    void dismissWithoutRecordStoresNothing()
    {
        qs::test::TestHome home;
        VersionGateModel gate;
        gate.dismissUpdateNotice();
        QVERIFY(!UserDefaults::standard().contains(VersionGateModel::kDismissedBuildKey));
    }

    void overlaysShowTheirTexts()
    {
        qs::test::TestHome home;
        QWidget window;
        window.resize(1100, 650);
        ForcedUpdateView blocked(record(510, 501, QStringLiteral(" Please update. ")), &window);
        // Without an updater only the download page is offered.
        QVERIFY(!blocked.showsUpdateNow());
        QVERIFY(blocked.findChild<QAbstractButton *>(QStringLiteral("ForcedUpdateView.download")));
        QCOMPARE(blocked.findChild<QLabel *>(QStringLiteral("ForcedUpdateView.explanation"))->text(),
                 QStringLiteral("Please update."));
        QVERIFY(blocked.findChild<QLabel *>(QStringLiteral("ForcedUpdateView.version"))
                    ->text()
                    .startsWith(QStringLiteral("You\u2019re on version ")));

        int dismissed = 0;
        auto *banner = new UpdateAvailableBanner(record(510, 400), [&dismissed] { ++dismissed; }, &window);
        QVERIFY(!banner->showsInstallNow());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(banner->geometry().top(), UpdateAvailableBanner::kInset);
        QCOMPARE(banner->geometry().right() + 1, window.width() - UpdateAvailableBanner::kInset);
        QCOMPARE(banner->width(), UpdateAvailableBanner::kWidth);
        banner->findChild<QAbstractButton *>(QStringLiteral("UpdateAvailableBanner.dismiss"))->click();
        QCOMPARE(dismissed, 1);
    }
};

QTEST_MAIN(TestVersionGate)
#include "tst_versiongate.moc"
