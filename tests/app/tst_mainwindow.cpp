#include "app/views/MainWindow.h"

#include <QApplication>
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

        // The event loop ends once the last window closes.
        QTimer::singleShot(0, &window, &QWidget::close);
        QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(1); });
        QCOMPARE(QApplication::exec(), 0);
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
