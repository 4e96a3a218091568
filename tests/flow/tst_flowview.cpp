#include "ManualScheduler.h"
#include "StubEditorServices.h"

#include "flow/ActiveFlowSessionCoordinator.h"
#include "flow/FlowGridFlushCoordinator.h"
#include "flow/NearbyFlowSessionManager.h"
#include "flow/views/FlowGridArea.h"
#include "flow/views/FlowMainContent.h"
#include "flow/views/FlowView.h"
#include "support/TestHome.h"
#include "support/Wait.h"

#include <QApplication>
#include <QTest>
#include <QTextEdit>

#include <memory>

using namespace qs;
using namespace qs::test;

namespace {

SavedFlow roundFlow()
{
    SavedFlow flow;
    flow.name = QStringLiteral("Quarterfinal — Lincoln vs. Roosevelt");
    flow.format = QStringLiteral("PF");
    flow.side = QStringLiteral("Affirmative");
    flow.customSegments = QStringList{QStringLiteral("Pro Constructive"), QStringLiteral("Con Constructive"),
                                      QStringLiteral("Pro Rebuttal"), QStringLiteral("Con Rebuttal"),
                                      QStringLiteral("Summary")};
    flow.flowData = {
        {QStringLiteral("C1: Tariffs raise consumer prices"), QStringLiteral("Turn: domestic jobs"), QString(),
         QString(), QString()},
        {QStringLiteral("C2: Retaliation hurts farmers"), QString(), QStringLiteral("Extend C2"), QString(),
         QString()},
        {QString(), QStringLiteral("DA: national security"), QString(), QString(), QString()},
    };
    return flow;
}

} // namespace

// The workspace widget over its editor: opening, editing through the grid,
// autosave, closing, Ctrl+B and the layout at the smallest window.
class FlowViewTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_scheduler = std::make_shared<ManualScheduler>();
        m_saves.clear();
        m_failSaves = false;
        NearbyFlowSessionManager::shared().resetForTesting();
        ActiveFlowSessionCoordinator::shared().resetForTesting();
    }
    void cleanup()
    {
        m_view.reset();
        ActiveFlowSessionCoordinator::shared().resetForTesting();
        m_home.reset();
    }

    void opensEditsAutosavesAndCloses()
    {
        open(QSize(1100, 650));
        QVERIFY(ActiveFlowSessionCoordinator::shared().hasActiveSession());
        QCOMPARE(FlowGridFlushCoordinator::shared().token(), m_view->mainContent()->gridFlushToken);

        FlowGridArea *grid = m_view->mainContent()->grid();
        QCOMPARE(grid->rowCount(), 3);
        QCOMPARE(grid->columnCount(), 5);
        FlowGridCell *cell = grid->cell(2, 2);
        QVERIFY(cell);
        cell->setFocus();
        QTest::keyClicks(cell, QStringLiteral("Extend the turn"));
        QCOMPARE(m_view->editableFlow().flowData[2][2], QStringLiteral("Extend the turn"));
        QCOMPARE(m_view->model().saveStatus(), SaveStatus::Unsaved);

        m_scheduler->advance(10);
        QCOMPARE(m_saves.size(), 1);
        QCOMPARE(m_saves.first().flowData[2][2], QStringLiteral("Extend the turn"));
        QCoreApplication::processEvents();
        QCOMPARE(m_view->model().saveStatus(), SaveStatus::Saved);

        // What quitting would capture is what is on screen.
        QCOMPARE(FlowGridFlushCoordinator::shared().flushAndCaptureSnapshot()->flowData[2][2],
                 QStringLiteral("Extend the turn"));

        std::optional<bool> closed;
        m_view->closeFlow([&](bool ok) { closed = ok; });
        QVERIFY(waitUntil([&] { return closed.has_value(); }));
        QVERIFY(*closed);
        QVERIFY(!ActiveFlowSessionCoordinator::shared().hasActiveSession());
    }

    void failedCloseKeepsTheEditorOpen()
    {
        open(QSize(1400, 900));
        m_view->model().setCell(0, 0, QStringLiteral("unsaved"));
        m_failSaves = true;
        std::optional<bool> closed;
        m_view->closeFlow([&](bool ok) { closed = ok; });
        QVERIFY(waitUntil([&] { return closed.has_value(); }));
        QVERIFY(!*closed);
        QVERIFY(m_view->model().alert);
        QVERIFY(ActiveFlowSessionCoordinator::shared().hasActiveSession());
    }

    void commandBTogglesTheSidebarOutsideText()
    {
        open(QSize(1600, 1000));
        m_scheduler->runPosted();
        const bool before = m_view->model().isSidebarCollapsed;
        m_view->setFocus();
        QTest::keyClick(m_view.get(), Qt::Key_B, Qt::ControlModifier);
        QCOMPARE(m_view->model().isSidebarCollapsed, !before);

        // A focused rich text view takes Ctrl+B for bold.
        auto *text = new QTextEdit(m_view.get());
        text->setPlainText(QStringLiteral("card"));
        text->show();
        text->setFocus();
        text->selectAll();
        QTest::keyClick(text, Qt::Key_B, Qt::ControlModifier);
        QCOMPARE(m_view->model().isSidebarCollapsed, !before);
        QCOMPARE(text->textCursor().charFormat().fontWeight(), int(QFont::Bold));

        // So does a focused grid cell.
        FlowGridCell *cell = m_view->mainContent()->grid()->cell(0, 0);
        cell->setFocus();
        QTest::keyClick(cell, Qt::Key_B, Qt::ControlModifier);
        QCOMPARE(m_view->model().isSidebarCollapsed, !before);
    }

    void smallestWindowCollapsesTheSidebar()
    {
        open(QSize(1100, 650));
        QVERIFY(!m_view->model().isSidebarCollapsed);
        m_scheduler->runPosted();
        QVERIFY(m_view->model().isSidebarCollapsed);
        QCOMPARE(m_view->currentLayout().toolbarDensity, FlowToolbarDensity::Compact);
        shoot("small");
    }

    void largeWindowWithPanels()
    {
        open(QSize(1920, 1080));
        m_view->model().showAIPanel = true;
        m_view->model().showCommentsPanel = true;
        m_view->model().setSplitView(true);
        m_scheduler->runPosted();
        QVERIFY(m_view->currentLayout().inlineAI);
        QVERIFY(m_view->currentLayout().inlineComments);
        shoot("large");
    }

private:
    void open(QSize size)
    {
        const FlowEditorServices services = stubEditorServices(
            [this](const SavedFlow &flow, std::optional<QString>, bool, FlowEditorServices::SaveCompletion completion) {
                m_saves.append(flow);
                completion(!m_failSaves,
                           m_failSaves ? std::optional<QString>(QStringLiteral("Failed to save flow locally")) : std::nullopt);
            });
        m_view = std::make_unique<FlowView>(roundFlow(), [](const SavedFlow &) {}, services, m_scheduler);
        m_view->resize(size);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }

    void shoot(const char *name)
    {
        const QByteArray folder = qgetenv("QS_FLOWVIEW_SHOTS");
        if (folder.isEmpty())
            return;
        QCoreApplication::processEvents();
        m_view->grab().save(QString::fromUtf8(folder) + QStringLiteral("/flowview-%1.png").arg(QLatin1String(name)));
    }

    std::unique_ptr<TestHome> m_home;
    std::shared_ptr<ManualScheduler> m_scheduler;
    std::unique_ptr<FlowView> m_view;
    QList<SavedFlow> m_saves;
    bool m_failSaves = false;
};

QTEST_MAIN(FlowViewTest)
#include "tst_flowview.moc"
