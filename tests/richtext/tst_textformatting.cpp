#include "richtext/views/PasteAwareTextView.h"
#include "richtext/views/RichTextEditors.h"
#include "richtext/views/TextFormattingHelper.h"

#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

#include <limits>

using namespace qs;

// The formatting operations act on the formatting range, keep what they do
// not own and never slip past the size gate.
class TextFormattingTest : public QObject {
    Q_OBJECT

    static AttributedString textOf(const PasteAwareTextView &view)
    {
        return AttributedString::fromTextDocument(*view.document());
    }
    static void select(PasteAwareTextView &view, int from, int to)
    {
        QTextCursor c(view.document());
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        view.setTextCursor(c);
    }

private slots:
    void boldTogglesEachRunByItsOwnState()
    {
        PasteAwareTextView view;
        AttributedString text(QStringLiteral("ab"), {{attr::FontSize, 12.0}});
        text.addAttribute(attr::Bold, true, {0, 1});
        view.loadAttributedText(text, std::nullopt);
        select(view, 0, 2);
        TextFormattingHelper::toggleBold(&view);
        QVERIFY(!textOf(view).attribute(attr::Bold, 0).toBool());
        QVERIFY(textOf(view).attribute(attr::Bold, 1).toBool());
    }

    void underlineFollowsTheFirstCharacter()
    {
        PasteAwareTextView view;
        AttributedString text(QStringLiteral("Hat heading"), {{attr::FontSize, 22.0}});
        text.addAttribute(attr::Underline, int(UnderlineStyle::Double), {4, 7});
        view.loadAttributedText(text, std::nullopt);
        select(view, 0, 11);
        TextFormattingHelper::toggleUnderline(&view);
        QCOMPARE(textOf(view).attribute(attr::Underline, 6).toInt(), int(UnderlineStyle::Single));
        // A double underline toggles off, never to single.
        select(view, 4, 11);
        TextFormattingHelper::toggleUnderline(&view);
        select(view, 4, 11);
        TextFormattingHelper::applyVerbatimStyle(VerbatimStyle::Hat, &view);
        select(view, 4, 11);
        TextFormattingHelper::toggleUnderline(&view);
        QCOMPARE(textOf(view).attribute(attr::Underline, 6).toInt(), 0);
    }

    void fontSizeClampsAndKeepsTheStyleName_data()
    {
        QTest::addColumn<double>("requested");
        QTest::addColumn<double>("applied");
        QTest::newRow("5") << 5.0 << 8.0;
        QTest::newRow("100") << 100.0 << 72.0;
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << 14.0;
        QTest::newRow("12.5") << 12.5 << 12.5;
    }
    void fontSizeClampsAndKeepsTheStyleName()
    {
        QFETCH(double, requested);
        QFETCH(double, applied);
        PasteAwareTextView view;
        // 14 pt bold without a stored style: recognised as Tag.
        view.loadAttributedText(AttributedString(QStringLiteral("Tag"), {{attr::FontSize, 14.0}, {attr::Bold, true}}),
                                std::nullopt);
        select(view, 0, 3);
        TextFormattingHelper::setFontSize(requested, &view);
        QCOMPARE(textOf(view).attribute(attr::FontSize, 1).toDouble(), applied);
        QCOMPARE(textOf(view).attribute(verbatim::StyleAttribute, 1).toString(), QStringLiteral("tag"));
    }

    void paragraphStylesReplaceCharacterFormatButKeepHighlight()
    {
        PasteAwareTextView view;
        AttributedString text(QStringLiteral("card with bold words"), {{attr::FontSize, 12.0}});
        text.addAttributes({{attr::Bold, true}, {attr::Underline, 1}}, {10, 4});
        text.addAttribute(attr::BackgroundColor, QColor(Qt::yellow), {0, 4});
        view.loadAttributedText(text, std::nullopt);
        QTextCursor caret(view.document());
        caret.setPosition(3);
        view.setTextCursor(caret);
        TextFormattingHelper::applyVerbatimStyle(VerbatimStyle::Card, &view);
        const AttributedString after = textOf(view);
        QVERIFY(!after.attribute(attr::Bold, 11).toBool());
        QCOMPARE(after.attribute(attr::Underline, 11).toInt(), 0);
        QCOMPARE(after.attribute(attr::FontSize, 11).toDouble(), 11.0);
        QVERIFY(after.attribute(attr::BackgroundColor, 1).value<QColor>().isValid());
        QCOMPARE(after.attribute(verbatim::StyleAttribute, 15).toString(), QStringLiteral("card"));

        // Emphasis keeps each run's size.
        select(view, 0, 4);
        TextFormattingHelper::setFontSize(16, &view);
        select(view, 0, 9);
        TextFormattingHelper::applyVerbatimStyle(VerbatimStyle::Emphasis, &view);
        const AttributedString emphasis = textOf(view);
        QCOMPARE(emphasis.attribute(attr::FontSize, 1).toDouble(), 16.0);
        QCOMPARE(emphasis.attribute(attr::FontSize, 6).toDouble(), 11.0);
        QVERIFY(emphasis.attribute(attr::Italic, 6).toBool() && emphasis.attribute(attr::Bold, 6).toBool());
    }

    void clearFormattingKeepsAlignment()
    {
        PasteAwareTextView view;
        view.loadAttributedText(AttributedString(QStringLiteral("Pocket")), std::nullopt);
        select(view, 0, 6);
        TextFormattingHelper::applyVerbatimStyle(VerbatimStyle::Pocket, &view);
        TextFormattingHelper::setHighlightColor(QColor(Qt::yellow), &view);
        select(view, 0, 6);
        TextFormattingHelper::clearFormatting(&view);
        const AttributedString after = textOf(view);
        QVERIFY(!after.attribute(verbatim::StyleAttribute, 2).isValid());
        QVERIFY(!after.attribute(attr::BackgroundColor, 2).value<QColor>().isValid());
        QVERIFY(view.document()->firstBlock().blockFormat().alignment() & Qt::AlignHCenter);
    }

    void plainEditors()
    {
        QCOMPARE(RichTextEditorView::clampedSize(200), 72.0);
        QCOMPARE(RichTextEditorView::clampedSize(3), 8.0);
        QCOMPARE(RichTextEditorView::clampedSize(std::numeric_limits<double>::infinity()), 14.0);
        RichTextEditorView view;
        view.setFontSpec(QStringLiteral("No Such Family 42"), 200);
        QCOMPARE(view.font().pointSizeF(), 72.0);
        AttributedString plain(QStringLiteral("same"));
        view.setAttributedText(plain);
        AttributedString bolder = plain;
        bolder.addAttribute(attr::Bold, true, {0, 4});
        // Attributes alone do not reach this editor; they do reach the other.
        view.setAttributedText(bolder);
        QVERIFY(!AttributedString::fromTextDocument(*view.document()).attribute(attr::Bold, 1).toBool());
        RichTextEditor editor;
        QList<AttributedString> changes;
        editor.onTextChange = [&](const AttributedString &t) { changes << t; };
        editor.setAttributedText(plain);
        editor.setAttributedText(bolder);
        QVERIFY(AttributedString::fromTextDocument(*editor.document()).attribute(attr::Bold, 1).toBool());
        QVERIFY(changes.isEmpty()); // loads are not edits
        QTest::keyClick(&editor, Qt::Key_X);
        QCOMPARE(changes.size(), 1);
    }

    void highlightNeverGoesIntoTyping()
    {
        PasteAwareTextView view;
        view.loadAttributedText(AttributedString(QStringLiteral("abc")), std::nullopt);
        QTextCursor end(view.document());
        end.movePosition(QTextCursor::End);
        view.setTextCursor(end);
        TextFormattingHelper::setHighlightColor(QColor(Qt::yellow), &view);
        QTest::keyClick(&view, Qt::Key_D);
        QVERIFY(!textOf(view).attribute(attr::BackgroundColor, 3).value<QColor>().isValid());
    }
};

QTEST_MAIN(TextFormattingTest)
#include "tst_textformatting.moc"
