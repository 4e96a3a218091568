// The dashboard's derived values: layout by width, header texts, relative
// dates, the flow list's order, groups and states, the continue card and the
// sidebar menu.
#include "dashboard/DashboardRules.h"
#include "dashboard/DashboardTemplates.h"
#include "dashboard/SidebarMenu.h"

#include <QTest>

using namespace qs;
using namespace qs::dashboard;

namespace {

const QTimeZone kBerlin(QByteArrayLiteral("Europe/Berlin"));

QDateTime berlin(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), kBerlin);
}

SavedFlow flow(const QString &name, const QDateTime &modified, const QString &format = QStringLiteral("Policy"))
{
    SavedFlow f;
    f.name = name;
    f.format = format;
    f.lastModified = modified.toUTC();
    return f;
}

} // namespace

class DashboardRulesTest : public QObject {
    Q_OBJECT

private slots:
    void columnLayoutByWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("padding");
        QTest::addColumn<int>("column");
        QTest::newRow("1060") << 1060 << 24 << 1012;
        QTest::newRow("1061") << 1061 << 34 << 993;
        QTest::newRow("1599") << 1599 << 34 << 1531;
        QTest::newRow("1600") << 1600 << 48 << 1504;
        QTest::newRow("1656 caps") << 1656 << 48 << 1560;
        QTest::newRow("3000 caps") << 3000 << 48 << 1560;
        QTest::newRow("900") << 900 << 24 << 852;
        QTest::newRow("700") << 700 << 24 << 652;
        QTest::newRow("below 48") << 40 << 24 << 0;
    }
    void columnLayoutByWidth()
    {
        QFETCH(int, width);
        const ColumnLayout layout = columnLayout(width);
        QTEST(layout.padding, "padding");
        QTEST(layout.column, "column");
    }

    void sidebarTurnsCompactBelow1360()
    {
        QCOMPARE(sidebarWidth(1359), 230);
        QCOMPARE(sidebarWidth(1360), 272);
        QCOMPARE(sidebarWidth(800), 230);
    }

    void homeRowPlanByColumnWidth()
    {
        // 1600 wide: W 1504 (wide spacing, 3 metric columns, templates 0.38 W).
        HomeRowPlan plan = homeRowPlan(columnLayout(1600).column);
        QCOMPARE(plan.rowSpacing, 34);
        QCOMPARE(plan.metricColumns, 3);
        QVERIFY(plan.calendarBesideTemplates);
        QCOMPARE(plan.sideBySideSpacing, 20);
        QCOMPARE(plan.templatesWidth, 0.38 * 1504);
        // 1061: W 993, compact, side by side with 16 and 440.
        plan = homeRowPlan(columnLayout(1061).column);
        QCOMPARE(plan.rowSpacing, 26);
        QCOMPARE(plan.metricColumns, 3);
        QVERIFY(plan.calendarBesideTemplates);
        QCOMPARE(plan.sideBySideSpacing, 16);
        QCOMPARE(plan.templatesWidth, 440.0);
        // 900: W 852, stacked with a horizontal calendar; 700: W 652, not horizontal.
        plan = homeRowPlan(columnLayout(900).column);
        QCOMPARE(plan.metricColumns, 2);
        QVERIFY(!plan.calendarBesideTemplates);
        QVERIFY(plan.horizontalCalendar);
        QVERIFY(!homeRowPlan(columnLayout(700).column).horizontalCalendar);
        // Exact edges.
        QCOMPARE(homeRowPlan(940).metricColumns, 2);
        QVERIFY(!homeRowPlan(960).calendarBesideTemplates);
        QVERIFY(homeRowPlan(1180).compact);
        QVERIFY(!homeRowPlan(1181).compact);
        QCOMPARE(homeRowPlan(1240).templatesWidth, 440.0);
        QVERIFY(!homeRowPlan(700).horizontalCalendar);
        QCOMPARE(homeRowPlan(3000).templatesWidth, 620.0);
    }

    void unknownPagesAreHome()
    {
        QCOMPARE(normalizedPage(QString()), QStringLiteral("Home"));
        QCOMPARE(normalizedPage(QStringLiteral("Starred")), QStringLiteral("Home"));
        QCOMPARE(normalizedPage(QStringLiteral("yourflows")), QStringLiteral("Home"));
        QCOMPARE(normalizedPage(QStringLiteral("Library")), QStringLiteral("Library"));
        QVERIFY(pageShowsHeader(QStringLiteral("YourFlows")));
        QVERIFY(pageShowsHeader(QStringLiteral("nonsense")));
        QVERIFY(!pageShowsHeader(QStringLiteral("AI")));
    }

    void greetingByHour_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("greeting");
        QTest::newRow("00:00") << QTime(0, 0) << QStringLiteral("Good morning");
        QTest::newRow("11:59") << QTime(11, 59) << QStringLiteral("Good morning");
        QTest::newRow("12:00") << QTime(12, 0) << QStringLiteral("Good afternoon");
        QTest::newRow("17:59") << QTime(17, 59) << QStringLiteral("Good afternoon");
        QTest::newRow("18:00") << QTime(18, 0) << QStringLiteral("Good evening");
    }
    void greetingByHour()
    {
        QFETCH(QTime, time);
        QTEST(greetingText(time), "greeting");
    }

    void bestAndGreetingNames_data()
    {
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("resolved"); // "-" for none
        QTest::addColumn<QString>("greeting"); // "-" for none
        QTest::newRow("trimmed") << QStringLiteral("  Ana Li \n") << QString() << QStringLiteral("Ana Li")
                                 << QStringLiteral("Ana");
        QTest::newRow("spaces fall back to e-mail") << QStringLiteral("   ") << QStringLiteral("@ana@example.org")
                                                    << QStringLiteral("ana") << QStringLiteral("ana");
        QTest::newRow("honorific kept whole") << QStringLiteral("Dr. Ana Li") << QString() << QStringLiteral("Dr. Ana Li")
                                              << QStringLiteral("Dr. Ana Li");
        QTest::newRow("honorific any case") << QStringLiteral("COACH Smith") << QString() << QStringLiteral("COACH Smith")
                                            << QStringLiteral("COACH Smith");
        QTest::newRow("initial loses its dot") << QStringLiteral("J. R. Smith") << QString()
                                               << QStringLiteral("J. R. Smith") << QStringLiteral("J");
        QTest::newRow("only dots") << QStringLiteral("...") << QString() << QStringLiteral("...") << QStringLiteral("-");
        QTest::newRow("tab is not a word break") << QStringLiteral("Ana\tLi") << QString() << QStringLiteral("Ana\tLi")
                                                 << QStringLiteral("Ana\tLi");
        QTest::newRow("markup stays text") << QStringLiteral("<b>Ana</b>") << QString() << QStringLiteral("<b>Ana</b>")
                                           << QStringLiteral("<b>Ana</b>");
        QTest::newRow("nothing") << QString() << QString() << QStringLiteral("-") << QStringLiteral("-");
    }
    void bestAndGreetingNames()
    {
        QFETCH(QString, displayName);
        QFETCH(QString, email);
        QFETCH(QString, resolved);
        QFETCH(QString, greeting);
        UserProfile profile;
        if (!displayName.isNull())
            profile.displayName = displayName;
        if (!email.isNull())
            profile.email = email;
        const std::optional<QString> best = resolvedProfileName(profile);
        QCOMPARE(best.value_or(QStringLiteral("-")), resolved);
        QCOMPARE(greetingName(best).value_or(QStringLiteral("-")), greeting);
        QCOMPARE(resolvedProfileName(std::nullopt), std::nullopt);
    }

    void headerTitleAndDateLine()
    {
        QCOMPARE(headerTitle(QStringLiteral("Home"), QTime(15, 0), QStringLiteral("Dr. Ana Li")),
                 QStringLiteral("Good afternoon, Dr. Ana Li"));
        QCOMPARE(headerTitle(QStringLiteral("YourFlows"), QTime(9, 0), std::nullopt), QStringLiteral("Good morning"));
        QCOMPARE(headerTitle(QStringLiteral("Calendar"), QTime(9, 0), QStringLiteral("Ana")), QStringLiteral("Calendar"));
        // 23:30 UTC on the 15th is already Wednesday the 16th in Berlin.
        const QDateTime now(QDate(2026, 12, 15), QTime(23, 30), Qt::UTC);
        QCOMPARE(dateLine(now, kBerlin, QLocale(QLocale::English)), QStringLiteral("WEDNESDAY · DECEMBER 16"));
        QCOMPARE(dateLine(now, QTimeZone::utc(), QLocale(QLocale::English)), QStringLiteral("TUESDAY · DECEMBER 15"));
    }

    void relativeDates_data()
    {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("text");
        const QDateTime noon = berlin(2026, 3, 10, 12, 0);
        QTest::newRow("seconds") << noon.addSecs(-20) << noon << QStringLiteral("20 sec. ago");
        QTest::newRow("minutes") << noon.addSecs(-5 * 60) << noon << QStringLiteral("5 min. ago");
        QTest::newRow("hours") << noon.addSecs(-2 * 3600 - 59) << noon << QStringLiteral("2 hr. ago");
        QTest::newRow("future") << noon.addSecs(3 * 60) << noon << QStringLiteral("in 3 min.");
        // Beyond a day, calendar days between the local dates count.
        QTest::newRow("25 h over two midnights") << berlin(2026, 3, 8, 23, 30) << berlin(2026, 3, 10, 0, 30)
                                                 << QStringLiteral("2 days ago");
        QTest::newRow("one day") << berlin(2026, 3, 9, 11, 0) << noon << QStringLiteral("1 day ago");
        // Across the spring-forward night (29 March 2026 in Berlin): still two days.
        QTest::newRow("dst") << berlin(2026, 3, 28, 12, 0) << berlin(2026, 3, 30, 11, 30) << QStringLiteral("2 days ago");
        QTest::newRow("weeks") << berlin(2026, 2, 24, 12, 0) << noon << QStringLiteral("2 wk. ago");
        QTest::newRow("months") << berlin(2025, 12, 1, 12, 0) << noon << QStringLiteral("3 mo. ago");
        QTest::newRow("years") << berlin(2024, 1, 1, 12, 0) << noon << QStringLiteral("2 yr. ago");
    }
    void relativeDates()
    {
        QFETCH(QDateTime, date);
        QFETCH(QDateTime, now);
        QTEST(relativeDate(date, now, kBerlin), "text");
    }

    void sortOptionsAreExact()
    {
        QCOMPARE(sortOptionFromRaw(QStringLiteral("Last Modified")), std::optional(SortOption::lastModified));
        QCOMPARE(sortOptionFromRaw(QStringLiteral("last modified")), std::nullopt);
        QCOMPARE(rawValue(SortOption::format), QStringLiteral("Format"));
    }

    void sortingIsTotal()
    {
        const QDateTime t = berlin(2026, 3, 10, 12, 0);
        SavedFlow a = flow(QStringLiteral("beta"), t, QStringLiteral("LD"));
        SavedFlow b = flow(QStringLiteral("Alpha"), t.addSecs(-60), QStringLiteral("ld"));
        SavedFlow c = flow(QStringLiteral("alpha"), t, QStringLiteral("Policy"));
        const QList<SavedFlow> forward{a, b, c};
        const QList<SavedFlow> backward{c, b, a};
        for (SortOption option : allSortOptions()) {
            QList<QUuid> one, two;
            for (const SavedFlow &f : sortFlows(forward, option))
                one << f.id;
            for (const SavedFlow &f : sortFlows(backward, option))
                two << f.id;
            QCOMPARE(one, two); // equal keys still give one order
        }
        const QList<SavedFlow> byFormat = sortFlows(forward, SortOption::format);
        QCOMPARE(byFormat[0].id, a.id); // LD and ld tie; the newer first
        QCOMPARE(byFormat[1].id, b.id);
        QCOMPARE(byFormat[2].id, c.id);
        QCOMPARE(sortFlows(forward, SortOption::name).last().id, a.id);
    }

    void filteringGroupingAndStates()
    {
        const QDateTime t = berlin(2026, 3, 10, 12, 0);
        SavedFlow pinned = flow(QStringLiteral("Semis vs Eagles"), t.addSecs(-3600));
        SavedFlow shared = flow(QStringLiteral("Finals"), t);
        shared.sharedWith = QStringList{QStringLiteral("u2")};
        SavedFlow plain = flow(QStringLiteral("Octos"), t.addSecs(-7200));
        const QList<SavedFlow> all{pinned, shared, plain};

        FlowQuery query;
        query.page = QStringLiteral("YourFlows");
        query.pinnedIds = {idText(pinned.id)};
        QList<SavedFlow> filtered = filteredFlows(all, query);
        QCOMPARE(filtered.size(), 3);
        FlowGroups groups = groupFlows(filtered, query, QString());
        QVERIFY(groups.grouped);
        QCOMPARE(groups.pinned.size(), 1);
        QCOMPARE(groups.recent.first().id, shared.id); // newest first, order kept

        // A search (typed, even before the debounce) and another scope ungroup.
        QVERIFY(!groupFlows(filtered, query, QStringLiteral(" ")).grouped);
        query.scope = QStringLiteral("Shared");
        filtered = filteredFlows(all, query);
        QCOMPARE(filtered.size(), 1);
        QVERIFY(!groupFlows(filtered, query, QString()).grouped);
        query.scope = QStringLiteral("Starred");
        QCOMPARE(filteredFlows(all, query).first().id, pinned.id);

        query.scope = QStringLiteral("All");
        query.search = QStringLiteral("eagles");
        QCOMPARE(filteredFlows(all, query).size(), 1);

        QCOMPARE(flowListState(true, true, true), FlowListState::loading);
        QCOMPARE(flowListState(true, false, false), FlowListState::list); // reload keeps the list
        QCOMPARE(flowListState(false, false, true), FlowListState::empty);

        const EmptyStateContent noResults = emptyStateContent(QStringLiteral("YourFlows"), QStringLiteral("All"),
                                                              QStringLiteral("zz"));
        QCOMPARE(noResults.description, QStringLiteral("No flows match \"zz\""));
        QVERIFY(noResults.actionTitle.isEmpty());
        QCOMPARE(emptyStateContent(QStringLiteral("YourFlows"), QStringLiteral("Starred"), {}).icon, QStringLiteral("star"));
        QCOMPARE(emptyStateContent(QStringLiteral("Home"), QStringLiteral("Starred"), {}).actionTitle,
                 QStringLiteral("New Ziri"));
    }

    void continueCard()
    {
        const QDateTime t = berlin(2026, 3, 10, 12, 0);
        SavedFlow first = flow(QStringLiteral("First"), t);
        SavedFlow second = flow(QStringLiteral("Second"), t);
        SavedFlow older = flow(QStringLiteral("Older"), t.addDays(-1));
        const QList<SavedFlow> flows{older, first, second};
        QCOMPARE(continueFlow(flows, {QStringLiteral("Home"), {}, false})->id, first.id); // equal dates: first listed
        QVERIFY(!continueFlow(flows, {QStringLiteral("Home"), QStringLiteral(" "), false}));
        QVERIFY(!continueFlow(flows, {QStringLiteral("YourFlows"), {}, true}));
        QVERIFY(!continueFlow(flows, {QStringLiteral("Calendar"), {}, false}));
        QVERIFY(!continueFlow({}, {QStringLiteral("Home"), {}, false}));

        SavedFlow blankFormat = flow(QStringLiteral("x"), t.addSecs(-7200), QStringLiteral("  "));
        blankFormat.sharedWith = QStringList{QStringLiteral("u2")};
        QCOMPARE(heroMetaText(blankFormat, t, kBerlin), QStringLiteral("edited 2 hr. ago · shared"));
        QCOMPARE(heroMetaText(first, t.addSecs(-600), kBerlin), QStringLiteral("Policy · edited in 10 min."));
    }

    void sidebarMenu()
    {
        SidebarMenuInputs in;
        in.activeTab = QStringLiteral("Home");
        QList<SidebarGroup> groups = menuItems(in);
        QCOMPARE(groups.size(), 5); // no team group without a team
        int active = 0;
        for (const SidebarGroup &g : groups)
            for (const SidebarEntry &e : g.entries)
                active += e.isActive;
        QCOMPARE(active, 1);

        in.activeTab = QStringLiteral("Settings");
        in.offline = true;
        in.unreadBrief = true;
        in.unreadMessages = 1250;
        UserProfile coach;
        coach.teamId = QStringLiteral("t1");
        coach.isCoach = true;
        in.profile = coach;
        groups = menuItems(in);
        QCOMPARE(groups.size(), 6);
        QCOMPARE(groups[2].heading, QStringLiteral("Team"));
        const SidebarEntry manage = groups[2].entries.first();
        QVERIFY(manage.opensCoachConsole);
        QVERIFY(!manage.isActive);
        QCOMPARE(manage.count, std::optional<int>(1250));
        const SidebarEntry ai = groups[0].entries[3];
        QVERIFY(!ai.enabled);
        QCOMPARE(ai.tooltip, QStringLiteral("AI is available when online"));
        QCOMPARE(groups[0].entries[2].count, std::optional<int>(1));

        coach.isCoach = std::nullopt;
        coach.teamName = QStringLiteral("Eagles");
        in.profile = coach;
        in.unreadMessages = 0;
        in.activeTab = QStringLiteral("Team");
        groups = menuItems(in);
        QCOMPARE(groups[2].heading, QStringLiteral("Eagles"));
        QCOMPARE(groups[2].entries.first().title, QStringLiteral("My Teams"));
        QVERIFY(groups[2].entries.first().isActive);
        QCOMPARE(groups[2].entries.first().count, std::nullopt);
    }

    void templatesAndInitials()
    {
        QCOMPARE(mockTemplates().size(), 4);
        QCOMPARE(mockTemplates().at(3).id, QStringLiteral("pf"));
        CustomFlowTemplate custom;
        custom.name = QStringLiteral("my cross ex");
        custom.columns = {QStringLiteral("1AC")};
        const QList<Template> all = dashboardTemplates({custom});
        QCOMPARE(all.size(), 5);
        QCOMPARE(all.last().subtitle, QStringLiteral("1 column · Custom"));
        QCOMPARE(all.last().abbreviation, QStringLiteral("MC"));
        QCOMPARE(customTemplateMonogram(QStringLiteral("  ")), QStringLiteral("CT"));
        QCOMPARE(initials(QStringLiteral(" alpha ")), QStringLiteral("AL"));
        QCOMPARE(initials(QStringLiteral("beta gamma")), QStringLiteral("BG"));
        QCOMPARE(initials(QString()), QString());
    }
};

QTEST_GUILESS_MAIN(DashboardRulesTest)
#include "tst_dashboardrules.moc"
