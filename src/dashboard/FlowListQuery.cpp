#include "FlowListQuery.h"

#include "flow/RtfPlainText.h"
#include "platform/Dispatch.h"
#include "platform/RtfCodec.h"

#include <QCollator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

#include <algorithm>

namespace qs::flowquery {

QString pinnedDefaultsKey(const QString &userIdOrEmpty)
{
    return QStringLiteral("pinnedFlowIds.")
           + (userIdOrEmpty.isEmpty() ? QStringLiteral("offline_user") : userIdOrEmpty);
}

QStringList decodeStars(const QByteArray &data)
{
    if (data.isEmpty() || data.size() > kMaxStoredStarBytes)
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return {};
    const QJsonArray array = document.array();
    for (const QJsonValue &value : array) {
        if (!value.isString())
            return {}; // not an array of strings
    }
    QStringList stars;
    for (qsizetype i = 0; i < std::min<qsizetype>(array.size(), kMaxStars); ++i) {
        const QString entry = array.at(i).toString();
        if (entry.toUtf8().size() > kMaxStarEntryBytes || QUuid::fromString(entry).isNull())
            continue;
        stars.append(entry);
    }
    return stars;
}

QByteArray encodeStars(QStringList ids)
{
    if (ids.size() > kMaxStars)
        ids = ids.mid(0, kMaxStars);
    return QJsonDocument(QJsonArray::fromStringList(ids)).toJson(QJsonDocument::Compact);
}

QString starKey(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

namespace {

bool sharedWithNonEmpty(const SavedFlow &flow)
{
    return flow.sharedWith && !flow.sharedWith->isEmpty();
}

bool accessIsShared(const SavedFlow &flow)
{
    return flow.accessType && *flow.accessType == QLatin1String("shared");
}

bool starred(const SavedFlow &flow, const QStringList &stars)
{
    return stars.contains(starKey(flow.id));
}

} // namespace

bool isShared(const SavedFlow &flow)
{
    return flow.isShared || accessIsShared(flow) || sharedWithNonEmpty(flow);
}

bool isSharedWithYou(const SavedFlow &flow)
{
    return accessIsShared(flow);
}

bool isSharedByYou(const SavedFlow &flow)
{
    return !accessIsShared(flow) && (flow.isShared || sharedWithNonEmpty(flow));
}

QList<SavedFlow> scopedFlows(const QList<SavedFlow> &flows, const Query &query)
{
    enum class Scope { all, starred, shared } scope = Scope::all;
    if (query.activeTab == QLatin1String("Starred"))
        scope = Scope::starred;
    else if (query.activeTab == QLatin1String("Shared"))
        scope = Scope::shared;
    else if (query.activeTab == QLatin1String("YourFlows")) {
        if (query.yourFlowsScope == QLatin1String("Starred"))
            scope = Scope::starred;
        else if (query.yourFlowsScope == QLatin1String("Shared"))
            scope = Scope::shared;
    }
    if (scope == Scope::all)
        return flows;
    QList<SavedFlow> kept;
    for (const SavedFlow &flow : flows) {
        if (scope == Scope::starred ? starred(flow, query.stars) : isShared(flow))
            kept.append(flow);
    }
    return kept;
}

QList<SavedFlow> filteredFlows(const QList<SavedFlow> &flows, const Query &query, const SearchIndex &index)
{
    QList<SavedFlow> scoped = scopedFlows(flows, query);
    if (query.search.isEmpty())
        return flowquery::sortFlows(std::move(scoped), query.sort);
    const QString &needle = query.search;
    QList<SavedFlow> kept;
    for (const SavedFlow &flow : std::as_const(scoped)) {
        if (flow.name.contains(needle, Qt::CaseInsensitive)
            || flow.format.wrappedValue().contains(needle, Qt::CaseInsensitive)
            || flow.owner.contains(needle, Qt::CaseInsensitive)
            || index.value(flow.id).contains(needle, Qt::CaseInsensitive))
            kept.append(flow);
    }
    return flowquery::sortFlows(std::move(kept), query.sort);
}

QList<SavedFlow> sortFlows(QList<SavedFlow> flows, SortOption option)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(flows.begin(), flows.end(), [&](const SavedFlow &a, const SavedFlow &b) {
        switch (option) {
        case SortOption::lastModified:
            return a.lastModified > b.lastModified;
        case SortOption::name:
            return collator.compare(a.name, b.name) < 0;
        case SortOption::format: {
            // Case-insensitive key first, date second: comparing dates only
            // for exactly equal strings would make "policy" and "Policy"
            // equivalent while each orders against a third, an undefined sort.
            const int c = collator.compare(a.format.wrappedValue(), b.format.wrappedValue());
            if (c != 0)
                return c < 0;
            return a.lastModified > b.lastModified;
        }
        }
        return false;
    });
    return flows;
}

Split splitByStars(const QList<SavedFlow> &filtered, const QStringList &stars)
{
    Split split;
    for (const SavedFlow &flow : filtered)
        (starred(flow, stars) ? split.pinned : split.unpinned).append(flow);
    return split;
}

int starredCount(const QList<SavedFlow> &flows, const QStringList &stars)
{
    return int(std::count_if(flows.begin(), flows.end(), [&](const SavedFlow &f) { return starred(f, stars); }));
}

int sharedCount(const QList<SavedFlow> &flows)
{
    return int(std::count_if(flows.begin(), flows.end(), isShared));
}

int sharedByYouCount(const QList<SavedFlow> &flows)
{
    return int(std::count_if(flows.begin(), flows.end(), isSharedByYou));
}

int sharedWithYouCount(const QList<SavedFlow> &flows)
{
    return int(std::count_if(flows.begin(), flows.end(), isSharedWithYou));
}

bool isSharedScopeActive(const QString &activeTab, const QString &scope)
{
    return activeTab == QLatin1String("Shared")
           || (activeTab == QLatin1String("YourFlows") && scope == QLatin1String("Shared"));
}

QString sectionTitle(const QString &activeTab)
{
    if (activeTab == QLatin1String("Starred") || activeTab == QLatin1String("Shared"))
        return activeTab;
    return QStringLiteral("Flows");
}

std::optional<EmptyTexts> emptyStateFor(const QString &activeTab, const QString &scope)
{
    const bool yourFlows = activeTab == QLatin1String("YourFlows");
    if (activeTab == QLatin1String("Starred") || (yourFlows && scope == QLatin1String("Starred")))
        return EmptyTexts{QStringLiteral("No starred flows"), QStringLiteral("Star a flow from the row menu to pin it here")};
    if (activeTab == QLatin1String("Shared") || (yourFlows && scope == QLatin1String("Shared")))
        return EmptyTexts{QStringLiteral("No shared flows"),
                          QStringLiteral("Flows you share or that are shared with you will appear here")};
    return std::nullopt;
}

SearchIndex buildSearchIndex(const QList<SavedFlow> &flows)
{
    SearchIndex index;
    for (const SavedFlow &flow : flows) {
        QStringList cells;
        for (const QStringList &row : flow.flowData) {
            for (const QString &cell : row) {
                if (isRichCellString(cell)) {
                    // RTF is 7-bit; the bounded reader refuses anything else,
                    // and a refused cell is searched as the text it holds.
                    Result<QString> plain = rtf::toPlainText(cell.toUtf8());
                    cells.append(plain ? plain.value() : cell);
                } else {
                    cells.append(cell);
                }
            }
        }
        index.insert(flow.id, cells.join(u' '));
    }
    return index;
}

SearchIndexBuilder::SearchIndexBuilder(QObject *parent, Runner runner)
    : QObject(parent)
    , m_runner(runner ? std::move(runner) : Runner([](std::function<void()> work) { dispatch::background(std::move(work)); }))
{
}

void SearchIndexBuilder::rebuild(const QList<SavedFlow> &flows)
{
    const quint64 ticket = ++m_ticket;
    QPointer<SearchIndexBuilder> self(this);
    m_runner([self, ticket, flows] {
        SearchIndex index = buildSearchIndex(flows);
        dispatch::toMain(self.data(), [self, ticket, index = std::move(index)] {
            if (self && ticket == self->m_ticket)
                emit self->indexBuilt(index);
        });
    });
}

} // namespace qs::flowquery
