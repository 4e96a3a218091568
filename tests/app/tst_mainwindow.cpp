#include "app/AppStartup.h"
#include "app/ContentViewState.h"
#include "app/FlowOpenCoordinator.h"
#include "app/views/ContentView.h"
#include "app/views/MainWindow.h"
#include "core/AuthTestFixture.h"
#include "platform/views/Motion.h"
#include "settings/VersionGate.h"
#include "support/LoopbackHttpServer.h"
#include "support/RunTask.h"
#include "support/TestHome.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void opensWithItsMinimumSizeAndQuitsCleanly()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.windowTitle(), QStringLiteral("Quillstone"));
        QCOMPARE(window.minimumSize(), QSize(1100, 650));
        QVERIFY(window.width() >= 1100 && window.height() >= 650);
        QVERIFY(window.rootContainer() != nullptr);
        QCOMPARE(window.centralWidget(), window.rootContainer());
        // No updater on this platform: the menu item is there but inert.
        QCOMPARE(window.checkForUpdatesAction()->text(), QStringLiteral("Check for Updates\u2026"));
        QVERIFY(!window.checkForUpdatesAction()->isEnabled());

        // The event loop ends once the last window closes.
        QTimer::singleShot(0, &window, &QWidget::close);
        QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(1); });
        QCOMPARE(QApplication::exec(), 0);
    }

    void closeWaitsForTheQuitAnswer()
    {
        MainWindow window;
        bool allow = false;
        int asked = 0;
        window.setCloseRequestHandler([&] {
            ++asked;
            return allow;
        });
        window.show();
        QVERIFY(!window.close());
        QVERIFY(window.isVisible());
        allow = true;
        QVERIFY(window.close());
        QCOMPARE(asked, 2);
    }

    void neverBlankWhileTheSessionIsChecked()
    {
        qs::test::TestHome home;
        qs::AppStartup startup;
        MainWindow window;
        qs::ContentViewState state(qs::RootFlowService::standard(), qs::FlowOpenCoordinator::shared());
        auto *content = new qs::ContentView(startup.authManager(), state, window.rootContainer());
        window.rootContainer()->addWidget(content);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(content->currentScreen());
        QCOMPARE(content->currentScreen()->objectName(), QStringLiteral("LoadingView"));
        if (const QString dir = qEnvironmentVariable("QS_SCREENSHOT_DIR"); !dir.isEmpty())
            window.grab().save(QDir(dir).filePath(QStringLiteral("window-checking.png")));
    }

    // The release gate's overlays sit over whatever screen is routed: the
    // banner in the top trailing corner until it is closed, the blocking
    // notice over the whole window.
    void updateOverlaysFollowTheReleaseGate()
    {
        qs::test::TestHome home;
        qs::motion::setOverride(false);
        qs::test::LoopbackHttpServer server;
        QVERIFY(server.start());
        qs::AppStartup startup;
        qs::test::useBackend(server.url().toString(QUrl::StripTrailingSlash));
        qs::VersionGateModel gate;
        gate.setClientBuildForTesting(500);
        MainWindow window;
        qs::ContentViewState state(qs::RootFlowService::standard(), qs::FlowOpenCoordinator::shared());
        auto *content = new qs::ContentView(startup.authManager(), state, gate, window.rootContainer());
        window.rootContainer()->addWidget(content);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!content->updateBanner());
        QVERIFY(!content->forcedUpdateView());

        server.route("GET", QStringLiteral("/app_version"),
                     qs::test::Reply{.body = "{\"latestVersion\":\"0.2\",\"latestBuild\":510,\"minSupportedBuild\":1}"});
        QVERIFY(qs::test::runTask(gate.refresh()));
        QVERIFY(content->updateBanner());
        QVERIFY(content->updateBanner()->isVisible());
        QCOMPARE(content->updateBanner()->geometry().top(), qs::UpdateAvailableBanner::kInset);
        if (const QString dir = qEnvironmentVariable("QS_SCREENSHOT_DIR"); !dir.isEmpty())
            for (const QSize size : {QSize(1100, 650), QSize(1800, 1100)}) {
                window.resize(size);
                QCoreApplication::processEvents();
                window.grab().save(QDir(dir).filePath(QStringLiteral("window-update-banner-%1.png").arg(size.width())));
            }
        content->updateBanner()->findChild<QAbstractButton *>(QStringLiteral("UpdateAvailableBanner.dismiss"))->click();
        QVERIFY(!content->updateBanner());

        server.route("GET", QStringLiteral("/app_version"),
                     qs::test::Reply{.body = "{\"latestBuild\":510,\"minSupportedBuild\":501}"});
        QVERIFY(qs::test::runTask(gate.refresh()));
        QVERIFY(content->forcedUpdateView());
        QCOMPARE(content->forcedUpdateView()->geometry(), content->rect());
        if (const QString dir = qEnvironmentVariable("QS_SCREENSHOT_DIR"); !dir.isEmpty())
            for (const QSize size : {QSize(1100, 650), QSize(1800, 1100)}) {
                window.resize(size);
                QCoreApplication::processEvents();
                window.grab().save(QDir(dir).filePath(QStringLiteral("window-update-required-%1.png").arg(size.width())));
            }
        qs::motion::setOverride(std::nullopt);
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
