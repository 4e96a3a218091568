#pragma once

#include "core/SavedFlow.h"
#include "core/UserProfile.h"

#include <QDateTime>
#include <QSet>
#include <QStringList>
#include <QTimeZone>

#include <optional>

namespace qs::dashboard {

// ---- window structure ----

// Below this window width the sidebar is the compact one.
inline constexpr int kCompactSidebarBelow = 1360;
int sidebarWidth(int windowWidth);

// The scrolling page frame: side padding and the centred column's width.
struct ColumnLayout {
    int padding = 24;
    int column = 0;
};
ColumnLayout columnLayout(int contentWidth);

// How the home body arranges its rows for a column width W.
struct HomeRowPlan {
    int rowSpacing = 26;
    bool compact = true;           // W <= 1180
    int metricColumns = 2;         // 3 when W > 940
    bool calendarBesideTemplates = false; // W > 960
    int sideBySideSpacing = 16;
    double templatesWidth = 440;   // side by side only
    bool horizontalCalendar = false; // stacked and W > 700
};
HomeRowPlan homeRowPlan(double columnWidth);

// ---- pages ----

// Every page the dashboard knows; anything else is shown, and stored, as "Home".
const QStringList &pageIdentifiers();
QString normalizedPage(const QString &page);
bool pageShowsHeader(const QString &page);
// Pages that cover the sidebar and the content area.
bool isFullWindowPage(const QString &page);

// ---- header ----

QString greetingText(const QTime &localTime);
std::optional<QString> resolvedProfileName(const std::optional<UserProfile> &profile);
std::optional<QString> greetingName(const std::optional<QString> &resolvedName);
QString headerTitle(const QString &page, const QTime &localTime, const std::optional<QString> &greetingName);
// "WEDNESDAY · DECEMBER 16" for `now` seen in `zone`.
QString dateLine(const QDateTime &now, const QTimeZone &zone, const QLocale &locale = QLocale());

// Short relative phrase ("2 hr. ago", "in 3 min.", "1 day ago"). Within a day
// it counts elapsed time; beyond that it counts calendar days between the
// two local dates, so 23:59 yesterday is "1 day ago" at 00:01.
QString relativeDate(const QDateTime &date, const QDateTime &now, const QTimeZone &zone);

// ---- flows ----

enum class SortOption { lastModified, name, format };
QString rawValue(SortOption option);
std::optional<SortOption> sortOptionFromRaw(const QString &raw);
const QList<SortOption> &allSortOptions();

// Sorted with the flow id as the last tie-breaker, so equal keys keep one
// order from reload to reload.
QList<SavedFlow> sortFlows(QList<SavedFlow> flows, SortOption option);

bool flowMatchesSearch(const SavedFlow &flow, const QString &search);

struct FlowQuery {
    QString page = QStringLiteral("Home");
    QString scope = QStringLiteral("All");
    QSet<QString> pinnedIds; // id texts without braces
    QString search;          // the debounced text
    SortOption sort = SortOption::lastModified;
};
QString idText(const QUuid &id);
QList<SavedFlow> filteredFlows(const QList<SavedFlow> &flows, const FlowQuery &query);

// Pinned and Recent groups: only on the flow pages, with no search, with at
// least one pinned flow, and on "YourFlows" only in the "All" scope.
struct FlowGroups {
    bool grouped = false;
    QList<SavedFlow> pinned;
    QList<SavedFlow> recent; // every flow when not grouped
};
FlowGroups groupFlows(const QList<SavedFlow> &filtered, const FlowQuery &query, const QString &searchText);

enum class FlowListState { loading, list, empty };
FlowListState flowListState(bool isLoading, bool recentEmpty, bool filteredEmpty);

struct EmptyStateContent {
    QString icon;
    QString title;
    QString description;
    QString actionTitle; // empty: no action
};
EmptyStateContent emptyStateContent(const QString &page, const QString &scope, const QString &searchText);

// ---- continue card ----

struct ContinueInputs {
    QString page;
    QString searchText;
    bool multiSelect = false;
};
std::optional<SavedFlow> continueFlow(const QList<SavedFlow> &flows, const ContinueInputs &inputs);
QString heroMetaText(const SavedFlow &flow, const QDateTime &now, const QTimeZone &zone);

// ---- flow row ----

QString collaboratorsLabel(const SavedFlow &flow);
QString initials(const QString &name);

// ---- new round ----

// The untitled flow a finished round setup creates.
struct NewFlowPlan {
    QString format;
    QString side;
    QString topic;
    std::optional<QStringList> customSegments;
    std::optional<QList<qint64>> customDurations;
    std::optional<qint64> customPrepSeconds;
    int columns = 0;
};
SavedFlow newFlowFromPlan(const NewFlowPlan &plan, const QString &owner, const std::optional<QString> &ownerName,
                          const QDateTime &now);

} // namespace qs::dashboard
