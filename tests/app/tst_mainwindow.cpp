#include "app/AppStartup.h"
#include "app/ContentViewState.h"
#include "app/FlowOpenCoordinator.h"
#include "app/views/ContentView.h"
#include "app/views/MainWindow.h"
#include "support/TestHome.h"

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
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
