#include "flow/FlowPrintCoordinator.h"
#include "support/TestHome.h"

#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <memory>

using namespace qs;
using namespace qs::test;

// The printed form of a flow: title, subtitle, then each row's non-empty
// cells under their speech names.
class FlowPrintTest : public QObject {
    Q_OBJECT

private slots:
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup() { m_home.reset(); }

    void layout_data()
    {
        QTest::addColumn<FlowGrid>("grid");
        QTest::addColumn<QStringList>("lines"); // after the title and subtitle
        const QStringList five{QStringLiteral("AC"), QStringLiteral("NC"), QStringLiteral("1AR"),
                               QStringLiteral("NR"), QStringLiteral("2AR")};
        QTest::newRow("no rows") << FlowGrid{} << QStringList{};
        QTest::newRow("blank cells are left out with their heading")
            << FlowGrid{{QStringLiteral("  \n "), QStringLiteral(" Turn \n")}}
            << QStringList{QStringLiteral("ROW 1"), QStringLiteral("NC"), QStringLiteral("Turn"), QString()};
        QTest::newRow("an empty row keeps its heading and spacer")
            << FlowGrid{{QString()}, {QStringLiteral("x")}}
            << QStringList{QStringLiteral("ROW 1"), QString(), QStringLiteral("ROW 2"), QStringLiteral("AC"),
                           QStringLiteral("x"), QString()};
        QTest::newRow("a sixth column is numbered")
            << FlowGrid{{QString(), QString(), QString(), QString(), QString(), QStringLiteral("extra")}}
            << QStringList{QStringLiteral("ROW 1"), QStringLiteral("Column 6"), QStringLiteral("extra"), QString()};
        QTest::newRow("RTF prints as its text")
            << FlowGrid{{QStringLiteral("{\\rtf1\\ansi Solvency {\\b deficit}}")}}
            << QStringList{QStringLiteral("ROW 1"), QStringLiteral("AC"), QStringLiteral("Solvency deficit"),
                           QString()};
    }
    void layout()
    {
        QFETCH(FlowGrid, grid);
        QFETCH(QStringList, lines);
        SavedFlow flow;
        flow.name = QStringLiteral("Semis");
        flow.format = QStringLiteral("LD");
        flow.flowData = grid;
        const QStringList segments{QStringLiteral("AC"), QStringLiteral("NC"), QStringLiteral("1AR"),
                                   QStringLiteral("NR"), QStringLiteral("2AR")};
        auto document = FlowPrintCoordinator::buildDocument(flow, segments);
        QStringList blocks;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            blocks << block.text();
        QCOMPARE(blocks.value(0), QStringLiteral("Semis"));
        QVERIFY(blocks.value(1).startsWith(QStringLiteral("LD  ·  ")));
        QCOMPARE(blocks.mid(2), lines);

        // The title is 22-point bold.
        const QTextCharFormat title = document->begin().charFormat();
        QCOMPARE(title.font().pointSizeF(), 22.0);
        QCOMPARE(title.font().weight(), QFont::Bold);
    }

private:
    std::unique_ptr<TestHome> m_home;
};

QTEST_GUILESS_MAIN(FlowPrintTest)
#include "tst_flowprint.moc"
