#include "ManualScheduler.h"
#include "StubEditorServices.h"

#include "flow/ActiveFlowSessionCoordinator.h"
#include "flow/NearbyFlowSessionManager.h"
#include "flow/RtfPlainText.h"
#include "platform/RtfCodec.h"
#include "flow/views/FlowGridArea.h"
#include "flow/views/FlowGridHeader.h"
#include "flow/views/FlowMainContent.h"
#include "flow/views/FlowView.h"
#include "support/TestHome.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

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
