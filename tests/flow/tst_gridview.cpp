#include "ManualScheduler.h"
#include "StubEditorServices.h"

#include "flow/ActiveFlowSessionCoordinator.h"
#include "flow/FlowColumnLayout.h"
#include "flow/NearbyFlowSessionManager.h"
#include "flow/RtfPlainText.h"
#include "platform/RtfCodec.h"
#include "flow/views/FlowGridArea.h"
#include "flow/views/FlowGridHeader.h"
#include "flow/views/FlowGridRow.h"
#include "flow/views/FlowMainContent.h"
#include "flow/views/FlowView.h"
#include "platform/UserDefaults.h"
#include "platform/views/Motion.h"
#include "support/TestHome.h"
#include "support/Wait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>

using namespace qs;
using namespace qs::test;

namespace {

SavedFlow flowOf(int rows, int columns)
{
    SavedFlow flow;
    flow.name = QStringLiteral("Octofinal");
    flow.format = QStringLiteral("PF");
    QStringList segments;
    for (int c = 0; c < columns; ++c)
        segments.append(QStringLiteral("Speech %1").arg(c + 1));
    flow.customSegments = segments;
    for (int r = 0; r < rows; ++r) {
        QStringList row;
        for (int c = 0; c < columns; ++c)
            row.append(r % 3 == 0 ? QStringLiteral("Arg %1.%2").arg(r).arg(c) : QString());
        flow.flowData.append(row);
    }
    return flow;
}

} // namespace

// The grid in the workspace: virtualised rows, moves at the keyboard,
// the edit report, remote writes and column operations.
class GridViewTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_scheduler = std::make_shared<ManualScheduler>();
        m_saves.clear();
        NearbyFlowSessionManager::shared().resetForTesting();
        ActiveFlowSessionCoordinator::shared().resetForTesting();
    }
    void cleanup()
    {
        m_view.reset();
        ActiveFlowSessionCoordinator::shared().resetForTesting();
        m_home.reset();
    }

    void buildsOnlyTheRowsNearTheViewport()
    {
        open(flowOf(5000, 16), QSize(1400, 900));
        FlowGridArea *grid = this->grid();
        QCOMPARE(grid->rowCount(), 5000);
        QCOMPARE(grid->columnCount(), 16);
        const int built = grid->rowWidgetCount();
        QVERIFY2(built < 60, qPrintable(QString::number(built)));
        QVERIFY(grid->cell(0, 0));
        QVERIFY(!grid->cell(4000, 0));

        grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
        QVERIFY(grid->cell(4999, 15));
        QCOMPARE(grid->cell(4999, 15)->toPlainText(), QString());
        QVERIFY(!grid->cell(0, 0));
        QCOMPARE(grid->cell(4998, 3)->toPlainText(), QStringLiteral("Arg 4998.3"));
        // Row widgets were reused, not added.
        QVERIFY(grid->rowWidgetCount() <= built + 2);
    }

    void returnAddsRowsUpToTheLimit()
    {
        open(flowOf(4999, 3), QSize(1400, 900));
        FlowGridArea *grid = this->grid();
        grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
        FlowGridCell *last = grid->cell(4998, 1);
        QVERIFY(last);
        last->setFocus();
        QTest::keyClick(last, Qt::Key_Return);
        QCOMPARE(m_view->editableFlow().flowData.size(), 5000);
        QCOMPARE(m_view->editableFlow().flowData[4999].size(), 3);
        QVERIFY(QTest::qWaitFor([&] { return grid->cell(4999, 1) && grid->cell(4999, 1)->hasFocus(); }));

        // At row 5000 Return is the text view's: a line break, no new row.
        FlowGridCell *cell = grid->cell(4999, 1);
        QTest::keyClick(cell, Qt::Key_Return);
        QCOMPARE(m_view->editableFlow().flowData.size(), 5000);
        QCOMPARE(m_view->editableFlow().flowData[4999][1], QStringLiteral("\n"));
    }

    void tabMovesAndShiftTabAtTheFirstCellPasses()
    {
        open(flowOf(3, 3), QSize(1400, 900));
        FlowGridArea *grid = this->grid();
        FlowGridCell *first = grid->cell(0, 0);
        first->setFocus();
        QTest::keyClick(first, Qt::Key_Tab);
        QVERIFY(grid->cell(0, 1)->hasFocus());
        QTest::keyClick(grid->cell(0, 1), Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(first->hasFocus());
        // From (0,0) Shift-Tab is not the grid's: it goes on to the text
        // view (and Qt's focus chain), no cell is changed or moved to.
        QVERIFY(!grid->handleGridKeyMove(FlowGridKeyMove::PreviousColumn, {0, 0}));
        QTest::keyClick(first, Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(!grid->cell(0, 1)->hasFocus());
        QCOMPARE(m_view->editableFlow().flowData[0][0], QStringLiteral("Arg 0.0"));
        QCOMPARE(m_view->editableFlow().flowData.size(), 3);

        // While an input method composes, Return is its own.
        FlowGridCell *cell = grid->cell(1, 0);
        cell->setFocus();
        QInputMethodEvent composing(QStringLiteral("ka"), {});
        QApplication::sendEvent(cell, &composing);
        QVERIFY(cell->isComposing());
        QTest::keyClick(cell, Qt::Key_Return);
        QVERIFY(cell->hasFocus());
    }

    void reportsOnlyTheUsersOwnEdits()
    {
        open(flowOf(3, 3), QSize(1400, 900));
        FlowGridArea *grid = this->grid();
        QSignalSpy changed(grid, &FlowGridArea::cellChanged);
        FlowGridCell *cell = grid->cell(1, 1);
        cell->setFocus();
        QTest::keyClicks(cell, QStringLiteral("Turn"));
        QCOMPARE(changed.size(), 4);
        QCOMPARE(changed.last(), (QList<QVariant>{1, 1, QStringLiteral("Turn")}));
        QCOMPARE(m_view->editableFlow().flowData[1][1], QStringLiteral("Turn"));

        // A write from outside into the cell being edited is shown but not
        // echoed back as an edit.
        const int savesBefore = int(m_saves.size());
        SavedFlow remote = m_view->editableFlow();
        remote.flowData[1][1] = QStringLiteral("Turn — from a teammate");
        m_view->model().replaceEditableFlow(remote);
        QCOMPARE(cell->toPlainText(), QStringLiteral("Turn — from a teammate"));
        QCOMPARE(changed.size(), 4);
        QCOMPARE(m_view->editableFlow().flowData[1][1], QStringLiteral("Turn — from a teammate"));
        QCOMPARE(int(m_saves.size()), savesBefore);
    }

    void cellsBeyondTheColumnsSurviveSaves()
    {
        SavedFlow flow = flowOf(2, 2);
        flow.flowData[0].append(QStringLiteral("kept beyond"));
        open(flow, QSize(1400, 900));
        FlowGridArea *grid = this->grid();
        QCOMPARE(grid->columnCount(), 2);
        FlowGridCell *cell = grid->cell(0, 1);
        cell->setFocus();
        cell->moveCursor(QTextCursor::End);
        QTest::keyClicks(cell, QStringLiteral("!"));
        m_scheduler->advance(10);
        QVERIFY(!m_saves.isEmpty());
        QCOMPARE(m_saves.last().flowData[0].size(), 3);
        QCOMPARE(m_saves.last().flowData[0][2], QStringLiteral("kept beyond"));
        QCOMPARE(m_saves.last().flowData[0][1], QStringLiteral("Arg 0.1!"));
    }

    void anOversizedCellIsShownButNeverRewritten()
    {
        // One paragraph of 1 MiB: laid out in place, every keystroke took minutes.
        SavedFlow flow = flowOf(3, 2);
        QString huge;
        huge.reserve(1 << 20);
        while (huge.size() < (1 << 20))
            huge += QStringLiteral("evidence ");
        flow.flowData[1][0] = huge;
        open(flow, QSize(1400, 900));
        FlowGridArea *grid = this->grid();
        FlowGridCell *big = grid->cell(1, 0);
        QVERIFY(big->isOversized());
        QVERIFY(big->isReadOnly());
        QVERIFY(big->toPlainText().size() < 5'000);
        QVERIFY(big->toPlainText().startsWith(QStringLiteral("evidence evidence")));
        QSignalSpy changed(grid, &FlowGridArea::cellChanged);
        big->setFocus();
        QTest::keyClicks(big, QStringLiteral("x"));
        QCOMPARE(changed.size(), 0);

        // Its neighbour edits as before, and the save keeps the big cell whole.
        FlowGridCell *next = grid->cell(1, 1);
        next->setFocus();
        QTest::keyClicks(next, QStringLiteral("ok"));
        QCOMPARE(changed.size(), 2);
        m_scheduler->advance(10);
        QVERIFY(!m_saves.isEmpty());
        QCOMPARE(m_saves.last().flowData[1][0], huge);

        // A recycled view that shows a normal cell again is editable again.
        big->setStoredText(QStringLiteral("short"), big->font());
        QVERIFY(!big->isOversized());
        QVERIFY(!big->isReadOnly());
    }

    void columnOperationsUpdateTheFlow()
    {
        open(flowOf(2, 3), QSize(1600, 900));
        FlowGridArea *grid = this->grid();
        m_view->model().selectedCells = {{0, 0}, {0, 1}, {1, 2}};
        grid->refresh();

        grid->insertColumn(1);
        const SavedFlow &flow = m_view->editableFlow();
        QCOMPARE(flow.customSegments->size(), 4);
        QCOMPARE(flow.customSegments->at(1), QStringLiteral("Column 4"));
        QCOMPARE(flow.flowData[0][2], QStringLiteral("Arg 0.1"));
        QCOMPARE(m_view->model().selectedCells, (QSet<CellIndex>{{0, 0}, {0, 2}, {1, 3}}));
        QCOMPARE(grid->columnCount(), 4);
        QCOMPARE(grid->editingHeader(), std::optional<int>(1));

        // Renaming: the draft is cleaned; Escape would keep the old title.
        grid->headerCell(1)->beginEditing(QStringLiteral("  Cross \n ex  "));
        grid->commitHeaderEdit();
        QCOMPARE(m_view->editableFlow().customSegments->at(1), QStringLiteral("Cross ex"));
        grid->beginRenaming(1);
        grid->headerCell(1)->beginEditing(QStringLiteral("Dropped"));
        grid->cancelHeaderEdit();
        QCOMPARE(m_view->editableFlow().customSegments->at(1), QStringLiteral("Cross ex"));

        grid->beginRenaming(1);
        grid->deleteColumn(1);
        QVERIFY(!grid->editingHeader());
        QCOMPARE(m_view->editableFlow().customSegments->size(), 3);
        QCOMPARE(m_view->editableFlow().flowData[0][1], QStringLiteral("Arg 0.1"));
        QCOMPARE(m_view->model().selectedCells, (QSet<CellIndex>{{0, 0}, {0, 1}, {1, 2}}));
        QCOMPARE(grid->columnCount(), 3);
    }

    void richCellsStayRichWhenEdited()
    {
        AttributedString bold(QStringLiteral("Extend"));
        bold.addAttribute(attr::Bold, true, bold.fullRange());
        SavedFlow flow = flowOf(2, 2);
        flow.flowData[1][0] = QString::fromUtf8(rtf::write(bold));
        open(flow, QSize(1400, 900));
        FlowGridCell *cell = grid()->cell(1, 0);
        QCOMPARE(cell->toPlainText(), QStringLiteral("Extend"));
        cell->setFocus();
        cell->moveCursor(QTextCursor::End);
        QTest::keyClicks(cell, QStringLiteral(" C2"));
        const QString stored = m_view->editableFlow().flowData[1][0];
        QVERIFY(isRichCellString(stored));
        QCOMPARE(rtfToPlainText(stored), QStringLiteral("Extend C2"));
        // A plain cell typed into stays plain.
        FlowGridCell *plain = grid()->cell(1, 1);
        plain->setFocus();
        QTest::keyClicks(plain, QStringLiteral("no link"));
        QCOMPARE(m_view->editableFlow().flowData[1][1], QStringLiteral("no link"));
    }

    void draggingAnEdgeFreezesTheOtherColumns()
    {
        open(flowOf(3, 3), QSize(1400, 900));
        FlowGridArea *grid = this->grid();
        const QList<double> before = grid->resolvedWidths();
        QVERIFY(grid->gridModel().columnWidths.isEmpty() || !grid->gridModel().columnWidths[0]);
        FlowColumnResizeHandle *handle = nullptr;
        for (auto *candidate : grid->findChildren<FlowColumnResizeHandle *>())
            if (candidate->column() == 0)
                handle = candidate;
        QVERIFY(handle);
        const QPoint start = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, start);
        QTest::mouseMove(handle, start + QPoint(-40, 0));
        QVERIFY(grid->gridModel().resizingColumn);
        QCOMPARE(grid->gridModel().columnWidths.size(), 3);
        QCOMPARE(*grid->gridModel().columnWidths[0], before[0] - 40);
        QCOMPARE(*grid->gridModel().columnWidths[1], before[1]);
        QCOMPARE(*grid->gridModel().columnWidths[2], before[2]);
        QTest::mouseMove(handle, start + QPoint(-2000, 0));
        QCOMPARE(*grid->gridModel().columnWidths[0], 96.0);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, start + QPoint(-2000, 0));
        QVERIFY(!grid->gridModel().resizingColumn);
        QCOMPARE(grid->resolvedWidths()[0], 96.0);

        grid->resetAllWidths();
        QCOMPARE(grid->resolvedWidths(), before);
    }

    void layoutIsKeptPerFlow()
    {
        SavedFlow flow = flowOf(6, 3);
        open(flow, QSize(1400, 900));
        grid()->setColumnWidth(300.0, 1);
        grid()->setRowHeight(120.0, 4);
        const QString widthsKey = FlowColumnLayoutStore::widthsKey(flow.id);
        QVERIFY(UserDefaults::standard().contains(widthsKey));
        m_view.reset();

        // Reopened: the flow's own layout comes back.
        open(flow, QSize(1400, 900));
        QCOMPARE(grid()->gridModel().columnWidths, (ColumnWidths{std::nullopt, 300.0, std::nullopt}));
        QCOMPARE(grid()->gridModel().rowHeightOverrides, (QHash<int, double>{{4, 120.0}}));
        QCOMPARE(grid()->resolvedWidths()[1], 300.0);

        // Another flow starts from the defaults.
        m_view.reset();
        open(flowOf(6, 3), QSize(1400, 900));
        QVERIFY(grid()->gridModel().rowHeightOverrides.isEmpty());
        QVERIFY(std::none_of(grid()->gridModel().columnWidths.cbegin(), grid()->gridModel().columnWidths.cend(),
                             [](const auto &w) { return w.has_value(); }));

        // Resetting every width removes the stored entry.
        m_view.reset();
        open(flow, QSize(1400, 900));
        grid()->resetAllWidths();
        QVERIFY(!UserDefaults::standard().contains(widthsKey));
    }

    void showsCollaboratorsAndCommentsOnCells()
    {
        SavedFlow flow = flowOf(4, 3);
        flow.isShared = true;
        open(flow, QSize(1400, 900));
        FlowGridArea *grid = this->grid();
        auto tileOf = [grid](int row, int col) { return qobject_cast<FlowGridTile *>(grid->cell(row, col)->parentWidget()); };
        QVERIFY(tileOf(1, 2));
        QVERIFY(tileOf(1, 2)->chrome()->isHidden()); // nothing to show: the cell looks as before

        RemoteCursor ana;
        ana.id = QStringLiteral("a");
        ana.name = QStringLiteral("Ana Ruiz");
        ana.tab = QStringLiteral("flow");
        ana.row = 1;
        ana.col = 2;
        RemoteCursor ben = ana;
        ben.id = QStringLiteral("b");
        ben.name = QStringLiteral("Ben");
        FlowComment note;
        note.row = 1;
        note.col = 2;
        QList<CellIndex> opened;
        grid->onCommentCell = [&](const CellIndex &cell) { opened.append(cell); };
        grid->setCollaboration({{ana.id, ana}, {ben.id, ben}}, {note});
        CollabCellChrome *chrome = tileOf(1, 2)->chrome();
        QVERIFY(!chrome->isHidden());
        QCOMPARE(chrome->flagText(), QStringLiteral("Ana +1"));
        QVERIFY(chrome->commentBadge()->isHidden()); // the host shows no comment actions

        grid->setShowsCommentActions(true);
        QVERIFY(!chrome->commentBadge()->isHidden());
        QCOMPARE(chrome->commentBadge()->text(), QStringLiteral("1"));
        QCOMPARE(chrome->commentBadge()->toolTip(), QStringLiteral("View comments on this cell"));
        chrome->commentBadge()->click();
        QCOMPARE(opened, (QList<CellIndex>{{1, 2}}));
        QVERIFY(tileOf(0, 0)->chrome()->isHidden());

        // Cursors leave: the chrome goes.
        grid->setCollaboration({}, {});
        QVERIFY(chrome->isHidden());

        // Once drawn, the outline and the badge fade out before the chrome
        // goes; with reduced motion they go at once.
        for (const bool moving : {true, false}) {
            motion::setOverride(moving);
            grid->setCollaboration({{ana.id, ana}}, {note});
            QVERIFY(test::waitUntil([&] {
                return motion::ControlEffect::of(chrome->commentBadge())->opacity() == 1.0;
            }));
            grid->setCollaboration({}, {});
            QCOMPARE(chrome->isHidden(), !moving);
            QCOMPARE(chrome->commentBadge()->isHidden(), !moving);
            QVERIFY(test::waitUntil([&] { return chrome->isHidden() && chrome->commentBadge()->isHidden(); }));
        }
        motion::setOverride(std::nullopt);
    }

    void findBringsAFarMatchToTheMiddle_data()
    {
        QTest::addColumn<bool>("moving");
        QTest::newRow("motion") << true;
        QTest::newRow("reduced motion") << false;
    }
    void findBringsAFarMatchToTheMiddle()
    {
        QFETCH(bool, moving);
        motion::setOverride(moving);
        auto restore = qScopeGuard([] { motion::setOverride(std::nullopt); });
        open(flowOf(3000, 16), QSize(1200, 800));
        FlowGridArea *grid = this->grid();
        const CellIndex match{2500, 12};
        grid->setFindMatches({match}, match);
        // Without motion the row is built at once; with it the grid scrolls
        // there first.
        QCOMPARE(bool(grid->cell(2500, 12)), !moving);
        QCOMPARE(grid->isScrollAnimating(), moving);
        auto offCentre = [grid, match] {
            FlowGridCell *cell = grid->cell(match.row, match.col);
            if (!cell)
                return 1'000'000;
            QWidget *tile = cell->parentWidget();
            const QPoint centre = tile->mapTo(grid->viewport(), tile->rect().center());
            return std::abs(centre.x() - grid->viewport()->width() / 2) + std::abs(centre.y() - grid->viewport()->height() / 2);
        };
        QTRY_VERIFY(offCentre() <= 4);
    }

    void widthsHeightsAndBadgeEaseToTheirEnd_data()
    {
        QTest::addColumn<bool>("moving");
        QTest::newRow("motion") << true;
        QTest::newRow("reduced motion") << false;
    }
    void widthsHeightsAndBadgeEaseToTheirEnd()
    {
        QFETCH(bool, moving);
        motion::setOverride(moving);
        auto restore = qScopeGuard([] { motion::setOverride(std::nullopt); });
        SavedFlow flow = flowOf(6, 3);
        flow.flowData[0][1] = QStringLiteral("A rather long line that the fitted column must hold on one line");
        open(flow, QSize(1400, 900));
        FlowGridArea *grid = this->grid();
        const auto settled = [grid] {
            return grid->shownWidths() == grid->resolvedWidths() && grid->shownRowHeight(4) == grid->gridModel().effectiveRowHeight(4);
        };

        // A fitted column eases to its width: the model has it at once, the
        // drawing follows (at once with reduced motion).
        const double before = grid->resolvedWidths()[1];
        grid->fitColumn(1);
        const double fitted = grid->resolvedWidths()[1];
        QVERIFY(fitted != before);
        QCOMPARE(grid->shownWidths()[1] == fitted, !moving);
        QVERIFY(test::waitUntil(settled));
        QCOMPARE(grid->headerCell(1)->width(), int(fitted));

        // Back to flexible and a manual row height reset, both landing where
        // the grid would put them without motion.
        grid->resetAllWidths();
        QCOMPARE(grid->resolvedWidths()[1], before);
        grid->setRowHeight(220.0, 4);
        QVERIFY(test::waitUntil(settled));
        grid->resetAllRowHeights();
        QCOMPARE(grid->shownRowHeight(4) == grid->gridModel().effectiveRowHeight(4), !moving);
        QVERIFY(test::waitUntil(settled));
        FlowGridRow *row4 = nullptr;
        for (auto *row : grid->findChildren<FlowGridRow *>())
            if (row->isVisible() && row->rowIndex() == 4)
                row4 = row;
        QVERIFY(row4);
        QCOMPARE(row4->height(), int(std::ceil(grid->gridModel().effectiveRowHeight(4) + GridModel::gridGap)));

        // The size badge shows while a column is dragged and fades out after.
        FlowColumnResizeHandle *handle = nullptr;
        for (auto *candidate : grid->findChildren<FlowColumnResizeHandle *>())
            if (candidate->column() == 0)
                handle = candidate;
        QVERIFY(handle);
        QLabel *badge = nullptr;
        for (auto *label : grid->viewport()->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
            badge = label;
        QVERIFY(badge);
        const QPoint start = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, start);
        QTest::mouseMove(handle, start + QPoint(-30, 0));
        QVERIFY(badge->isVisible());
        QCOMPARE(badge->text(), QStringLiteral("%1 pt").arg(std::lround(grid->resolvedWidths()[0])));
        QVERIFY(test::waitUntil([&] { return motion::ControlEffect::of(badge)->opacity() == 1.0; }));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, start + QPoint(-30, 0));
        QCOMPARE(badge->isVisible(), moving);
        QVERIFY(test::waitUntil([&] { return badge->isHidden(); }));
    }

    void farRowsGetTheirRealHeightWhenShown()
    {
        SavedFlow flow = flowOf(600, 3);
        QStringList lines;
        for (int i = 0; i < 12; ++i)
            lines.append(QStringLiteral("Line %1 of a long extension").arg(i));
        flow.flowData[500][1] = lines.join(QLatin1Char('\n'));
        open(flow, QSize(1400, 900));
        FlowGridArea *grid = this->grid();
        QVERIFY(!grid->cell(500, 1));
        grid->scrollToRow(500);
        FlowGridCell *cell = grid->cell(500, 1);
        QVERIFY(cell);
        // The row is as tall as its text: nothing of the twelve lines is cut off.
        QVERIFY2(cell->parentWidget()->height() >= cell->contentHeight(),
                 qPrintable(QStringLiteral("%1 < %2").arg(cell->parentWidget()->height()).arg(cell->contentHeight())));
        QVERIFY(cell->parentWidget()->height() > 200);
    }

    void addRowStopsAtTheLimit()
    {
        open(flowOf(4999, 2), QSize(1400, 900));
        FlowGridArea *grid = this->grid();
        grid->addRow();
        QCOMPARE(m_view->editableFlow().flowData.size(), 5000);
        QCOMPARE(grid->gridModel().effectiveRowHeight(4999), grid->gridModel().minCellHeight());
        grid->addRow();
        QCOMPARE(m_view->editableFlow().flowData.size(), 5000);
    }

    void shots()
    {
        const QByteArray folder = qgetenv("QS_GRID_SHOTS");
        if (folder.isEmpty())
            QSKIP("set QS_GRID_SHOTS to a folder to render the workspace");
        for (const QSize size : {QSize(1100, 650), QSize(1800, 1100)}) {
            SavedFlow flow = flowOf(50, 5);
            flow.flowData[1][1] = QStringLiteral("Turn: tariffs protect the jobs the other side says they cost, "
                                                 "because domestic producers expand when imports fall.\n"
                                                 "- Card: Autor 2016");
            open(flow, size);
            m_scheduler->runPosted();
            QCoreApplication::processEvents();
            m_view->grab().save(QString::fromUtf8(folder)
                                + QStringLiteral("/grid-%1x%2.png").arg(size.width()).arg(size.height()));
            m_view.reset();
        }
    }

private:
    FlowGridArea *grid() { return m_view->mainContent()->grid(); }

    void open(const SavedFlow &flow, QSize size)
    {
        const FlowEditorServices services = stubEditorServices(
            [this](const SavedFlow &saved, std::optional<QString>, bool, FlowEditorServices::SaveCompletion completion) {
                m_saves.append(saved);
                completion(true, std::nullopt);
            });
        m_view = std::make_unique<FlowView>(flow, [](const SavedFlow &) {}, services, m_scheduler);
        m_view->resize(size);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }

    std::unique_ptr<TestHome> m_home;
    std::shared_ptr<ManualScheduler> m_scheduler;
    std::unique_ptr<FlowView> m_view;
    QList<SavedFlow> m_saves;
};

QTEST_MAIN(GridViewTest)
#include "tst_gridview.moc"
