#include "platform/Fonts.h"
#include "platform/Icons.h"

#include <QGuiApplication>
#include <QImage>
#include <QTest>

class TestIconsFonts : public QObject {
    Q_OBJECT
private slots:
    void symbolsResolveToInstalledIcons_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::newRow("exact") << "checkmark.circle.fill";
        QTest::newRow("chevron") << "chevron.right";
        QTest::newRow("family fallback") << "person.2.badge.gearshape";
        QTest::newRow("warning") << "exclamationmark.triangle.fill";
    }
    void symbolsResolveToInstalledIcons()
    {
        QFETCH(QString, symbol);
        QVERIFY2(qs::Icons::hasIcon(symbol), qPrintable(symbol));
        const QImage img = qs::Icons::pixmap(symbol, 24, Qt::red).toImage();
        bool tinted = false;
        for (int y = 0; y < img.height() && !tinted; ++y)
            for (int x = 0; x < img.width() && !tinted; ++x) {
                const QColor c = img.pixelColor(x, y);
                tinted = c.alpha() > 0 && c.red() > 200 && c.green() < 60;
            }
        QVERIFY2(tinted, "icon is drawn in the requested colour");
    }

    void unknownSymbolDrawsAVisiblePlaceholder()
    {
        QVERIFY(!qs::Icons::hasIcon(QStringLiteral("brand.opencaselist")));
        const QImage img = qs::Icons::pixmap(QStringLiteral("brand.opencaselist"), 24, Qt::black).toImage();
        int drawn = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                drawn += img.pixelColor(x, y).alpha() > 0;
        QVERIFY(drawn > 20);
        QVERIFY(!qs::Icons::icon(QStringLiteral("brand.opencaselist")).isNull());
    }

    void fontFamiliesMapToInstalledStandIns_data()
    {
        QTest::addColumn<QString>("requested");
        QTest::addColumn<QString>("expected");
        QTest::newRow("system") << qs::Fonts::SystemFamily << "Inter";
        QTest::newRow("calibri") << "Calibri" << "Carlito";
        QTest::newRow("calibri any case") << "calibri" << "Carlito";
        QTest::newRow("unknown stays") << "Some Custom Face" << "Some Custom Face";
    }
    void fontFamiliesMapToInstalledStandIns()
    {
        QFETCH(QString, requested);
        QFETCH(QString, expected);
        QCOMPARE(qs::Fonts::resolveFamily(requested), expected);
        QCOMPARE(qs::Fonts::font(requested, 12).family(), expected);
    }
};

QTEST_MAIN(TestIconsFonts)
#include "tst_iconsfonts.moc"
