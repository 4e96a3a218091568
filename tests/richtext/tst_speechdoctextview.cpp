#include "richtext/views/SpeechDocListTextView.h"
#include "richtext/views/TextFormattingHelper.h"

#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

using namespace qs;

// Return continues typed lists, ends them on an empty item, and switches to
// Card text after a heading.
class SpeechDocTextViewTest : public QObject {
    Q_OBJECT

    static void load(SpeechDocListTextView &view, const QString &text)
    {
        view.loadAttributedText(AttributedString(text), std::nullopt);
        QTextCursor end(view.document());
        end.movePosition(QTextCursor::End);
        view.setTextCursor(end);
    }

private slots:
    void returnContinuesAndEndsLists()
    {
        SpeechDocListTextView view;
        load(view, QStringLiteral("12.\tpoint"));
        QTest::keyClick(&view, Qt::Key_Return);
        QCOMPARE(view.toPlainText(), QStringLiteral("12.\tpoint\n13.\t"));
        // Return on the empty item removes its marker and adds no line.
        QTest::keyClick(&view, Qt::Key_Return);
        QCOMPARE(view.toPlainText(), QStringLiteral("12.\tpoint\n"));
        QTest::keyClick(&view, Qt::Key_Return);
        QCOMPARE(view.toPlainText(), QStringLiteral("12.\tpoint\n\n"));

        load(view, QStringLiteral("\u2022\titem"));
        QTest::keyClick(&view, Qt::Key_Return);
        QCOMPARE(view.toPlainText(), QStringLiteral("\u2022\titem\n\u2022\t"));
        // Shift-Return is a plain line break.
        load(view, QStringLiteral("\u2022\titem"));
        QTest::keyClick(&view, Qt::Key_Return, Qt::ShiftModifier);
        QVERIFY(!view.toPlainText().endsWith(QStringLiteral("\u2022\t")));
    }

    void returnOnAnEmptySemanticItemLeavesTheList()
    {
        SpeechDocListTextView view;
        ParagraphStyle listed;
        listed.textLists = {TextList{QStringLiteral("{decimal}."), 1}};
        load(view, QString());
        view.loadAttributedText(AttributedString(QStringLiteral("first"),
                                                 {{attr::ParagraphStyle, QVariant::fromValue(listed)}}),
                                std::nullopt);
        QTextCursor end(view.document());
        end.movePosition(QTextCursor::End);
        view.setTextCursor(end);
        QVERIFY(view.textCursor().currentList());
        QTest::keyClick(&view, Qt::Key_Return); // continues the list
        QVERIFY(view.textCursor().currentList());
        QTest::keyClick(&view, Qt::Key_Return); // empty item: leaves it, no new line
        QVERIFY(!view.textCursor().currentList());
        QCOMPARE(view.document()->blockCount(), 2);
    }

    void toggleListFromTheHelper()
    {
        SpeechDocListTextView view;
        load(view, QStringLiteral("one\n\ntwo"));
        view.selectAll();
        TextFormattingHelper::toggleList(FlowListKind::Numbered, &view);
        QCOMPARE(view.toPlainText(), QStringLiteral("1.\tone\n\n2.\ttwo"));
        view.selectAll();
        TextFormattingHelper::toggleList(FlowListKind::Numbered, &view);
        QCOMPARE(view.toPlainText(), QStringLiteral("one\n\ntwo"));
    }

    void returnAfterHeadingTypesCard()
    {
        SpeechDocListTextView view;
        load(view, QStringLiteral("Tag line"));
        TextFormattingHelper::applyVerbatimStyle(VerbatimStyle::Tag, &view);
        QTextCursor end(view.document());
        end.movePosition(QTextCursor::End);
        view.setTextCursor(end);
        QTest::keyClick(&view, Qt::Key_Return);
        QTest::keyClicks(&view, QStringLiteral("card"));
        const AttributedString text = AttributedString::fromTextDocument(*view.document());
        const qsizetype at = text.string().indexOf(QStringLiteral("card"));
        QCOMPARE(text.attribute(verbatim::StyleAttribute, at).toString(), QStringLiteral("card"));
        QCOMPARE(text.attribute(attr::FontSize, at).toDouble(), 11.0);
        QVERIFY(!text.attribute(attr::Bold, at).toBool());
        QCOMPARE(text.attribute(verbatim::StyleAttribute, 0).toString(), QStringLiteral("tag"));
    }

    void pocketParagraphsAreFramed()
    {
        SpeechDocListTextView view;
        view.resize(400, 300);
        load(view, QStringLiteral("Pocket\nbody"));
        QVERIFY(view.pocketBoxes().isEmpty());
        QTextCursor first(view.document());
        view.setTextCursor(first);
        TextFormattingHelper::applyVerbatimStyle(VerbatimStyle::Pocket, &view);
        const QList<QRectF> boxes = view.pocketBoxes();
        QCOMPARE(boxes.size(), 1);
        QVERIFY(boxes.first().width() > 300);
    }
};

QTEST_MAIN(SpeechDocTextViewTest)
#include "tst_speechdoctextview.moc"
