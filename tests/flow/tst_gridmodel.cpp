#include "flow/FlowCellEditorRegistry.h"
#include "richtext/GridKeys.h"
#include "flow/GridModel.h"
#include "flow/RtfPlainText.h"
#include "platform/RtfCodec.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace qs;



namespace {

GridModel gridOf(int rows, int columns)
{
    GridModel grid;
    for (int c = 0; c < columns; ++c)
        grid.segments.append(QStringLiteral("S%1").arg(c));
    for (int r = 0; r < rows; ++r) {
        QStringList row;
        for (int c = 0; c < columns; ++c)
            row.append(QString());
        grid.grid.append(row);
    }
    return grid;
}

// Every line is 10 points high; the width plays no part.
double tenPerLine(const QString &text, double)
{
    return 10.0 * (text.count(QLatin1Char('\n')) + 1);
}

} // namespace

// The grid's rules without widgets: widths, heights, columns, moves, keys.
class GridModelTest : public QObject {
    Q_OBJECT

private slots:
    void resolvesWidths()
    {
        GridModel grid = gridOf(1, 4);
        grid.showRowNumbers = false;
        grid.columnWidths = {200.0, std::nullopt, 300.0};
        // 1000 − 3 gaps − 500 fixed − add-column reserve 40 = 442, shared by two.
        QCOMPARE(grid.resolvedColumnWidths(1000), (QList<double>{200, 221, 300, 221}));
        grid.canModifyStructure = false;
        QCOMPARE(grid.resolvedColumnWidths(1000), (QList<double>{200, 241, 300, 241}));
        // Too little room: flexible columns keep their minimum, fixed ones their width.
        QCOMPARE(grid.resolvedColumnWidths(300), (QList<double>{200, 148, 300, 148}));
        grid.minCellWidthOverride = 200;
        QCOMPARE(grid.resolvedColumnWidths(300), (QList<double>{200, 200, 300, 200}));

        GridModel gutter = gridOf(0, 3);
        QCOMPARE(gutter.gridGapCount(), 3.0);
        GridModel empty = gridOf(0, 0);
        QCOMPARE(empty.gridGapCount(), 0.0);
        QCOMPARE(empty.resolvedColumnWidths(800), QList<double>());
        QCOMPARE(empty.totalGridWidth({}), 6.0 + 34 + 32);

        QCOMPARE(GridModel::availableWidth(600), 576.0);
        QCOMPARE(GridModel::availableWidth(20), 0.0);
        QCOMPARE(GridModel::widthSignature({200, 300}), 800.0);
        QCOMPARE(GridModel::widthSignature({300, 200}), 700.0);
        QCOMPARE(GridModel::widthSignature({}), 0.0);
    }

    void padsClampsAndFreezesWidths()
    {
        const ColumnWidths stored{120.0, 130.0, 140.0};
        QCOMPARE(GridModel::padded(stored, 5), (ColumnWidths{120.0, 130.0, 140.0, std::nullopt, std::nullopt}));
        QCOMPARE(GridModel::padded(stored, 2), (ColumnWidths{120.0, 130.0}));
        QCOMPARE(GridModel::clampWidth(std::numeric_limits<double>::quiet_NaN()), 96.0);
        QCOMPARE(GridModel::clampWidth(10), 96.0);
        QCOMPARE(GridModel::clampWidth(5000), 720.0);

        GridModel grid = gridOf(1, 3);
        grid.beginResize(1, {150, 300, 160});
        QCOMPARE(grid.columnWidths, (ColumnWidths{150.0, 300.0, 160.0}));
        QCOMPARE(grid.resizeBaseWidth, 300.0);
        grid.setWidth(grid.resizeBaseWidth - 500, 1);
        QCOMPARE(grid.columnWidths[1], std::optional<double>(96));
        grid.setWidth(grid.resizeBaseWidth + 1000, 1);
        QCOMPARE(grid.columnWidths[1], std::optional<double>(720));
        grid.setWidth(300, 7); // not a column
        QCOMPARE(grid.columnWidths.size(), 3);

        QCOMPARE(GridModel::fittedWidth(0), 96.0);
        QCOMPARE(GridModel::fittedWidth(437.2), 460.0);
        QCOMPARE(GridModel::fittedWidth(300.4), 325.0);

        // A column count changed from outside keeps the leading widths.
        grid.segments.removeLast();
        grid.syncWidthsToColumnCount();
        QCOMPARE(grid.columnWidths, (ColumnWidths{150.0, 720.0}));
    }

    void namesAndRenamesColumns()
    {
        GridModel grid = gridOf(1, 2);
        grid.segments = {QStringLiteral("Column 3"), QStringLiteral("Column 4")};
        QCOMPARE(grid.newColumnName(), QStringLiteral("Column 5"));

        QCOMPARE(GridModel::sanitizedHeader(QStringLiteral("  Pro \n  Rebuttal  ")), QStringLiteral("Pro Rebuttal"));
        QCOMPARE(GridModel::sanitizedHeader(QString(60, QLatin1Char('x'))), QString(48, QLatin1Char('x')));
        QCOMPARE(GridModel::sanitizedHeader(QStringLiteral("   ")), std::nullopt);
        QVERIFY(!grid.renameColumn(0, QStringLiteral("  ")));
        QCOMPARE(grid.segments[0], QStringLiteral("Column 3"));
        QVERIFY(grid.renameColumn(0, QStringLiteral("AC")));
        QCOMPARE(grid.segments[0], QStringLiteral("AC"));

        grid.isCollaborative = true;
        grid.roleCanEdit = false; // a viewer
        QVERIFY(!grid.renameColumn(0, QStringLiteral("NC")));
        QVERIFY(!grid.insertColumn(0));
        QVERIFY(!grid.canAddColumn());
    }

    void insertsAndDeletesColumnsWithRowsWidthsAndSelection()
    {
        GridModel grid = gridOf(2, 4);
        grid.grid[0] = {QStringLiteral("a")};
        grid.grid[1] = {QStringLiteral("b0"), QStringLiteral("b1"), QStringLiteral("b2"), QStringLiteral("b3"),
                        QStringLiteral("beyond")};
        grid.columnWidths = {200.0};
        grid.selection = {{0, 0}, {0, 1}, {2, 3}};

        QVERIFY(grid.insertColumn(2));
        QCOMPARE(grid.segments[2], QStringLiteral("Column 5"));
        QCOMPARE(grid.grid[0], (QStringList{QStringLiteral("a"), QString(), QString()}));
        QCOMPARE(grid.grid[1].size(), 6);
        QCOMPARE(grid.grid[1][2], QString());
        QCOMPARE(grid.grid[1][5], QStringLiteral("beyond"));
        QCOMPARE(grid.columnWidths, (ColumnWidths{200.0, std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
        QCOMPARE(grid.selection, (QSet<CellIndex>{{0, 0}, {0, 1}, {2, 4}}));

        QCOMPARE(GridModel::shiftedSelection({{0, 0}, {0, 1}, {2, 3}}, 1), (QSet<CellIndex>{{0, 0}, {0, 2}, {2, 4}}));
        QCOMPARE(GridModel::selectionWithoutColumn({{0, 0}, {0, 1}, {2, 3}}, 1), (QSet<CellIndex>{{0, 0}, {2, 2}}));

        // Deleting column 1: a row with one cell is left alone.
        GridModel short_ = gridOf(1, 3);
        short_.grid[0] = {QStringLiteral("only")};
        QVERIFY(short_.deleteColumn(1));
        QCOMPARE(short_.grid[0], QStringList{QStringLiteral("only")});
        QCOMPARE(short_.segments.size(), 2);

        GridModel single = gridOf(1, 1);
        QVERIFY(!single.deleteColumn(0));

        GridModel full = gridOf(1, 15);
        QVERIFY(full.canAddColumn());
        QVERIFY(full.insertColumn(99)); // appended
        QCOMPARE(full.segments.size(), 16);
        QVERIFY(!full.canAddColumn());
        QVERIFY(!full.insertColumn(0));
    }

    void movesBetweenCells_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("canModify");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("col");
        QTest::addColumn<int>("move");
        QTest::addColumn<int>("toRow"); // −1: the key is not the grid's
        QTest::addColumn<int>("toCol");
        QTest::addColumn<bool>("appends");
        const int down = int(FlowGridKeyMove::NextRow);
        const int up = int(FlowGridKeyMove::PreviousRow);
        const int right = int(FlowGridKeyMove::NextColumn);
        const int left = int(FlowGridKeyMove::PreviousColumn);
        QTest::newRow("down") << 3 << true << 0 << 2 << down << 1 << 2 << false;
        QTest::newRow("down from the last row adds one") << 3 << true << 2 << 2 << down << 3 << 2 << true;
        QTest::newRow("return at row 4999 adds row 5000") << 4999 << true << 4998 << 1 << down << 4999 << 1 << true;
        QTest::newRow("return at row 5000 passes") << 5000 << true << 4999 << 1 << down << -1 << 0 << false;
        QTest::newRow("no structure rights: passes") << 3 << false << 2 << 0 << down << -1 << 0 << false;
        QTest::newRow("up") << 3 << true << 1 << 1 << up << 0 << 1 << false;
        QTest::newRow("up from the top") << 3 << true << 0 << 1 << up << -1 << 0 << false;
        QTest::newRow("tab") << 3 << true << 0 << 0 << right << 0 << 1 << false;
        QTest::newRow("tab wraps") << 3 << true << 0 << 3 << right << 1 << 0 << false;
        QTest::newRow("tab at the end adds a row") << 3 << true << 2 << 3 << right << 3 << 0 << true;
        QTest::newRow("tab at the end, no rights") << 3 << false << 2 << 3 << right << -1 << 0 << false;
        QTest::newRow("shift-tab") << 3 << true << 1 << 2 << left << 1 << 1 << false;
        QTest::newRow("shift-tab wraps back") << 3 << true << 1 << 0 << left << 0 << 3 << false;
        QTest::newRow("shift-tab at (0,0) passes") << 3 << true << 0 << 0 << left << -1 << 0 << false;
    }
    void movesBetweenCells()
    {
        QFETCH(int, rows);
        QFETCH(bool, canModify);
        QFETCH(int, row);
        QFETCH(int, col);
        QFETCH(int, move);
        QFETCH(int, toRow);
        QFETCH(int, toCol);
        QFETCH(bool, appends);
        GridModel grid = gridOf(rows, 4);
        grid.canModifyStructure = canModify;
        bool appendsRow = true;
        const auto destination = grid.destination({row, col}, FlowGridKeyMove(move), &appendsRow);
        if (toRow < 0) {
            QVERIFY(!destination);
        } else {
            QVERIFY(destination);
            QCOMPARE(*destination, (CellIndex{toRow, toCol}));
        }
        QCOMPARE(appendsRow, appends);
    }

    void decidesKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("move"); // −1: pass through
        const int down = int(FlowGridKeyMove::NextRow);
        QTest::newRow("return") << int(Qt::Key_Return) << 0 << down;
        QTest::newRow("keypad enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << down;
        QTest::newRow("shift-return") << int(Qt::Key_Return) << int(Qt::ShiftModifier) << -1;
        QTest::newRow("alt-return") << int(Qt::Key_Return) << int(Qt::AltModifier) << -1;
        QTest::newRow("ctrl-return") << int(Qt::Key_Return) << int(Qt::ControlModifier) << -1;
        QTest::newRow("tab") << int(Qt::Key_Tab) << 0 << int(FlowGridKeyMove::NextColumn);
        QTest::newRow("backtab") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier)
                                 << int(FlowGridKeyMove::PreviousColumn);
        QTest::newRow("ctrl-tab") << int(Qt::Key_Tab) << int(Qt::ControlModifier) << -1;
        QTest::newRow("letter") << int(Qt::Key_A) << 0 << -1;
        QTest::newRow("arrow") << int(Qt::Key_Down) << 0 << -1;
    }
    void decidesKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(int, move);
        const auto decision = FlowGridKeyboard::decide(key, Qt::KeyboardModifiers(modifiers));
        if (move < 0)
            QVERIFY(!decision.has_value());
        else
            QCOMPARE(int(*decision), move);
    }

    void measuresRowHeights()
    {
        GridModel grid = gridOf(3, 2);
        QCOMPARE(grid.minCellHeight(), 48.0);
        grid.cellHeightMode = QStringLiteral("Compact");
        QCOMPARE(grid.minCellHeight(), 36.0);
        grid.cellHeightMode = QStringLiteral("Spacious");
        QCOMPARE(grid.minCellHeight(), 64.0);
        grid.cellHeightMode = QStringLiteral("Normal");

        grid.grid[0] = {QStringLiteral("  \n "), QString()};
        QCOMPARE(grid.calculateRowHeight(0, {200, 200}, tenPerLine), 48.0);
        grid.grid[1] = {QStringLiteral("1\n2\n3\n4\n5"), QStringLiteral("x")};
        QCOMPARE(grid.calculateRowHeight(1, {200, 200}, tenPerLine), 70.0);
        // A cell beyond the column count is not measured.
        grid.grid[2] = {QString(), QString(), QString(200, QLatin1Char('\n'))};
        QCOMPARE(grid.calculateRowHeight(2, {200, 200}, tenPerLine), 48.0);
        // The cap.
        grid.grid[2][1] = QStringLiteral("x\n").repeated(69);
        QCOMPARE(grid.calculateRowHeight(2, {200, 200}, tenPerLine), 640.0);

        QVERIFY(grid.updateRowHeight(1, {200, 200}, tenPerLine));
        QVERIFY(!grid.updateRowHeight(1, {200, 200}, [](const QString &text, double w) {
            return tenPerLine(text, w) + 0.5; // within half a point: no change
        }));
        QCOMPARE(grid.effectiveRowHeight(1), 70.0);

        // Manual heights win and are clamped.
        grid.setRowHeight(10, 1);
        QCOMPARE(grid.effectiveRowHeight(1), 28.0);
        grid.setRowHeight(1000, 1);
        QCOMPARE(grid.effectiveRowHeight(1), 640.0);
        grid.setRowHeight(std::numeric_limits<double>::infinity(), 1);
        QCOMPARE(grid.effectiveRowHeight(1), 28.0);
        grid.setRowHeight(std::nullopt, 1);
        QCOMPARE(grid.effectiveRowHeight(1), 70.0);
        grid.setRowHeight(100, 9); // not a row
        QVERIFY(!grid.rowHeightOverrides.contains(9));
        QCOMPARE(grid.effectiveRowHeight(2), 48.0);

        // Editors' reports: the tallest cell of the row plus 10.
        FlowCellEditorRegistry registry;
        QVERIFY(grid.applyMeasuredCellHeight(90, 0, 0, registry));
        QCOMPARE(grid.effectiveRowHeight(0), 100.0);
        QVERIFY(!grid.applyMeasuredCellHeight(60, 0, 1, registry)); // column 0 is still taller
        QVERIFY(!grid.applyMeasuredCellHeight(60, 7, 0, registry)); // not a row

        // Shrinking forgets manual heights of the removed rows only.
        GridModel tall = gridOf(10, 1);
        tall.setRowHeight(100, 2);
        tall.setRowHeight(100, 7);
        tall.grid.resize(4);
        QVERIFY(tall.dropHeightsFrom(4));
        QCOMPARE(tall.rowHeightOverrides.keys(), QList<int>{2});
        QVERIFY(!tall.dropHeightsFrom(4));
    }

    void selectsCells()
    {
        GridModel grid = gridOf(3, 4);
        grid.selectAllInRow(1);
        QCOMPARE(grid.selection.size(), 4);
        grid.selectAllInRow(1);
        QCOMPARE(grid.selection.size(), 4);
        grid.selectAllInRow(3);
        QCOMPARE(grid.selection.size(), 4);
        grid.toggleCellSelection({1, 1});
        QVERIFY(!grid.selection.contains({1, 1}));
        grid.selectAllInColumn(1);
        QCOMPARE(grid.selection.size(), 6);
        grid.clearSelection();
        QVERIFY(grid.selection.isEmpty());
    }

    void groupsCollaboratorsAndCommentsPerCell()
    {
        auto cursor = [](QString id, QString name, QString tab, std::optional<int> row, std::optional<int> col) {
            RemoteCursor c;
            c.id = id;
            c.name = name;
            c.tab = tab;
            c.row = row;
            c.col = col;
            return c;
        };
        const QHash<QString, RemoteCursor> cursors{
            {"c", cursor("c", "Zoe Park", "flow", 1, 2)},
            {"a", cursor("a", "Ana María Ruiz", "flow", 1, 2)},
            {"b", cursor("b", "Ben", "flow", 1, 2)},
            {"s", cursor("s", "Sam", "speech", 1, 2)},    // in the speech document
            {"n", cursor("n", "Nia", "flow", std::nullopt, 0)}, // no cell
            {"d", cursor("d", "Dev", "flow", 0, 0)},
        };
        QVERIFY(GridModel::cursorsByCell(false, cursors).isEmpty());
        const auto byCell = GridModel::cursorsByCell(true, cursors);
        QCOMPARE(byCell.size(), 2);
        const auto inCell = byCell.value(CellIndex{1, 2});
        QCOMPARE(inCell.size(), 3);
        QCOMPARE(inCell.first().id, QStringLiteral("a")); // the same first one on every drawing
        QCOMPARE(GridModel::cursorFlagLabel(inCell), QStringLiteral("Ana +2"));
        QCOMPARE(GridModel::cursorFlagLabel(byCell.value(CellIndex{0, 0})), QStringLiteral("Dev"));
        QCOMPARE(GridModel::cursorFlagLabel({}), QString());

        auto comment = [](int row, int col, QString target, bool resolved) {
            FlowComment c;
            c.row = row;
            c.col = col;
            c.target = target;
            c.resolved = resolved;
            c.replies = {FlowCommentReply{}, FlowCommentReply{}}; // a thread counts once
            return c;
        };
        const QList<FlowComment> comments{comment(1, 2, "cell", false), comment(1, 2, "cell", false),
                                          comment(1, 2, "cell", true), comment(0, 0, "speech", false),
                                          comment(3, 1, QString(), false)};
        QVERIFY(GridModel::openCommentCounts(true, false, comments).isEmpty());
        QVERIFY(GridModel::openCommentCounts(false, true, comments).isEmpty());
        QCOMPARE(GridModel::openCommentCounts(true, true, comments),
                 (QHash<CellIndex, int>{{CellIndex{1, 2}, 2}, {CellIndex{3, 1}, 1}}));
    }

    void oversizedCellsShowAPlainStart()
    {
        QVERIFY(!GridModel::isOversizedCell(QString(GridModel::kMaxInPlaceCellLength, QLatin1Char('x'))));
        QVERIFY(GridModel::isOversizedCell(QString(GridModel::kMaxInPlaceCellLength + 1, QLatin1Char('x'))));
        // The cut never splits a surrogate pair.
        QString text(GridModel::kOversizedPreviewLength - 1, QLatin1Char('a'));
        text += QStringLiteral("😀") + QString(100'000, QLatin1Char('b'));
        const QString preview = GridModel::oversizedCellPreview(text);
        QVERIFY(preview.startsWith(QString(GridModel::kOversizedPreviewLength - 1, QLatin1Char('a')) + QStringLiteral("…")));
        QVERIFY(preview.size() < GridModel::kOversizedPreviewLength + 200);
    }

    void readsRichCellsOnlyByPrefix()
    {
        AttributedString bold(QStringLiteral("Extend"));
        bold.addAttribute(attr::Bold, true, bold.fullRange());
        const QString rich = QString::fromUtf8(rtf::write(bold));
        QVERIFY(isRichCellString(rich));
        QVERIFY(isRichCellString(QStringLiteral("  \n") + rich));
        QCOMPARE(rtfToPlainText(QStringLiteral(" \n") + rich), QStringLiteral("Extend"));
        QVERIFY(rtfToAttributedString(rich));
        QCOMPARE(rtfToAttributedString(rich)->string(), QStringLiteral("Extend"));

        // Text that merely mentions the marker, or carries it in capitals, is plain.
        const QString mention = QStringLiteral("note: ") + rich;
        QVERIFY(!isRichCellString(mention));
        QCOMPARE(rtfToPlainText(mention), mention);
        QVERIFY(!rtfToAttributedString(mention));
        QCOMPARE(rtfToPlainText(QStringLiteral("{\\RTF1 x}")), QStringLiteral("{\\RTF1 x}"));
        QCOMPARE(rtfToPlainText(QString()), QString());

        // Malformed RTF falls back to its own text, every time.
        const QString broken = QStringLiteral("{\\rtf1 {{{{");
        QCOMPARE(rtfToPlainText(broken), broken);
        QCOMPARE(rtfToPlainText(broken), broken);
        QVERIFY(!rtfToAttributedString(broken));
    }
};

QTEST_GUILESS_MAIN(GridModelTest)
#include "tst_gridmodel.moc"
