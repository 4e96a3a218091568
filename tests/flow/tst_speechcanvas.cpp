#include "flow/SpeechCanvasModel.h"
#include "flow/SpeechPage.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace qs;

namespace {

SpeechPage page(const QString &text, bool syntheticBreak = false)
{
    SpeechPage p;
    p.content = AttributedString(text);
    p.syntheticBreak = syntheticBreak;
    return p;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

} // namespace

// The canvas's rules without pixels: zoom, page list operations, the length
// the typing guard sees, sheet heights and scroll targets.
class SpeechCanvasTest : public QObject {
    Q_OBJECT

private slots:
    void fitZoomFollowsTheWidth_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("fit");
        QTest::newRow("708 fits at 100%") << 708.0 << 1.0;
        QTest::newRow("402 fits at 50%") << 402.0 << 0.5;
        QTest::newRow("100 stops at 40%") << 100.0 << 0.4;
        QTest::newRow("wide never above 100%") << 3000.0 << 1.0;
    }
    void fitZoomFollowsTheWidth()
    {
        QFETCH(double, width);
        QFETCH(double, fit);
        SpeechCanvasZoomModel zoom;
        zoom.applyFitZoom(width, 612);
        QCOMPARE(zoom.fitZoom(), fit);
        QCOMPARE(zoom.zoom(), fit);
        QVERIFY(!zoom.userAdjustedZoom());
    }

    void unusableWidthsAreIgnored()
    {
        SpeechCanvasZoomModel zoom;
        zoom.applyFitZoom(402, 612);
        for (double width : {0.0, -10.0, kNaN, kInf})
            zoom.applyFitZoom(width, 612);
        zoom.applyFitZoom(708, 0);
        zoom.applyFitZoom(708, kNaN);
        QCOMPARE(zoom.zoom(), 0.5);
        QCOMPARE(zoom.fitZoom(), 0.5);
    }

    void handChosenZoomSurvivesWideningAndYieldsToNarrowing()
    {
        SpeechCanvasZoomModel zoom;
        zoom.applyFitZoom(708, 612);
        zoom.setZoom(1.5);
        QVERIFY(zoom.userAdjustedZoom());
        zoom.applyFitZoom(2000, 612);
        QCOMPARE(zoom.zoom(), 1.5);
        // (585.6 − 96) / 612 = 0.8
        zoom.applyFitZoom(585.6, 612);
        QVERIFY(std::abs(zoom.zoom() - 0.8) < 1e-9);
        QVERIFY(zoom.userAdjustedZoom());
        // 150 % on a window where the page fits only at 120 %: lowered to 120 %.
        zoom.setZoom(1.5);
        zoom.applyFitZoom(96 + 612 * 1.2, 612);
        QVERIFY(std::abs(zoom.zoom() - 1.2) < 1e-9);
        QCOMPARE(zoom.fitZoom(), 1.0);
        zoom.setZoom(0.8);
        // A wider window again does not raise a hand-chosen zoom.
        zoom.applyFitZoom(708, 612);
        QVERIFY(std::abs(zoom.zoom() - 0.8) < 1e-9);

        // The percentage returns to the fit; width then drives the zoom again.
        zoom.resetZoomToFit();
        QCOMPARE(zoom.zoom(), 1.0);
        QVERIFY(!zoom.userAdjustedZoom());
        zoom.applyFitZoom(402, 612);
        QCOMPARE(zoom.zoom(), 0.5);
    }

    void stepsStopAtTheBounds()
    {
        SpeechCanvasZoomModel zoom;
        for (int i = 0; i < 30; ++i)
            zoom.zoomOut();
        QCOMPARE(zoom.zoom(), 0.4);
        QCOMPARE(zoom.safeZoomPercent(), 40);
        for (int i = 0; i < 40; ++i)
            zoom.zoomIn();
        QCOMPARE(zoom.zoom(), 3.0);
        QCOMPARE(zoom.safeZoomPercent(), 300);
        // A non-finite request means the fit.
        zoom.applyFitZoom(402, 612);
        zoom.setZoom(kNaN);
        QCOMPARE(zoom.zoom(), 0.5);
        zoom.setZoom(0.625); // exact in binary: 62.5 rounds away from zero
        QCOMPARE(zoom.safeZoomPercent(), 63);
    }

    void viewMagnificationIsClampedAndKeepsTheFitMode()
    {
        QCOMPARE(SpeechCanvasZoom::clampedMagnification(5.0), 3.0);
        QCOMPARE(SpeechCanvasZoom::clampedMagnification(0.1), 0.4);
        QCOMPARE(SpeechCanvasZoom::clampedMagnification(kNaN), 1.0);
        QCOMPARE(SpeechCanvasZoom::clampedMagnification(-kInf), 1.0);

        SpeechCanvasZoomModel zoom;
        zoom.takeMagnificationFromView(1.7);
        QCOMPARE(zoom.zoom(), 1.7);
        QVERIFY(!zoom.userAdjustedZoom());
    }

    void pagesAreAddedUpTo512AndTheLastIsNeverDeleted()
    {
        QList<SpeechPage> pages;
        for (int i = 0; i < 511; ++i)
            pages.append(page(QString()));
        QVERIFY(SpeechCanvasPages::appendPage(pages));
        QCOMPARE(pages.size(), 512);
        QVERIFY(!SpeechCanvasPages::appendPage(pages));
        QCOMPARE(pages.size(), 512);

        QList<SpeechPage> one{page(QStringLiteral("only"))};
        QVERIFY(!SpeechCanvasPages::deletePage(one, one.first().id));
        QCOMPARE(one.size(), 1);

        QList<SpeechPage> three{page("a"), page("b"), page("c")};
        const QUuid middle = three.at(1).id;
        QVERIFY(SpeechCanvasPages::deletePage(three, middle));
        QCOMPARE(three.size(), 2);
        QCOMPARE(SpeechCanvasPages::pageNumber(three, three.at(1).id), 2);
        QCOMPARE(SpeechCanvasPages::pageNumber(three, middle), 1);
        QVERIFY(!SpeechCanvasPages::deletePage(three, middle));
    }

    // The typing guard and saving measure the same thing: the rest of the
    // document counts the page breaks join will insert.
    void restOfDocumentCountsTheBreaksJoinInserts()
    {
        QList<SpeechPage> pages{page("abc"), page("de"), page("f", /*syntheticBreak*/ true)};
        // joined: "abc" FF "de" "f" = 7 units
        QCOMPARE(SpeechDocPaging::joinedLength(pages), 7);
        QCOMPARE(SpeechCanvasPages::utf16LengthExcluding(pages, pages.at(0).id), 4);
        QCOMPARE(SpeechCanvasPages::utf16LengthExcluding(pages, pages.at(1).id), 5);
        QCOMPARE(SpeechCanvasPages::utf16LengthExcluding({}, QUuid::createUuid()), 0);

        // At the limit with breaks: the page may not grow by one more unit.
        const qsizetype limit = SpeechDocLimits::kMaxDocumentLength;
        QList<SpeechPage> big{page(QString(limit / 2, u'x')), page(QString(limit / 2 - 1, u'y'))};
        QCOMPARE(SpeechDocPaging::joinedLength(big), limit);
        const qint64 rest = SpeechCanvasPages::utf16LengthExcluding(big, big.at(1).id);
        QCOMPARE(rest + big.at(1).content.length(), qint64(limit));
        QVERIFY(SpeechDocPaging::join(big).ok());
        big[1].content.append(QStringLiteral("z"), {});
        QVERIFY(!SpeechDocPaging::join(big).ok());
    }

    void sheetHeights()
    {
        SpeechPageLayout letter;
        QCOMPARE(SpeechCanvasPages::renderedPageHeight(letter, 0), 792.0);
        QCOMPARE(SpeechCanvasPages::renderedPageHeight(letter, 500), 792.0);
        QCOMPARE(SpeechCanvasPages::renderedPageHeight(letter, 1000), 1000.0);
        QCOMPARE(SpeechCanvasPages::renderedPageHeight(letter, kNaN), 792.0);
        SpeechPageLayout flat;
        flat.height = 0;
        QCOMPARE(SpeechCanvasPages::renderedPageHeight(flat, 0), 792.0);

        QVERIFY(SpeechCanvasPages::wantedPageHeight(300, letter) == std::optional<double>(792));
        QVERIFY(SpeechCanvasPages::wantedPageHeight(900, letter) == std::optional<double>(1044));
        QVERIFY(SpeechCanvasPages::wantedPageHeight(-1, letter) == std::nullopt);
        QVERIFY(SpeechCanvasPages::wantedPageHeight(kInf, letter) == std::nullopt);
        QVERIFY(SpeechCanvasPages::wantedPageHeight(100, flat) == std::nullopt);
    }

    void scrollTargets_data()
    {
        QTest::addColumn<qint64>("location");
        QTest::addColumn<qint64>("length"); // -1: none
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("count");
        // "one\ntwo\nthree": paragraphs at 0..3, 4..7, 8..12
        QTest::newRow("negative location: first paragraph") << qint64(-5) << qint64(-1) << 0 << 4;
        QTest::newRow("past the end: last paragraph") << qint64(99) << qint64(-1) << 8 << 5;
        QTest::newRow("zero length: the paragraph") << qint64(5) << qint64(0) << 4 << 4;
        QTest::newRow("fitting length: the range") << qint64(5) << qint64(2) << 5 << 2;
        QTest::newRow("length past the end: the paragraph") << qint64(9) << qint64(10) << 8 << 5;
    }
    void scrollTargets()
    {
        QFETCH(qint64, location);
        QFETCH(qint64, length);
        QFETCH(int, start);
        QFETCH(int, count);
        const auto range = SpeechCanvasPages::scrollTargetRange(QStringLiteral("one\ntwo\nthree"), location,
                                                                length < 0 ? std::nullopt : std::optional(length));
        QVERIFY(range);
        QCOMPARE(range->location, start);
        QCOMPARE(range->length, count);
    }

    void anEmptyPageIsNotScrolledTo()
    {
        QVERIFY(!SpeechCanvasPages::scrollTargetRange(QString(), 0, std::nullopt));
    }
};

QTEST_MAIN(SpeechCanvasTest)
#include "tst_speechcanvas.moc"
