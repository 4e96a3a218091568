// The flows pages' widgets over a model with hand-run services: the sync
// chip's clicks and the one manual sync, a row's quick actions and menu,
// the scope chips, the tournament info cards and the coach popup.
#include "dashboard/DashboardModel.h"
#include "dashboard/views/CoachInfoPopup.h"
#include "dashboard/views/DashboardHomePage.h"
#include "dashboard/views/DashboardMetricsGrid.h"
#include "dashboard/views/DashboardOverlayLayer.h"
#include "dashboard/views/FlowListItemModel.h"
#include "dashboard/views/DashboardView.h"
#include "dashboard/views/FlowRowDelegate.h"
#include "dashboard/views/MultiSelectActionBar.h"
#include "dashboard/views/NewFlowButton.h"
#include "dashboard/views/PaintedButton.h"
#include "dashboard/views/SyncStatusChip.h"
#include "dashboard/views/TemplatesSection.h"
#include "formats/CustomTemplateStore.h"
#include "dashboard/views/TeamHomeInfoSection.h"
#include "dashboard/views/YourFlowsToolbar.h"
#include "platform/views/Motion.h"
#include "platform/views/Popover.h"
#include "support/TestHome.h"
#include "support/Wait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace qs;
using namespace qs::test;

namespace {

SavedFlow flow(const QString &name, int minutesAgo, const QString &format = QStringLiteral("Policy"))
{
    SavedFlow f;
    f.id = QUuid::createUuid();
    f.name = name;
    f.format = format;
    f.lastModified = QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo);
    return f;
}

TeamPost post(const QString &id, const std::optional<QString> &title, const std::optional<QString> &body = {},
              const std::optional<QString> &author = {})
{
    TeamPost p;
    p.id = id;
    p.title = title;
    p.body = body;
    p.createdByName = author;
    p.createdAt = QDateTime::currentDateTimeUtc().addSecs(-3600);
    return p;
}

} // namespace

class HomePageViewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    QList<DashboardModel::FlowListCompletion> m_fetches;
    QList<dashboard::TeamPostsCompletion> m_postFetches;
    QList<std::function<void()>> m_uploads;
    QList<SavedFlow> m_deleted;
    QStringList m_shareCodeRequests;
    std::optional<UserProfile> m_profile;

    std::unique_ptr<DashboardView> makeView(int width, int height)
    {
        DashboardModel::Services services;
        services.fetchFlows = [this](bool, DashboardModel::FlowListCompletion done) { m_fetches.append(std::move(done)); };
        services.pendingSyncIds = [] { return QSet<QUuid>(); };
        services.schedule = [](int, QObject *context, std::function<void()> work) {
            QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
        };
        services.userId = [] { return std::optional<QString>(QStringLiteral("user-1")); };
        services.profile = [this] { return m_profile; };
        services.flowOps.fetchTeamPosts = [this](dashboard::TeamPostsCompletion done) {
            m_postFetches.append(std::move(done));
        };
        services.flowOps.canUpload = [] { return true; };
        services.flowOps.syncPendingFlows = [this](std::function<void()> done) { m_uploads.append(std::move(done)); };
        services.flowOps.deleteFlow = [this](const SavedFlow &flow, DashboardFlowOps::Done) { m_deleted.append(flow); };
        services.flowOps.generateShareCode = [this](const QString &id, auto) { m_shareCodeRequests.append(id); };
        auto view = std::make_unique<DashboardView>([](const SavedFlow &) {}, [](const QString &) {},
                                                    [](const SavedFlow &) {}, new DashboardModel(std::move(services)));
        view->resize(width, height);
        view->show();
        QCoreApplication::processEvents();
        return view;
    }

    void answer(const QList<SavedFlow> &flows)
    {
        m_fetches.takeFirst()(flows, std::nullopt);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    void answerPosts(const QList<TeamPost> &posts)
    {
        for (auto &done : m_postFetches)
            done(posts, std::nullopt);
        m_postFetches.clear();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    QList<SavedFlow> someFlows()
    {
        SavedFlow shared = flow(QStringLiteral("Semifinal vs Lincoln East"), 90, QStringLiteral("Public Forum"));
        shared.sharedWith = QStringList{QStringLiteral("u2")};
        shared.collaborators = QList<FlowCollaborator>{{QStringLiteral("u2"), QStringLiteral("Maya Chen")},
                                                       {QStringLiteral("u3"), QStringLiteral("Jordan Park")},
                                                       {QStringLiteral("u4"), QStringLiteral("Sam Ortiz")},
                                                       {QStringLiteral("u5"), QStringLiteral("Ari Bell")}};
        SavedFlow live = flow(QStringLiteral("Quarters prep"), 60 * 30, QStringLiteral("Lincoln-Douglas"));
        live.status = QStringLiteral("Live");
        SavedFlow theirs = flow(QStringLiteral("Scrimmage notes"), 60 * 24 * 3, QStringLiteral("Congress"));
        theirs.accessType = QStringLiteral("shared");
        theirs.ownerDisplayName = QStringLiteral("Coach Rivera");
        return {flow(QStringLiteral("Round 3 — Aff vs Harrison"), 12), shared, live, theirs,
                flow(QStringLiteral("Novice practice"), 60 * 24 * 9, QStringLiteral("Worlds"))};
    }

    // Saves what the page shows when QS_DASHBOARD_SHOTS names a folder.
    void shoot(QWidget &view, const QString &name)
    {
        const QString folder = qEnvironmentVariable("QS_DASHBOARD_SHOTS");
        if (!folder.isEmpty())
            QVERIFY(view.grab().save(folder + u'/' + name + QStringLiteral(".png")));
    }

private slots:
    // The new-flow button's plus and chevron turn with its menu, landing at
    // once with reduced motion and on the spring otherwise.
    void newFlowButtonTurnsWithItsMenu()
    {
        for (const bool moving : {false, true}) {
            motion::setOverride(moving);
            NewFlowButton button;
            button.show();
            QVERIFY(QTest::qWaitForWindowExposed(&button));
            button.setMenuOpen(true);
            QTRY_COMPARE(button.turn(), 1.0);
            button.setMenuOpen(false);
            QTRY_COMPARE(button.turn(), 0.0);
        }
        motion::setOverride(false); // as the other cases expect
    }

    void initTestCase()
    {
        motion::setOverride(false); // end states at once
    }

    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_fetches.clear();
        m_postFetches.clear();
        m_uploads.clear();
        m_deleted.clear();
        m_shareCodeRequests.clear();
        m_profile = UserProfile{};
        m_profile->displayName = QStringLiteral("Ana Li");
        m_profile->teamId = QStringLiteral("team-1");
        DashboardModel::forgetSessionTabState();
        DashboardFlowOps::forgetCoachInfoChecksForTesting();
    }
    void cleanup() { m_home.reset(); }

    void chipClicksProbeOrSync()
    {
        SyncStatusChip chip;
        QSignalSpy probes(&chip, &SyncStatusChip::probeRequested);
        QSignalSpy syncs(&chip, &SyncStatusChip::syncRequested);
        chip.setChip(dashboard::syncChip(true, SyncStatus::pending(3), false));
        chip.show();
        QTest::mouseClick(&chip, Qt::LeftButton);
        QCOMPARE(probes.size(), 1);
        QCOMPARE(syncs.size(), 0);
        chip.setChip(dashboard::syncChip(false, SyncStatus::pending(3), false));
        QTest::mouseClick(&chip, Qt::LeftButton);
        QCOMPARE(syncs.size(), 1);
        chip.setChip(dashboard::syncChip(false, SyncStatus::syncing(), false));
        QVERIFY(!chip.isEnabled());
        QVERIFY(chip.toolTip().isEmpty());
        QTest::mouseClick(&chip, Qt::LeftButton);
        QCOMPARE(syncs.size(), 1);
    }

    void chipSyncRunsTheOneManualSync()
    {
        auto view = makeView(1100, 650);
        answer(someFlows());
        DashboardHomePage *page = view->homePage();
        DashboardFlowOps &ops = view->model().flowOps();
        // Two clicks while one runs: one upload; the chip is disabled meanwhile.
        emit page->syncChip()->syncRequested();
        emit page->syncChip()->syncRequested();
        QCOMPARE(m_uploads.size(), 1);
        QVERIFY(ops.isManualSyncRunning());
        QVERIFY(!page->syncChip()->isEnabled());
        m_uploads.takeFirst()(); // the upload is done: the list reloads
        QCoreApplication::processEvents();
        QCOMPARE(m_fetches.size(), 1);
        answer(someFlows());
        QVERIFY(!ops.isManualSyncRunning());
        // The palette's "Sync Now" runs the same operation.
        for (const auto &action : view->model().commandPaletteActions()) {
            if (action.id == QLatin1String("sync.now"))
                action.action();
        }
        QCOMPARE(m_uploads.size(), 1);
        QVERIFY(ops.isManualSyncRunning());
    }

    void rowQuickActionsAndMenu()
    {
        auto view = makeView(1800, 1100);
        answer(someFlows());
        view->model().setActiveTab(QStringLiteral("YourFlows"));
        QCoreApplication::processEvents();
        DashboardHomePage *page = view->homePage();
        QListView *list = page->flowListView();
        const QModelIndex first = list->model()->index(0, 0);
        const QRect rect = list->visualRect(first);
        const FlowRowDelegate::Geometry g = FlowRowDelegate::geometry(rect, false);

        // Share opens the one share dialog for the row's flow.
        const SavedFlow firstFlow = first.data(FlowListItemModel::FlowRole).value<SavedFlow>();
        QSignalSpy opens(page, &DashboardHomePage::openFlow);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, g.share.center());
        QCoreApplication::processEvents();
        QVERIFY(view->model().flowOps().flowToShare().has_value());
        QCOMPARE(view->model().flowOps().flowToShare()->id, firstFlow.id);
        QVERIFY(view->shareDialog());
        QVERIFY(view->shareDialog()->isVisible());
        shoot(*view, QStringLiteral("share-dialog-1800x1100"));
        auto *generate = view->shareDialog()->findChild<QAbstractButton *>(QStringLiteral("dashboard.shareModal.generate"));
        QVERIFY(generate);
        generate->click();
        QCOMPARE(m_shareCodeRequests, QStringList{dashboard::idText(firstFlow.id)});
        view->model().flowOps().setShowShareModal(false);
        QVERIFY(waitUntil([&] { return !view->shareDialog(); }));
        QCOMPARE(opens.size(), 0);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, g.name.center());
        QCOMPARE(opens.size(), 1);
        QCOMPARE(opens.first().first().value<SavedFlow>().id, firstFlow.id);

        QTest::mouseMove(list->viewport(), list->visualRect(list->model()->index(1, 0)).center());
        QCoreApplication::processEvents();
        shoot(*view, QStringLiteral("flows-hovered-row"));

        // Tooltips: the quick actions', the collaborators' names, the badge's help.
        QCOMPARE(FlowRowDelegate::toolTipAt(rect, first, g.star.center()), QStringLiteral("Star"));
        const QModelIndex sharedRow = list->model()->index(1, 0);
        const QRect sharedRect = list->visualRect(sharedRow);
        const FlowRowDelegate::Geometry sg = FlowRowDelegate::geometry(sharedRect, false);
        QCOMPARE(FlowRowDelegate::toolTipAt(sharedRect, sharedRow, sg.collaborators.topLeft() + QPoint(5, 26)),
                 QStringLiteral("Maya Chen, Jordan Park, Sam Ortiz, Ari Bell"));
        const QModelIndex liveRow = list->model()->index(2, 0);
        const QRect liveRect = list->visualRect(liveRow);
        QCOMPARE(FlowRowDelegate::toolTipAt(liveRect, liveRow,
                                            FlowRowDelegate::geometry(liveRect, false).status.center()),
                 QStringLiteral("Round in progress"));

        // The header's selection button hands selection mode to the flow operations.
        PaintedButton *select = page->findChild<PaintedButton *>(QStringLiteral("SelectModeButton"));
        QVERIFY(select && select->isVisible());
        QCOMPARE(select->toolTip(), QStringLiteral("Select multiple flows to delete or export"));
        QVERIFY(!page->findChild<PaintedButton *>(QStringLiteral("SelectAllButton"))->isVisible());
        select->click();
        QVERIFY(view->model().isMultiSelectMode());
        QVERIFY(page->findChild<PaintedButton *>(QStringLiteral("SelectAllButton"))->isVisible());
        select->click();
        QVERIFY(!view->model().isMultiSelectMode());

        // The more-actions button opens the row menu; its last item deletes.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, g.more.center());
        Popover *menu = page->findChild<Popover *>(QStringLiteral("FlowRowMenu"));
        QVERIFY(menu);
        QStringList labels;
        for (PaintedButton *item : menu->findChildren<PaintedButton *>(QStringLiteral("RowMenuItem")))
            labels << item->accessibleName();
        QCOMPARE(labels, (QStringList{"Share Ziri", "Add to Team Prep", "Duplicate Ziri", "Star Ziri", "Delete Ziri"}));
        menu->findChildren<PaintedButton *>(QStringLiteral("RowMenuItem")).last()->click();
        QVERIFY(waitUntil([&] { return !page->findChild<Popover *>(QStringLiteral("FlowRowMenu")); }));
        // Delete asks first, through the one alert, then runs the one deletion.
        DashboardAlerts &alerts = view->model().alerts();
        QVERIFY(alerts.isShown(dashboard::AlertKind::deleteFlow));
        QCOMPARE(alerts.flowToDelete()->id, firstFlow.id);
        QVERIFY(m_deleted.isEmpty());
        alerts.press(dashboard::AlertKind::deleteFlow, 1);
        QCOMPARE(m_deleted.size(), 1);
        QCOMPARE(m_deleted.first().id, firstFlow.id);

        // The star stars the row's flow, for this account.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, g.star.center());
        QCOMPARE(view->model().pinnedFlowIds(), QStringList{dashboard::idText(firstFlow.id)});
        QCOMPARE(opens.size(), 1);
    }

    void selectionBarAndDialogsOnScreen_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("laptop") << QSize(1100, 650);
        QTest::newRow("desktop") << QSize(1800, 1100);
    }
    void selectionBarAndDialogsOnScreen()
    {
        QFETCH(QSize, size);
        const QString suffix = QStringLiteral("-%1x%2").arg(size.width()).arg(size.height());
        auto view = makeView(size.width(), size.height());
        answer(someFlows());
        view->model().setActiveTab(QStringLiteral("YourFlows"));
        QCoreApplication::processEvents();
        DashboardHomePage *page = view->homePage();
        DashboardFlowOps &ops = view->model().flowOps();
        QListView *list = page->flowListView();

        // Rows picked in selection mode reach the bar through the operations.
        ops.toggleMultiSelectMode();
        QCoreApplication::processEvents();
        for (int row : {0, 1})
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualRect(list->model()->index(row, 0)).center());
        QCOMPARE(view->model().selectedFlowIds().size(), 2);
        QVERIFY(page->actionBar()->isVisible());
        QCOMPARE(page->actionBar()->state().status, QStringLiteral("2 selected"));
        QVERIFY(page->actionBar()->state().buttonsEnabled);
        shoot(*view, QStringLiteral("action-bar") + suffix);

        // Its Delete asks, then the bar shows the bulk deletion running.
        view->model().deleteSelectedFlows();
        view->model().alerts().press(dashboard::AlertKind::bulkDelete, 1);
        QCOMPARE(m_deleted.size(), 2);
        QVERIFY(ops.isBulkDeleting());
        QCOMPARE(page->actionBar()->state().status, QStringLiteral("Deleting 2…"));
        QVERIFY(!page->actionBar()->state().buttonsEnabled);

        // The share hub, and its join row handing over to the one join dialog.
        view->presentShareHub();
        QVERIFY(view->shareHub());
        QCoreApplication::processEvents();
        shoot(*view, QStringLiteral("share-hub") + suffix);
        view->shareHub()->findChild<QAbstractButton *>(QStringLiteral("dashboard.shareHub.join"))->click();
        QVERIFY(!ops.showShareHub());
        QVERIFY(waitUntil([&] { return view->joinDialog() != nullptr; }));
        QVERIFY(!view->shareHub());
        QVERIFY(view->overlayLayer()->shownOverlays().contains(dashboard::Overlay::joinFlow));
        QCoreApplication::processEvents();
        shoot(*view, QStringLiteral("join-dialog") + suffix);
    }

    void scopeChipsAndMetricsOnTheFlowsPage()
    {
        auto view = makeView(1100, 650);
        answer(someFlows());
        view->model().setActiveTab(QStringLiteral("YourFlows"));
        QCoreApplication::processEvents();
        DashboardHomePage *page = view->homePage();
        QVERIFY(page->toolbar()->isVisible());
        QVERIFY(!page->teamInfoSection()->isVisible());
        QCOMPARE(page->metricsGrid()->cards().size(), 3);
        QCOMPARE(page->metricsGrid()->cards().at(0)->metric().value, QStringLiteral("5"));
        QCOMPARE(page->metricsGrid()->cards().at(2)->metric().caption, QStringLiteral("1 live · 2 shared"));
        shoot(*view, QStringLiteral("flows-1100x650"));
        view->resize(1800, 1100);
        QCoreApplication::processEvents();
        shoot(*view, QStringLiteral("flows-1800x1100"));

        QTest::mouseClick(page->toolbar()->joinButton(), Qt::LeftButton);
        QVERIFY(view->model().showJoinFlowModal());
        QTest::mouseClick(page->toolbar()->chipButtons().at(2), Qt::LeftButton);
        QCOMPARE(view->model().yourFlowsScope(), QStringLiteral("Shared"));
        QCOMPARE(view->model().filteredFlows().size(), 2);
    }

    void tournamentInfoCards()
    {
        m_profile->isCoach = true; // no popup over the page
        auto view = makeView(1800, 1100);
        answer(someFlows());
        TeamHomeInfoSection *section = view->homePage()->teamInfoSection();
        QVERIFY(section->isVisible());
        QVERIFY(section->showsSpinner());
        QVERIFY(!m_postFetches.isEmpty());
        QList<TeamPost> posts;
        posts << post("p1", QStringLiteral("Regionals: bus leaves 6:40"), QStringLiteral("Bring <b>tubs</b>."),
                      QStringLiteral("Coach Rivera"));
        posts << post("p2", std::nullopt) << post("p3", QString()) << post("p4", QStringLiteral("Judges"))
              << post("p5", QStringLiteral("Five")) << post("p6", QStringLiteral("Six"));
        answerPosts(posts);
        QVERIFY(!section->showsSpinner());
        QList<TournamentInfoCard *> cards = section->cards();
        QCOMPARE(cards.size(), 4);
        QCOMPARE(cards[0]->objectName(), QStringLiteral("FeaturedInfoCard"));
        QCOMPARE(cards[0]->titleLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(cards[1]->titleLabel()->text(), QStringLiteral("Update"));
        QCOMPARE(cards[2]->titleLabel()->text(), QString());
        QVERIFY(section->viewAllButton()->isVisible());
        shoot(*view, QStringLiteral("home-1800x1100"));
        view->resize(1100, 650);
        QCoreApplication::processEvents();
        shoot(*view, QStringLiteral("home-1100x650"));

        // With motion, a hidden card fades out first and then leaves.
        motion::setOverride(true);
        const QString leaving = section->cards().first()->titleLabel()->text();
        section->cards().first()->hideButton()->click();
        QCOMPARE(section->cards().first()->titleLabel()->text(), leaving); // still there while it fades
        QTRY_VERIFY(section->cards().first()->titleLabel()->text() != leaving);
        QCOMPARE(section->cards().size(), 4);
        motion::setOverride(false);

        // Hiding everything leaves the caught-up note; "View all" stays.
        for (int i = 0; i < 5; ++i) {
            QVERIFY(!section->cards().isEmpty());
            section->cards().first()->hideButton()->click();
            QCoreApplication::processEvents();
        }
        QVERIFY(section->cards().isEmpty());
        QCOMPARE(section->messageLabel()->text(),
                 QStringLiteral("You’re all caught up. Hidden updates remain available in Team Hub."));
        QVERIFY(section->viewAllButton()->isVisible());

        // Coming back to Home fetches again; the hidden posts stay hidden.
        QVERIFY(m_postFetches.isEmpty());
        view->model().setActiveTab(QStringLiteral("YourFlows"));
        view->model().setActiveTab(QStringLiteral("Home"));
        QCOMPARE(m_postFetches.size(), 1);
        answerPosts(posts);
        QVERIFY(section->cards().isEmpty());
    }

    void customTemplateCardsHaveTheirMenu()
    {
        CustomTemplateStore &store = CustomTemplateStore::shared();
        store.activateUser(QStringLiteral("user-1"), std::nullopt);
        CustomFlowTemplate mine;
        mine.name = QStringLiteral("my custom");
        mine.columns = QStringList{"1AC", "1NC", "2AC"};
        store.upsert(mine);
        const QUuid id = store.templates().first().id;

        auto view = makeView(1100, 650);
        TemplatesSection *section = view->homePage()->templatesSection();
        QList<TemplateCard *> cards = section->cards();
        QCOMPARE(cards.size(), 5);
        QCOMPARE(cards[0]->toolTip(), QStringLiteral("New Blank"));
        QCOMPARE(cards[4]->templateInfo().subtitle, QStringLiteral("3 columns · Custom"));
        QCOMPARE(cards[4]->templateInfo().abbreviation, QStringLiteral("MC"));
        QVERIFY(!section->openMenuFor(cards[1])); // built-in: no menu

        // Edit opens the dashboard's template editor on that template.
        QWidget *menu = section->openMenuFor(cards[4]);
        QVERIFY(menu);
        QList<PaintedButton *> items = menu->findChildren<PaintedButton *>(QStringLiteral("TemplateMenuItem"));
        QCOMPARE(items.size(), 2);
        QCOMPARE(items[0]->accessibleName(), QStringLiteral("Edit Template…"));
        items[0]->click();
        QVERIFY(view->model().showDashboardTemplateEditor());
        QCOMPARE(view->model().dashboardEditingTemplate()->id, id);
        QVERIFY(view->overlayLayer()->overlayWidget(dashboard::Overlay::templateEditor));
        view->model().closeTemplateEditor();
        // The create card always asks for a new template.
        section->createCard()->click();
        QVERIFY(view->model().showDashboardTemplateEditor());
        QVERIFY(!view->model().dashboardEditingTemplate().has_value());
        view->model().closeTemplateEditor();

        // Deleting removes the card at once, without a question.
        items = section->openMenuFor(section->cards()[4])->findChildren<PaintedButton *>(
            QStringLiteral("TemplateMenuItem"));
        items[1]->click();
        QCoreApplication::processEvents();
        QVERIFY(store.templates().isEmpty());
        QCOMPARE(section->cards().size(), 4);
    }

    void coachPopupShowsThePostAndDismisses()
    {
        auto view = makeView(1100, 650);
        answer(someFlows());
        // The appearance's check and the section's load share the held fetches.
        QVERIFY(!m_postFetches.isEmpty());
        answerPosts({post("p1", std::nullopt, QString(), QStringLiteral("Coach Rivera"))});
        QVERIFY(waitUntil([&] { return view->coachInfoPopup() != nullptr; }));
        // Shown at the coach layer of the overlays.
        QVERIFY(view->overlayLayer()->shownOverlays().contains(dashboard::Overlay::coachInfo));
        auto *popup = qobject_cast<CoachInfoPopup *>(view->coachInfoPopup());
        QVERIFY(popup);
        QCOMPARE(popup->titleLabel()->text(), QStringLiteral("Update"));
        QVERIFY(!popup->bodyLabel());
        QCOMPARE(popup->authorLabel()->text(), QStringLiteral("from Coach Rivera"));
        shoot(*view, QStringLiteral("popup-1100x650"));

        QTest::mouseClick(popup->card(), Qt::LeftButton, {}, QPoint(5, 5)); // inside the card: nothing
        QVERIFY(view->model().flowOps().showCoachInfoPopup());
        QTest::mouseClick(popup, Qt::LeftButton, {}, QPoint(3, 3)); // the backdrop: "Not now"
        QVERIFY(!view->model().flowOps().showCoachInfoPopup());
        QVERIFY(!view->coachInfoPopup());
    }
};

QTEST_MAIN(HomePageViewTest)
#include "tst_homepageview.moc"
