#include "platform/NotificationCenter.h"
#include "richtext/DocFind.h"
#include "richtext/ListRules.h"

#include <QTest>

using namespace qs;

class ListsAndFindTest : public QObject {
    Q_OBJECT

    static QList<DocFindPage> pages(const QStringList &texts)
    {
        QList<DocFindPage> out;
        for (const QString &t : texts)
            out.append({QUuid::createUuid(), AttributedString(t)});
        return out;
    }

private slots:
    void literalMarkers_data()
    {
        QTest::addColumn<QString>("paragraph");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("length");
        QTest::newRow("bullet") << QStringLiteral("\u2022\tpoint") << int(FlowListKind::Bullet) << 2;
        QTest::newRow("space before bullet") << QStringLiteral(" \u2022\tpoint") << int(FlowListKind::None) << 0;
        QTest::newRow("12.") << QStringLiteral("12.\tpoint") << int(FlowListKind::Numbered) << 4;
        QTest::newRow("1234.") << QStringLiteral("1234.\tx") << int(FlowListKind::Numbered) << 6;
        QTest::newRow("12345. too long") << QStringLiteral("12345.\tx") << int(FlowListKind::None) << 0;
        QTest::newRow("no full stop") << QStringLiteral("12\tx") << int(FlowListKind::None) << 0;
        QTest::newRow("arabic-indic digits") << QStringLiteral("\u0663.\tx") << int(FlowListKind::Numbered) << 3;
        QTest::newRow("plain") << QStringLiteral("text") << int(FlowListKind::None) << 0;
    }
    void literalMarkers()
    {
        QFETCH(QString, paragraph);
        QFETCH(int, kind);
        QFETCH(int, length);
        QCOMPARE(int(ListRules::listKindOfParagraph(paragraph)), kind);
        QCOMPARE(ListRules::markerLength(paragraph), qsizetype(length));
    }

    void broaderMarkerTest()
    {
        QVERIFY(ListRules::hasLiteralListMarker(QStringLiteral("(a)\tfoo")));
        QVERIFY(ListRules::hasLiteralListMarker(QStringLiteral("  10.\tfoo")));
        QVERIFY(ListRules::hasLiteralListMarker(QStringLiteral("(iv)\tfoo")));
        QVERIFY(!ListRules::hasLiteralListMarker(QStringLiteral("(a) foo")));
        QVERIFY(!ListRules::hasLiteralListMarker(QStringLiteral("-\tfoo")));
        QVERIFY(!ListRules::hasLiteralListMarker(QStringLiteral("1-2.\tfoo")));
    }

    void returnInItems()
    {
        auto r = ListRules::returnInListItem(QStringLiteral("12.\tpoint"));
        QVERIFY(!r.leavesList);
        QCOMPARE(r.nextMarker, QStringLiteral("13.\t"));
        QVERIFY(ListRules::returnInListItem(QStringLiteral("3.\t   ")).leavesList);
        QVERIFY(ListRules::returnInListItem(QStringLiteral("\u2022\t")).leavesList);
        QCOMPARE(ListRules::returnInListItem(QStringLiteral("\u0663.\tx")).nextMarker, QStringLiteral("1.\t"));
    }

    void toggling()
    {
        using E = ListRules::MarkerEdit;
        // Numbered over three paragraphs, the middle one blank.
        QCOMPARE(ListRules::toggleListEdits(FlowListKind::Numbered, {0, 4, 5}, {"one\n", "\n", "two"}),
                 (QList<E>{{0, 0, "1.\t"}, {5, 0, "2.\t"}}));
        // A single empty paragraph still gets its bullet.
        QCOMPARE(ListRules::toggleListEdits(FlowListKind::Bullet, {0}, {""}), (QList<E>{{0, 0, "\u2022\t"}}));
        // All bullets: removed. One numbered among them: all become bullets.
        QCOMPARE(ListRules::toggleListEdits(FlowListKind::Bullet, {0, 4}, {"\u2022\ta\n", "\u2022\tb"}),
                 (QList<E>{{0, 2, ""}, {4, 2, ""}}));
        QCOMPARE(ListRules::toggleListEdits(FlowListKind::Bullet, {0, 4}, {"\u2022\ta\n", "1.\tb"}),
                 (QList<E>{{0, 2, "\u2022\t"}, {4, 3, "\u2022\t"}}));
    }

    void findCountsWithoutOverlap()
    {
        const auto ps = pages({QStringLiteral("aaaa")});
        const auto found = SpeechDocFind::matches(ps, QStringLiteral("aa"));
        QCOMPARE(found.size(), 2);
        QCOMPARE(found[0].range, (TextRange{0, 2}));
        QCOMPARE(found[1].range, (TextRange{2, 2}));
    }

    void findIgnoresCaseAndAccents()
    {
        const auto ps = pages({QStringLiteral("Résumé and RESUME"), QStringLiteral("resume")});
        const auto found = SpeechDocFind::matches(ps, QStringLiteral(" resume "));
        QCOMPARE(found.size(), 3);
        QCOMPARE(found[0].range, (TextRange{0, 6}));
        QCOMPARE(found[1].range, (TextRange{11, 6}));
        QCOMPARE(found[2].pageID, std::optional(ps[1].id));
        QVERIFY(SpeechDocFind::matches(ps, QStringLiteral("   ")).isEmpty());
        QCOMPARE(SpeechDocFind::countLabel(QStringLiteral("   "), 0, 0), QStringLiteral("Not found"));
        QCOMPARE(SpeechDocFind::countLabel(QStringLiteral("x"), 17, 2), QStringLiteral("3 of 17"));
        QCOMPARE(SpeechDocFind::countLabel(QString(), 17, 2), QString());
    }

    void findLimits()
    {
        // 20,000 occurrences over two pages: the first 10,000 in page order.
        const auto many = pages({QString(15'000, QLatin1Char('x')), QString(5'000, QLatin1Char('x'))});
        const auto found = SpeechDocFind::matches(many, QStringLiteral("x"));
        QCOMPARE(found.size(), SpeechDocFind::kMaxMatches);
        QCOMPARE(found.last().pageID, std::optional(many[0].id));
        QCOMPARE(found.last().range.location, 9'999);
        QVERIFY(SpeechDocFind::matches(pages(QStringList(513, QStringLiteral("x"))), QStringLiteral("x")).isEmpty());
        QVERIFY(SpeechDocFind::matches(pages({QString(4'000'001, QLatin1Char('y'))}), QStringLiteral("y")).isEmpty());
        QVERIFY(SpeechDocFind::matches(pages({QStringLiteral("x")}), QString(1025, QLatin1Char('x'))).isEmpty());
    }

    void matchEqualityAndReveal()
    {
        const QUuid a = QUuid::createUuid(), b = QUuid::createUuid();
        QVERIFY(!(DocFindMatch{a, {1, 2}} == DocFindMatch{b, {1, 2}}));
        QVERIFY((DocFindMatch{std::nullopt, {1, 2}} == DocFindMatch{std::nullopt, {1, 2}}));
        QList<QVariantMap> posted;
        QObject context;
        NotificationCenter::defaultCenter().addObserver(SpeechDocFind::ScrollToLocationNotification, &context,
                                                        [&](const Notification &n) { posted << n.userInfo; });
        SpeechDocFind::reveal({std::nullopt, {0, 1}});
        SpeechDocFind::reveal({a, {4, 2}});
        QCOMPARE(posted.size(), 1);
        QCOMPARE(posted[0].value("pageID").toUuid(), a);
        QCOMPARE(posted[0].value("location").toInt(), 4);
        QCOMPARE(posted[0].value("length").toInt(), 2);
    }
};

QTEST_GUILESS_MAIN(ListsAndFindTest)
#include "tst_listsandfind.moc"
