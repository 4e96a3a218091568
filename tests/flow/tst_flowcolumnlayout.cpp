#include "flow/FlowColumnLayout.h"
#include "platform/Json.h"
#include "platform/UserDefaults.h"
#include "support/TestHome.h"

#include <QTest>

#include <limits>
#include <memory>

using namespace qs;
using namespace qs::test;

using Widths = QList<std::optional<double>>;

// A flow's stored column widths and row heights: what a save writes, what a
// read accepts, and stored data that is damaged or oversized removed when met.
class FlowColumnLayoutTest : public QObject {
    Q_OBJECT

    UserDefaults &defaults() { return UserDefaults::standard(); }

private slots:
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup() { m_home.reset(); }

    void headersAndClamps()
    {
        QVERIFY(!FlowColumnLayout::sanitizedHeader(QStringLiteral("\t\n \n")));
        QCOMPARE(FlowColumnLayout::sanitizedHeader(QStringLiteral("  1AC \n\n  Cards\t ")),
                 std::optional<QString>(QStringLiteral("1AC Cards")));
        QCOMPARE(FlowColumnLayout::sanitizedHeader(QString(60, QLatin1Char('x')))->size(), 48);
        // The cut never splits a character made of several UTF-16 units.
        const QString flags = QString(47, QLatin1Char('a')) + QStringLiteral("🇺🇸🇺🇸");
        QCOMPARE(*FlowColumnLayout::sanitizedHeader(flags), QString(47, QLatin1Char('a')) + QStringLiteral("🇺🇸"));

        const double inf = std::numeric_limits<double>::infinity();
        QCOMPARE(FlowColumnLayout::clamp(50), 96.0);
        QCOMPARE(FlowColumnLayout::clamp(900), 720.0);
        QCOMPARE(FlowColumnLayout::clamp(inf), 96.0);
        QCOMPARE(FlowRowLayout::clamp(10), 28.0);
        QCOMPARE(FlowRowLayout::clamp(700), 640.0);
        QCOMPARE(FlowRowLayout::clamp(std::nan("")), 28.0);
    }

    void widthsRoundTrip()
    {
        const QUuid flow = QUuid::createUuid();
        const QString key = QStringLiteral("quillstone.flowColumns.widths.") + flow.toString(QUuid::WithoutBraces).toUpper();
        QVERIFY(FlowColumnLayoutStore::widths(flow).isEmpty());

        FlowColumnLayoutStore::save(Widths{std::nullopt, 50.0, 900.0, std::numeric_limits<double>::infinity()}, flow);
        QCOMPARE(*json::parse(*defaults().data(key)), json::parse("[null,96,720,null]").value());
        QCOMPARE(FlowColumnLayoutStore::widths(flow), (Widths{std::nullopt, 96.0, 720.0, std::nullopt}));

        // Twenty widths: the first sixteen are kept.
        FlowColumnLayoutStore::save(Widths(20, 200.0), flow);
        QCOMPARE(FlowColumnLayoutStore::widths(flow).size(), 16);

        // Nothing fixed any more: the entry goes.
        FlowColumnLayoutStore::save(Widths(3, std::nullopt), flow);
        QVERIFY(!defaults().contains(key));
    }

    void damagedStoredDataIsRemoved_data()
    {
        QTest::addColumn<bool>("heights");
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("17 widths") << false << QByteArray("[" + QByteArray("100,").repeated(16) + "100]");
        QTest::newRow("not an array") << false << QByteArray("{\"0\":100}");
        QTest::newRow("a string entry") << false << QByteArray("[100,\"wide\"]");
        QTest::newRow("empty") << false << QByteArray();
        QTest::newRow("over 8192 bytes") << false << QByteArray("[" + QByteArray(9000, ' ') + "100]");
        QTest::newRow("heights not an object") << true << QByteArray("[40]");
        QTest::newRow("height not a number") << true << QByteArray("{\"1\":\"40\"}");
        QTest::newRow("heights over 98304 bytes") << true << QByteArray("{\"1\":40" + QByteArray(99'000, ' ') + "}");
    }

    void damagedStoredDataIsRemoved()
    {
        QFETCH(bool, heights);
        QFETCH(QByteArray, stored);
        const QUuid flow = QUuid::createUuid();
        const QString key = heights ? FlowColumnLayoutStore::heightsKey(flow) : FlowColumnLayoutStore::widthsKey(flow);
        defaults().set(key, stored);
        if (heights)
            QVERIFY(FlowColumnLayoutStore::rowHeights(flow).isEmpty());
        else
            QVERIFY(FlowColumnLayoutStore::widths(flow).isEmpty());
        QVERIFY(!defaults().contains(key));
    }

    void rowHeights()
    {
        const QUuid flow = QUuid::createUuid();
        const QString key = FlowColumnLayoutStore::heightsKey(flow);

        // Rows outside 0...4999 are not stored; a height past the limit is clamped on save.
        FlowColumnLayoutStore::saveRowHeights({{-1, 40.0}, {3, 700.0}, {4999, 50.0}, {5000, 60.0}}, flow);
        QCOMPARE(*json::parse(*defaults().data(key)), json::parse(R"({"3":640,"4999":50})").value());
        QCOMPARE(FlowColumnLayoutStore::rowHeights(flow), (QHash<int, double>{{3, 640.0}, {4999, 50.0}}));

        // On read, out-of-range entries are dropped, not clamped; signed keys parse.
        defaults().set(key, QByteArray(R"({"3":700,"+4":30,"-0":40,"x":50,"7":20,"12":100})"));
        QCOMPARE(FlowColumnLayoutStore::rowHeights(flow), (QHash<int, double>{{4, 30.0}, {0, 40.0}, {12, 100.0}}));

        // 3000 rows: the lowest 2048 are kept.
        QHash<int, double> many;
        for (int row = 0; row < 3000; ++row)
            many.insert(row, 40.0);
        FlowColumnLayoutStore::saveRowHeights(many, flow);
        const auto back = FlowColumnLayoutStore::rowHeights(flow);
        QCOMPARE(back.size(), 2048);
        QVERIFY(back.contains(2047) && !back.contains(2048));

        FlowColumnLayoutStore::saveRowHeights({}, flow);
        QVERIFY(!defaults().contains(key));
        FlowColumnLayoutStore::saveRowHeights({{6000, 40.0}}, flow);
        QVERIFY(!defaults().contains(key));
    }

private:
    std::unique_ptr<TestHome> m_home;
};

QTEST_MAIN(FlowColumnLayoutTest)
#include "tst_flowcolumnlayout.moc"
