#include "flow/SpeechDocumentSafety.h"
#include "flow/SpeechPage.h"
#include "platform/Fonts.h"

#include <QTest>

using namespace qs;

namespace {

const QChar FF(0x000C);

QStringList texts(const QList<SpeechPage> &pages)
{
    QStringList out;
    for (const SpeechPage &page : pages)
        out << page.content.string();
    return out;
}

QList<bool> synthetic(const QList<SpeechPage> &pages)
{
    QList<bool> out;
    for (const SpeechPage &page : pages)
        out << page.syntheticBreak;
    return out;
}

SpeechPage page(const QString &text, bool syntheticBreak = false)
{
    SpeechPage p;
    p.content = AttributedString(text);
    p.syntheticBreak = syntheticBreak;
    return p;
}

QString joinedText(const QList<SpeechPage> &pages)
{
    Result<AttributedString> joined = SpeechDocPaging::join(pages);
    return joined ? joined->string() : QStringLiteral("<refused>");
}

Attributes listStyle()
{
    ParagraphStyle style;
    style.textLists = {TextList{}};
    return {{attr::ParagraphStyle, QVariant::fromValue(style)}};
}

} // namespace

class SpeechPagingTest : public QObject {
    Q_OBJECT

private slots:
    void splitAndJoinRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("pages");
        QTest::newRow("empty") << QString() << QStringList{QString()};
        QTest::newRow("A ff B") << (QStringLiteral("A") + FF + QStringLiteral("B")) << QStringList{"A", "B"};
        QTest::newRow("one form feed") << QString(FF) << QStringList{QString(), QString()};
        QTest::newRow("form feeds at both ends")
            << (FF + QStringLiteral("mid") + FF) << QStringList{QString(), "mid", QString()};
        QTest::newRow("adjacent form feeds")
            << (QStringLiteral("a") + FF + FF + QStringLiteral("b")) << QStringList{"a", QString(), "b"};
        QTest::newRow("emoji beside form feed")
            << (QStringLiteral("\U0001F600") + FF + QStringLiteral("\U0001F601")) << QStringList{"\U0001F600", "\U0001F601"};
    }
    void splitAndJoinRoundTrip()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, pages);
        Result<QList<SpeechPage>> split = SpeechDocPaging::split(AttributedString(text));
        QVERIFY(split.ok());
        QCOMPARE(texts(*split), pages);
        for (const SpeechPage &p : *split)
            QVERIFY(!p.syntheticBreak);
        QCOMPARE(joinedText(*split), text);
    }

    void breakListEntries_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<SpeechDocBreak>>("breaks");
        QTest::addColumn<QStringList>("pages");
        QTest::addColumn<QList<bool>>("synthetic");
        QTest::addColumn<QString>("joined");
        const QString hello = QStringLiteral("Hello world");
        QTest::newRow("layout break") << hello << QList<SpeechDocBreak>{{6, false}} << QStringList{"Hello ", "world"}
                                      << QList<bool>{false, true} << hello;
        QTest::newRow("explicit break") << hello << QList<SpeechDocBreak>{{6, true}} << QStringList{"Hello ", "world"}
                                        << QList<bool>{false, false} << (QStringLiteral("Hello ") + FF + "world");
        QTest::newRow("at 0 and at the end are ignored")
            << hello << QList<SpeechDocBreak>{{0, false}, {11, false}, {-3, true}, {40, true}} << QStringList{hello}
            << QList<bool>{false} << hello;
        const QString withFF = QStringLiteral("ab") + FF + QStringLiteral("cd");
        QTest::newRow("beside a form feed is ignored")
            << withFF << QList<SpeechDocBreak>{{2, false}, {3, false}} << QStringList{"ab", "cd"} << QList<bool>{false, false}
            << withFF;
        QTest::newRow("same location: first entry decides")
            << hello << QList<SpeechDocBreak>{{6, false}, {6, true}} << QStringList{"Hello ", "world"}
            << QList<bool>{false, true} << hello;
        const QString emoji = QStringLiteral("a\U0001F600b");
        QTest::newRow("never inside a surrogate pair")
            << emoji << QList<SpeechDocBreak>{{2, true}} << QStringList{emoji} << QList<bool>{false} << emoji;
    }
    void breakListEntries()
    {
        QFETCH(QString, text);
        QFETCH(QList<SpeechDocBreak>, breaks);
        Result<QList<SpeechPage>> split = SpeechDocPaging::split(AttributedString(text), breaks);
        QVERIFY(split.ok());
        QTEST(texts(*split), "pages");
        QTEST(synthetic(*split), "synthetic");
        QTEST(joinedText(*split), "joined");
    }

    void pageCountIsBounded()
    {
        const QString text = QString(600, FF);
        Result<QList<SpeechPage>> split = SpeechDocPaging::split(AttributedString(text));
        QVERIFY(split.ok());
        QCOMPARE(split->size(), 512);
        QCOMPARE(split->last().content.string(), QString(89, FF));
        QCOMPARE(joinedText(*split), text);
    }

    // The limit counts the page-break characters: what join accepts, split
    // accepts, so a saved document always reopens.
    void limitCountsPageBreaks()
    {
        const qsizetype limit = SpeechDocLimits::kMaxDocumentLength;
        QList<SpeechPage> pages{page(QString(limit / 2 - 1, u'a')), page(QString(limit / 2 - 1, u'b')), page(QString())};
        QCOMPARE(SpeechDocPaging::joinedLength(pages), limit);
        Result<AttributedString> joined = SpeechDocPaging::join(pages);
        QVERIFY(joined.ok());
        QCOMPARE(joined->length(), limit);
        Result<QList<SpeechPage>> back = SpeechDocPaging::split(*joined);
        QVERIFY(back.ok());
        QCOMPARE(texts(*back), texts(pages));

        std::optional<QString> stored = SpeechDocumentSafety::encodePages(pages);
        QVERIFY(stored.has_value());
        std::optional<SpeechDocumentSafety::Decoded> decoded = SpeechDocumentSafety::decodeStoredContent(stored);
        QVERIFY(decoded.has_value());
        QCOMPARE(texts(decoded->pages), texts(pages));
        QCOMPARE(decoded->wordCount, 2);

        // One unit more, whether text or a separator, is refused everywhere.
        pages.append(page(QString()));
        QCOMPARE(SpeechDocPaging::joinedLength(pages), limit + 1);
        QVERIFY(!SpeechDocPaging::join(pages).ok());
        QCOMPARE(SpeechDocPaging::join(pages).error().code, int(SpeechDocPagingError::DocumentTooLong));
        QVERIFY(!SpeechDocumentSafety::encodePages(pages).has_value());
        QVERIFY(!SpeechDocPaging::split(AttributedString(QString(limit + 1, u'x'))).ok());
    }

    void listContinuationMarker()
    {
        AttributedString doc;
        doc.append(QStringLiteral("first item continues\nsecond item"), listStyle());
        doc.append(QStringLiteral("\nnext"), {});
        Result<QList<SpeechPage>> split = SpeechDocPaging::split(doc, {{6, false}});
        QVERIFY(split.ok());
        QCOMPARE(split->size(), 2);
        const AttributedString &second = split->at(1).content;
        QCOMPARE(second.attribute(flowSuppressSemanticListMarker, 0).toBool(), true);
        QVERIFY(!second.attribute(flowSuppressSemanticListMarker, second.length() - 1).isValid());
        Result<AttributedString> joined = SpeechDocPaging::join(*split);
        QVERIFY(joined.ok());
        QCOMPARE(*joined, doc);

        // A break right after a line feed starts a new paragraph: no marker.
        Result<QList<SpeechPage>> atParagraph = SpeechDocPaging::split(doc, {{21, false}});
        QVERIFY(atParagraph.ok());
        QVERIFY(atParagraph->at(1).content.attribute(attr::ParagraphStyle, 0).isValid());
        QVERIFY(!atParagraph->at(1).content.attribute(flowSuppressSemanticListMarker, 0).isValid());
    }

    void mergeKeepsIdentity()
    {
        QList<SpeechPage> current{page("a"), page("b"), page("c")};
        QList<SpeechPage> incoming{page("a"), page("B", true)};
        QList<SpeechPage> merged = SpeechDocPaging::mergePreservingIdentity(current, incoming);
        QCOMPARE(merged.size(), 2);
        QCOMPARE(merged.at(0).id, current.at(0).id);
        QCOMPARE(merged.at(1).id, current.at(1).id);
        QCOMPARE(texts(merged), (QStringList{"a", "B"}));
        QCOMPARE(merged.at(1).syntheticBreak, true);

        QList<SpeechPage> grown = SpeechDocPaging::mergePreservingIdentity({current.first()}, {page("x"), page("y"), page("z")});
        QCOMPARE(grown.size(), 3);
        QCOMPARE(grown.at(0).id, current.at(0).id);
        QCOMPARE(texts(grown), (QStringList{"x", "y", "z"}));

        QCOMPARE(SpeechDocPaging::mergePreservingIdentity({}, {}).size(), 1);
    }

    void paginateByLayout()
    {
        const SpeechPageLayout letter = SpeechPageLayout::letter();
        QVERIFY(SpeechDocPaging::paginateByLayout(AttributedString(), letter).isEmpty());
        QVERIFY(SpeechDocPaging::paginateByLayout(AttributedString("One short line."), letter).isEmpty());

        // Many lines overflow; every break starts a line after the first page
        // and the pages split and join back to the same text.
        QString text;
        for (int i = 0; i < 200; ++i)
            text += QStringLiteral("Line %1 of the speech document.\n").arg(i);
        text += QStringLiteral("last");
        const AttributedString doc(text, {{attr::FontSize, 12.0}});
        const QList<SpeechDocBreak> breaks = SpeechDocPaging::paginateByLayout(doc, letter);
        QVERIFY(breaks.size() >= 3);
        qsizetype previous = 0;
        for (const SpeechDocBreak &b : breaks) {
            QVERIFY(!b.isExplicit);
            QVERIFY(b.location > previous);
            QCOMPARE(text.at(b.location - 1), QChar(u'\n'));
            previous = b.location;
        }
        Result<QList<SpeechPage>> pages = SpeechDocPaging::split(doc, breaks);
        QVERIFY(pages.ok());
        QCOMPARE(pages->size(), breaks.size() + 1);
        QCOMPARE(joinedText(*pages), text);

        // Trailing blank lines make no blank page.
        const AttributedString trailing(QStringLiteral("x") + QString(400, u'\n'), {{attr::FontSize, 12.0}});
        QVERIFY(SpeechDocPaging::paginateByLayout(trailing, letter).isEmpty());

        // Margins larger than the page: 1-point areas, at most 500 breaks.
        const SpeechPageLayout tiny{100, 100, 80, 80, 80, 80};
        QCOMPARE(SpeechDocPaging::paginateByLayout(AttributedString(text), tiny).size(), 500);
    }

    // Wrapping a run of emoji in narrow areas puts breaks right next to them;
    // none may fall between the two halves of a pair.
    void layoutBreakNextToEmoji()
    {
        QString text;
        for (int i = 0; i < 120; ++i)
            text += QStringLiteral("\U0001F600");
        const AttributedString doc(text, {{attr::FontSize, 14.0}});
        const SpeechPageLayout narrow{60, 40, 5, 5, 5, 5};
        const QList<SpeechDocBreak> breaks = SpeechDocPaging::paginateByLayout(doc, narrow);
        QVERIFY(!breaks.isEmpty());
        for (const SpeechDocBreak &b : breaks)
            QVERIFY2(text.at(b.location).isHighSurrogate(), qPrintable(QString::number(b.location)));
        Result<QList<SpeechPage>> pages = SpeechDocPaging::split(doc, breaks);
        QVERIFY(pages.ok());
        for (const SpeechPage &p : *pages) {
            QVERIFY(!p.content.string().front().isLowSurrogate());
            QVERIFY(!p.content.string().back().isHighSurrogate());
        }
        QCOMPARE(joinedText(*pages), text);
    }

    void typingAttributes()
    {
        const Attributes unknown = PageMetrics::defaultTypingAttributes(QStringLiteral("No Such Font Family"), 13, Qt::black);
        QCOMPARE(unknown.value(attr::FontFamily).toString(), Fonts::system(13).family());
        QCOMPARE(unknown.value(attr::FontSize).toDouble(), 13.0);
        QCOMPARE(unknown.value(attr::ParagraphStyle).value<ParagraphStyle>().alignment, TextAlignment::Natural);
        QCOMPARE(unknown.size(), 4);
        const Attributes carlito = PageMetrics::defaultTypingAttributes(QStringLiteral("Carlito"), 11, Qt::black);
        QCOMPARE(carlito.value(attr::FontFamily).toString(), QStringLiteral("Carlito"));
    }

    void storedDocument_data()
    {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<QStringList>("pages");
        QTest::addColumn<int>("words");
        QTest::newRow("absent") << std::optional<QString>() << true << QStringList{QString()} << 0;
        QTest::newRow("empty") << std::optional<QString>(QString()) << true << QStringList{QString()} << 0;
        QTest::newRow("plain with two form feeds")
            << std::optional<QString>(QStringLiteral("one two") + FF + "three" + FF + " - ") << true
            << QStringList{"one two", "three", " - "} << 4;
        QTest::newRow("unreadable RTF is not plain text")
            << std::optional<QString>(QStringLiteral("{\\rtf1 {{{")) << false << QStringList{} << 0;
        QTest::newRow("over 5 MiB of UTF-8")
            << std::optional<QString>(QString(5'242'881, u'a')) << false << QStringList{} << 0;
        QTest::newRow("plain over the document limit")
            << std::optional<QString>(QString(4'000'001, u'a')) << false << QStringList{} << 0;
    }
    void storedDocument()
    {
        QFETCH(std::optional<QString>, stored);
        QFETCH(bool, decodes);
        std::optional<SpeechDocumentSafety::Decoded> decoded = SpeechDocumentSafety::decodeStoredContent(stored);
        QCOMPARE(decoded.has_value(), decodes);
        if (!decoded)
            return;
        QTEST(texts(decoded->pages), "pages");
        QTEST(decoded->wordCount, "words");
    }

    void encodeRoundTrip()
    {
        QList<SpeechPage> pages{page("Hello "), page("world", true), page(QStringLiteral("caf\u00e9 \U0001F600"))};
        std::optional<QString> stored = SpeechDocumentSafety::encodePages(pages);
        QVERIFY(stored.has_value());
        QVERIFY(stored->startsWith(QLatin1String("{\\rtf")));
        std::optional<SpeechDocumentSafety::Decoded> decoded = SpeechDocumentSafety::decodeStoredContent(stored);
        QVERIFY(decoded.has_value());
        // The synthetic page comes back merged into the one before it.
        QCOMPARE(texts(decoded->pages), (QStringList{"Hello world", QStringLiteral("caf\u00e9 \U0001F600")}));

        QVERIFY(!SpeechDocumentSafety::encodePages({}).has_value());
        QVERIFY(!SpeechDocumentSafety::encodePages(QList<SpeechPage>(513, page("p"))).has_value());
    }

    void attachmentLimit()
    {
        auto withAttachments = [](int count) {
            AttributedString text;
            for (int i = 0; i < count; ++i) {
                TextAttachment attachment{QStringLiteral("a%1").arg(i), QByteArray("x")};
                text.append(QString(QChar(0xFFFC)), {{attr::Attachment, QVariant::fromValue(attachment)}});
                text.append(QStringLiteral(" "), {});
            }
            SpeechPage p;
            p.content = text;
            return QList<SpeechPage>{p};
        };
        QVERIFY(SpeechDocumentSafety::encodePages(withAttachments(64)).has_value());
        QVERIFY(!SpeechDocumentSafety::encodePages(withAttachments(65)).has_value());
    }

    void wordCount()
    {
        QCOMPARE(SpeechDocumentSafety::countWords({page("A B"), page("C")}), 3);
        QCOMPARE(SpeechDocumentSafety::countWords({page("hel"), page("lo there", true)}), 2);
        QCOMPARE(SpeechDocumentSafety::countWords({page("hel"), page("lo there", false)}), 3);
        QCOMPARE(SpeechDocumentSafety::countWords(QList<SpeechPage>(513, page("w"))), 0);
    }
};

QTEST_MAIN(SpeechPagingTest)
#include "tst_speechpaging.moc"
