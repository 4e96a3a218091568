#include "core/FlowMerge.h"

#include <QtTest>

using namespace qs;
using namespace qs::FlowMerge;

namespace {

// Grids written as text: rows split by "|", cells by ",", "_" for an empty cell.
FlowGrid grid(const QString &text)
{
    FlowGrid g;
    if (text.isEmpty())
        return g;
    for (const QString &row : text.split(u'|')) {
        QStringList cells;
        if (!row.isEmpty()) {
            for (const QString &cell : row.split(u','))
                cells << (cell == u"_" ? QString() : cell);
        }
        g << cells;
    }
    return g;
}

SavedFlow flowWith(const FlowGrid &data)
{
    SavedFlow f;
    f.name = QStringLiteral("R1");
    f.format = QStringLiteral("Policy - PF");
    f.flowData = data;
    return f;
}

const QString kDecomposed = QStringLiteral("Cafe\u0301");
const QString kComposed = QStringLiteral("Caf\u00e9");

} // namespace

class TestFlowMerge : public QObject {
    Q_OBJECT

private slots:
    void threeWayValueRules();
    void mergeGrids_data();
    void mergeGrids();
    void structuralConflict_data();
    void structuralConflict();
    void canonicallyEquivalentTextIsEqual();
    void editableContentEquality();
    void mergeDocument();
};

void TestFlowMerge::threeWayValueRules()
{
    using Side = std::optional<QString>;
    const Side aff = QStringLiteral("aff"), neg = QStringLiteral("neg"), none;
    QCOMPARE(threeWayValue(aff, neg, aff), neg);   // only this device changed it
    QCOMPARE(threeWayValue(aff, aff, neg), neg);   // only the server changed it
    QCOMPARE(threeWayValue(aff, neg, none), none); // both changed: the server wins
    QCOMPARE(threeWayValue(none, neg, none), neg);
    QCOMPARE(threeWayValue<Side>(none, QStringLiteral("X"), QStringLiteral("Y")), Side(QStringLiteral("Y")));
    QCOMPARE(threeWayValue<qint64>(1, 1, 2), qint64(2));

    using Segments = std::optional<QStringList>;
    QCOMPARE(threeWayValue(Segments(), Segments(QStringList()), Segments()), Segments(QStringList()));
}

void TestFlowMerge::mergeGrids_data()
{
    QTest::addColumn<bool>("hasBase");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("local");
    QTest::addColumn<QString>("remote");
    QTest::addColumn<QString>("merged");
    QTest::newRow("all empty") << true << "" << "" << "" << "";
    QTest::newRow("no base, empty local") << false << "" << "" << "A,B|C" << "A,B|C";
    QTest::newRow("no base, empty remote") << false << "" << "A,B|C" << "" << "A,B|C";
    QTest::newRow("no base, ragged") << false << "" << "A,_|B" << "_,C,D" << "A,C,D|B";
    QTest::newRow("no base, both texts") << false << "" << "A" << "Z" << "Z";
    QTest::newRow("no base, empty remote cell") << false << "" << "X" << "_" << "X";
    QTest::newRow("no base, empty local cell") << false << "" << "_" << "X" << "X";
    QTest::newRow("different cells") << true << "A,B" << "A,Y" << "X,B" << "X,Y";
    QTest::newRow("true conflict") << true << "A" << "L" << "R" << "R";
    QTest::newRow("local cleared") << true << "A,B" << "A,_" << "A,B" << "A,_";
    QTest::newRow("remote added row") << true << "A" << "A" << "A|N" << "A|N";
    QTest::newRow("local deleted row") << true << "A|B" << "A" << "A|B" << "A";
    QTest::newRow("remote dropped column") << true << "A,B,C" << "A,B,C" << "A,B" << "A,B";
    QTest::newRow("empty base is still a base") << true << "" << "A" << "" << "A";
}

void TestFlowMerge::mergeGrids()
{
    QFETCH(bool, hasBase);
    QFETCH(QString, base);
    QFETCH(QString, local);
    QFETCH(QString, remote);
    QFETCH(QString, merged);
    const std::optional<FlowGrid> b = hasBase ? std::optional<FlowGrid>(grid(base)) : std::nullopt;
    QCOMPARE(FlowMerge::mergeGrids(b, grid(local), grid(remote)), grid(merged));
}

void TestFlowMerge::structuralConflict_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("local");
    QTest::addColumn<QString>("remote");
    QTest::addColumn<bool>("ambiguous");
    QTest::newRow("all equal") << "A,B" << "A,B" << "A,B" << false;
    QTest::newRow("remote added a row only") << "A" << "A" << "A|B" << false;
    QTest::newRow("local added a row only") << "A" << "A|B" << "A" << false;
    QTest::newRow("cell edits on both sides") << "A,B" << "X,B" << "A,Y" << false;
    QTest::newRow("local row, remote cell") << "A" << "A|B" << "Z" << true;
    QTest::newRow("remote column gone, local cell") << "A,B" << "X,B" << "A" << true;
    QTest::newRow("both reshaped") << "A" << "A|B" << "A,C" << true;
}

void TestFlowMerge::structuralConflict()
{
    QFETCH(QString, base);
    QFETCH(QString, local);
    QFETCH(QString, remote);
    QFETCH(bool, ambiguous);
    QCOMPARE(hasAmbiguousStructuralGridConflict(grid(base), grid(local), grid(remote)), ambiguous);
}

void TestFlowMerge::canonicallyEquivalentTextIsEqual()
{
    QVERIFY(kComposed != kDecomposed);
    QVERIFY(textEqual(kComposed, kDecomposed));
    QVERIFY(!textEqual(kComposed, QStringLiteral("Cafe")));
    // One side only re-normalized the text: not a change, so the server's edit of another cell stands alone.
    const FlowGrid merged = FlowMerge::mergeGrids(grid(kComposed + QStringLiteral(",B")), grid(kDecomposed + QStringLiteral(",B")),
                                                  grid(kComposed + QStringLiteral(",Y")));
    QCOMPARE(merged, grid(kDecomposed + QStringLiteral(",Y")));
    QVERIFY(!hasAmbiguousStructuralGridConflict(grid(kComposed), grid(kDecomposed), grid(kComposed + QStringLiteral("|N"))));

    SavedFlow a = flowWith(grid(kComposed));
    SavedFlow b = flowWith(grid(kDecomposed));
    b.side = kDecomposed;
    a.side = kComposed;
    QVERIFY(editableContentEqual(a, b));
}

void TestFlowMerge::editableContentEquality()
{
    const SavedFlow a = flowWith(grid("A,B"));
    SavedFlow b = a;
    b.id = QUuid::createUuid();
    b.customPrepSeconds = 90;
    b.lastModified = a.lastModified.addDays(1);
    b.rev = 12;
    b.isShared = true;
    b.sharedWith = QStringList{QStringLiteral("u2")};
    QVERIFY(editableContentEqual(a, b));

    b.customSegments = QStringList();
    QVERIFY(!editableContentEqual(a, b)); // absent differs from empty
    b.customSegments.reset();
    b.flowData = grid("A,C");
    QVERIFY(!editableContentEqual(a, b));
    QVERIFY(nonGridEditableContentEqual(a, b));
    b.status = QStringLiteral("Done");
    QVERIFY(!nonGridEditableContentEqual(a, b));
}

void TestFlowMerge::mergeDocument()
{
    SavedFlow base = flowWith(grid("A,B"));
    base.side = QStringLiteral("Affirmative");
    base.speechDocContent = QStringLiteral("doc");
    base.format = QStringLiteral("Policy - CF");

    SavedFlow local = base;
    local.flowData = grid("A,Y");
    local.name = QStringLiteral("Renamed here");
    local.customPrepSeconds = 999;
    local.format = QStringLiteral("Policy - PF");

    SavedFlow remote = base;
    remote.flowData = grid("X,B");
    remote.side = QStringLiteral("Negative");
    remote.rev = 41;
    remote.customPrepSeconds = 300;

    const SavedFlow merged = mergeEditableDocument(SyncedFlowBaseline::fromFlow(base), std::nullopt, local, remote);
    QCOMPARE(merged.flowData, grid("X,Y"));
    QCOMPARE(merged.name, QStringLiteral("Renamed here"));
    QCOMPARE(merged.side, std::optional<QString>(QStringLiteral("Negative")));
    QCOMPARE(QString(merged.format), QStringLiteral("Policy - PF"));
    QCOMPARE(merged.customPrepSeconds, std::optional<qint64>(300)); // never merged: the server's
    QCOMPARE(merged.rev, std::optional<qint64>(41));
    QCOMPARE(merged.id, remote.id);

    // A baseline that still holds a retired format name is the same format:
    // the format chosen on this device is kept.
    SyncedFlowBaseline legacyBase = SyncedFlowBaseline::fromFlow(base);
    legacyBase.format = QStringLiteral("Policy - PFp");
    SavedFlow pf = base;
    pf.format = QStringLiteral("Policy - PF");
    SavedFlow cf = base;
    cf.format = QStringLiteral("Policy - CF");
    QCOMPARE(QString(mergeEditableDocument(legacyBase, std::nullopt, cf, pf).format), QStringLiteral("Policy - CF"));

    // Without a full baseline only the grid merges, against the legacy grid
    // when there is one; every other field stays the server's.
    const SavedFlow gridOnly = mergeEditableDocument(std::nullopt, grid("A,B"), local, remote);
    QCOMPARE(gridOnly.flowData, grid("X,Y"));
    QCOMPARE(gridOnly.name, remote.name);
    const SavedFlow noBase = mergeEditableDocument(std::nullopt, std::nullopt, local, remote);
    QCOMPARE(noBase.flowData, grid("X,B"));
}

QTEST_GUILESS_MAIN(TestFlowMerge)
#include "tst_flowmerge.moc"
