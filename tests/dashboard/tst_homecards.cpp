// What the flows pages derive from their state: the sync chip, the metrics
// and their bar charts, a flow row's owner, format, status, collaborators
// and menu, the scope chips and the selection's action bar.
#include "dashboard/DashboardMetrics.h"
#include "dashboard/DashboardPalette.h"
#include "dashboard/DashboardRules.h"
#include "dashboard/FlowRowRules.h"
#include "dashboard/FlowsPageControls.h"

#include <QTest>

using namespace qs;
using namespace qs::dashboard;

namespace {

const QTimeZone kBerlin(QByteArrayLiteral("Europe/Berlin"));

QDateTime berlin(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), kBerlin);
}

SavedFlow flowAt(const QDateTime &modified, const QString &status = QStringLiteral("Draft"))
{
    SavedFlow f;
    f.id = QUuid::createUuid();
    f.name = QStringLiteral("Round");
    f.lastModified = modified.toUTC();
    f.status = status;
    return f;
}

QList<FlowCollaborator> collaborators(const QStringList &names)
{
    QList<FlowCollaborator> list;
    for (const QString &name : names)
        list.append({QStringLiteral("id-") + name, name});
    return list;
}

} // namespace

class HomeCardsTest : public QObject {
    Q_OBJECT

private slots:
    // ---- sync chip ----

    void chipFollowsOfflineAndSyncStatus_data()
    {
        QTest::addColumn<bool>("offline");
        QTest::addColumn<SyncStatus>("status");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("help");
        QTest::addColumn<int>("click");
        QTest::addColumn<bool>("indicator");
        const QString offlineHelp =
            QStringLiteral("Offline — edits save locally and sync when you reconnect. Click to retry now.");
        const int probe = int(ChipClick::probe), sync = int(ChipClick::sync), none = int(ChipClick::none);
        QTest::newRow("offline beats pending") << true << SyncStatus::pending(4) << "Offline" << offlineHelp << probe
                                               << false;
        QTest::newRow("offline status while online") << false << SyncStatus::offline() << "Offline" << offlineHelp
                                                     << probe << false;
        QTest::newRow("one pending") << false << SyncStatus::pending(1) << "1 pending"
                                     << "1 flow waiting to sync. Click to sync now." << sync << false;
        QTest::newRow("two pending") << false << SyncStatus::pending(2) << "2 pending"
                                     << "2 flows waiting to sync. Click to sync now." << sync << false;
        QTest::newRow("zero pending is plural") << false << SyncStatus::pending(0) << "0 pending"
                                                << "0 flows waiting to sync. Click to sync now." << sync << false;
        QTest::newRow("error") << false << SyncStatus::error(QStringLiteral("Server busy")) << "Sync issue"
                               << "Server busy — click to retry." << sync << false;
        QTest::newRow("error without message") << false << SyncStatus::error(QString()) << "Sync issue"
                                               << " — click to retry." << sync << false;
        QTest::newRow("synced") << false << SyncStatus::synced() << "Synced" << "All flows synced. Click to refresh."
                                << sync << false;
        QTest::newRow("syncing") << false << SyncStatus::syncing() << "Syncing…" << QString() << none << true;
    }
    void chipFollowsOfflineAndSyncStatus()
    {
        QFETCH(bool, offline);
        QFETCH(SyncStatus, status);
        const SyncChip chip = syncChip(offline, status, false);
        QTEST(chip.text, "text");
        QTEST(chip.help, "help");
        QTEST(int(chip.click), "click");
        QTEST(chip.indicator, "indicator");
    }

    void syncedChipIsDimmedWhileTheListWorks()
    {
        const SyncChip busy = syncChip(false, SyncStatus::synced(), true);
        QVERIFY(!busy.enabled);
        QCOMPARE(busy.opacity, 0.5);
        const SyncChip idle = syncChip(false, SyncStatus::synced(), false);
        QVERIFY(idle.enabled);
        QCOMPARE(idle.opacity, 1.0);
        // Only "Synced" dims: a pending count stays clickable while the list loads.
        QVERIFY(syncChip(false, SyncStatus::pending(2), true).enabled);
    }

    // ---- metrics ----

    void dayDistanceCountsCalendarDays_data()
    {
        QTest::addColumn<QDateTime>("edited");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<qint64>("days");
        QTest::newRow("23:59 yesterday at 00:01") << berlin(2026, 12, 15, 23, 59) << berlin(2026, 12, 16, 0, 1)
                                                  << qint64(1);
        QTest::newRow("00:01 at 23:59 the same day") << berlin(2026, 12, 16, 0, 1) << berlin(2026, 12, 16, 23, 59)
                                                     << qint64(0);
        // 24 hours apart across the spring change, yet two calendar days.
        QTest::newRow("spring forward") << berlin(2026, 3, 28, 23, 30) << berlin(2026, 3, 30, 0, 30) << qint64(2);
        // Almost 25 hours within one long autumn day.
        QTest::newRow("fall back") << berlin(2026, 10, 25, 0, 10) << berlin(2026, 10, 25, 23, 50) << qint64(0);
        QTest::newRow("tomorrow") << berlin(2026, 12, 17, 9, 0) << berlin(2026, 12, 16, 9, 0) << qint64(-1);
    }
    void dayDistanceCountsCalendarDays()
    {
        QFETCH(QDateTime, edited);
        QFETCH(QDateTime, now);
        QTEST(dayDistance(edited.toUTC(), now.toUTC(), kBerlin), "days");
    }

    void metricsOfNoFlows()
    {
        const QList<DashboardMetric> metrics = dashboardMetrics({}, berlin(2026, 12, 16, 12, 0), kBerlin);
        QCOMPARE(metrics.size(), 3);
        QCOMPARE(metrics[0].value, QStringLiteral("0"));
        QCOMPARE(metrics[0].caption, QStringLiteral("flows in your library"));
        QCOMPARE(metrics[1].caption, QStringLiteral("flows edited in the last 7 days"));
        QCOMPARE(metrics[2].caption, QStringLiteral("No active rounds"));
        QVERIFY(!metrics[2].points.has_value());
        QCOMPARE(*metrics[0].points, QList<double>(10, 0.0));
        QCOMPARE(*metrics[1].points, QList<double>(7, 0.0));
        // Flat charts: minimum bars, the first one highlighted.
        const QList<SparklineBar> bars = sparklineBars(*metrics[0].points, 76, 30);
        QCOMPARE(bars.first().rect.height(), 4.0);
        QVERIFY(bars.first().highlighted);
        QVERIFY(!bars.last().highlighted);
    }

    void bucketsByCalendarDay()
    {
        const QDateTime now = berlin(2026, 12, 16, 0, 1);
        const QList<SavedFlow> flows{
            flowAt(berlin(2026, 12, 16, 0, 0)),  // today
            flowAt(berlin(2026, 12, 15, 23, 59)), // yesterday, two minutes ago
            flowAt(berlin(2026, 12, 9, 12, 0)),  // seven days: not this week, bucket 2
            flowAt(berlin(2026, 12, 7, 12, 0)),  // nine days: bucket 0
            flowAt(berlin(2026, 9, 1, 12, 0)),   // long ago: bucket 0
            flowAt(berlin(2026, 12, 18, 8, 0)),  // later than today: last bucket only
        };
        QCOMPARE(weeklyFlowsCount(flows, now.toUTC(), kBerlin), 2);
        QCOMPARE(recentActivitySparkline(flows, now.toUTC(), kBerlin),
                 (QList<double>{1.0, 0, 0.5, 0, 0, 0, 0, 0, 0.5, 1.0}));
        QCOMPARE(weeklyActivitySparkline(flows, now.toUTC(), kBerlin), (QList<double>{0, 0, 0, 0, 0, 1.0, 1.0}));
        // Equal tallest buckets: the earlier one is highlighted.
        const QList<SparklineBar> bars = sparklineBars(recentActivitySparkline(flows, now.toUTC(), kBerlin), 76, 30);
        QVERIFY(bars[0].highlighted);
        QVERIFY(!bars[9].highlighted);
        QCOMPARE(bars[9].rect.height(), 30.0);
        QCOMPARE(bars[1].rect.height(), 4.0);
    }

    void sparklineBarWidths()
    {
        QCOMPARE(sparklineBars(QList<double>(10, 1), 76, 30).first().rect.width(), 4.9);
        QVERIFY(qAbs(sparklineBars(QList<double>(7, 1), 76, 30).first().rect.width() - 58.0 / 7.0) < 1e-9);
        // Never thinner than 3, and bars stand 3 apart from the leading edge.
        const QList<SparklineBar> crowded = sparklineBars(QList<double>(30, 2.0), 76, 30);
        QCOMPARE(crowded.first().rect.width(), 3.0);
        QCOMPARE(crowded[1].rect.left(), 6.0);
        QCOMPARE(crowded[1].rect.height(), 30.0); // clamped to 1
    }

    void sharedAndLiveCaption_data()
    {
        QTest::addColumn<int>("live");
        QTest::addColumn<int>("shared");
        QTest::addColumn<QString>("caption");
        QTest::newRow("none") << 0 << 0 << "No active rounds";
        QTest::newRow("live only") << 2 << 0 << "2 live";
        QTest::newRow("shared only") << 0 << 3 << "3 shared";
        QTest::newRow("both") << 1 << 3 << "1 live · 3 shared";
    }
    void sharedAndLiveCaption()
    {
        QFETCH(int, live);
        QFETCH(int, shared);
        QTEST(activeRoundsCaption(live, shared), "caption");
    }

    void sharedAndLiveCounts()
    {
        const QDateTime now = berlin(2026, 12, 16, 12, 0);
        SavedFlow onlyListed = flowAt(now);
        onlyListed.sharedWith = QStringList{QStringLiteral("u2")};
        SavedFlow emptyList = flowAt(now, QStringLiteral("LIVE round"));
        emptyList.sharedWith = QStringList{};
        SavedFlow otherCase = flowAt(now, QStringLiteral("deliverable")); // "live" inside a word
        otherCase.accessType = QStringLiteral("Shared");                   // wrong case: not shared
        const QList<SavedFlow> flows{onlyListed, emptyList, otherCase};
        QCOMPARE(sharedFlowsCount(flows), 1);
        QCOMPARE(liveRoundsCount(flows), 2);
        QCOMPARE(dashboardMetrics(flows, now, kBerlin)[2].caption, QStringLiteral("2 live · 1 shared"));
    }

    // ---- flow row ----

    void collaboratorAvatars()
    {
        SavedFlow flow = flowAt(berlin(2026, 12, 16, 12, 0));
        flow.isShared = true;
        flow.collaborators = collaborators({QStringLiteral(" alpha "), QStringLiteral("alpha"), QString(),
                                            QStringLiteral("beta gamma")});
        const QStringList names = collaboratorNames(flow);
        QCOMPARE(names, (QStringList{QStringLiteral("alpha"), QStringLiteral("beta gamma")}));
        QCOMPARE(avatarInitials(names[0]), QStringLiteral("AL"));
        QCOMPARE(avatarInitials(names[1]), QStringLiteral("BG"));
        QCOMPARE(collaboratorOverflow(flow), 1); // four listed, whatever their names
        QCOMPARE(collaboratorStackWidth(int(names.size()), true), 2 * 18 + 24);

        flow.collaborators = collaborators({"a1", "b2", "c3", "d4", "e5"});
        QCOMPARE(collaboratorNames(flow).size(), 5);
        QCOMPARE(collaboratorOverflow(flow), 2);
        QCOMPARE(collaboratorStackWidth(5, true), 78);

        // Canonically equal spellings are one person.
        flow.collaborators = collaborators({QStringLiteral("Zo\u00EB"), QStringLiteral("Zoe\u0308")});
        QCOMPARE(collaboratorNames(flow).size(), 1);

        // Not shared in any way: no names, even with a collaborator list.
        flow.isShared = false;
        QVERIFY(collaboratorNames(flow).isEmpty());
    }

    void sharedWithUserShowsTheOwner()
    {
        SavedFlow flow = flowAt(berlin(2026, 12, 16, 12, 0));
        flow.accessType = QStringLiteral("shared");
        flow.ownerDisplayName = QStringLiteral("Coach Kim");
        flow.sharedWith = QStringList{"a", "b", "c", "d"};
        QCOMPARE(collaboratorNames(flow), QStringList{QStringLiteral("Coach Kim")});
        QCOMPARE(collaboratorOverflow(flow), 4);
        QCOMPARE(ownerLabel(flow), QStringLiteral("Coach Kim"));
        flow.accessType = QStringLiteral("Shared");
        QCOMPARE(ownerLabel(flow), QStringLiteral("You"));
        flow.accessType = QStringLiteral("shared");
        flow.ownerDisplayName = QString();
        QCOMPARE(ownerLabel(flow), QStringLiteral("You"));
    }

    void initialsAndAvatarColours_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("A") << "A" << "A" << QColor(31, 111, 235);
        QTest::newRow("abc") << "abc" << "AB" << QColor(190, 18, 60);
        QTest::newRow("alpha") << "alpha" << "AL" << QColor(15, 118, 110);
        QTest::newRow("empty") << "" << "" << QColor(31, 111, 235);
        QTest::newRow("three words") << "alpha beta gamma" << "AB" << avatarColor("alpha beta gamma");
        QTest::newRow("x") << "x" << "X" << avatarColor("x");
        QTest::newRow("tabs do not split") << "ab\tcd" << "AB" << avatarColor("ab\tcd");
        QTest::newRow("combining mark stays whole") << "e\u0301va" << "E\u0301V" << avatarColor("e\u0301va");
        QTest::newRow("full upper-casing") << "\u00DFa" << "SSA" << avatarColor("\u00DFa");
    }
    void initialsAndAvatarColours()
    {
        QFETCH(QString, name);
        QTEST(avatarInitials(name), "initials");
        QTEST(avatarColor(name), "colour");
    }

    void formatAndStatus()
    {
        QCOMPARE(formatDisplay(QStringLiteral("lincoln-douglas")), QStringLiteral("Lincoln-Douglas"));
        QCOMPARE(formatDisplay(QStringLiteral("Worlds")), QStringLiteral("Worlds"));
        QCOMPARE(formatShortCode(QStringLiteral("Public Forum")), std::optional<QString>(QStringLiteral("PF")));
        QCOMPARE(formatShortCode(QStringLiteral("Congress")), std::optional<QString>(QStringLiteral("CON")));
        QCOMPARE(formatShortCode(QStringLiteral("Worlds")), std::nullopt);
        QCOMPARE(monogramTint(QStringLiteral("Policy")).deep, DashboardPalette::teal());

        SavedFlow live = flowAt(QDateTime::currentDateTimeUtc(), QStringLiteral("Live"));
        QCOMPARE(statusBadge(live, true)->text, QStringLiteral("Pending")); // pending wins
        QCOMPARE(statusBadge(live, false)->text, QStringLiteral("Live"));
        SavedFlow blank = flowAt(QDateTime::currentDateTimeUtc(), QStringLiteral("  \n"));
        QVERIFY(!statusBadge(blank, false));
        QCOMPARE(plainStatus(blank), QStringLiteral("Draft"));
    }

    void rowMenuFollowsTheActionsGiven()
    {
        const auto labels = [](const QList<RowMenuItem> &items) {
            QStringList out;
            for (const RowMenuItem &item : items)
                out << (item.action == RowAction::divider ? QStringLiteral("|") : item.label);
            return out;
        };
        QCOMPARE(labels(rowMenuItems({})), (QStringList{"Share Ziri", "Add to Team Prep", "Duplicate Ziri",
                                                        "Star Ziri", "|", "Delete Ziri"}));
        QCOMPARE(labels(rowMenuItems({true})).at(3), QStringLiteral("Unstar"));
        QCOMPARE(labels(rowMenuItems({false, false, false, false})),
                 (QStringList{"Share Ziri", "|", "Delete Ziri"}));
        QVERIFY(rowMenuItems({}).last().destructive);
    }

    // ---- scope chips and action bar ----

    void scopeChipCounts()
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        SavedFlow starred = flowAt(now);
        SavedFlow shared = flowAt(now);
        shared.isShared = true;
        const QSet<QString> pins{idText(starred.id), idText(QUuid::createUuid())}; // one star of a gone flow
        const QList<ScopeChip> chips = scopeChips({starred, shared}, pins, QStringLiteral("Starred"));
        QCOMPARE(chips.size(), 3);
        QCOMPARE(chips[0].count, std::nullopt);
        QCOMPARE(chips[1].count, std::optional<int>(1));
        QCOMPARE(chips[2].count, std::optional<int>(1));
        QVERIFY(chips[1].selected && !chips[0].selected && !chips[2].selected);
    }

    void actionBarStates()
    {
        QVERIFY(!actionBarState(true, 0, false, false, 0).visible); // last flow deselected
        QVERIFY(!actionBarState(false, 3, false, false, 0).visible);
        const ActionBarState idle = actionBarState(true, 1, false, false, 0);
        QVERIFY(idle.visible && idle.buttonsEnabled);
        QCOMPARE(idle.status, QStringLiteral("1 selected"));
        const ActionBarState deleting = actionBarState(true, 5, true, false, 4);
        QCOMPARE(deleting.status, QStringLiteral("Deleting 4…"));
        QVERIFY(!deleting.buttonsEnabled);
        const ActionBarState exporting = actionBarState(true, 5, false, true, 0);
        QCOMPARE(exporting.status, QStringLiteral("5 selected"));
        QVERIFY(!exporting.buttonsEnabled);
    }
};

QTEST_GUILESS_MAIN(HomeCardsTest)
#include "tst_homecards.moc"
