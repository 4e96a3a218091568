#include "richtext/VerbatimStyle.h"

#include <QTest>

using namespace qs;

// Recognition decides how pasted and imported text is shown and converted;
// a wrong answer silently restyles a debater's evidence.
class VerbatimStyleTest : public QObject {
    Q_OBJECT

    static Attributes run(double size, bool bold, bool italic, int underline, std::optional<ParagraphStyle> paragraph = {})
    {
        Attributes a{{attr::FontFamily, QStringLiteral("Carlito")}, {attr::FontSize, size}};
        if (bold)
            a.insert(attr::Bold, true);
        if (italic)
            a.insert(attr::Italic, true);
        if (underline)
            a.insert(attr::Underline, underline);
        if (paragraph)
            a.insert(attr::ParagraphStyle, QVariant::fromValue(*paragraph));
        return a;
    }
    static ParagraphStyle centred(double after)
    {
        ParagraphStyle p;
        p.alignment = TextAlignment::Center;
        p.paragraphSpacingAfter = after;
        return p;
    }

private slots:
    void rawValuesAreExact()
    {
        QCOMPARE(verbatim::fromRawValue(QStringLiteral("pocket")), std::optional(VerbatimStyle::Pocket));
        QVERIFY(!verbatim::fromRawValue(QStringLiteral("Pocket")));
        QVERIFY(!verbatim::fromRawValue(QStringLiteral(" pocket")));
        QVERIFY(!verbatim::fromRawValue(QStringLiteral("pocket ")));
        for (VerbatimStyle s : verbatim::allCases())
            QCOMPARE(verbatim::fromRawValue(verbatim::rawValue(s)), std::optional(s));
        QCOMPARE(verbatim::allCases().size(), 8);
    }

    void captionsAndPreview()
    {
        QCOMPARE(verbatim::specCaption(VerbatimStyle::Card), QStringLiteral("11 pt"));
        QCOMPARE(verbatim::specCaption(VerbatimStyle::Emphasis), QStringLiteral("11 pt \u00B7 Bold \u00B7 Italic"));
        QCOMPARE(verbatim::specCaption(VerbatimStyle::Pocket), QStringLiteral("26 pt \u00B7 Bold"));
        QCOMPARE(verbatim::previewSize(VerbatimStyle::Hat), 17.0);
        QCOMPARE(verbatim::previewSize(VerbatimStyle::Tag), 14.0);
    }

    void recognition_data()
    {
        QTest::addColumn<Attributes>("attributes");
        QTest::addColumn<QString>("expected"); // raw value or "" for none
        const ParagraphStyle natural;
        QTest::newRow("25.5 pt is not Pocket") << run(25.5, true, false, 0) << QString();
        QTest::newRow("25.6 pt is Pocket") << run(25.6, true, false, 0) << "pocket";
        Attributes stored = run(26, true, false, 0, centred(18));
        stored.insert(verbatim::StyleAttribute, QStringLiteral("card"));
        QTest::newRow("stored style wins") << stored << "card";
        Attributes unknown = run(14, true, false, 0);
        unknown.insert(verbatim::StyleAttribute, QStringLiteral("headline"));
        QTest::newRow("unknown stored name falls back") << unknown << "tag";
        Attributes wrongType = run(14, true, false, 0);
        wrongType.insert(verbatim::StyleAttribute, 3);
        QTest::newRow("stored value not a string") << wrongType << "tag";
        QTest::newRow("block by size, natural") << run(16, true, false, 1, natural) << "block";
        QTest::newRow("block by shortcut at 11 pt") << run(11, true, false, 1, centred(0)) << "block";
        QTest::newRow("hat by shortcut") << run(40, true, false, 2, centred(0)) << "hat";
        QTest::newRow("pocket by spacing at any size") << run(12, true, false, 0, centred(18)) << "pocket";
        QTest::newRow("17 pt after needs the size") << run(12, true, false, 0, centred(17)) << QString();
        QTest::newRow("17 pt after at 26") << run(26, true, false, 0, centred(17)) << "pocket";
        QTest::newRow("underlined cite is nothing") << run(13, true, false, 1) << QString();
        QTest::newRow("card") << run(11, false, false, 0) << "card";
        QTest::newRow("underline") << run(11, true, false, 1) << "underline";
        QTest::newRow("emphasis") << run(11, true, true, 1) << "emphasis";
        QTest::newRow("underlined regular 11") << run(11, false, false, 1) << QString();
        QTest::newRow("tiny font") << run(0.5, true, false, 0, centred(18)) << QString();
        QTest::newRow("huge font") << run(600, true, false, 0, centred(18)) << QString();
        QTest::newRow("no font") << Attributes{{attr::Bold, true}} << QString();
        QTest::newRow("empty") << Attributes{} << QString();
    }
    void recognition()
    {
        QFETCH(Attributes, attributes);
        QFETCH(QString, expected);
        const auto style = verbatim::matching(attributes);
        QCOMPARE(style ? verbatim::rawValue(*style) : QString(), expected);
    }

    void fontsUseTheVerbatimFamily()
    {
        // Calibri documents show in Carlito, its metric twin.
        QCOMPARE(verbatim::familyName(), QStringLiteral("Carlito"));
        const QFont card = verbatim::makeFont(VerbatimStyle::Card, QStringLiteral("No Such Family 123"));
        QCOMPARE(card.family(), QStringLiteral("Carlito"));
        QCOMPARE(card.pointSizeF(), 11.0);
        QCOMPARE(card.weight(), QFont::Normal);
        const QFont emphasis = verbatim::makeFont(VerbatimStyle::Emphasis);
        QVERIFY(emphasis.bold() && emphasis.italic());
        const QFont calibri = verbatim::makeFont(VerbatimStyle::Tag, QStringLiteral("Calibri"));
        QCOMPARE(QFontInfo(calibri).family(), QStringLiteral("Carlito"));
    }
};

QTEST_MAIN(VerbatimStyleTest)
#include "tst_verbatimstyle.moc"
