#include "richtext/FormatBarModel.h"

#include <QTest>

#include <limits>

using namespace qs;

class FormatBarModelTest : public QObject {
    Q_OBJECT

private slots:
    void sizeLabels_data()
    {
        QTest::addColumn<double>("size");
        QTest::addColumn<QString>("label");
        QTest::newRow("12") << 12.0 << "12";
        QTest::newRow("12.04") << 12.04 << "12";
        QTest::newRow("11.96") << 11.96 << "12";
        QTest::newRow("12.46") << 12.46 << "12.5";
        QTest::newRow("12.5") << 12.5 << "12.5";
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << "14";
        QTest::newRow("inf") << std::numeric_limits<double>::infinity() << "14";
        QTest::newRow("7") << 7.0 << "8";
        QTest::newRow("100") << 100.0 << "72";
    }
    void sizeLabels()
    {
        QFETCH(double, size);
        QFETCH(QString, label);
        QCOMPARE(FormatBar::fontSizeLabel(size), label);
    }

    void sizeSteps()
    {
        FormatBarState state;
        const auto &config = EditorFormatBarConfig::speechDoc();
        QCOMPARE(FormatBar::displayedFontSize(state, 13), 13.0);
        QCOMPARE(FormatBar::displayedFontSize(state, 100), 72.0);
        QCOMPARE(FormatBar::increasedSize(config, 72), 72.0);
        QCOMPARE(FormatBar::decreasedSize(config, 12.5), 11.5);
        QCOMPARE(FormatBar::increasedSize(config, 12.5), 13.5);
        QCOMPARE(FormatBar::decreasedSize(config, 8), 8.0);
        QCOMPARE(FormatBar::menuSizes(config).size(), 16);
        QCOMPARE(FormatBar::glyphPointSize(4), 6.0);
        QCOMPARE(FormatBar::glyphPointSize(100), 72.0);
        QCOMPARE(FormatBar::glyphPointSize(std::numeric_limits<double>::quiet_NaN()), 12.0);
    }

    void styleLabels()
    {
        FormatBarState state;
        QCOMPARE(FormatBar::styleIndicatorText(state), QStringLiteral("Body"));
        QCOMPARE(FormatBar::styleButtonText(state), QStringLiteral("Styles"));
        QCOMPARE(FormatBar::styleButtonHelp(state), QStringLiteral("Verbatim debate styles \u2014 current: Body"));
        state.verbatimStyleName = QStringLiteral("Tag");
        QCOMPARE(FormatBar::styleIndicatorText(state), QStringLiteral("Tag"));
        QCOMPARE(FormatBar::styleButtonText(state), QStringLiteral("Tag"));
    }

    void presets()
    {
        const auto &cells = EditorFormatBarConfig::flowCells();
        const auto &doc = EditorFormatBarConfig::speechDoc();
        QVERIFY(!cells.showsTextColor && !cells.showsAlignment && !cells.showsLists);
        QVERIFY(cells.showsStrikethrough && cells.showsVerbatimStyles && cells.showsUndoRedo && cells.showsClearFormatting);
        QVERIFY(doc.showsTextColor && doc.showsAlignment && doc.showsLists);
        QCOMPARE(cells.fontFamilies, doc.fontFamilies);
        QCOMPARE(cells.fontFamilies.size(), 8);
    }

    void swatchMatching()
    {
        const auto &highlights = EditorPalettes::highlights();
        // Opaque yellow is too far from the palette's yellow.
        QVERIFY(!EditorPalettes::matchingIndex(highlights, QColor::fromRgbF(1, 1, 0)));
        // Same colour, other alpha: still that swatch.
        QCOMPARE(EditorPalettes::matchingIndex(highlights, QColor::fromRgbF(0.42f, 0.86f, 0.38f, 1.0f)), std::optional(1));
        QVERIFY(!EditorPalettes::matchingIndex(highlights, std::nullopt));
        // Close to two swatches: the earlier one.
        const QList<Swatch> twins = {{"A", QColor::fromRgbF(0.5f, 0.5f, 0.5f)}, {"B", QColor::fromRgbF(0.52f, 0.5f, 0.5f)}};
        QCOMPARE(EditorPalettes::matchingIndex(twins, QColor::fromRgbF(0.51f, 0.5f, 0.5f)), std::optional(0));
    }
};

QTEST_GUILESS_MAIN(FormatBarModelTest)
#include "tst_formatbarmodel.moc"
