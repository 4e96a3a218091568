#include "DashboardRules.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>

namespace qs::dashboard {

int sidebarWidth(int windowWidth)
{
    return windowWidth < kCompactSidebarBelow ? 230 : 272;
}

ColumnLayout columnLayout(int contentWidth)
{
    ColumnLayout layout;
    layout.padding = contentWidth >= 1600 ? 48 : (contentWidth > 1060 ? 34 : 24);
    layout.column = std::clamp(contentWidth - 2 * layout.padding, 0, 1560);
    return layout;
}

HomeRowPlan homeRowPlan(double w)
{
    HomeRowPlan plan;
    plan.compact = w <= 1180;
    plan.rowSpacing = plan.compact ? 26 : 34;
    plan.metricColumns = w > 940 ? 3 : 2;
    plan.calendarBesideTemplates = w > 960;
    plan.sideBySideSpacing = plan.compact ? 16 : 20;
    plan.templatesWidth = w > 1240 ? std::min(0.38 * w, 620.0) : 440.0;
    plan.horizontalCalendar = !plan.calendarBesideTemplates && w > 700;
    return plan;
}

const QStringList &pageIdentifiers()
{
    static const QStringList pages{
        QStringLiteral("Home"),       QStringLiteral("YourFlows"),    QStringLiteral("Calendar"),
        QStringLiteral("Library"),    QStringLiteral("OpenCaselist"), QStringLiteral("YourRounds"),
        QStringLiteral("Tabroom"),    QStringLiteral("VizizoVora"),   QStringLiteral("BreakCalc"),
        QStringLiteral("Guide"),      QStringLiteral("AI"),           QStringLiteral("EvidenceCard"),
        QStringLiteral("Team"),       QStringLiteral("Settings")};
    return pages;
}

QString normalizedPage(const QString &page)
{
    return pageIdentifiers().contains(page) ? page : QStringLiteral("Home");
}

bool pageShowsHeader(const QString &page)
{
    const QString p = normalizedPage(page);
    return p == QLatin1String("Home") || p == QLatin1String("YourFlows") || p == QLatin1String("Calendar");
}

bool isFullWindowPage(const QString &page)
{
    return page == QLatin1String("Settings") || page == QLatin1String("Team");
}

QString greetingText(const QTime &t)
{
    const int hour = t.hour();
    if (hour < 12)
        return QStringLiteral("Good morning");
    if (hour < 18)
        return QStringLiteral("Good afternoon");
    return QStringLiteral("Good evening");
}

std::optional<QString> resolvedProfileName(const std::optional<UserProfile> &profile)
{
    if (!profile)
        return std::nullopt;
    if (profile->displayName) {
        const QString trimmed = profile->displayName->trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    if (profile->email) {
        // Split at every "@", empty pieces dropped: "@ana@x" gives "ana".
        const QStringList pieces = profile->email->split(u'@', Qt::SkipEmptyParts);
        if (!pieces.isEmpty())
            return pieces.first();
    }
    return std::nullopt;
}

std::optional<QString> greetingName(const std::optional<QString> &resolved)
{
    if (!resolved)
        return std::nullopt;
    const QString trimmed = resolved->trimmed();
    const QStringList words = trimmed.split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return std::nullopt;
    static const QSet<QString> honorifics{
        QStringLiteral("mr"),    QStringLiteral("mrs"),   QStringLiteral("ms"),        QStringLiteral("mx"),
        QStringLiteral("dr"),    QStringLiteral("prof"),  QStringLiteral("professor"), QStringLiteral("coach"),
        QStringLiteral("sir"),   QStringLiteral("madam"), QStringLiteral("miss")};
    QString first = words.first();
    QString key = first.toLower();
    key.remove(u'.');
    if (honorifics.contains(key))
        return trimmed;
    first.remove(u'.');
    if (first.isEmpty())
        return std::nullopt;
    return first;
}

QString headerTitle(const QString &page, const QTime &localTime, const std::optional<QString> &name)
{
    if (page == QLatin1String("Calendar"))
        return QStringLiteral("Calendar");
    const QString greeting = greetingText(localTime);
    return name ? greeting + QStringLiteral(", ") + *name : greeting;
}

QString dateLine(const QDateTime &now, const QTimeZone &zone, const QLocale &locale)
{
    const QDateTime local = now.toTimeZone(zone);
    return locale.toString(local.date(), QStringLiteral("dddd · MMMM d")).toUpper();
}

namespace {

QString unitPhrase(qint64 amount, const QString &unit, bool future)
{
    const QString count = QString::number(amount) + u' ' + unit;
    return future ? QStringLiteral("in ") + count : count + QStringLiteral(" ago");
}

} // namespace

QString relativeDate(const QDateTime &date, const QDateTime &now, const QTimeZone &zone)
{
    const qint64 seconds = date.secsTo(now);
    const bool future = seconds < 0;
    const qint64 elapsed = future ? -seconds : seconds;
    if (elapsed < 60)
        return unitPhrase(elapsed, QStringLiteral("sec."), future);
    if (elapsed < 3600)
        return unitPhrase(elapsed / 60, QStringLiteral("min."), future);
    const QDate from = date.toTimeZone(zone).date();
    const QDate to = now.toTimeZone(zone).date();
    const qint64 days = future ? to.daysTo(from) : from.daysTo(to);
    if (elapsed < 86400)
        return unitPhrase(elapsed / 3600, QStringLiteral("hr."), future);
    if (days < 7) {
        const qint64 n = std::max<qint64>(days, 1);
        return unitPhrase(n, n == 1 ? QStringLiteral("day") : QStringLiteral("days"), future);
    }
    if (days < 31)
        return unitPhrase(days / 7, QStringLiteral("wk."), future);
    const QDate early = future ? to : from;
    const QDate late = future ? from : to;
    int months = (late.year() - early.year()) * 12 + late.month() - early.month();
    if (late.day() < early.day())
        --months;
    if (months < 12)
        return unitPhrase(std::max(months, 1), QStringLiteral("mo."), future);
    return unitPhrase(months / 12, QStringLiteral("yr."), future);
}

QString rawValue(SortOption option)
{
    switch (option) {
    case SortOption::lastModified:
        return QStringLiteral("Last Modified");
    case SortOption::name:
        return QStringLiteral("Name");
    case SortOption::format:
        return QStringLiteral("Format");
    }
    return {};
}

const QList<SortOption> &allSortOptions()
{
    static const QList<SortOption> options{SortOption::lastModified, SortOption::name, SortOption::format};
    return options;
}

std::optional<SortOption> sortOptionFromRaw(const QString &raw)
{
    for (SortOption option : allSortOptions()) {
        if (rawValue(option) == raw)
            return option;
    }
    return std::nullopt;
}

QList<SavedFlow> sortFlows(QList<SavedFlow> flows, SortOption option)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const auto byId = [](const SavedFlow &a, const SavedFlow &b) { return a.id < b.id; };
    std::stable_sort(flows.begin(), flows.end(), [&](const SavedFlow &a, const SavedFlow &b) {
        switch (option) {
        case SortOption::lastModified:
            if (a.lastModified != b.lastModified)
                return a.lastModified > b.lastModified;
            return byId(a, b);
        case SortOption::name: {
            const int c = collator.compare(a.name, b.name);
            if (c != 0)
                return c < 0;
            return byId(a, b);
        }
        case SortOption::format: {
            const int c = collator.compare(a.format.wrappedValue(), b.format.wrappedValue());
            if (c != 0)
                return c < 0;
            if (a.lastModified != b.lastModified)
                return a.lastModified > b.lastModified;
            return byId(a, b);
        }
        }
        return byId(a, b);
    });
    return flows;
}

bool flowMatchesSearch(const SavedFlow &flow, const QString &search)
{
    const QString needle = search.trimmed();
    if (needle.isEmpty())
        return true;
    const QString haystack = flow.name + u'\n' + flow.format.wrappedValue() + u'\n' + flow.owner + u'\n'
                             + flow.ownerDisplayName.value_or(QString()) + u'\n' + flow.status;
    return haystack.contains(needle, Qt::CaseInsensitive);
}

QString idText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QList<SavedFlow> filteredFlows(const QList<SavedFlow> &flows, const FlowQuery &query)
{
    QList<SavedFlow> result;
    const bool flowsPage = query.page == QLatin1String("YourFlows");
    const bool starredOnly = flowsPage && query.scope == QLatin1String("Starred");
    const bool sharedOnly = flowsPage && query.scope == QLatin1String("Shared");
    for (const SavedFlow &flow : flows) {
        if (starredOnly && !query.pinnedIds.contains(idText(flow.id)))
            continue;
        if (sharedOnly && !isCollaborative(flow))
            continue;
        if (!query.search.isEmpty() && !flowMatchesSearch(flow, query.search))
            continue;
        result.append(flow);
    }
    return sortFlows(std::move(result), query.sort);
}

FlowGroups groupFlows(const QList<SavedFlow> &filtered, const FlowQuery &query, const QString &searchText)
{
    FlowGroups groups;
    const bool flowsHome = query.page == QLatin1String("Home") || query.page == QLatin1String("YourFlows");
    for (const SavedFlow &flow : filtered)
        (query.pinnedIds.contains(idText(flow.id)) ? groups.pinned : groups.recent).append(flow);
    groups.grouped = flowsHome && searchText.isEmpty() && !groups.pinned.isEmpty()
                     && (query.page != QLatin1String("YourFlows") || query.scope == QLatin1String("All"));
    if (!groups.grouped) {
        groups.pinned.clear();
        groups.recent = filtered;
    }
    return groups;
}

FlowListState flowListState(bool isLoading, bool recentEmpty, bool filteredEmpty)
{
    if (isLoading && recentEmpty)
        return FlowListState::loading;
    return filteredEmpty ? FlowListState::empty : FlowListState::list;
}

EmptyStateContent emptyStateContent(const QString &page, const QString &scope, const QString &searchText)
{
    if (!searchText.isEmpty())
        return {QStringLiteral("magnifyingglass"), QStringLiteral("No results"),
                QStringLiteral("No flows match \"%1\"").arg(searchText), {}};
    const bool flowsPage = page == QLatin1String("YourFlows");
    if (flowsPage && scope == QLatin1String("Starred"))
        return {QStringLiteral("star"), QStringLiteral("No starred flows"),
                QStringLiteral("Star a flow from the row menu to pin it here"), {}};
    if (flowsPage && scope == QLatin1String("Shared"))
        return {QStringLiteral("person.2"), QStringLiteral("No shared flows"),
                QStringLiteral("Flows you share or that are shared with you will appear here"), {}};
    return {QStringLiteral("doc.text"), QStringLiteral("No flows yet"), QStringLiteral("Create a new flow to get started"),
            QStringLiteral("New Ziri")};
}

std::optional<SavedFlow> continueFlow(const QList<SavedFlow> &flows, const ContinueInputs &inputs)
{
    if (inputs.page != QLatin1String("Home") && inputs.page != QLatin1String("YourFlows"))
        return std::nullopt;
    if (!inputs.searchText.isEmpty() || inputs.multiSelect || flows.isEmpty())
        return std::nullopt;
    const SavedFlow *best = &flows.first();
    for (const SavedFlow &flow : flows) {
        if (flow.lastModified > best->lastModified)
            best = &flow;
    }
    return *best;
}

QString heroMetaText(const SavedFlow &flow, const QDateTime &now, const QTimeZone &zone)
{
    QStringList parts;
    const QString format = flow.format.wrappedValue().trimmed();
    if (!format.isEmpty())
        parts << format;
    parts << QStringLiteral("edited ") + relativeDate(flow.lastModified, now, zone);
    if (isCollaborative(flow))
        parts << QStringLiteral("shared");
    return parts.join(QStringLiteral(" · "));
}

QString initials(const QString &name)
{
    const QStringList words = name.simplified().split(u' ', Qt::SkipEmptyParts);
    QString result;
    for (const QString &word : words) {
        if (result.size() >= 2)
            break;
        result += word.front();
    }
    if (words.size() == 1 && words.first().size() > 1)
        result = words.first().left(2);
    return result.toUpper();
}

QString collaboratorsLabel(const SavedFlow &flow)
{
    QStringList names;
    if (flow.collaborators) {
        for (const FlowCollaborator &c : *flow.collaborators) {
            const QString name = c.displayName.trimmed();
            if (!name.isEmpty())
                names << name;
        }
    }
    if (names.isEmpty())
        return QStringLiteral("—");
    if (names.size() == 1)
        return names.first();
    return names.first() + QStringLiteral(" +%1").arg(names.size() - 1);
}

SavedFlow newFlowFromPlan(const NewFlowPlan &plan, const QString &owner, const std::optional<QString> &ownerName,
                          const QDateTime &now)
{
    SavedFlow flow;
    flow.id = QUuid::createUuid();
    const QString topic = plan.topic.trimmed();
    flow.name = topic.isEmpty() ? QStringLiteral("Untitled Ziri") : topic.left(SavedFlowLimits::kNameCharacters);
    flow.format = CanonicalFlowFormat(plan.format);
    flow.customSegments = plan.customSegments;
    flow.customDurations = sanitizedSpeechDurations(plan.customDurations);
    flow.customPrepSeconds = plan.customPrepSeconds;
    const int columns = std::max(1, plan.customSegments ? int(plan.customSegments->size()) : plan.columns);
    flow.flowData = FlowGrid(12, QStringList(columns, QString()));
    flow.dateCreated = now.toUTC();
    flow.lastModified = flow.dateCreated;
    flow.owner = owner;
    flow.ownerDisplayName = ownerName;
    flow.side = plan.side;
    return flow;
}

} // namespace qs::dashboard
