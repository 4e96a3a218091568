#include "platform/RtfCodec.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

Q_DECLARE_METATYPE(qs::AttributedString)
Q_DECLARE_METATYPE(qs::rtf::ReadLimits)

using namespace qs;

namespace {

QString escapedText(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (c == QLatin1Char('\n'))
            out += QLatin1String("\\n");
        else if (c == QLatin1Char('\t'))
            out += QLatin1String("\\t");
        else if (c == QChar(0x000C))
            out += QLatin1String("\\f");
        else if (c.unicode() < 0x20 || c.unicode() == 0xA0 || c.unicode() == 0x2028 || c.unicode() == 0xFFFC)
            out += QStringLiteral("\\u{%1}").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

QString describe(const QVariant &value)
{
    if (value.canConvert<ParagraphStyle>() && value.metaType() == QMetaType::fromType<ParagraphStyle>()) {
        const auto p = value.value<ParagraphStyle>();
        QStringList parts;
        static const char *const align[] = {"natural", "left", "center", "right", "justified"};
        if (p.alignment != TextAlignment::Natural)
            parts << QStringLiteral("align=") + QLatin1String(align[int(p.alignment)]);
        auto add = [&](const char *name, double v) {
            if (v != 0)
                parts << QLatin1String(name) + QLatin1Char('=') + QString::number(v);
        };
        add("before", p.paragraphSpacingBefore);
        add("after", p.paragraphSpacingAfter);
        add("head", p.headIndent);
        add("first", p.firstLineHeadIndent);
        add("multiple", p.lineHeightMultiple);
        add("leading", p.lineSpacing);
        if (!p.tabStops.isEmpty()) {
            QStringList tabs;
            for (double t : p.tabStops)
                tabs << QString::number(t);
            parts << QStringLiteral("tabs=") + tabs.join(QLatin1Char(','));
        }
        for (const TextList &list : p.textLists)
            parts << QStringLiteral("list=") + list.markerFormat;
        return QLatin1Char('{') + parts.join(QLatin1Char(' ')) + QLatin1Char('}');
    }
    if (value.metaType() == QMetaType::fromType<QColor>()) {
        const QColor c = value.value<QColor>();
        return c.alpha() == 255 ? c.name() : c.name(QColor::HexArgb);
    }
    if (value.metaType() == QMetaType::fromType<QUrl>())
        return value.toUrl().toString();
    if (value.metaType() == QMetaType::fromType<bool>())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return value.toString();
}

// One line per run: |text| key=value ..., keys in order.
QString dump(const AttributedString &s)
{
    QStringList lines;
    s.enumerateRuns([&](const Attributes &attrs, TextRange r, bool &) {
        QString line = QLatin1Char('|') + escapedText(s.string().mid(r.location, r.length)) + QLatin1Char('|');
        for (auto it = attrs.constBegin(); it != attrs.constEnd(); ++it)
            line += QLatin1Char(' ') + it.key() + QLatin1Char('=') + describe(it.value());
        lines << line;
    });
    return lines.join(QLatin1Char('\n'));
}

AttributedString styled(const QString &text, const Attributes &base = {{attr::FontFamily, QStringLiteral("Helvetica")}, {attr::FontSize, 12.0}})
{
    return AttributedString(text, base);
}

} // namespace

class TestRtf : public QObject {
    Q_OBJECT

private slots:
    void readsFixtures_data()
    {
        QTest::addColumn<QString>("rtfPath");
        const QDir dir(QStringLiteral(QS_TEST_DATA_DIR "/rtf"));
        const QStringList files = dir.entryList({QStringLiteral("*.rtf")}, QDir::Files, QDir::Name);
        QVERIFY(!files.isEmpty());
        for (const QString &file : files)
            QTest::newRow(qPrintable(file)) << dir.filePath(file);
    }

    void readsFixtures()
    {
        QFETCH(QString, rtfPath);
        QFile rtfFile(rtfPath);
        QVERIFY(rtfFile.open(QIODevice::ReadOnly));
        QString runsPath = rtfPath;
        runsPath.replace(QLatin1String(".rtf"), QLatin1String(".runs"));
        QFile runsFile(runsPath);
        QVERIFY(runsFile.open(QIODevice::ReadOnly));

        const auto text = rtf::read(rtfFile.readAll());
        QVERIFY2(text.ok(), qPrintable(text.ok() ? QString() : text.error().description));
        QCOMPARE(dump(*text), QString::fromUtf8(runsFile.readAll()).trimmed());

        // What we read, we write and read back unchanged.
        const auto again = rtf::read(rtf::write(*text));
        QVERIFY(again.ok());
        QCOMPARE(dump(*again), dump(*text));
    }

    void roundTrip_data()
    {
        QTest::addColumn<AttributedString>("text");
        auto with = [&](const QString &key, const QVariant &value, TextRange range = {6, 5}) {
            AttributedString s = styled(QStringLiteral("Hello brave world"));
            s.addAttribute(key, value, range);
            return s;
        };
        auto paragraph = [&](const ParagraphStyle &style) {
            AttributedString s = styled(QStringLiteral("First line\nSecond paragraph\nThird"));
            s.addAttribute(attr::ParagraphStyle, QVariant::fromValue(style), {11, 17});
            return s;
        };
        QTest::newRow("family") << with(attr::FontFamily, QStringLiteral("Times New Roman"));
        QTest::newRow("family with non-ASCII name") << with(attr::FontFamily, QStringLiteral("Hiragino Kaku Gothic ProN \u30d2"));
        QTest::newRow("size") << with(attr::FontSize, 20.5);
        QTest::newRow("bold") << with(attr::Bold, true);
        QTest::newRow("italic") << with(attr::Italic, true);
        QTest::newRow("single underline") << with(attr::Underline, int(UnderlineStyle::Single));
        QTest::newRow("double underline") << with(attr::Underline, int(UnderlineStyle::Double));
        QTest::newRow("strikethrough") << with(attr::Strikethrough, true);
        QTest::newRow("text colour") << with(attr::ForegroundColor, QColor(12, 34, 56));
        QTest::newRow("highlight") << with(attr::BackgroundColor, QColor(255, 237, 140));
        QTest::newRow("link") << with(attr::Link, QUrl(QStringLiteral("https://example.org/a%20b?x=\"1\"&y={2}#top")));
        QTest::newRow("link to the end") << with(attr::Link, QUrl(QStringLiteral("mailto:coach@example.org")), {6, 11});
        {
            AttributedString s = with(attr::Link, QUrl(QStringLiteral("https://a.example/")), {0, 5});
            s.addAttribute(attr::Link, QUrl(QStringLiteral("https://b.example/")), {5, 7});
            s.addAttribute(attr::Bold, true, {3, 6});
            QTest::newRow("adjacent links with formatting inside") << s;
        }
        {
            AttributedString s = styled(QStringLiteral("plain "));
            s.append(QStringLiteral("unstyled"), {});
            s.append(QStringLiteral(" again"), {{attr::FontFamily, QStringLiteral("Helvetica")}, {attr::FontSize, 12.0}});
            QTest::newRow("run without font after font") << s;
        }
        {
            AttributedString s = styled(QStringLiteral("all of it"));
            s.addAttributes({{attr::Bold, true}, {attr::Italic, true}, {attr::Underline, 1}, {attr::Strikethrough, true},
                             {attr::ForegroundColor, QColor(Qt::red)}, {attr::BackgroundColor, QColor(Qt::yellow)},
                             {attr::FontSize, 9.0}},
                            {4, 2});
            QTest::newRow("everything on one word") << s;
        }
        ParagraphStyle p;
        p.alignment = TextAlignment::Center;
        QTest::newRow("centre") << paragraph(p);
        p.alignment = TextAlignment::Right;
        QTest::newRow("right") << paragraph(p);
        p.alignment = TextAlignment::Justified;
        QTest::newRow("justified") << paragraph(p);
        p.alignment = TextAlignment::Left;
        QTest::newRow("left") << paragraph(p);
        ParagraphStyle spacing;
        spacing.paragraphSpacingBefore = 6;
        spacing.paragraphSpacingAfter = 12.5;
        spacing.lineHeightMultiple = 1.5;
        spacing.lineSpacing = 3;
        QTest::newRow("spacing") << paragraph(spacing);
        ParagraphStyle indents;
        indents.headIndent = 36;
        indents.firstLineHeadIndent = 18;
        indents.tabStops = {36, 72.5};
        QTest::newRow("indents and tabs") << paragraph(indents);
        {
            // Tables looked up by value: each run keeps its own colour and font.
            AttributedString s;
            for (int i = 0; i < 3000; ++i)
                s.append(QStringLiteral("w "), {{attr::FontFamily, QStringLiteral("Face %1").arg(i % 300)}, {attr::FontSize, 12.0},
                                                {attr::ForegroundColor, QColor::fromRgb(QRgb(0x10000 + i * 97))},
                                                {attr::BackgroundColor, QColor::fromRgb(QRgb(i % 7 * 0x111111))}});
            QTest::newRow("thousands of fonts and colours") << s;
        }
        QTest::newRow("unicode and specials")
            << styled(QStringLiteral("Caf\u00e9 \u201cq\u201d \u20ac \U0001F600 \u4e2d\u6587 {braces} back\\slash \ttab"));
        QTest::newRow("control characters") << styled(QStringLiteral("a\u0001b\u001fc"));
        QTest::newRow("page break") << styled(QStringLiteral("Page one\u000cPage two\n\u000c"));
        QTest::newRow("line separator") << styled(QStringLiteral("one\u2028two"));
        QTest::newRow("empty") << AttributedString();
    }

    void roundTrip()
    {
        QFETCH(AttributedString, text);
        const QByteArray bytes = rtf::write(text);
        const auto back = rtf::read(bytes);
        QVERIFY(back.ok());
        QCOMPARE(dump(*back), dump(text));
        QCOMPARE(*back, text);
        // Stored cells must not churn: the same text gives the same bytes.
        QCOMPARE(rtf::write(*back), bytes);
        // 7-bit output: Unicode travels as \uN.
        for (char c : bytes)
            QVERIFY(uchar(c) < 0x80);
    }

    void unicodeIsWrittenAsSigned16Bit_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("controlWord");
        QTest::newRow("Latin-1") << QStringLiteral("\u00e9") << QByteArray("\\u233");
        QTest::newRow("euro") << QStringLiteral("\u20ac") << QByteArray("\\u8364");
        QTest::newRow("last positive") << QStringLiteral("\u7fff") << QByteArray("\\u32767");
        QTest::newRow("first negative") << QStringLiteral("\u8000") << QByteArray("\\u-32768");
        QTest::newRow("Hangul") << QStringLiteral("\ud55c") << QByteArray("\\u-10916");
        QTest::newRow("replacement character") << QStringLiteral("\ufffd") << QByteArray("\\u-3");
        QTest::newRow("surrogate pair") << QStringLiteral("\U0001F600") << QByteArray("\\u-10179 ?\\u-8704 ?");
    }

    // Other readers take \uN as a signed 16-bit number: a code unit above
    // U+7FFF written unsigned is misread by them.
    void unicodeIsWrittenAsSigned16Bit()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, controlWord);
        const QByteArray bytes = rtf::write(styled(QStringLiteral("x") + text + QStringLiteral("y")));
        QVERIFY2(bytes.contains(controlWord), bytes.constData());
        // No code unit is written above 32767.
        static const QRegularExpression unsignedHigh(QStringLiteral("\\\\u(3276[89]|327[7-9]\\d|32[89]\\d\\d|3[3-9]\\d{3}|[4-9]\\d{4}|\\d{6,})"));
        QVERIFY2(!unsignedHigh.match(QString::fromLatin1(bytes)).hasMatch(), bytes.constData());
        const auto back = rtf::read(bytes);
        QVERIFY(back.ok());
        QCOMPARE(back->string(), QStringLiteral("x") + text + QStringLiteral("y"));
    }

    void writesPlatformShapes()
    {
        // Card copies rewrite highlights by the colour table and \cb; both
        // keep the shape the platform writer gives them.
        AttributedString card = styled(QStringLiteral("tag body"));
        card.addAttribute(attr::BackgroundColor, QColor(255, 237, 140), {4, 4});
        const QByteArray bytes = rtf::write(card);
        QVERIFY(bytes.startsWith("{\\rtf1"));
        QVERIFY(bytes.contains("{\\colortbl;\\red255\\green237\\blue140;}"));
        QVERIFY(bytes.contains("\\cb1 body"));
        QVERIFY(!bytes.contains("\\highlight"));

        QVERIFY(rtf::write(styled(QStringLiteral("one\u000ctwo"))).contains("\\page"));
    }

    void listsBecomeParagraphsWithMarkers()
    {
        ParagraphStyle bullets;
        bullets.textLists = {TextList{}};
        ParagraphStyle numbers;
        numbers.textLists = {TextList{QStringLiteral("{decimal}."), 3}};
        AttributedString s = styled(QStringLiteral("a\nb\nc\nd\n"));
        s.addAttribute(attr::ParagraphStyle, QVariant::fromValue(bullets), {0, 4});
        s.addAttribute(attr::ParagraphStyle, QVariant::fromValue(numbers), {4, 4});
        const auto back = rtf::read(rtf::write(s));
        QVERIFY(back.ok());
        QCOMPARE(back->string(), QStringLiteral("\u2022\ta\n\u2022\tb\n3.\tc\n4.\td\n"));
        QVERIFY(!back->attribute(attr::ParagraphStyle, 0).isValid());
    }

    void hostileInput_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("error"); // 0: read
        QTest::addColumn<QString>("plain");

        QTest::newRow("not rtf") << QByteArray("hello {\\rtf1 x}") << int(rtf::NotRtf) << QString();
        QTest::newRow("empty") << QByteArray() << int(rtf::NotRtf) << QString();
        QTest::newRow("upper-case marker") << QByteArray("{\\RTF1 x}") << int(rtf::NotRtf) << QString();
        QTest::newRow("other control word") << QByteArray("{\\rtfx x}") << int(rtf::NotRtf) << QString();
        QTest::newRow("leading white space") << QByteArray(" \r\n\t{\\rtf1 ok}") << 0 << "ok";
        QTest::newRow("unclosed group") << QByteArray("{\\rtf1 abc") << int(rtf::Malformed) << QString();
        QTest::newRow("unclosed inner group") << QByteArray("{\\rtf1 a{\\b b}") << int(rtf::Malformed) << QString();
        QTest::newRow("extra closing braces") << QByteArray("{\\rtf1 a}}}}b") << 0 << "a";
        QTest::newRow("ends in a control word") << QByteArray("{\\rtf1 a\\") << int(rtf::Malformed) << QString();
        QTest::newRow("10,000-deep nesting")
            << QByteArray("{\\rtf1 ") + QByteArray(10000, '{') + "x" + QByteArray(10000, '}') + "}" << int(rtf::TooDeep) << QString();
        QTest::newRow("nesting within the bound")
            << QByteArray("{\\rtf1 ") + QByteArray(200, '{') + "x" + QByteArray(200, '}') + "}" << 0 << "x";
        QTest::newRow("over-long control word") << QByteArray("{\\rtf1 \\") + QByteArray(40, 'a') + " x}" << int(rtf::Malformed) << QString();
        QTest::newRow("over-long number") << QByteArray("{\\rtf1 \\fs12345678901 x}") << int(rtf::Malformed) << QString();
        QTest::newRow("huge \\bin") << QByteArray("{\\rtf1 a\\bin2147483647 b}") << int(rtf::Malformed) << QString();
        QTest::newRow("negative \\bin") << QByteArray("{\\rtf1 a\\bin-5 b}") << int(rtf::Malformed) << QString();
        {
            // A megabyte of binary that is full of RTF syntax is stepped over.
            QByteArray blob;
            while (blob.size() < 1024 * 1024)
                blob += "{}\\{\\bin9 \x00\xff";
            blob.truncate(1024 * 1024);
            QTest::newRow("\\bin in a picture") << QByteArray("{\\rtf1 before{\\pict\\pngblip\\bin1048576 ") + blob + "}after}" << 0 << "beforeafter";
        }
        QTest::newRow("\\bin in text") << QByteArray("{\\rtf1 a\\bin3 {{{b}") << 0 << "ab";
        QTest::newRow("object")
            << QByteArray("{\\rtf1 x{\\object\\objemb{\\*\\objclass Package}{\\*\\objdata 01050000020000000800000050}"
                          "{\\result{\\pict\\wmetafile8 0100} shown}}y}")
            << 0 << "xy";
        QTest::newRow("INCLUDEPICTURE field")
            << QByteArray("{\\rtf1 a{\\field{\\*\\fldinst{INCLUDEPICTURE \"file:///etc/passwd\" \\\\* MERGEFORMATINET}}"
                          "{\\fldrslt {\\pict\\jpegblip ffd8}}}b}")
            << 0 << "ab";
        QTest::newRow("INCLUDETEXT field keeps only its shown text")
            << QByteArray("{\\rtf1 {\\field{\\*\\fldinst{ INCLUDETEXT \"http://192.0.2.1/x\" }}{\\fldrslt cached}}}") << 0 << "cached";
        QTest::newRow("unknown destinations") << QByteArray("{\\rtf1 a{\\*\\unknown secret{nested}}b{\\info{\\title t}}c}") << 0 << "abc";
        QTest::newRow("uc skip count") << QByteArray("{\\rtf1 \\uc2\\u8364 abc}") << 0 << "\u20acc";
        QTest::newRow("uc skip ends at group") << QByteArray("{\\rtf1 {\\uc3\\u8364 a}b}") << 0 << "\u20acb";
        QTest::newRow("surrogates as negative numbers") << QByteArray("{\\rtf1 \\uc1\\u-10179?\\u-8704?!}") << 0 << "\U0001F600!";
        QTest::newRow("ansicpg 1251") << QByteArray("{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8}") << 0 << "\u041f\u0440\u0438";
        QTest::newRow("font charset") << QByteArray("{\\rtf1{\\fonttbl\\f0\\fcharset204 Arial Cyr;}\\f0 \\'cf}") << 0 << "\u041f";
        QTest::newRow("mac code page") << QByteArray("{\\rtf1\\mac \\'8e}") << 0 << "\u00e9";
        QTest::newRow("code-page bytes before \\u keep their order") << QByteArray("{\\rtf1 \\'e9\\u8364 ?\\'0f}") << 0 << "\u00e9\u20ac\u000f";
        QTest::newRow("\\' without digits") << QByteArray("{\\rtf1 a\\'\\'zz}") << 0 << "azz";
        QTest::newRow("raw 8-bit text") << QByteArray("{\\rtf1\\ansi caf\xe9}") << 0 << "caf\u00e9";
    }

    void hostileInput()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, error);
        QFETCH(QString, plain);
        const auto text = rtf::read(bytes);
        const auto plainText = rtf::toPlainText(bytes);
        if (error) {
            QVERIFY(!text.ok());
            QCOMPARE(text.error().domain, rtf::ErrorDomain);
            QCOMPARE(text.error().code, error);
            QVERIFY(!plainText.ok());
            QCOMPARE(plainText.error().code, error);
            return;
        }
        QVERIFY2(text.ok(), qPrintable(text.ok() ? QString() : text.error().description));
        QCOMPARE(text->string(), plain);
        QVERIFY(plainText.ok());
        QCOMPARE(*plainText, plain);
        // Nothing from a field other than a hyperlink, no attachment.
        text->enumerateRuns([](const Attributes &attrs, TextRange, bool &) {
            QVERIFY(!attrs.contains(attr::Link));
            QVERIFY(!attrs.contains(attr::Attachment));
        });
    }

    void hyperlinkFields_data()
    {
        QTest::addColumn<QByteArray>("instruction");
        QTest::addColumn<QString>("link");
        QTest::newRow("quoted") << QByteArray("HYPERLINK \"https://example.com/x\"") << "https://example.com/x";
        QTest::newRow("unquoted, lower case") << QByteArray(" hyperlink https://example.com/y ") << "https://example.com/y";
        QTest::newRow("with tooltip switch") << QByteArray("HYPERLINK \\\\o \"tip\" \"https://example.com/z\"") << "https://example.com/z";
        QTest::newRow("anchor only") << QByteArray("HYPERLINK \\\\l \"_Toc1\"") << QString();
        QTest::newRow("escaped characters") << QByteArray("HYPERLINK \"https://example.com/\\'e9\\{\"") << "https://example.com/%C3%A9%7B";
    }

    void hyperlinkFields()
    {
        QFETCH(QByteArray, instruction);
        QFETCH(QString, link);
        const auto text = rtf::read("{\\rtf1 {\\field{\\*\\fldinst{" + instruction + "}}{\\fldrslt shown}}}");
        QVERIFY(text.ok());
        QCOMPARE(text->string(), QStringLiteral("shown"));
        QCOMPARE(text->attribute(attr::Link, 0).toUrl().toString(QUrl::FullyEncoded), link);
    }

    void fieldInstructionBounds_data()
    {
        QTest::addColumn<QByteArray>("instruction");
        QTest::addColumn<bool>("linked");
        const QByteArray head = "HYPERLINK \"https://example.com/";
        QTest::newRow("at the bound") << head + QByteArray(4096 - head.size() - 1, 'a') + "\"" << true;
        QTest::newRow("one past the bound") << head + QByteArray(4096 - head.size(), 'a') + "\"" << false;
        QTest::newRow("past the bound in pieces") << head + QByteArray("a\\'e9").repeated(2100) + "\"" << false;
        QTest::newRow("a megabyte in one run") << head + QByteArray(1024 * 1024, 'a') + "\"" << false;
    }

    // A field's instruction is kept only up to a bound, and a longer one
    // names no link rather than a cut-off one.
    void fieldInstructionBounds()
    {
        QFETCH(QByteArray, instruction);
        QFETCH(bool, linked);
        const auto text = rtf::read("{\\rtf1 {\\field{\\*\\fldinst{" + instruction + "}}{\\fldrslt shown}}}");
        QVERIFY(text.ok());
        QCOMPARE(text->string(), QStringLiteral("shown"));
        QCOMPARE(text->attribute(attr::Link, 0).toUrl().isValid(), linked);
    }

    // The link is resolved once per field however many result groups the
    // field has and however long its instruction was.
    void fieldLinkResolvedOncePerField()
    {
        const QByteArray results = QByteArray("{\\fldrslt r}").repeated(20000);
        for (const QByteArray &instruction : {QByteArray("HYPERLINK \"https://example.com/\""),
                                              "HYPERLINK \"https://example.com/" + QByteArray(256 * 1024, 'a') + "\""}) {
            const QByteArray document = "{\\rtf1 {\\field{\\*\\fldinst " + instruction + "}" + results + "}{\\field{\\*\\fldinst x}{\\fldrslt y}}}";
            const qint64 before = rtf::testing::linkResolutions();
            const auto text = rtf::read(document);
            QVERIFY(text.ok());
            QCOMPARE(rtf::testing::linkResolutions() - before, 2);
            QCOMPARE(text->string().size(), 20001);
            const auto plain = rtf::toPlainText(document);
            QVERIFY(plain.ok());
            QCOMPARE(rtf::testing::linkResolutions() - before, 4);
        }
        // Instruction text after the result began changes nothing, so it
        // cannot make later results resolve again.
        const qint64 before = rtf::testing::linkResolutions();
        const auto text = rtf::read("{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"https://example.com/a\"}"
                                    + QByteArray("{\\fldrslt r}{\\*\\fldinst b}").repeated(5000) + "}}");
        QVERIFY(text.ok());
        QCOMPARE(rtf::testing::linkResolutions() - before, 1);
        QCOMPARE(text->attribute(attr::Link, 4999).toUrl(), QUrl("https://example.com/a"));
    }

    void limits_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<rtf::ReadLimits>("limits");
        QTest::addColumn<int>("error");
        rtf::ReadLimits runs;
        runs.maxRuns = 3;
        rtf::ReadLimits length;
        length.maxTextLength = 3;
        rtf::ReadLimits bytes;
        bytes.maxBytes = 10;
        QTest::newRow("runs at the limit") << QByteArray("{\\rtf1 a\\b b\\b0 c}") << runs << 0;
        QTest::newRow("runs past the limit") << QByteArray("{\\rtf1 a\\b b\\b0 c\\b d}") << runs << int(rtf::TooManyRuns);
        QTest::newRow("text at the limit") << QByteArray("{\\rtf1 a\\par b}") << length << 0;
        QTest::newRow("text past the limit") << QByteArray("{\\rtf1 ab\\u8364 ?c}") << length << int(rtf::TooLong);
        QTest::newRow("bytes past the limit") << QByteArray("{\\rtf1 abc}") << bytes << int(rtf::TooLarge);
    }

    void limits()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(rtf::ReadLimits, limits);
        QFETCH(int, error);
        const auto text = rtf::read(bytes, limits);
        QCOMPARE(text.ok() ? 0 : text.error().code, error);
    }

    void plainTextIsVisibleTextOnly()
    {
        QFile file(QStringLiteral(QS_TEST_DATA_DIR "/rtf/cocoa_link.rtf"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const auto plain = rtf::toPlainText(file.readAll());
        QVERIFY(plain.ok());
        QCOMPARE(*plain, QStringLiteral("See the source now."));
        const auto hidden = rtf::toPlainText("{\\rtf1 shown{\\v hidden}\\v also\\v0  end}");
        QVERIFY(hidden.ok());
        QCOMPARE(*hidden, QStringLiteral("shown end"));

        AttributedString s = styled(QStringLiteral("Card 1\npage\u000cnext"));
        s.addAttribute(attr::Bold, true, {0, 4});
        const auto fromWriter = rtf::toPlainText(rtf::write(s));
        QVERIFY(fromWriter.ok());
        QCOMPARE(*fromWriter, s.string());
    }

    void cellEncoding_data()
    {
        QTest::addColumn<AttributedString>("text");
        QTest::addColumn<bool>("rich");
        const Attributes cellFont{{attr::FontFamily, QStringLiteral("Helvetica")}, {attr::FontSize, 14.0}};
        auto with = [&](const QString &key, const QVariant &value) {
            AttributedString s(QStringLiteral("one word here"), cellFont);
            s.addAttribute(key, value, {4, 4});
            return s;
        };
        ParagraphStyle centred;
        centred.alignment = TextAlignment::Center;
        QTest::newRow("plain") << AttributedString(QStringLiteral("plain"), cellFont) << false;
        QTest::newRow("no font at all") << AttributedString(QStringLiteral("plain")) << false;
        QTest::newRow("only a text colour") << with(attr::ForegroundColor, QColor(Qt::red)) << false;
        QTest::newRow("only a paragraph style") << with(attr::ParagraphStyle, QVariant::fromValue(centred)) << false;
        QTest::newRow("only a Verbatim style") << with(QStringLiteral("QuillstoneVerbatimStyle"), QStringLiteral("Tag")) << false;
        QTest::newRow("one bold word") << with(attr::Bold, true) << true;
        QTest::newRow("italic") << with(attr::Italic, true) << true;
        QTest::newRow("underline") << with(attr::Underline, 1) << true;
        QTest::newRow("strikethrough") << with(attr::Strikethrough, true) << true;
        QTest::newRow("highlight") << with(attr::BackgroundColor, QColor(Qt::yellow)) << true;
        QTest::newRow("link") << with(attr::Link, QUrl(QStringLiteral("https://example.com"))) << true;
        QTest::newRow("other family") << with(attr::FontFamily, QStringLiteral("Times")) << true;
        QTest::newRow("other size") << with(attr::FontSize, 20.0) << true;
    }

    void cellEncoding()
    {
        QFETCH(AttributedString, text);
        QFETCH(bool, rich);
        const rtf::BaseFont base{QStringLiteral("Helvetica"), 14};
        QCOMPARE(rtf::hasRichFormatting(text, base), rich);
        const QString cell = rtf::encodedCellString(text, base);
        if (!rich) {
            QCOMPARE(cell, text.string());
            return;
        }
        QVERIFY(cell.startsWith(QLatin1String("{\\rtf")));
        const auto back = rtf::read(cell.toUtf8());
        QVERIFY(back.ok());
        QCOMPARE(back->string(), text.string());
        QVERIFY(rtf::hasRichFormatting(*back, base));
    }

    void cellEncodingEdges()
    {
        QCOMPARE(rtf::encodedCellString(AttributedString(), rtf::BaseFont{QStringLiteral("Helvetica"), 14}), QString());
        // Without a view font, family and size do not count.
        AttributedString s(QStringLiteral("x"), {{attr::FontFamily, QStringLiteral("Times")}, {attr::FontSize, 30.0}});
        QVERIFY(!rtf::hasRichFormatting(s, std::nullopt));
    }
};

QTEST_MAIN(TestRtf)
#include "tst_rtf.moc"
