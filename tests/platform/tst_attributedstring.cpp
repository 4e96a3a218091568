#include "platform/AttributedString.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QtTest>

Q_DECLARE_METATYPE(qs::TextRange)

using namespace qs;

namespace {

const QString kVerbatimKey = QStringLiteral("QuillstoneVerbatimStyle");

AttributedString sample()
{
    // "Hello brave world": three runs, the middle one bold.
    AttributedString s(QStringLiteral("Hello brave world"), {{attr::FontFamily, QStringLiteral("Helvetica")}});
    s.addAttribute(attr::Bold, true, {6, 5});
    return s;
}

ParagraphStyle centred()
{
    ParagraphStyle p;
    p.alignment = TextAlignment::Center;
    p.paragraphSpacingBefore = 6;
    p.paragraphSpacingAfter = 12;
    return p;
}

} // namespace

class TestAttributedString : public QObject {
    Q_OBJECT

private slots:
    void runsCoalesceWhateverTheEditPath()
    {
        AttributedString a = sample();
        QCOMPARE(a.runCount(), 3);
        TextRange range;
        QCOMPARE(a.attributes(7, &range).value(attr::Bold).toBool(), true);
        QCOMPARE(range, (TextRange{6, 5}));

        // Making the rest bold too merges everything into one run.
        a.addAttribute(attr::Bold, true, {0, 6});
        a.addAttribute(attr::Bold, true, {11, 6});
        QCOMPARE(a.runCount(), 1);
        a.removeAttribute(attr::Bold, a.fullRange());
        QCOMPARE(a, AttributedString(QStringLiteral("Hello brave world"), {{attr::FontFamily, QStringLiteral("Helvetica")}}));

        // Same text and formatting built two ways compare equal.
        AttributedString built;
        built.append(QStringLiteral("Hello "), {{attr::FontFamily, QStringLiteral("Helvetica")}});
        built.append(QStringLiteral("brave"), {{attr::FontFamily, QStringLiteral("Helvetica")}, {attr::Bold, true}});
        built.append(QStringLiteral(" world"), {{attr::FontFamily, QStringLiteral("Helvetica")}});
        QCOMPARE(built, sample());
        AttributedString pieces = sample().substring({0, 8});
        pieces.append(sample().substring({8, 9}));
        QCOMPARE(pieces, sample());
        QCOMPARE(pieces.runCount(), 3);
        AttributedString twice = sample();
        twice.append(twice);
        QCOMPARE(twice.string(), QStringLiteral("Hello brave worldHello brave world"));
        QCOMPARE(twice.runCount(), 5);
        twice.replaceCharacters({0, 17}, twice);
        QCOMPARE(twice.length(), 51);

        AttributedString same = sample();
        same.setAttributes({{attr::FontFamily, QStringLiteral("Helvetica")}, {attr::Bold, true}}, {6, 5});
        QCOMPARE(same, sample());
        QVERIFY(same != AttributedString(QStringLiteral("Hello brave world")));
    }

    void replacingCharacters_data()
    {
        QTest::addColumn<TextRange>("range");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("replacementBold");
        QTest::addColumn<int>("runs");
        QTest::newRow("inside bold takes bold") << TextRange{7, 3} << "XY" << "Hello bXYe world" << true << 3;
        QTest::newRow("insert after bold takes bold") << TextRange{11, 0} << "!" << "Hello brave! world" << true << 3;
        QTest::newRow("insert at start takes first") << TextRange{0, 0} << ">" << ">Hello brave world" << false << 3;
        QTest::newRow("replace across runs takes first") << TextRange{4, 4} << "_" << "Hell_ave world" << false << 3;
        QTest::newRow("delete bold word") << TextRange{6, 6} << "" << "Hello world" << false << 1;
        QTest::newRow("range clamped") << TextRange{15, 100} << "D" << "Hello brave worD" << false << 3;
    }

    void replacingCharacters()
    {
        QFETCH(TextRange, range);
        QFETCH(QString, replacement);
        QFETCH(QString, text);
        QFETCH(bool, replacementBold);
        QFETCH(int, runs);
        AttributedString s = sample();
        s.replaceCharacters(range, replacement);
        QCOMPARE(s.string(), text);
        QCOMPARE(s.runCount(), runs);
        if (!replacement.isEmpty())
            QCOMPARE(s.attribute(attr::Bold, std::min(range.location, s.length() - 1)).toBool(), replacementBold);
    }

    void replacingWithAttributedTextKeepsItsRuns()
    {
        AttributedString s = sample();
        AttributedString italic(QStringLiteral("new"), {{attr::Italic, true}});
        s.replaceCharacters({6, 5}, italic);
        QCOMPARE(s.string(), QStringLiteral("Hello new world"));
        QCOMPARE(s.attributes(6), (Attributes{{attr::Italic, true}}));
        QCOMPARE(s.runCount(), 3);
    }

    void enumeratingByAttribute()
    {
        AttributedString s = sample();
        s.addAttribute(attr::Italic, true, {2, 2});     // splits the first run
        s.addAttribute(attr::Underline, 1, {8, 6});      // crosses the bold run's end
        QCOMPARE(s.runCount(), 7);

        QList<QPair<QVariant, TextRange>> seen;
        s.enumerateAttribute(attr::Bold, s.fullRange(), [&](const QVariant &v, TextRange r, bool &) { seen.append({v, r}); });
        // Runs that differ in other keys are merged for the key asked about.
        QCOMPARE(seen.size(), 3);
        QVERIFY(!seen[0].first.isValid());
        QCOMPARE(seen[0].second, (TextRange{0, 6}));
        QCOMPARE(seen[1].first.toBool(), true);
        QCOMPARE(seen[1].second, (TextRange{6, 5}));
        QCOMPARE(seen[2].second, (TextRange{11, 6}));

        // A sub-range is clipped, and stop ends the walk.
        seen.clear();
        s.enumerateAttribute(attr::Underline, {7, 20}, [&](const QVariant &v, TextRange r, bool &stop) {
            seen.append({v, r});
            stop = true;
        });
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].second, (TextRange{7, 1}));

        TextRange longest;
        QCOMPARE(s.attribute(attr::Underline, 12, &longest).toInt(), 1);
        QCOMPARE(longest, (TextRange{8, 6}));
        QVERIFY(!s.attribute(attr::Underline, 100).isValid());

        int runs = 0;
        s.enumerateRuns({3, 6}, [&](const Attributes &, TextRange r, bool &) {
            QVERIFY(r.location >= 3 && r.end() <= 9);
            ++runs;
        });
        QCOMPARE(runs, 4);
    }

    void textDocumentRoundTrip_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        TextList bullets;
        ParagraphStyle full = centred();
        full.headIndent = 18;
        full.firstLineHeadIndent = 36;
        full.lineHeightMultiple = 1.5;
        full.lineSpacing = 2;
        full.tabStops = {36, 72};
        ParagraphStyle justified;
        justified.alignment = TextAlignment::Justified;
        justified.lineSpacing = 4;
        ParagraphStyle left;
        left.alignment = TextAlignment::Left;
        ParagraphStyle right;
        right.alignment = TextAlignment::Right;
        ParagraphStyle list;
        list.textLists = {TextList{QStringLiteral("{decimal}."), 3}};
        ParagraphStyle nested;
        nested.textLists = {TextList{}, TextList{QStringLiteral("{circle}"), 1}};

        QTest::newRow("family") << attr::FontFamily << QVariant(QStringLiteral("Times New Roman"));
        QTest::newRow("size") << attr::FontSize << QVariant(13.5);
        QTest::newRow("bold") << attr::Bold << QVariant(true);
        QTest::newRow("italic") << attr::Italic << QVariant(true);
        QTest::newRow("foreground") << attr::ForegroundColor << QVariant(QColor(200, 10, 20));
        QTest::newRow("foreground with alpha") << attr::ForegroundColor << QVariant(QColor(200, 10, 20, 128));
        QTest::newRow("background") << attr::BackgroundColor << QVariant(QColor(255, 237, 140));
        QTest::newRow("single underline") << attr::Underline << QVariant(int(UnderlineStyle::Single));
        QTest::newRow("double underline") << attr::Underline << QVariant(int(UnderlineStyle::Double));
        QTest::newRow("strikethrough") << attr::Strikethrough << QVariant(true);
        QTest::newRow("link") << attr::Link << QVariant(QUrl(QStringLiteral("https://example.org/a%20b?q=1#f")));
        QTest::newRow("custom key") << kVerbatimKey << QVariant(QStringLiteral("Tag"));
        QTest::newRow("custom map value") << QStringLiteral("Quillstone.Meta") << QVariant(QVariantMap{{"n", 3}});
        QTest::newRow("paragraph: spacing, indents, lines, tabs") << attr::ParagraphStyle << QVariant::fromValue(full);
        QTest::newRow("paragraph: justified, leading") << attr::ParagraphStyle << QVariant::fromValue(justified);
        QTest::newRow("paragraph: left") << attr::ParagraphStyle << QVariant::fromValue(left);
        QTest::newRow("paragraph: right") << attr::ParagraphStyle << QVariant::fromValue(right);
        QTest::newRow("paragraph: numbered list") << attr::ParagraphStyle << QVariant::fromValue(list);
        QTest::newRow("paragraph: nested list") << attr::ParagraphStyle << QVariant::fromValue(nested);
    }

    void textDocumentRoundTrip()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        // Two paragraphs; character attributes on a word in the middle of the
        // first, paragraph attributes on the whole second paragraph.
        AttributedString s(QStringLiteral("one two three\nfour five\nsix"), {{attr::FontSize, 12.0}});
        const TextRange range = key == attr::ParagraphStyle ? TextRange{14, 10} : TextRange{4, 3};
        s.addAttribute(key, value, range);
        s.addAttribute(kVerbatimKey, QStringLiteral("Card"), {8, 10});

        const auto document = s.toTextDocument();
        QCOMPARE(document->blockCount(), 3);
        QCOMPARE(AttributedString::fromTextDocument(*document), s);
    }

    void attachmentsAndSeparatorsSurviveTheDocument()
    {
        AttributedString s(QStringLiteral("pic \uFFFC end\n\nnext\u2028line"));
        s.addAttribute(attr::Attachment, QVariant::fromValue(TextAttachment{QStringLiteral("img-1"), QByteArray("\x89PNG", 4)}), {4, 1});
        s.addAttribute(attr::Bold, true, {10, 2}); // "d\n": the separator keeps its own attributes
        const auto document = s.toTextDocument();
        QCOMPARE(AttributedString::fromTextDocument(*document), s);
    }

    void documentEditsKeepCustomAttributes()
    {
        AttributedString s(QStringLiteral("Tag line"), {{kVerbatimKey, QStringLiteral("Tag")}, {attr::Bold, true}});
        const auto document = s.toTextDocument();
        QTextCursor cursor(document.get());
        cursor.setPosition(3);
        cursor.insertText(QStringLiteral("ged"));
        const AttributedString edited = AttributedString::fromTextDocument(*document);
        QCOMPARE(edited.string(), QStringLiteral("Tagged line"));
        QCOMPARE(edited.runCount(), 1);
        QCOMPARE(edited.attribute(kVerbatimKey, 4).toString(), QStringLiteral("Tag"));

        // Qt shows the list natively; the markers are not part of the text.
        ParagraphStyle bullets;
        bullets.textLists = {TextList{}};
        AttributedString items(QStringLiteral("a\nb\nc"), {{attr::ParagraphStyle, QVariant::fromValue(bullets)}});
        const auto listDocument = items.toTextDocument();
        QVERIFY(listDocument->begin().textList());
        QCOMPARE(listDocument->begin().textList()->count(), 3);
        QCOMPARE(listDocument->toPlainText(), QStringLiteral("a\nb\nc"));
    }

    void emptyStringAndDocument()
    {
        const AttributedString empty;
        QCOMPARE(empty.runCount(), 0);
        QCOMPARE(empty.attributes(0), Attributes());
        QCOMPARE(AttributedString::fromTextDocument(*empty.toTextDocument()), empty);
        QTextDocument plain;
        plain.setPlainText(QStringLiteral("x\n"));
        QCOMPARE(AttributedString::fromTextDocument(plain).string(), QStringLiteral("x\n"));
    }

    void listMarkers_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("marker");
        QTest::newRow("disc") << "{disc}" << 4 << "\u2022";
        QTest::newRow("decimal with stop") << "{decimal}." << 12 << "12.";
        QTest::newRow("alpha past z") << "{lower-alpha})" << 27 << "aa)";
        QTest::newRow("roman") << "{upper-roman}" << 1994 << "MCMXCIV";
        QTest::newRow("no placeholder") << "*" << 2 << "*";
    }

    void listMarkers()
    {
        QFETCH(QString, format);
        QFETCH(int, number);
        QFETCH(QString, marker);
        QCOMPARE((TextList{format, 1}).marker(number), marker);
    }
};

QTEST_MAIN(TestAttributedString)
#include "tst_attributedstring.moc"
