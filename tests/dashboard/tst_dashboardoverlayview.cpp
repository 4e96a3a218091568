// The dashboard's overlays, alerts and gated pages on screen, over a model
// with hand-run services.
#include "dashboard/DashboardModel.h"
#include "dashboard/views/CalendarPage.h"
#include "dashboard/views/ConnectorUnavailablePage.h"
#include "dashboard/views/DashboardOverlayLayer.h"
#include "dashboard/views/DashboardPresenters.h"
#include "dashboard/views/DashboardView.h"
#include "platform/views/CommandPalette.h"
#include "support/TestHome.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

#include <memory>

using namespace qs;
using namespace qs::test;
using dashboard::Overlay;

class DashboardOverlayViewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    std::optional<UserProfile> m_profile;
    std::function<void(bool, std::optional<QString>)> m_saveDone;
    QStringList m_joins;

    std::unique_ptr<DashboardView> makeView()
    {
        DashboardModel::Services s;
        s.fetchFlows = [](bool, DashboardModel::FlowListCompletion) {};
        s.pendingSyncIds = [] { return QSet<QUuid>(); };
        s.schedule = [](int, QObject *context, std::function<void()> work) {
            QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
        };
        s.userId = [] { return std::optional<QString>(QStringLiteral("user-1")); };
        s.profile = [this] { return m_profile; };
        s.isOffline = [] { return false; };
        s.flowOps.contentActionAccountID = [] { return QStringLiteral("user-1"); };
        s.flowOps.saveFlow = [this](const SavedFlow &, std::optional<QString>, DashboardFlowOps::Done done) {
            m_saveDone = std::move(done);
        };
        s.flowOps.joinFlow = [this](const QString &code, std::function<void(Result<FlowJoinReceipt>)>) { m_joins << code; };
        auto view = std::make_unique<DashboardView>([](const SavedFlow &) {}, [](const QString &) {},
                                                    [](const SavedFlow &) {}, new DashboardModel(std::move(s)));
        view->resize(1200, 760);
        view->show();
        QCoreApplication::processEvents();
        return view;
    }

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_profile.reset();
        m_joins.clear();
        DashboardModel::forgetSessionTabState();
    }
    void cleanup() { m_home.reset(); }

    void paletteKeyOpensAndRunsCommands()
    {
        auto view = makeView();
        QVERIFY(!view->overlayLayer()->isVisible());
        QTest::keyClick(view.get(), Qt::Key_K, Qt::ControlModifier);
        auto *palette = qobject_cast<CommandPalette *>(view->overlayLayer()->overlayWidget(Overlay::commandPalette));
        QVERIFY(palette);
        QVERIFY(view->overlayLayer()->isVisible());
        QTest::keyClicks(palette->searchField(), QStringLiteral("Settings"));
        QTest::keyClick(palette->searchField(), Qt::Key_Return);
        QCoreApplication::processEvents();
        QVERIFY(!view->model().showCommandPalette());
        QCOMPARE(view->model().activeTab(), QStringLiteral("Settings"));
        QTRY_VERIFY(!view->overlayLayer()->overlayWidget(Overlay::commandPalette));
        // The search row's chip only opens it.
        view->model().setActiveTab(QStringLiteral("Home"));
        auto *chip = view->findChild<QAbstractButton *>(QStringLiteral("SidebarPaletteChip"));
        chip->click();
        QVERIFY(view->model().showCommandPalette());
        chip->click();
        QVERIFY(view->model().showCommandPalette());
        view->findChild<QAbstractButton *>(QStringLiteral("SidebarAvatar"))->click();
        QVERIFY(view->model().sheets().showProfileEditor());
        view->model().setShowCommandPalette(false);
        view->model().setActiveTab(QStringLiteral("Settings"));
        // Settings covers the content: the new-flow key is ignored there.
        QVERIFY(!view->model().presentNewFlow());
    }

    void busyIndicatorSitsAboveFadingSetup()
    {
        auto view = makeView();
        QVERIFY(view->model().presentNewFlow());
        QVERIFY(view->setupDialog());
        view->model().finishDebateSetup(true, view->model().pendingDebateConfig());
        QVERIFY(view->model().isCreatingFlow());
        QVERIFY(view->overlayLayer()->overlayWidget(Overlay::busy));
        const QObjectList stack = view->children();
        if (view->setupDialog())
            QVERIFY(stack.indexOf(view->overlayLayer()) > stack.indexOf(view->setupDialog()));
        // The failure leaves the busy indicator and raises the error alert,
        // whose text is plain text.
        m_saveDone(false, QStringLiteral("<b>Server</b> refused"));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QVERIFY(!view->overlayLayer()->overlayWidget(Overlay::busy));
        QMessageBox *box = view->alertPresenter()->box(dashboard::AlertKind::error);
        QVERIFY(box);
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QCOMPARE(box->text(), QStringLiteral("Error"));
        QCOMPARE(box->informativeText(), QStringLiteral("<b>Server</b> refused"));
        box->buttons().first()->click();
        QVERIFY(!view->model().alerts().isShown(dashboard::AlertKind::error));
    }

    void joinDialogChecksTheCodeAndIgnoresTheBackdrop()
    {
        auto view = makeView();
        view->model().presentJoinFlow();
        QWidget *join = view->overlayLayer()->overlayWidget(Overlay::joinFlow);
        QVERIFY(join);
        QTest::mouseClick(join, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(view->model().showJoinFlowModal());
        // The one join dialog sits at the join layer and runs the flow
        // operations' join; an incomplete code cannot be submitted.
        QVERIFY(join->findChild<QWidget *>(QStringLiteral("dashboard.joinFlowModal")));
        auto *field = join->findChild<QLineEdit *>(QStringLiteral("joinFlow.code"));
        auto *submit = join->findChild<QAbstractButton *>(QStringLiteral("joinFlow.submit"));
        QVERIFY(field && submit);
        QTest::keyClicks(field, QStringLiteral("12 34"));
        QVERIFY(!submit->isEnabled());
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(m_joins.isEmpty());
        field->clear();
        QTest::keyClicks(field, QStringLiteral("123456"));
        submit->click();
        QCOMPARE(m_joins, QStringList{QStringLiteral("123456")});
        // The keys for new flows and the palette do nothing meanwhile.
        QTest::keyClick(view.get(), Qt::Key_K, Qt::ControlModifier);
        QVERIFY(!view->model().showCommandPalette());
    }

    void overlaysStackByTheirOrder()
    {
        auto view = makeView();
        view->model().presentTemplateEditor();
        view->model().setShowWelcomeTour(true);
        view->model().presentJoinFlow();
        DashboardOverlayLayer *layer = view->overlayLayer();
        QCOMPARE(layer->shownOverlays(), (QList<Overlay>{Overlay::templateEditor, Overlay::welcomeTour, Overlay::joinFlow}));
        const QObjectList stack = layer->children();
        QVERIFY(stack.indexOf(layer->overlayWidget(Overlay::templateEditor))
                < stack.indexOf(layer->overlayWidget(Overlay::welcomeTour)));
        QVERIFY(stack.indexOf(layer->overlayWidget(Overlay::welcomeTour))
                < stack.indexOf(layer->overlayWidget(Overlay::joinFlow)));
        view->model().setShowJoinFlowModal(false);
        view->model().setShowWelcomeTour(false);
        view->model().closeTemplateEditor();
        QCOMPARE(layer->shownOverlays(), QList<Overlay>{});
        QTRY_VERIFY(!layer->isVisible());
    }

    void guideReplaysTheTour()
    {
        auto view = makeView();
        view->model().setActiveTab(QStringLiteral("Guide"));
        auto *replay = view->currentPage()->findChild<QAbstractButton *>();
        QVERIFY(replay);
        replay->click();
        QVERIFY(view->model().showWelcomeTour());
        QVERIFY(view->overlayLayer()->overlayWidget(Overlay::welcomeTour));
        // A full-window page chosen meanwhile stays beneath the tour.
        view->model().setActiveTab(QStringLiteral("Team"));
        const QObjectList stack = view->children();
        QVERIFY(stack.indexOf(view->overlayLayer()) > stack.indexOf(view->currentPage()));
    }

    void researchPagesFollowTheProfile()
    {
        auto view = makeView();
        view->model().setActiveTab(QStringLiteral("Tabroom"));
        QVERIFY(!qobject_cast<ConnectorUnavailablePage *>(view->currentPage()));
        UserProfile restricted;
        restricted.tabroomEnabled = false;
        m_profile = restricted;
        view->model().setActiveTab(QStringLiteral("VizizoVora"));
        auto *page = qobject_cast<ConnectorUnavailablePage *>(view->currentPage());
        QVERIFY(page);
        QCOMPARE(page->content().title, QStringLiteral("Vizizo Vora"));
        view->model().setActiveTab(QStringLiteral("OpenCaselist"));
        QVERIFY(!qobject_cast<ConnectorUnavailablePage *>(view->currentPage()));
    }

    void calendarPageIsBuiltAfresh()
    {
        auto view = makeView();
        view->model().setActiveTab(QStringLiteral("Calendar"));
        auto *calendar = qobject_cast<CalendarPage *>(view->currentPage());
        QVERIFY(calendar);
        calendar->moveMonth(3);
        view->model().setActiveTab(QStringLiteral("Home"));
        view->model().setActiveTab(QStringLiteral("Calendar"));
        calendar = qobject_cast<CalendarPage *>(view->currentPage());
        QVERIFY(calendar);
        QCOMPARE(calendar->state().monthOffset, 0);
    }
};

QTEST_MAIN(DashboardOverlayViewTest)
#include "tst_dashboardoverlayview.moc"
