#include "ManualScheduler.h"
#include "StubEditorServices.h"

#include "flow/ActiveFlowSessionCoordinator.h"
#include "flow/FlowDocPaneModel.h"
#include "flow/FlowWorkAreaModel.h"
#include "flow/FlowWorkspaceLayout.h"
#include "flow/NearbyFlowSessionManager.h"
#include "flow/views/FlowDocPane.h"
#include "flow/views/FlowGridArea.h"
#include "flow/views/FlowMainContent.h"
#include "flow/views/FlowNavigationControls.h"
#include "flow/views/FlowStatusIndicators.h"
#include "flow/views/FlowView.h"
#include "flow/views/SidebarQuickActions.h"
#include "flow/views/SpeechDocumentEditor.h"
#include "flow/views/PageSheet.h"
#include "flow/views/SpeechPagesCanvas.h"
#include "richtext/views/SpeechDocListTextView.h"
#include "richtext/views/PasteAwareTextView.h"
#include "flow/views/SplitDividerHandle.h"
#include "flow/views/ZoomableScrollView.h"
#include "platform/views/Motion.h"
#include "richtext/views/DocFindBar.h"
#include "support/TestHome.h"
#include "DocLibraryStandIn.h"
#include "support/Wait.h"

#include <QLineEdit>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>

#include <memory>

using namespace qs;
using namespace qs::test;

namespace {

using Library = StandInDocLibrary;

SavedFlow roundFlow()
{
    SavedFlow flow;
    flow.name = QStringLiteral("Semifinal — Jefferson vs. Adams");
    flow.format = QStringLiteral("PF");
    flow.customSegments = QStringList{QStringLiteral("Pro Constructive"), QStringLiteral("Con Constructive"),
                                      QStringLiteral("Pro Rebuttal"), QStringLiteral("Con Rebuttal")};
    flow.flowData = {
        {QStringLiteral("C1: Aid builds capacity"), QStringLiteral("Turn: dependency"), QString(), QString()},
        {QStringLiteral("C2: Aid saves lives"), QString(), QStringLiteral("Extend C2"), QString()},
    };
    return flow;
}

} // namespace

// The work area on screen: its panes per tab and split view, the keyboard
// shortcuts, find and the guest's lock card.
class WorkAreaViewTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { motion::setOverride(false); }
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_scheduler = std::make_shared<ManualScheduler>();
        m_saves = 0;
        NearbyFlowSessionManager::shared().resetForTesting();
        ActiveFlowSessionCoordinator::shared().resetForTesting();
        FlowMainContent::setDocumentLibrary(&m_library);
    }
    void cleanup()
    {
        m_view.reset();
        FlowMainContent::setDocumentLibrary(nullptr);
        ActiveFlowSessionCoordinator::shared().resetForTesting();
        m_home.reset();
    }

    void tabsAndSplitChooseThePanes()
    {
        open(QSize(1100, 650));
        FlowMainContent *main = m_view->mainContent();
        FlowWorkAreaModel &w = main->workArea();
        QVERIFY(main->grid()->isVisible());
        QVERIFY(!main->documentPane()->isVisible());
        QVERIFY(main->formatBarRow()->isVisible());
        shoot("flow-tab");

        main->grid()->setFocus();
        QTest::keyClick(main->grid(), Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(w.activeTab(), QStringLiteral("Docs"));
        QVERIFY(!main->grid()->isVisible());
        QVERIFY(main->documentPane()->isVisible());
        QVERIFY(!main->formatBarRow()->isVisible());
        QCOMPARE(main->documentPane()->geometry().width(), main->width());
        // The speech document opens at its top.
        auto *speech = main->documentPane()->findChild<SpeechPagesCanvas *>();
        QVERIFY(speech);
        QCoreApplication::processEvents();
        const QScrollBar *bar = speech->scrollView()->verticalScrollBar();
        QCOMPARE(bar->value(), bar->minimum());
        shoot("docs-tab");

        main->documentPane()->setFocus();
        QTest::keyClick(main->documentPane(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(w.isSplitView());
        QVERIFY(m_view->model().isSplitView);
        QVERIFY(main->grid()->isVisible());
        QVERIFY(main->documentPane()->isVisible());
        QVERIFY(main->formatBarRow()->isVisible());
        QVERIFY(!main->navigationRow()->tabs()->activeIndex()); // no tab is active in split view
        QCOMPARE(main->grid()->geometry().right() + 1 + int(FlowWorkspaceLayout::kDividerWidth),
                 main->documentPane()->geometry().left());
        shoot("split");

        // A tab pressed in split view leaves it and shows that tab alone.
        main->navigationRow()->tabs()->press(0);
        QVERIFY(!w.isSplitView());
        QCOMPARE(w.activeTab(), QStringLiteral("Ziri"));
        QVERIFY(!main->documentPane()->isVisible());
        QCOMPARE(main->grid()->geometry().width(), main->width());
    }

    // With motion the flow pane's edge springs to its split place and back,
    // the documents pane leaving once it is covered; the ends are the same
    // as without motion.
    void splitSpringsToTheSameLayout()
    {
        motion::setOverride(true);
        auto restore = qScopeGuard([] { motion::setOverride(false); });
        open(QSize(1100, 650));
        FlowMainContent *main = m_view->mainContent();
        FlowWorkAreaModel &w = main->workArea();
        w.setSplitView(true);
        // The sidebar collapses for split view meanwhile, widening the area.
        const auto target = [&] { return int(FlowWorkspaceLayout::flowPaneWidth(w.splitFraction(), main->width())); };
        QVERIFY(main->documentPane()->isVisible());
        QVERIFY(main->grid()->width() > target());
        QTest::qWait(120);
        shoot("split-spring-mid");
        QVERIFY(waitUntil([&] { return main->grid()->width() == target(); }));
        shoot("split-spring-rest");
        QCOMPARE(main->grid()->geometry().right() + 1 + int(FlowWorkspaceLayout::kDividerWidth),
                 main->documentPane()->geometry().left());
        w.setSplitView(false);
        QVERIFY(main->documentPane()->isVisible());
        QVERIFY(waitUntil([&] { return !main->documentPane()->isVisible() && main->grid()->width() == main->width(); }));

        // The select-cells toggle springs to the width of its new label.
        auto *toggle = main->findChild<SelectCellsToggleButton *>();
        QVERIFY(toggle);
        emit toggle->clicked();
        QVERIFY(toggle->isSelectionMode());
        QVERIFY(waitUntil([&] { return toggle->width() == toggle->sizeHint().width(); }));
        emit toggle->clicked();
        QVERIFY(!toggle->isSelectionMode());
        QVERIFY(waitUntil([&] { return toggle->width() == toggle->sizeHint().width(); }));
    }

    // The documents side is the speech document editor: typing reaches the
    // flow's speech document once typing pauses, and split view gives the
    // pane its compact editor without losing what was typed.
    void speechDocumentEditsReachTheFlow()
    {
        open(QSize(1100, 650));
        FlowMainContent *main = m_view->mainContent();
        main->workArea().setActiveTab(QStringLiteral("Docs"));
        auto *editor = main->documentPane()->findChild<SpeechDocumentEditor *>();
        QVERIFY(editor);
        QVERIFY(!editor->model().compact());
        QTRY_VERIFY(editor->canvas()->isEditable() && !editor->canvas()->pages().isEmpty());
        QCoreApplication::processEvents(); // the loaded pages settle before typing starts
        PageSheet *sheet = editor->canvas()->sheet(editor->canvas()->pages().first().id);
        QVERIFY(sheet);
        QTest::keyClicks(sheet->textView(), QStringLiteral("Extend the link"));
        QTRY_VERIFY_WITH_TIMEOUT(m_view->model().editableFlow().speechDocContent.value_or(QString())
                                     .contains(QStringLiteral("Extend the link")),
                                 15000);

        main->workArea().setSplitView(true);
        QCoreApplication::processEvents();
        QTRY_VERIFY(main->documentPane()->findChild<SpeechDocumentEditor *>()
                    && main->documentPane()->findChild<SpeechDocumentEditor *>()->model().compact());
        QVERIFY(m_view->model().editableFlow().speechDocContent->contains(QStringLiteral("Extend the link")));
    }

    // Ctrl+S saves exactly once wherever the focus is: through the document
    // pane (its front document too) while it is shown, else the work area.
    void saveShortcutRoutes()
    {
        open(QSize(1400, 900));
        FlowMainContent *main = m_view->mainContent();
        const FlowDocLinkedDocument doc = m_library.add(QStringLiteral("Aff case"));
        main->documentPaneModel().openDocument(doc);
        QVERIFY(m_library.sessions.contains(doc.id));
        const auto session = m_library.sessions.value(doc.id);

        FlowGridCell *cell = main->grid()->cell(0, 0);
        QVERIFY(cell);
        cell->setFocus();
        QTest::keyClick(cell, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(waitUntil([&] { return m_saves == 1; }));
        QCOMPARE(session->flushes, 1);

        main->workArea().setActiveTab(QStringLiteral("Docs"));
        QCoreApplication::processEvents();
        main->documentPane()->setFocus();
        QTest::keyClick(main->documentPane(), Qt::Key_S, Qt::ControlModifier);
        QVERIFY(waitUntil([&] { return m_saves == 2; }));
        QCOMPARE(session->flushes, 2);

        main->workArea().setSplitView(true);
        QCoreApplication::processEvents();
        cell = main->grid()->cell(0, 0);
        cell->setFocus();
        QTest::keyClick(cell, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(waitUntil([&] { return m_saves == 3; }));
        QCoreApplication::processEvents();
        QCOMPARE(m_saves, 3);
        QCOMPARE(session->flushes, 3);
    }

    void findBarFollowsTheModel()
    {
        open(QSize(1400, 900));
        FlowMainContent *main = m_view->mainContent();
        main->grid()->setFocus();
        QTest::keyClick(main->grid(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(main->findBar()->isVisible());
        auto *field = main->findBar()->findChild<QLineEdit *>();
        QVERIFY(field);
        QTest::keyClicks(field, QStringLiteral("c2"));
        QCOMPARE(main->workArea().gridFindMatches(), (QList<CellIndex>{{1, 0}, {1, 2}}));
        QCOMPARE(main->findBar()->geometry().right(), main->grid()->geometry().right() - 14);
        shoot("find");
        main->findBar()->onClose();
        QVERIFY(!main->findBar()->isVisible());
        QVERIFY(main->workArea().gridFindQuery().isEmpty());

        // With motion on the bar comes down into the same place.
        motion::setOverride(true);
        const int restY = main->grid()->geometry().top() + 10;
        QTest::keyClick(main->grid(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(main->findBar()->isVisible());
        QVERIFY(waitUntil([&] { return main->findBar()->geometry().top() == restY; }));
        motion::setOverride(false);
    }

    void guestSeesTheLockOverTheDocuments()
    {
        open(QSize(1400, 900));
        FlowMainContent *main = m_view->mainContent();
        NearbyFlowSessionManager::shared().setStateForTesting(NearbyFlowRole::Guest, NearbyFlowPhase::Connecting,
                                                              m_view->model().activeFlowSessionToken,
                                                              m_view->editableFlow().id);
        main->refresh();
        QVERIFY(main->workArea().nearbyGuestMode());
        QVERIFY(!main->grid()->gridModel().canModifyStructure); // the host keeps the structure
        QVERIFY(!main->guestLock()->isVisible());
        main->workArea().setActiveTab(QStringLiteral("Docs"));
        QVERIFY(main->guestLock()->isVisible());
        QVERIFY(main->guestLock()->testAttribute(Qt::WA_TransparentForMouseEvents));
        const QRect card = main->guestLock()->cardRect();
        QVERIFY(card.width() > 0 && card.width() <= main->guestLock()->width() - 40);
        shoot("guest-lock");
        NearbyFlowSessionManager::shared().resetForTesting();
    }

    void indicatorsAndControls()
    {
        using S = CollaborationConnectionState;
        QCOMPARE(ConnectionStatusDot::label(S::Connecting), QStringLiteral("Connecting..."));
        QCOMPARE(ConnectionStatusDot::label(S::Reconnecting), QStringLiteral("Reconnecting..."));
        QCOMPARE(ConnectionStatusDot::color(S::Connecting), ConnectionStatusDot::color(S::Reconnecting));
        QVERIFY(ConnectionStatusDot::color(S::Connected) != ConnectionStatusDot::color(S::Disconnected));
        ConnectionStatusDot dot;
        dot.setState(S::Connected);
        QCOMPARE(dot.toolTip(), QStringLiteral("Connected"));

        TabSelector tabs({QStringLiteral("Ziri"), QStringLiteral("Docs")});
        QCOMPARE(tabs.sizeHint(), QSize(184, 38));
        QCOMPARE(tabs.underlineWidth(0), 34);
        QCOMPARE(tabs.underlineWidth(1), 38);
        tabs.setCompact(true);
        QCOMPARE(tabs.sizeHint(), QSize(148, 38));
        QCOMPARE(tabs.underlineWidth(0), 30);
        QCOMPARE(tabs.underlineWidth(1), 34);

        // Outside split view the shown tab ignores a press; in split view
        // every press leaves split view first, even on the shown tab.
        QStringList chosen;
        int exits = 0;
        connect(&tabs, &TabSelector::activeTabChosen, this, [&](const QString &t) { chosen.append(t); });
        tabs.setActiveTab(QStringLiteral("Ziri"));
        tabs.press(0);
        QVERIFY(chosen.isEmpty());
        tabs.setSplitActive(true);
        tabs.onExitSplit = [&] { ++exits; };
        tabs.press(0);
        QCOMPARE(exits, 1);
        QCOMPARE(chosen, QStringList{QStringLiteral("Ziri")});
        // A click beside the label, inside the frame, presses the tab.
        tabs.setSplitActive(false);
        tabs.resize(tabs.sizeHint());
        QTest::mouseClick(&tabs, Qt::LeftButton, {}, tabs.buttonRect(1).topLeft() + QPoint(2, 2));
        QCOMPARE(chosen.last(), QStringLiteral("Docs"));

        SplitToggleButton split;
        split.setShowsText(false);
        const int symbolOnly = split.sizeHint().width();
        split.setShowsText(true);
        QVERIFY(split.sizeHint().width() > symbolOnly + 10);
        split.setSplitOn(true);
        QCOMPARE(split.toolTip(), QStringLiteral("Exit split view (Ctrl+Shift+S)"));
    }

    void screenSizes()
    {
        if (qEnvironmentVariableIsEmpty("QS_WORKAREA_SHOTS"))
            QSKIP("set QS_WORKAREA_SHOTS to a folder to write the screens");
        for (const QSize size : {QSize(1100, 650), QSize(1800, 1100)}) {
            open(size);
            m_view->mainContent()->workArea().setSplitView(false); // the last window's split is remembered
            m_scheduler->runPosted();
            const QString tag = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
            shoot(qPrintable(tag + QStringLiteral("-flow")));
            m_view->mainContent()->workArea().setActiveTab(QStringLiteral("Docs"));
            shoot(qPrintable(tag + QStringLiteral("-docs")));
            m_view->mainContent()->workArea().setSplitView(true);
            m_scheduler->runPosted();
            shoot(qPrintable(tag + QStringLiteral("-split")));
            m_view.reset();
        }
    }

private:
    void open(QSize size)
    {
        const FlowEditorServices services = stubEditorServices(
            [this](const SavedFlow &, std::optional<QString>, bool, FlowEditorServices::SaveCompletion completion) {
                ++m_saves;
                completion(true, std::nullopt);
            });
        m_view = std::make_unique<FlowView>(roundFlow(), [](const SavedFlow &) {}, services, m_scheduler);
        m_view->resize(size);
        m_view->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }

    void shoot(const char *name)
    {
        const QByteArray folder = qgetenv("QS_WORKAREA_SHOTS");
        if (folder.isEmpty())
            return;
        QCoreApplication::processEvents();
        m_view->grab().save(QString::fromUtf8(folder) + QStringLiteral("/workarea-%1.png").arg(QLatin1String(name)));
    }

    Library m_library;
    std::unique_ptr<TestHome> m_home;
    std::shared_ptr<ManualScheduler> m_scheduler;
    std::unique_ptr<FlowView> m_view;
    int m_saves = 0;
};

QTEST_MAIN(WorkAreaViewTest)
#include "tst_workareaview.moc"
