// The dashboard's layers driven through the model with hand-run services:
// palette commands, the share sheet's fenced code requests, the alerts and
// their follow-ups, the start page, the welcome tour, library links and the
// join dialog's code check.
#include "dashboard/CommandPaletteActions.h"
#include "dashboard/DashboardAlerts.h"
#include "dashboard/DashboardModel.h"
#include "dashboard/DashboardOverlays.h"

#include "core/Constants.h"
#include "formats/CustomTemplateStore.h"
#include "platform/NotificationCenter.h"
#include "support/TestHome.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace qs;
using namespace qs::test;
using dashboard::AlertKind;

namespace {

SavedFlow flow(const QString &name, int minutesAgo = 0)
{
    SavedFlow f;
    f.name = name;
    f.format = QStringLiteral("Policy");
    f.lastModified = QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo);
    return f;
}

QStringList ids(const QList<CommandPaletteState::CommandAction> &actions)
{
    QStringList out;
    for (const auto &a : actions)
        out << a.id;
    return out;
}

struct Scheduled {
    int ms = 0;
    QPointer<QObject> context;
    std::function<void()> work;
};

} // namespace

class DashboardLayersTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    QList<DashboardModel::FlowListCompletion> m_fetches;
    QList<bool> m_fetchForced;
    QList<Scheduled> m_scheduled;
    QList<std::pair<SavedFlow, DashboardFlowOps::Done>> m_deletes;
    std::optional<SavedFlow> m_importRead;
    bool m_listHolds = false;
    QList<SavedFlow> m_saved;
    QList<std::function<void()>> m_syncs;
    QList<QUuid> m_openedDocs;
    QSet<QString> m_seenTours;
    QString m_startupTab;
    std::function<void()> m_preferencesChanged;
    bool m_offline = false;
    std::optional<QString> m_uid = QStringLiteral("user-1");

    std::unique_ptr<DashboardModel> makeModel()
    {
        DashboardModel::Services s;
        s.fetchFlows = [this](bool force, DashboardModel::FlowListCompletion done) {
            m_fetchForced.append(force);
            m_fetches.append(std::move(done));
        };
        s.pendingSyncIds = [] { return QSet<QUuid>(); };
        s.schedule = [this](int ms, QObject *context, std::function<void()> work) {
            m_scheduled.append({ms, context, std::move(work)});
        };
        s.userId = [this] { return m_uid; };
        s.profile = [] { return std::optional<UserProfile>(); };
        s.flowOps.canUpload = [] { return true; };
        s.flowOps.syncPendingFlows = [this](std::function<void()> done) { m_syncs.append(std::move(done)); };
        s.flowOps.deleteFlow = [this](const SavedFlow &f, DashboardFlowOps::Done done) {
            m_deletes.append({f, std::move(done)});
        };
        s.flowOps.readFlowFile = [this](const QString &) -> Result<SavedFlow> {
            if (m_importRead)
                return *m_importRead;
            return Error(QStringLiteral("FlowDocumentError"), 1, QStringLiteral("Unreadable"));
        };
        s.flowOps.flowListHolds = [this](const QUuid &, std::function<void(std::optional<bool>)> done) { done(m_listHolds); };
        s.flowOps.saveFlow = [this](const SavedFlow &f, std::optional<QString>, DashboardFlowOps::Done) { m_saved.append(f); };
        s.flowOps.generateShareCode = [](const QString &, std::function<void(std::optional<QString>, std::optional<QString>)> done) {
            done(std::nullopt, QStringLiteral("<b>Quota</b> reached"));
        };
        s.openLibraryDocument = [this](const QUuid &id) {
            m_openedDocs.append(id);
            return true;
        };
        s.startupTab = [this] { return m_startupTab; };
        s.watchAccountPreferences = [this](QObject *, std::function<void()> changed) {
            m_preferencesChanged = std::move(changed);
        };
        s.hasSeenWelcomeTour = [this](const QString &uid) { return m_seenTours.contains(uid); };
        s.markWelcomeTourSeen = [this](const QString &uid) { m_seenTours.insert(uid); };
        s.isOffline = [this] { return m_offline; };
        return std::make_unique<DashboardModel>(std::move(s));
    }

    void settle()
    {
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    void loadList(DashboardModel &model, const QList<SavedFlow> &flows)
    {
        model.loadRecentFlows();
        m_fetches.takeLast()(flows, std::nullopt);
        settle();
    }

    void fireScheduled()
    {
        const QList<Scheduled> due = std::exchange(m_scheduled, {});
        for (const Scheduled &s : due) {
            if (s.context)
                s.work();
        }
    }

    static const CommandPaletteState::CommandAction *find(const QList<CommandPaletteState::CommandAction> &list,
                                                          const QString &id)
    {
        for (const auto &a : list) {
            if (a.id == id)
                return &a;
        }
        return nullptr;
    }

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_fetches.clear();
        m_fetchForced.clear();
        m_scheduled.clear();
        m_importRead = std::nullopt;
        m_listHolds = false;
        m_saved.clear();
        m_deletes.clear();
        m_syncs.clear();
        m_openedDocs.clear();
        m_seenTours.clear();
        m_startupTab.clear();
        m_preferencesChanged = {};
        m_offline = false;
        m_uid = QStringLiteral("user-1");
        DashboardModel::forgetSessionTabState();
    }
    void cleanup() { m_home.reset(); }

    void paletteCommandsFollowOfflineAndFlows()
    {
        dashboard::PaletteHandlers none;
        QCOMPARE(ids(dashboard::commandPaletteActions(true, {}, none, QStringLiteral("Ctrl+N"))),
                 (QStringList{"new.blank", "new.policy", "new.ld", "new.pf", "import.flow", "open.guide", "settings",
                              "edit.profile"}));
        const auto online = dashboard::commandPaletteActions(false, {}, none, QStringLiteral("Ctrl+N"));
        QCOMPARE(ids(online), (QStringList{"new.blank", "new.policy", "new.ld", "new.pf", "join.shared", "open.ai",
                                           "sync.now", "import.flow", "open.guide", "settings", "edit.profile"}));
        QCOMPARE(online.first().shortcut, std::optional<QString>(QStringLiteral("Ctrl+N")));
        QCOMPARE(find(online, "open.guide")->name, QStringLiteral("Open Support"));

        // 16 flows, two of them sharing a date: 15 commands, newest first,
        // equal dates in list order.
        QList<SavedFlow> flows;
        for (int i = 0; i < 16; ++i)
            flows << flow(QStringLiteral("Round %1").arg(i), 100 - i);
        SavedFlow twin = flows.at(15);
        twin.id = QUuid::createUuid();
        twin.name = QStringLiteral("Twin");
        flows.insert(0, twin);
        QList<SavedFlow> opened;
        dashboard::PaletteHandlers h;
        h.openFlow = [&opened](const SavedFlow &f) { opened << f; };
        const auto list = dashboard::commandPaletteActions(true, flows, h, QString());
        QCOMPARE(list.size(), 8 + 15);
        QCOMPARE(list.at(8).name, QStringLiteral("Open: Twin"));
        QCOMPARE(list.at(9).name, QStringLiteral("Open: Round 15"));
        QCOMPARE(list.at(10).name, QStringLiteral("Open: Round 14"));
        QCOMPARE(list.last().name, QStringLiteral("Open: Round 2"));
        QCOMPARE(list.at(8).id, QStringLiteral("open.flow.") + twin.id.toString(QUuid::WithoutBraces).toUpper());
        QVERIFY(CommandPaletteState::nameMatches(list.at(10).name, QStringLiteral("round 14")));
        list.at(8).action();
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().id, twin.id);
    }

    void paletteCommandsActOnTheDashboard()
    {
        auto model = makeModel();
        loadList(*model, {flow(QStringLiteral("A"))});
        model->setShowCommandPalette(true);
        auto actions = model->commandPaletteActions();

        // "Sync Now" twice: one sync runs; the second returns at once.
        find(actions, "sync.now")->action();
        find(actions, "sync.now")->action();
        QCOMPARE(m_syncs.size(), 1);
        QVERIFY(model->flowOps().isManualSyncRunning());
        QVERIFY(model->flowOps().headerSyncDisabled());
        m_syncs.takeFirst()();
        settle();
        QCOMPARE(m_fetchForced.last(), true);
        m_fetches.takeLast()(QList<SavedFlow>{}, std::nullopt);
        settle();
        QVERIFY(!model->flowOps().isManualSyncRunning());

        find(actions, "open.ai")->action();
        QCOMPARE(model->activeTab(), QStringLiteral("AI"));
        QVERIFY(model->aiStarterPrompt().isEmpty());

        find(actions, "edit.profile")->action();
        QVERIFY(model->sheets().showProfileEditor());

        find(actions, "join.shared")->action();
        QVERIFY(model->showJoinFlowModal());
        QCOMPARE(model->joinConnectionMode(), FlowShareConnectionMode::online);
        QVERIFY(!model->showCommandPalette());
        // The join dialog takes the keys: the palette key does nothing.
        model->toggleCommandPalette();
        QVERIFY(!model->showCommandPalette());
        model->setShowJoinFlowModal(false);

        model->setActiveTab(QStringLiteral("Home"));
        actions = model->commandPaletteActions();
        find(actions, "new.ld")->action();
        QVERIFY(model->showDebateSetupModal());
        QCOMPARE(model->pendingDebateConfig().baseFormat, BaseDebateFormat::lincolnDouglas);
        // A second "New …" while setup is up changes nothing.
        find(actions, "new.policy")->action();
        QCOMPARE(model->pendingDebateConfig().baseFormat, BaseDebateFormat::lincolnDouglas);

        m_offline = true;
        QVERIFY(!find(model->commandPaletteActions(), "sync.now"));
        model->presentJoinFlow();
        QCOMPARE(model->joinConnectionMode(), FlowShareConnectionMode::offline);
    }

    void alertTexts_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<dashboard::AlertSubjects>("subjects");
        QTest::addColumn<QString>("title");
        QTest::addColumn<std::optional<QString>>("message");
        QTest::addColumn<QStringList>("buttons");
        dashboard::AlertSubjects named;
        named.flowToDeleteName = QStringLiteral("50% case");
        named.importedFlowName = QStringLiteral("Semis %1");
        QTest::newRow("delete") << int(AlertKind::deleteFlow) << named << "Delete Ziri"
                                << std::optional<QString>("Are you sure you want to delete '50% case'? This action "
                                                          "cannot be undone.")
                                << QStringList{"Cancel", "Delete"};
        QTest::newRow("delete without subject") << int(AlertKind::deleteFlow) << dashboard::AlertSubjects{}
                                                << "Delete Ziri" << std::optional<QString>()
                                                << QStringList{"Cancel", "Delete"};
        dashboard::AlertSubjects one;
        one.pendingBulkDeleteCount = 1;
        QTest::newRow("bulk one") << int(AlertKind::bulkDelete) << one << "Delete 1 flow?"
                                  << std::optional<QString>("This will permanently delete 1 flow. This action cannot "
                                                            "be undone.")
                                  << QStringList{"Cancel", "Delete"};
        dashboard::AlertSubjects many;
        many.pendingBulkDeleteCount = 1200;
        QTest::newRow("bulk many") << int(AlertKind::bulkDelete) << many << "Delete 1200 flows?"
                                   << std::optional<QString>("This will permanently delete 1200 flows. This action "
                                                             "cannot be undone.")
                                   << QStringList{"Cancel", "Delete"};
        QTest::newRow("import error empty") << int(AlertKind::importError) << dashboard::AlertSubjects{}
                                            << "Import Error" << std::optional<QString>() << QStringList{"OK"};
        QTest::newRow("conflict") << int(AlertKind::importConflict) << named << "Ziri Already Exists"
                                  << std::optional<QString>("A flow named 'Semis %1' already exists. Would you like "
                                                            "to replace it or import as a copy?")
                                  << QStringList{"Replace", "Import as Copy", "Cancel"};
    }
    void alertTexts()
    {
        QFETCH(int, kind);
        QFETCH(dashboard::AlertSubjects, subjects);
        QFETCH(QString, title);
        QFETCH(std::optional<QString>, message);
        QFETCH(QStringList, buttons);
        const dashboard::AlertContent content = dashboard::alertContent(AlertKind(kind), subjects);
        QCOMPARE(content.title, title);
        QCOMPARE(content.message, message);
        QStringList titles;
        for (const auto &b : content.buttons)
            titles << b.title;
        QCOMPARE(titles, buttons);
    }

    void alertButtonsStartTheirFollowUps()
    {
        auto model = makeModel();
        const SavedFlow a = flow(QStringLiteral("A"));
        const SavedFlow b = flow(QStringLiteral("B"));
        loadList(*model, {a, b, a});
        DashboardAlerts &alerts = model->alerts();

        // Delete clears the subject at once; a failure keeps the list and
        // raises "Error" with the server's text or the fallback.
        alerts.confirmDelete(b);
        alerts.press(AlertKind::deleteFlow, 1);
        QVERIFY(!alerts.isShown(AlertKind::deleteFlow));
        QVERIFY(!alerts.flowToDelete());
        QCOMPARE(m_deletes.size(), 1);
        m_deletes.takeFirst().second(false, std::nullopt);
        settle();
        QCOMPARE(model->recentFlows().size(), 3);
        QVERIFY(alerts.isShown(AlertKind::error));
        QCOMPARE(alerts.content(AlertKind::error).message, std::optional<QString>("Failed to delete flow"));
        alerts.press(AlertKind::error, 0);

        // A success removes every entry with that id.
        alerts.confirmDelete(a);
        alerts.press(AlertKind::deleteFlow, 1);
        m_deletes.takeFirst().second(true, std::nullopt);
        settle();
        QCOMPARE(model->recentFlows().size(), 1);
        QCOMPARE(model->recentFlows().first().id, b.id);

        // Cancel deletes nothing; "Delete" without a subject deletes nothing.
        alerts.confirmDelete(b);
        alerts.press(AlertKind::deleteFlow, 0);
        QVERIFY(m_deletes.isEmpty());
        alerts.press(AlertKind::deleteFlow, 1); // no longer shown
        QVERIFY(m_deletes.isEmpty());

        // The action bar's Delete asks about the selected flows; Cancel
        // deletes nothing, Delete runs the flow operations' bulk deletion.
        model->flowOps().toggleMultiSelectMode();
        model->flowOps().toggleFlowSelection(b);
        model->deleteSelectedFlows();
        QVERIFY(alerts.isShown(AlertKind::bulkDelete));
        QCOMPARE(alerts.content(AlertKind::bulkDelete).title, QStringLiteral("Delete 1 flow?"));
        alerts.press(AlertKind::bulkDelete, 0);
        QVERIFY(m_deletes.isEmpty());
        model->deleteSelectedFlows();
        alerts.press(AlertKind::bulkDelete, 1);
        QCOMPARE(m_deletes.size(), 1);
        QCOMPARE(m_deletes.first().first.id, b.id);
        m_deletes.takeFirst().second(true, std::nullopt);
        settle();
        QVERIFY(!model->isMultiSelectMode());
        QVERIFY(model->recentFlows().isEmpty());

        // The import's conflict and errors come from the flow operations;
        // "Import as Copy" saves under a new id, "Cancel" drops the flow.
        m_importRead = a;
        m_listHolds = true;
        model->flowOps().importFlowFile(QStringLiteral("/tmp/a.flow"));
        settle();
        QVERIFY(alerts.isShown(AlertKind::importConflict));
        QCOMPARE(alerts.content(AlertKind::importConflict).message,
                 std::optional<QString>(DashboardFlowOps::importConflictMessage(QStringLiteral("A"))));
        alerts.press(AlertKind::importConflict, 1);
        QCOMPARE(m_saved.size(), 1);
        QVERIFY(m_saved.first().id != a.id);
        QCOMPARE(m_saved.first().name, QStringLiteral("A (Copy)"));
        model->flowOps().importFlowFile(QStringLiteral("/tmp/a.flow"));
        settle();
        alerts.press(AlertKind::importConflict, 2);
        QVERIFY(!alerts.importedFlow());
        QVERIFY(!model->flowOps().importedFlow());
        QCOMPARE(m_saved.size(), 1);
        m_importRead = std::nullopt;
        model->flowOps().importFlowFile(QStringLiteral("/tmp/bad.flow"));
        settle();
        QVERIFY(alerts.isShown(AlertKind::importError));
        QCOMPARE(alerts.content(AlertKind::importError).message, std::optional<QString>("Unreadable"));
        alerts.press(AlertKind::importError, 0);
        QCOMPARE(alerts.content(AlertKind::importError).message, std::optional<QString>());

        // A share code that cannot be had closes the dialog; "Share Error"
        // follows after the hand-over.
        model->flowOps().presentShare(b);
        model->flowOps().generateShareCode();
        settle();
        QVERIFY(!model->flowOps().showShareModal());
        QVERIFY(!alerts.isShown(AlertKind::shareError));
        fireScheduled();
        QVERIFY(alerts.isShown(AlertKind::shareError));
        QCOMPARE(alerts.content(AlertKind::shareError).message, std::optional<QString>("<b>Quota</b> reached"));

        // A failed flow creation reaches the "Error" alert.
        emit model->errorRaised(QStringLiteral("Failed to create flow"));
        QVERIFY(alerts.isShown(AlertKind::error));
        QCOMPARE(alerts.content(AlertKind::error).message, std::optional<QString>("Failed to create flow"));

        // A hand-over scheduled before the dashboard went is dropped.
        model->flowOps().presentShare(flow(QStringLiteral("Gone")));
        model->flowOps().openFlowForOfflineSharing();
        QVERIFY(!m_scheduled.isEmpty());
        model.reset();
        fireScheduled();
    }

    void overlayOrder()
    {
        dashboard::OverlayFlags all;
        all.showDebateSetupModal = all.isCreatingFlow = all.showCommandPalette = all.showDashboardTemplateEditor =
            all.showWelcomeTour = all.showCoachInfoPopup = all.showJoinFlowModal = true;
        using O = dashboard::Overlay;
        QCOMPARE(dashboard::presentOverlays(all), (QList<O>{O::debateSetup, O::busy, O::commandPalette,
                                                            O::templateEditor, O::welcomeTour, O::joinFlow}));
        all.hasCoachInfoPost = true;
        QCOMPARE(dashboard::presentOverlays(all).at(5), O::coachInfo);
        dashboard::OverlayFlags fading;
        fading.showDebateSetupModal = true;
        fading.isCreatingFlow = true;
        QCOMPARE(dashboard::presentOverlays(fading), (QList<O>{O::debateSetup, O::busy}));
    }

    void templateEditorStoresAndCloses()
    {
        auto model = makeModel();
        CustomFlowTemplate made;
        made.name = QStringLiteral("Worlds");
        made.columns = {QStringLiteral("PM"), QStringLiteral("LO")};
        model->presentTemplateEditor(made);
        QVERIFY(model->showDashboardTemplateEditor());
        QCOMPARE(model->dashboardEditingTemplate()->name, QStringLiteral("Worlds"));
        model->templateEditorSaved(made);
        QVERIFY(!model->showDashboardTemplateEditor());
        QVERIFY(!model->dashboardEditingTemplate());
        QVERIFY(CustomTemplateStore::shared().templateWithId(made.id));

        model->presentTemplateEditor(made);
        model->templateEditorDeleted(made.id);
        QVERIFY(!model->showDashboardTemplateEditor());
        QVERIFY(!CustomTemplateStore::shared().templateWithId(made.id));

        // Cancel leaves the store alone.
        model->presentTemplateEditor();
        QVERIFY(!model->dashboardEditingTemplate());
        model->closeTemplateEditor();
        QVERIFY(!model->showDashboardTemplateEditor());
    }

    void startPageOncePerAccount()
    {
        m_startupTab = QStringLiteral("Calendar");
        {
            auto model = makeModel();
            model->appear();
            QCOMPARE(model->activeTab(), QStringLiteral("Calendar"));
            model->setActiveTab(QStringLiteral("Library"));
        }
        // Coming back (a flow was closed): the last page, not the start page.
        {
            auto model = makeModel();
            model->appear();
            QCOMPARE(model->activeTab(), QStringLiteral("Library"));
        }
        // Only "YourFlows" and "Calendar" apply.
        DashboardModel::forgetSessionTabState();
        m_startupTab = QStringLiteral("Settings");
        auto model = makeModel();
        model->appear();
        QCOMPARE(model->activeTab(), QStringLiteral("Home"));
        // A start page arriving later still applies while on "Home" ...
        m_startupTab = QStringLiteral("YourFlows");
        QVERIFY(m_preferencesChanged);
        m_preferencesChanged();
        QCOMPARE(model->activeTab(), QStringLiteral("YourFlows"));
        // ... but not once the user moved on.
        model->setActiveTab(QStringLiteral("AI"));
        m_startupTab = QStringLiteral("Calendar");
        m_preferencesChanged();
        QCOMPARE(model->activeTab(), QStringLiteral("AI"));
    }

    void welcomeTourIsMarkedWhenShown()
    {
        auto model = makeModel();
        model->appear();
        QCOMPARE(m_scheduled.size(), 1);
        QCOMPARE(m_scheduled.first().ms, DashboardModel::kWelcomeTourDelayMs);
        // Leaving before the delay ends does not use the tour up.
        QVERIFY(m_seenTours.isEmpty());
        model.reset();
        fireScheduled();
        QVERIFY(m_seenTours.isEmpty());

        model = makeModel();
        model->appear();
        fireScheduled();
        QVERIFY(model->showWelcomeTour());
        QVERIFY(m_seenTours.contains(QStringLiteral("user-1")));
        model = makeModel();
        model->appear();
        QVERIFY(m_scheduled.isEmpty());

        // Without a user id nothing is scheduled.
        m_uid.reset();
        model = makeModel();
        model->appear();
        QVERIFY(m_scheduled.isEmpty());
    }

    void returnKeyYieldsToEverySurface()
    {
        auto model = makeModel();
        QVERIFY(model->heroReturnKeyActive());
        const QList<std::pair<std::function<void()>, std::function<void()>>> surfaces{
            {[&] { model->setShowCommandPalette(true); }, [&] { model->setShowCommandPalette(false); }},
            {[&] { model->presentNewFlow(); }, [&] { model->finishDebateSetup(false, model->pendingDebateConfig()); }},
            {[&] { model->setShowJoinFlowModal(true); }, [&] { model->setShowJoinFlowModal(false); }},
            {[&] { model->flowOps().presentShare(flow(QStringLiteral("A"))); },
             [&] { model->flowOps().setShowShareModal(false); }},
            {[&] { model->flowOps().setShowShareHub(true); }, [&] { model->flowOps().setShowShareHub(false); }},
            {[&] { model->sheets().setShowProfileEditor(true); }, [&] { model->sheets().setShowProfileEditor(false); }},
            {[&] { model->setShowWelcomeTour(true); }, [&] { model->setShowWelcomeTour(false); }},
            {[&] { model->presentTemplateEditor(); }, [&] { model->closeTemplateEditor(); }},
        };
        for (const auto &[open, close] : surfaces) {
            open();
            QVERIFY(!model->heroReturnKeyActive());
            close();
            QVERIFY(model->heroReturnKeyActive());
        }
    }

    void messageNotificationsOpenTheTeamPage()
    {
        auto model = makeModel();
        NotificationCenter &center = NotificationCenter::defaultCenter();
        center.post(Notifications::qsOpenMessages, QStringLiteral("conversation-1"));
        settle();
        QCOMPARE(model->activeTab(), QStringLiteral("Team"));
        model->setActiveTab(QStringLiteral("Home"));
        center.post(Notifications::qsOpenMessages);
        settle();
        QCOMPARE(model->activeTab(), QStringLiteral("Team"));
    }

    void libraryLinksAlwaysShowTheLibrary()
    {
        auto model = makeModel();
        NotificationCenter &center = NotificationCenter::defaultCenter();
        center.post(Notifications::qsOpenPrepLibraryDoc);
        settle();
        QCOMPARE(model->activeTab(), QStringLiteral("Library"));
        QVERIFY(m_openedDocs.isEmpty());

        model->setActiveTab(QStringLiteral("Home"));
        center.post(Notifications::qsOpenPrepLibraryDoc, {}, {{QStringLiteral("docID"), QStringLiteral("not-a-uuid")}});
        settle();
        QCOMPARE(model->activeTab(), QStringLiteral("Library"));
        QVERIFY(m_openedDocs.isEmpty());

        const QUuid id = QUuid::createUuid();
        center.post(Notifications::qsOpenPrepLibraryDoc, {}, {{QStringLiteral("docID"), id.toString(QUuid::WithoutBraces)}});
        settle();
        QCOMPARE(m_openedDocs, QList<QUuid>{id});
    }

};

QTEST_MAIN(DashboardLayersTest)
#include "tst_dashboardlayers.moc"
