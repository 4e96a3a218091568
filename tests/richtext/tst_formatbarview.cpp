#include "richtext/views/DocFindBar.h"
#include "richtext/views/EditorFormatBar.h"
#include "richtext/views/FormatBarWidgets.h"
#include "richtext/views/PasteAwareTextView.h"
#include "richtext/views/TextFormattingHelper.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QGraphicsOpacityEffect>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

using namespace qs;

// The bar shows the state of the attached view and applies its controls to
// it; the gallery hands the picked style back.
class FormatBarViewTest : public QObject {
    Q_OBJECT

    // Set QS_RICHTEXT_SHOTS to a folder to look at the widgets.
    static void shot(QWidget &w, const QString &name)
    {
        const QString dir = qEnvironmentVariable("QS_RICHTEXT_SHOTS");
        if (!dir.isEmpty())
            w.grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
    }

private slots:
    void labelsFollowTheAttachedView()
    {
        FormatBarState state;
        FormatBarStateBinder binder(&state);
        EditorFormatBar bar(&binder, EditorFormatBarConfig::speechDoc());
        bar.setCurrentFont(QStringLiteral("Carlito"), 13);
        // Nothing attached: the embedder's size, no style.
        QCOMPARE(bar.sizeLabelText(), QStringLiteral("13"));
        QCOMPARE(bar.indicatorText(), QStringLiteral("Body"));
        QCOMPARE(bar.styleButtonText(), QStringLiteral("Styles"));
        QVERIFY(!bar.chip(QStringLiteral("Undo (⌘Z)"))->isEnabled());
        // Dimmed while nothing takes the formatting, whole once a view does.
        const auto opacity = [&] { return static_cast<QGraphicsOpacityEffect *>(bar.graphicsEffect())->opacity(); };
        QCOMPARE(opacity(), 0.55);

        PasteAwareTextView view(PasteAwareTextView::Kind::SpeechPage);
        view.loadAttributedText(AttributedString(QStringLiteral("Tag line\nbody")), std::nullopt);
        binder.attach(&view);
        QTRY_COMPARE(opacity(), 1.0);
        QTextCursor cursor(view.document());
        cursor.setPosition(2);
        view.setTextCursor(cursor);
        TextFormattingHelper::applyVerbatimStyle(VerbatimStyle::Tag, &view);
        binder.refresh();
        QCOMPARE(bar.indicatorText(), QStringLiteral("Tag"));
        QCOMPARE(bar.sizeLabelText(), QStringLiteral("14"));
        QVERIFY(bar.chip(QStringLiteral("Undo (⌘Z)"))->isEnabled());
        cursor.setPosition(0);
        cursor.setPosition(3, QTextCursor::KeepAnchor);
        view.setTextCursor(cursor);
        QVERIFY(bar.chip(QStringLiteral("Bold (⌘B)"))->isActive());

        // Bold from the bar on the selection: off, and the selection stays.
        bar.chip(QStringLiteral("Bold (⌘B)"))->click();
        QVERIFY(!bar.chip(QStringLiteral("Bold (⌘B)"))->isActive());
        QCOMPARE(view.textCursor().selectionEnd(), 3);

        // A highlight swatch: applied, the caret after the selection, the
        // highlight chip active once the caret is back on highlighted text.
        bar.chip(QStringLiteral("Yellow highlight"))->click();
        QVERIFY(!view.textCursor().hasSelection());
        cursor.setPosition(0);
        cursor.setPosition(2, QTextCursor::KeepAnchor);
        view.setTextCursor(cursor);
        QVERIFY(bar.chip(QStringLiteral("Yellow highlight"))->isActive());
        QVERIFY(bar.chip(QStringLiteral("Clear highlight"))->isEnabled());

        // The size chips step 1 pt from the displayed size.
        bar.chip(QStringLiteral("Increase font size"))->click();
        QCOMPARE(bar.sizeLabelText(), QStringLiteral("15"));

        binder.attach(nullptr);
        QCOMPARE(bar.indicatorText(), QStringLiteral("Body"));
    }

    void cellPresetHidesDocumentControls()
    {
        FormatBarState state;
        FormatBarStateBinder binder(&state);
        EditorFormatBar bar(&binder, EditorFormatBarConfig::flowCells());
        QVERIFY(bar.chip(QStringLiteral("Strikethrough")));
        QVERIFY(!bar.chip(QStringLiteral("Align center")));
        QVERIFY(!bar.chip(QStringLiteral("Bulleted list")));
        QVERIFY(!bar.chip(QStringLiteral("Text color")));
    }

    void galleryHandsBackThePick()
    {
        VerbatimStyleGallery gallery;
        QList<VerbatimStyle> picked;
        gallery.onPick = [&](VerbatimStyle s) { picked << s; };
        QCOMPARE(gallery.chips().size(), 8);
        QCOMPARE(gallery.chips()[1]->toolTip(), QStringLiteral("Apply Hat style"));
        gallery.chips()[1]->click();
        QCOMPARE(picked, QList<VerbatimStyle>{VerbatimStyle::Hat});
        gallery.adjustSize();
        shot(gallery, QStringLiteral("gallery"));
    }

    void findBarShowsCountAndReportsKeys()
    {
        DocFindBar bar;
        int next = 0, previous = 0, closed = 0;
        bar.onNext = [&] { ++next; };
        bar.onPrevious = [&] { ++previous; };
        bar.onClose = [&] { ++closed; };
        bar.setQuery(QStringLiteral("   "));
        bar.setMatches(0, 0);
        QCOMPARE(bar.countText(), QStringLiteral("Not found"));
        bar.setQuery(QStringLiteral("card"));
        bar.setMatches(17, 2);
        QCOMPARE(bar.countText(), QStringLiteral("3 of 17"));
        auto *field = bar.findChild<QLineEdit *>();
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(next, 1);
        QTest::keyClick(field, Qt::Key_Escape);
        QCOMPARE(closed, 1);
        bar.adjustSize();
        shot(bar, QStringLiteral("findbar"));
    }

    void renders()
    {
        FormatBarState state;
        FormatBarStateBinder binder(&state);
        PasteAwareTextView view(PasteAwareTextView::Kind::SpeechPage);
        view.resize(640, 420);
        AttributedString text(QStringLiteral("Pocket heading\nHat heading\nBlock heading\nTag line\nCite 2024\n"
                                             "Card body text with underlined and emphasised words."));
        view.loadAttributedText(text, std::nullopt);
        const VerbatimStyle order[] = {VerbatimStyle::Pocket, VerbatimStyle::Hat, VerbatimStyle::Block,
                                       VerbatimStyle::Tag, VerbatimStyle::Cite, VerbatimStyle::Card};
        for (int i = 0; i < 6; ++i) {
            QTextCursor c(view.document()->findBlockByNumber(i));
            view.setTextCursor(c);
            TextFormattingHelper::applyVerbatimStyle(order[i], &view);
        }
        const QString body = view.document()->findBlockByNumber(5).text();
        QTextCursor c(view.document());
        const int base = view.document()->findBlockByNumber(5).position();
        c.setPosition(base + int(body.indexOf(QStringLiteral("underlined"))));
        c.setPosition(c.position() + 10, QTextCursor::KeepAnchor);
        view.setTextCursor(c);
        TextFormattingHelper::applyVerbatimStyle(VerbatimStyle::Underline, &view);
        c.setPosition(base + int(body.indexOf(QStringLiteral("emphasised"))));
        c.setPosition(c.position() + 10, QTextCursor::KeepAnchor);
        view.setTextCursor(c);
        TextFormattingHelper::applyVerbatimStyle(VerbatimStyle::Emphasis, &view);
        binder.attach(&view);
        EditorFormatBar bar(&binder, EditorFormatBarConfig::speechDoc());
        bar.setCurrentFont(verbatim::familyName(), 11);
        bar.adjustSize();
        shot(bar, QStringLiteral("formatbar"));
        view.setTextCursor(QTextCursor(view.document()));
        shot(view, QStringLiteral("verbatim-large"));
        view.resize(260, 300);
        shot(view, QStringLiteral("verbatim-small"));
        QVERIFY(view.measuredContentHeight() > 100);
    }
};

QTEST_MAIN(FormatBarViewTest)
#include "tst_formatbarview.moc"
