#include "ManualScheduler.h"
#include "StubEditorServices.h"

#include "flow/ActiveFlowSessionCoordinator.h"
#include "flow/FlowGridFlushCoordinator.h"
#include "flow/NearbyFlowSessionManager.h"
#include "flow/FlowWorkspaceLayout.h"
#include "flow/views/FlowGridArea.h"
#include "flow/views/FlowMainContent.h"
#include "flow/views/FlowSidePanels.h"
#include "flow/views/FlowSidebar.h"
#include "flow/views/SplitDividerHandle.h"
#include "flow/views/FlowView.h"
#include "platform/views/Motion.h"
#include "support/TestHome.h"
#include "support/Wait.h"

#include <QApplication>
#include <QEnterEvent>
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
        auto *sidebar = m_view->findChild<FlowSidebar *>();
        const int startWidth = sidebar->width();
        motion::setOverride(true);
        m_view->setFocus();
        QTest::keyClick(m_view.get(), Qt::Key_B, Qt::ControlModifier);
        QCOMPARE(m_view->model().isSidebarCollapsed, !before);
        // The width springs to the other form; the content follows its edge.
        const int endWidth = before ? int(FlowWorkspaceLayout::clampSidebarWidth(m_view->model().sidebarWidth))
                                    : int(FlowResponsiveLayout::kCollapsedSidebarWidth);
        QVERIFY(sidebar->width() != endWidth || startWidth == endWidth);
        QVERIFY(test::waitUntil([&] { return sidebar->width() != startWidth; }));
        shoot("sidebar-springing");
        QVERIFY2(test::waitUntil([&] { return sidebar->width() == endWidth; }), qPrintable(QString::number(sidebar->width())));
        QVERIFY(test::waitUntil([&] { return m_view->mainContent()->x() == endWidth; }));
        motion::setOverride(std::nullopt);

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

    // The split divider fades into its active look on hover and springs
    // back to the default split on a double-click (saved at once).
    void splitDividerHoverAndReset()
    {
        motion::setOverride(true);
        QWidget host;
        host.resize(40, 400);
        auto *divider = new SplitDividerHandle(&host);
        divider->setContainerWidth(1200);
        divider->setFraction(0.7);
        divider->setGeometry(10, 0, divider->width(), 400);
        QList<double> fractions;
        connect(divider, &SplitDividerHandle::fractionChanged, this, [&](double f) { fractions.append(f); });
        host.show();
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QCoreApplication::sendEvent(divider, &enter);
        QVERIFY(divider->isActive());
        QVERIFY(test::waitUntil([&] { return divider->activeProgress() == 1.0; }));
        QTest::mouseDClick(divider, Qt::LeftButton);
        QCOMPARE(FlowWorkspaceLayout::storedSplitFraction(), 0.55);
        QVERIFY(test::waitUntil([&] { return divider->fraction() == 0.55; }));
        QVERIFY(fractions.size() > 1); // it moved through the way back
        QCOMPARE(fractions.last(), 0.55);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(divider, &leave);
        QVERIFY(test::waitUntil([&] { return divider->activeProgress() == 0.0; }));

        // With motion off the reset lands at once.
        motion::setOverride(false);
        divider->setFraction(0.7);
        QTest::mouseDClick(divider, Qt::LeftButton);
        QCOMPARE(divider->fraction(), 0.55);
        motion::setOverride(std::nullopt);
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
        motion::setOverride(true);
        m_view->model().showAIPanel = true;
        m_view->model().showCommentsPanel = true;
        m_view->model().setSplitView(true);
        m_scheduler->runPosted();
        QVERIFY(m_view->currentLayout().inlineAI);
        QVERIFY(m_view->currentLayout().inlineComments);
        // Both panels come in from the trailing edge, fading in, and end
        // drawn directly in their places.
        auto *ai = m_view->findChild<AIChatPanel *>();
        QVERIFY(ai && ai->isVisible());
        QVERIFY(test::waitUntil([&] { return motion::ControlEffect::of(ai)->opacity() > 0.5; }));
        shoot("panels-entering");
        QVERIFY(test::waitUntil([&] { return motion::ControlEffect::of(ai)->opacity() == 1.0; }));
        QVERIFY(!motion::ControlEffect::of(ai)->isEnabled());
        QCOMPARE(ai->geometry().right(), m_view->width() - 1);
        motion::setOverride(std::nullopt);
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
