#include "flow/views/PageSheet.h"
#include "flow/views/SpeechPagesCanvas.h"
#include "flow/views/ZoomableScrollView.h"
#include "platform/NotificationCenter.h"
#include "platform/views/Motion.h"
#include "richtext/views/SpeechDocListTextView.h"
#include "support/TestHome.h"
#include "support/Wait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

using namespace qs;

namespace {

QList<SpeechPage> threePages()
{
    QList<SpeechPage> pages;
    for (const QString &text : {QStringLiteral("First page\nsecond line"), QStringLiteral("Second page"),
                                QStringLiteral("Third page")}) {
        SpeechPage page;
        page.content = AttributedString(text);
        pages.append(page);
    }
    return pages;
}

} // namespace

// The canvas widget: sheets follow the caller's pages, the controls drive
// the zoom, deletion asks first, and a scroll request selects its range.
class SpeechCanvasViewTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { motion::setOverride(false); }
    void init()
    {
        m_home = std::make_unique<test::TestHome>();
        QVERIFY(m_home->isValid());
    }
    void cleanup() { m_home.reset(); }

    void sheetsFollowThePagesAndKeepTheirViews()
    {
        SpeechPagesCanvas canvas;
        canvas.resize(1100, 650);
        QList<SpeechPage> pages = threePages();
        canvas.setPages(pages);
        canvas.show();
        QVERIFY(QTest::qWaitForWindowExposed(&canvas));
        PageSheet *second = canvas.sheet(pages.at(1).id);
        QVERIFY(second);
        QCOMPARE(second->pageNumber(), 2);
        QVERIFY(second->canDelete());
        QCOMPARE(second->textView()->toPlainText(), QStringLiteral("Second page"));

        // Text from outside replaces the page but keeps its view.
        pages[1].content = AttributedString(QStringLiteral("Replaced from outside"));
        canvas.setPages(pages);
        QCOMPARE(canvas.sheet(pages.at(1).id), second);
        QCOMPARE(second->textView()->toPlainText(), QStringLiteral("Replaced from outside"));

        // Typing writes the page back.
        QList<SpeechPage> edited;
        connect(&canvas, &SpeechPagesCanvas::pagesEdited, this, [&](const QList<SpeechPage> &p) { edited = p; });
        second->textView()->setFocus();
        second->textView()->moveCursor(QTextCursor::End);
        QTest::keyClicks(second->textView(), QStringLiteral("!"));
        QCOMPARE(edited.size(), 3);
        QCOMPARE(edited.at(1).content.string(), QStringLiteral("Replaced from outside!"));
        QCOMPARE(edited.at(1).id, pages.at(1).id);
        // The caller echoing the edit back changes nothing in the view.
        const QTextCursor caret = second->textView()->textCursor();
        canvas.setPages(edited);
        QCOMPARE(second->textView()->textCursor().position(), caret.position());
    }

    void zoomControlsAndFit()
    {
        SpeechPagesCanvas canvas;
        canvas.resize(402, 650);
        canvas.show();
        QVERIFY(QTest::qWaitForWindowExposed(&canvas));
        QCOMPARE(canvas.zoom().zoom(), 0.5);
        QCOMPARE(canvas.scrollView()->magnification(), 0.5);
        auto *plus = canvas.findChild<QAbstractButton *>(QStringLiteral("zoomIn"));
        auto *percent = canvas.findChild<QAbstractButton *>(QStringLiteral("zoomPercent"));
        QVERIFY(plus && percent);
        QCOMPARE(percent->text(), QStringLiteral("50%"));
        plus->click();
        QCOMPARE(percent->text(), QStringLiteral("60%"));
        QVERIFY(canvas.zoom().userAdjustedZoom());
        canvas.resize(708, 650);
        QCOMPARE(percent->text(), QStringLiteral("60%"));
        percent->click();
        QCOMPARE(percent->text(), QStringLiteral("100%"));
        QCOMPARE(canvas.scrollView()->transform().m11(), 1.0);
    }

    void deletingAsksFirstAndTheLastPageStays()
    {
        SpeechPagesCanvas canvas;
        canvas.resize(1100, 650);
        QList<SpeechPage> pages = threePages();
        canvas.setPages(pages);
        canvas.show();
        QVERIFY(QTest::qWaitForWindowExposed(&canvas));
        PageSheet *first = canvas.sheet(pages.at(0).id);
        first->textView()->setFocus();
        QVERIFY(test::waitUntil([&] { return canvas.activeTextView() == first->textView(); }));

        auto *deleteButton = first->paper()->findChild<QAbstractButton *>(QStringLiteral("deletePageButton"));
        QVERIFY(deleteButton && deleteButton->isVisibleTo(first->paper()));
        deleteButton->click();
        QVERIFY(first->isConfirmingDelete());
        first->paper()->findChild<QAbstractButton *>(QStringLiteral("cancelDeletePage"))->click();
        QVERIFY(!first->isConfirmingDelete());
        QCOMPARE(canvas.pages().size(), 3);

        int edits = 0;
        connect(&canvas, &SpeechPagesCanvas::pagesEdited, this, [&] { ++edits; });
        deleteButton->click();
        first->paper()->findChild<QAbstractButton *>(QStringLiteral("confirmDeletePage"))->click();
        QCOMPARE(edits, 1);
        QCOMPARE(canvas.pages().size(), 2);
        QCOMPARE(canvas.activeTextView(), nullptr); // cleared before the page went
        QCOMPARE(canvas.sheet(pages.at(1).id)->pageNumber(), 1);

        canvas.deletePage(pages.at(1).id);
        QCOMPARE(canvas.pages().size(), 1);
        QVERIFY(!canvas.sheet(pages.at(2).id)->canDelete());
        canvas.deletePage(pages.at(2).id);
        QCOMPARE(canvas.pages().size(), 1);

        auto *add = canvas.findChild<QAbstractButton *>(QStringLiteral("addPageButton"));
        add->click();
        QCOMPARE(canvas.pages().size(), 2);
        canvas.setEditable(false);
        QVERIFY(!add->isVisible());
        QVERIFY(!canvas.sheet(pages.at(2).id)->canDelete());
    }

    void aGrowingPageGrowsItsSheet()
    {
        SpeechPagesCanvas canvas;
        canvas.resize(1100, 650);
        SpeechPage page;
        page.content = AttributedString(QStringLiteral("line\n").repeated(120));
        canvas.setPages({page});
        canvas.show();
        QVERIFY(QTest::qWaitForWindowExposed(&canvas));
        PageSheet *sheet = canvas.sheet(page.id);
        sheet->recalcHeight();
        QVERIFY(sheet->renderedPageHeight() > 792);
        QVERIFY(test::waitUntil([&] { return canvas.scrollView()->sceneRect().height() > 792 + 96; }));
    }

    // Many fit requests in one turn lead to one fit; the absorbed requests
    // cause one more, and the chain ends with a fit that changes nothing.
    void fitRequestsAreCoalesced()
    {
        SpeechPagesCanvas canvas;
        canvas.resize(1100, 650);
        canvas.setPages(threePages());
        canvas.show();
        QVERIFY(QTest::qWaitForWindowExposed(&canvas));
        ZoomableScrollView *view = canvas.scrollView();
        QVERIFY(test::waitUntil([&] { return !view->fitPending(); }));
        const int before = view->fitsRun();
        for (int i = 0; i < 10; ++i)
            view->scheduleFit();
        QVERIFY(view->fitPending());
        QCoreApplication::processEvents();
        QCOMPARE(view->fitsRun(), before + 1);
        QVERIFY(view->fitPending()); // the absorbed requests
        QVERIFY(test::waitUntil([&] { return !view->fitPending(); }));
        QCOMPARE(view->fitsRun(), before + 2);
    }

    void scrollRequestsSelectTheirRange()
    {
        SpeechPagesCanvas canvas;
        canvas.resize(1100, 650);
        QList<SpeechPage> pages = threePages();
        canvas.setPages(pages);
        canvas.show();
        QVERIFY(QTest::qWaitForWindowExposed(&canvas));
        PageSheet *first = canvas.sheet(pages.at(0).id);
        auto post = [&](const QVariantMap &info) {
            NotificationCenter::defaultCenter().post(speechCanvasScrollToLocation, {}, info);
            QCoreApplication::processEvents();
        };
        post({{"pageID", pages.at(0).id}, {"location", -5}});
        QCOMPARE(first->textView()->textCursor().selectedText(), QStringLiteral("First page") + QChar(0x2029));
        post({{"pageID", pages.at(0).id}, {"location", 11}, {"length", 6}});
        QCOMPARE(first->textView()->textCursor().selectedText(), QStringLiteral("second"));
        // A programmatic selection in a page the user is not in does not
        // take the format bar.
        QCOMPARE(canvas.activeTextView(), nullptr);
        // Another page, or a mistyped location: ignored.
        post({{"pageID", pages.at(1).id}, {"location", 0}, {"length", 3}});
        post({{"pageID", pages.at(0).id}, {"location", QStringLiteral("0")}});
        QCOMPARE(first->textView()->textCursor().selectedText(), QStringLiteral("second"));
    }

private:
    std::unique_ptr<test::TestHome> m_home;
};

QTEST_MAIN(SpeechCanvasViewTest)
#include "tst_speechcanvasview.moc"
