// The dashboard's widgets over a model with hand-run services: Ctrl+N while
// setup is up, names as plain text, Return scoped to the dashboard, the
// sidebar width rule and the flow list's states.
#include "dashboard/DashboardModel.h"
#include "dashboard/views/ContinueHeroCard.h"
#include "dashboard/views/DashboardHomePage.h"
#include "dashboard/views/DashboardSidebar.h"
#include "dashboard/views/DashboardView.h"
#include "dashboard/views/FlowListItemModel.h"
#include "dashboard/views/SidebarButton.h"
#include "dashboard/views/TemplatesSection.h"
#include "formats/views/CustomTemplateEditorView.h"
#include "formats/views/DebateSetupView.h"
#include "support/TestHome.h"
#include "support/Wait.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>

#include <memory>

using namespace qs;
using namespace qs::test;

namespace {

SavedFlow flow(const QString &name, int minutesAgo, const QString &format = QStringLiteral("Policy"))
{
    SavedFlow f;
    f.name = name;
    f.format = format;
    f.lastModified = QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo);
    return f;
}

} // namespace

class DashboardViewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    QList<DashboardModel::FlowListCompletion> m_fetches;
    std::optional<UserProfile> m_profile;
    QList<SavedFlow> m_opened;

    DashboardModel *makeModel()
    {
        DashboardModel::Services services;
        services.fetchFlows = [this](bool, DashboardModel::FlowListCompletion done) { m_fetches.append(std::move(done)); };
        services.pendingSyncIds = [] { return QSet<QUuid>(); };
        services.schedule = [](int, QObject *context, std::function<void()> work) {
            QMetaObject::invokeMethod(context, std::move(work), Qt::QueuedConnection);
        };
        services.userId = [] { return std::optional<QString>(QStringLiteral("user-1")); };
        services.profile = [this] { return m_profile; };
        return new DashboardModel(std::move(services));
    }

    std::unique_ptr<DashboardView> makeView(int width, int height)
    {
        auto view = std::make_unique<DashboardView>(
            [this](const SavedFlow &f) { m_opened.append(f); }, [](const QString &) {}, [](const SavedFlow &) {},
            makeModel());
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

    QList<SavedFlow> someFlows()
    {
        SavedFlow shared = flow(QStringLiteral("Semifinal vs Lincoln East"), 90, QStringLiteral("Public Forum"));
        shared.sharedWith = QStringList{QStringLiteral("u2")};
        shared.collaborators = QList<FlowCollaborator>{{QStringLiteral("u2"), QStringLiteral("Maya Chen")},
                                                       {QStringLiteral("u3"), QStringLiteral("Jordan Park")}};
        return {flow(QStringLiteral("Round 3 — Aff vs Harrison"), 12), shared,
                flow(QStringLiteral("Quarters <b>prep</b>"), 60 * 30, QStringLiteral("LD")),
                flow(QStringLiteral("Novice practice"), 60 * 24 * 9)};
    }

    // Saves what the dashboard shows when QS_DASHBOARD_SHOTS names a folder.
    void shoot(QWidget &view, const QString &name)
    {
        const QString folder = qEnvironmentVariable("QS_DASHBOARD_SHOTS");
        if (!folder.isEmpty())
            QVERIFY(view.grab().save(folder + u'/' + name + QStringLiteral(".png")));
    }

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_fetches.clear();
        m_opened.clear();
        m_profile = UserProfile{};
        m_profile->displayName = QStringLiteral("<i>Ana</i> Li");
        DashboardModel::forgetSessionTabState();
    }
    void cleanup() { m_home.reset(); }

    void sidebarWidthFollowsTheWindow()
    {
        auto view = makeView(1359, 700);
        QCOMPARE(view->sidebar()->width(), 230);
        view->resize(1360, 700);
        QCoreApplication::processEvents();
        QCOMPARE(view->sidebar()->width(), 272);
    }

    void newFlowShortcutIsIgnoredWhileSetupIsUp()
    {
        auto view = makeView(1100, 650);
        view->activateWindow();
        view->setFocus();
        QTest::keyClick(view.get(), Qt::Key_N, Qt::ControlModifier);
        QVERIFY(waitUntil([&] { return view->setupDialog() != nullptr; }));
        QPointer<QWidget> first = view->setupDialog();
        QTest::keyClick(view.get(), Qt::Key_N, Qt::ControlModifier);
        QCoreApplication::processEvents();
        QCOMPARE(view->findChildren<DebateSetupView *>().size(), 1);
        QCOMPARE(view->setupDialog(), first.data());
        QVERIFY(view->model().showDebateSetupModal());
    }

    void namesAreShownAsPlainText()
    {
        auto view = makeView(1800, 1100);
        answer(someFlows());
        QLabel *name = view->sidebar()->profileName();
        QCOMPARE(name->text(), QStringLiteral("<i>Ana</i> Li"));
        QCOMPARE(name->textFormat(), Qt::PlainText);
        QLabel *title = view->homePage()->titleLabel();
        QVERIFY(title->text().endsWith(QStringLiteral(", <i>Ana</i>")));
        QCOMPARE(title->textFormat(), Qt::PlainText);
        for (QLabel *label : view->findChildren<QLabel *>()) {
            if (label->text().contains(u'<'))
                QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->text()));
        }
    }

    void returnOpensTheRecentFlowOnlyFromTheDashboard()
    {
        auto view = makeView(1100, 650);
        const QList<SavedFlow> flows = someFlows();
        answer(flows);
        QVERIFY(view->homePage()->heroCard()->isVisible());
        QCOMPARE(view->homePage()->heroCard()->flow().id, flows.first().id);

        // Typing in the search field: Return belongs to the field.
        view->sidebar()->searchField()->setFocus();
        QTest::keyClick(view->sidebar()->searchField(), Qt::Key_Return);
        QVERIFY(m_opened.isEmpty());

        view->homePage()->heroCard()->setFocus();
        QTest::keyClick(view->homePage()->heroCard(), Qt::Key_Return);
        QCOMPARE(m_opened.size(), 1);
        QCOMPARE(m_opened.first().id, flows.first().id);
    }

    void flowListStatesAndScreens()
    {
        auto view = makeView(1100, 650);
        view->model().setActiveTab(QStringLiteral("YourFlows"));
        QCoreApplication::processEvents();
        // First load running: the bare loading state.
        QVERIFY(view->homePage()->emptyState());
        QVERIFY(!view->homePage()->flowListView()->isVisible());
        answer({});
        QVERIFY(view->homePage()->emptyState());
        shoot(*view, QStringLiteral("empty-1100x650"));

        view->model().loadRecentFlows();
        answer(someFlows());
        QVERIFY(!view->homePage()->emptyState());
        QCOMPARE(view->homePage()->flowListModel()->rowCount(), 4);
        // Clicking a row opens it.
        QListView *list = view->homePage()->flowListView();
        const QRect second = list->visualRect(list->model()->index(1, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
        QCOMPARE(m_opened.size(), 1);
        QCOMPARE(m_opened.first().name, QStringLiteral("Semifinal vs Lincoln East"));
        shoot(*view, QStringLiteral("flows-1100x650"));

        // Pinned and Recent groups.
        view->model().setPinnedFlowIds({dashboard::idText(m_opened.first().id)});
        QCOMPARE(view->homePage()->flowListModel()->rowCount(), 6);
        QCOMPARE(view->homePage()->flowListModel()->items().first().title, QStringLiteral("Pinned"));

        view->resize(1800, 1100);
        QCoreApplication::processEvents();
        QCOMPARE(view->sidebar()->width(), 272);
        shoot(*view, QStringLiteral("flows-1800x1100"));
        view->model().setActiveTab(QStringLiteral("Home"));
        QCoreApplication::processEvents();
        shoot(*view, QStringLiteral("home-1800x1100"));
        view->resize(1100, 650);
        QCoreApplication::processEvents();
        shoot(*view, QStringLiteral("home-1100x650"));
    }

    void templateCardOpensRoundSetupOnce()
    {
        auto view = makeView(1100, 650);
        const QList<TemplateCard *> cards = view->homePage()->templatesSection()->cards();
        QVERIFY(cards.size() >= 4);
        QCOMPARE(cards[1]->templateInfo().id, QStringLiteral("policy"));
        QTest::mouseClick(cards[1], Qt::LeftButton);
        QVERIFY(waitUntil([&] { return view->setupDialog() != nullptr; }));
        QCOMPARE(view->model().pendingDebateConfig().baseFormat, BaseDebateFormat::policy);
        // A second card while setup is up neither resets nor duplicates it.
        QTest::mouseClick(cards[2], Qt::LeftButton);
        QCoreApplication::processEvents();
        QCOMPARE(view->model().pendingDebateConfig().baseFormat, BaseDebateFormat::policy);
        QCOMPARE(view->findChildren<DebateSetupView *>().size(), 1);
    }

    void keptAlivePagesAndFullWindowPages()
    {
        auto view = makeView(1100, 650);
        DashboardModel &model = view->model();
        model.setActiveTab(QStringLiteral("EvidenceCard"));
        QWidget *cutter = view->currentPage();
        model.setActiveTab(QStringLiteral("Library"));
        QVERIFY(view->currentPage() != cutter);
        model.setActiveTab(QStringLiteral("EvidenceCard"));
        QCOMPARE(view->currentPage(), cutter); // the same instance
        model.setActiveTab(QStringLiteral("Settings"));
        QVERIFY(!view->sidebar()->isVisible());
        model.setActiveTab(QStringLiteral("Home"));
        QVERIFY(view->sidebar()->isVisible());
        QCOMPARE(view->currentPage(), view->homePage());
    }
};

QTEST_MAIN(DashboardViewTest)
#include "tst_dashboardview.moc"
