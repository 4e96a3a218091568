#include "platform/CommandPaletteState.h"
#include "platform/FontSettings.h"
#include "platform/Fonts.h"
#include "platform/RideVod.h"
#include "platform/ThemeManager.h"
#include "platform/UserDefaults.h"
#include "platform/views/LuxeWrapRow.h"
#include "support/TestHome.h"

#include <QTest>

#include <limits>

using namespace qs;

class TestDesignKit : public QObject {
    Q_OBJECT
private slots:
    void wrapRowMeasuresAndPlaces()
    {
        const QList<QSizeF> three(3, QSizeF(40, 20));
        QCOMPARE(LuxeWrapRow::measure(three, 100, 6, 6), QSizeF(100, 46));
        QCOMPARE(LuxeWrapRow::place(three, QRectF(0, 0, 100, 100), 6, 6),
                 (QList<QPointF>{{0, 0}, {46, 0}, {0, 26}}));
        // Without a width limit everything shares one row.
        QCOMPARE(LuxeWrapRow::measure(three, -1, 6, 6), QSizeF(132, 20));
        // Too wide for any row: its own row, overflowing; reported wide only without a limit.
        const QList<QSizeF> wide{QSizeF(150, 20)};
        QCOMPARE(LuxeWrapRow::place(wide, QRectF(0, 0, 100, 100), 6, 6), QList<QPointF>{QPointF(0, 0)});
        QCOMPARE(LuxeWrapRow::measure(wide, 100, 6, 6), QSizeF(100, 20));
        QCOMPARE(LuxeWrapRow::measure(wide, -1, 6, 6), QSizeF(150, 20));
        QCOMPARE(LuxeWrapRow::measure({}, 100, 6, 6), QSizeF(100, 0));
    }

    void accentColoursFollowTheInstalledAccent()
    {
        ThemeManager::setUserAccentProvider(
            [] { return ThemeManager::UserAccent{QColor(0x4540C9), QColor(0xEDECFB), {}, {}, {}}; });
        QCOMPARE(RideVod::accent(), QColor(0x4540C9));
        QCOMPARE(RideVod::indigoSoft(), QColor(0xEDECFB));
        QCOMPARE(DezoDuduvo::accent(), QColor(0x4540C9));
        ThemeManager::setUserAccentProvider(
            [] { return ThemeManager::UserAccent{QColor(0xD6336C), QColor(0xFCE7EE), {}, {}, {}}; });
        QCOMPARE(RideVod::indigo(), QColor(0xD6336C));
        // The palette's own accent is not the user's.
        QCOMPARE(ThemeManager::shared().palette.accent, QColor(0x185FA5));
        ThemeManager::setUserAccentProvider({});
    }

    void paletteFiltersAndWrapsItsSelection()
    {
        bool presented = true;
        QStringList ran;
        CommandPaletteState palette([&] { return presented; }, [&] { presented = false; });
        auto command = [&](QString id, QString name, std::optional<QString> shortcut = std::nullopt) {
            return CommandPaletteState::CommandAction{id, name, QStringLiteral("doc"), shortcut,
                                                      [&ran, name, &presented] {
                                                          QVERIFY(!presented); // closed before it runs
                                                          ran.append(name);
                                                      }};
        };
        palette.setActions({command("new", "New Ziri", "⌘N"), command("resume", "Open Résumé Notes"),
                            command("sync", "Sync Now")});

        palette.setSearchText(QStringLiteral("   "));
        QCOMPARE(palette.filteredActions().size(), 3);
        QCOMPARE(palette.resultCountText(), QStringLiteral("3 results"));
        palette.setSearchText(QStringLiteral("resume"));
        QCOMPARE(palette.resultCountText(), QStringLiteral("1 result"));
        // Only the name is matched, never the id or the shortcut.
        palette.setSearchText(QStringLiteral("⌘N"));
        QCOMPARE(palette.resultCountText(), QStringLiteral("0 results"));
        palette.activateSelection();
        palette.moveSelection(1);
        QVERIFY(ran.isEmpty() && presented);

        palette.setSearchText({});
        palette.moveSelection(-1);
        QCOMPARE(palette.selectedIndex(), 2);
        QVERIFY(palette.animateNextScroll());
        palette.moveSelection(1);
        QCOMPARE(palette.selectedIndex(), 0);
        palette.selectHoveredIndex(1);
        const int scrolls = palette.scrollRequest();
        palette.setSearchText(QStringLiteral("n"));
        QCOMPARE(palette.selectedIndex(), 0);
        QCOMPARE(palette.scrollRequest(), scrolls + 1);
        QVERIFY(!palette.animateNextScroll());

        // A shorter list leaves a stale index: Return runs the last command, once.
        palette.setSearchText({});
        palette.selectHoveredIndex(2);
        palette.setActions({command("new", "New Ziri"), command("sync", "Sync Now")});
        palette.activateSelection();
        palette.activateSelection();
        QCOMPARE(ran, QStringList{QStringLiteral("Sync Now")});
    }

    void fontSizesStayInRange_data()
    {
        QTest::addColumn<double>("written");
        QTest::addColumn<double>("stored");
        QTest::newRow("too large") << 100.0 << 72.0;
        QTest::newRow("too small") << 4.0 << 8.0;
        QTest::newRow("not finite") << std::numeric_limits<double>::quiet_NaN() << 14.0;
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 14.0;
        QTest::newRow("in range") << 17.5 << 17.5;
    }

    void fontSizesStayInRange()
    {
        QFETCH(double, written);
        QFETCH(double, stored);
        test::TestHome home;
        FontSettings::resetSharedForTesting();
        FontSettings::shared().setFontSize(written);
        QCOMPARE(FontSettings::shared().fontSize(), stored);
        QCOMPARE(UserDefaults::standard().real(QStringLiteral("fontSize")), stored);
        FontSettings::resetSharedForTesting();
    }

    void fontDefaultsAndFallbacks()
    {
        test::TestHome home;
        FontSettings::resetSharedForTesting();
        UserDefaults::standard().set(QStringLiteral("fontSize"), 0);
        auto &fonts = FontSettings::shared();
        QCOMPARE(fonts.fontFamily(), QStringLiteral("System"));
        QCOMPARE(fonts.fontSize(), 14.0);
        QVERIFY(!fonts.boldHeadings());
        QCOMPARE(fonts.textFont().family(), Fonts::system(14).family());
        QCOMPARE(fonts.headingFont().pointSizeF(), 16.0);

        fonts.setFontFamily(QStringLiteral("No Such Family Anywhere"));
        QCOMPARE(fonts.textFont().family(), Fonts::system(14).family());
        fonts.setFontSize(72);
        fonts.setBoldHeadings(true);
        QCOMPARE(fonts.headingFont().pointSizeF(), 72.0);
        QVERIFY(fonts.headingFont().bold());
        FontSettings::resetSharedForTesting();
    }
};

QTEST_MAIN(TestDesignKit)
#include "tst_designkit.moc"
