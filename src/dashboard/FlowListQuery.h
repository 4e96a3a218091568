#pragma once

#include "core/SavedFlow.h"
#include "dashboard/DashboardRules.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>

namespace qs::flowquery {

using dashboard::SortOption;

// ---- stars ----

inline constexpr int kMaxStars = 3;
inline constexpr qsizetype kMaxStoredStarBytes = 4096;
inline constexpr qsizetype kMaxStarEntryBytes = 64;

// "pinnedFlowIds." + user id ("offline_user" without one).
QString pinnedDefaultsKey(const QString &userIdOrEmpty);
inline const QString kLegacyPinnedKey = QStringLiteral("pinnedFlowIds");

// The stored star list, validated: at most the first three entries are
// looked at, and only those that are short and parse as UUIDs are kept.
QStringList decodeStars(const QByteArray &data);
// At most three entries, as a JSON array of strings.
QByteArray encodeStars(QStringList ids);
QString starKey(const QUuid &id); // canonical upper-case UUID text

// ---- sharing ----

bool isShared(const SavedFlow &flow);
bool isSharedWithYou(const SavedFlow &flow);
bool isSharedByYou(const SavedFlow &flow);

// ---- the query ----

using SearchIndex = QHash<QUuid, QString>;

struct Query {
    QString activeTab = QStringLiteral("Home");
    QString yourFlowsScope = QStringLiteral("All");
    QStringList stars;
    QString search; // the debounced text, used as it is
    SortOption sort = SortOption::lastModified;
};

QList<SavedFlow> scopedFlows(const QList<SavedFlow> &flows, const Query &query);
// Scope, then search (name, format, owner, then the cell text of the
// index), then sort.
QList<SavedFlow> filteredFlows(const QList<SavedFlow> &flows, const Query &query, const SearchIndex &index);
// A stable sort. Formats compare case-insensitively, then newest first, so
// the order is a strict weak ordering even for formats that differ only in
// letter case.
QList<SavedFlow> sortFlows(QList<SavedFlow> flows, SortOption option);

struct Split {
    QList<SavedFlow> pinned;
    QList<SavedFlow> unpinned;
};
Split splitByStars(const QList<SavedFlow> &filtered, const QStringList &stars);

int starredCount(const QList<SavedFlow> &flows, const QStringList &stars);
int sharedCount(const QList<SavedFlow> &flows);
int sharedByYouCount(const QList<SavedFlow> &flows);
int sharedWithYouCount(const QList<SavedFlow> &flows);

bool isSharedScopeActive(const QString &activeTab, const QString &scope);
QString sectionTitle(const QString &activeTab);
struct EmptyTexts {
    QString title;
    QString message;
};
std::optional<EmptyTexts> emptyStateFor(const QString &activeTab, const QString &scope);

// The plain text of every cell of each flow (RTF read by the bounded codec),
// one space between cells. Safe off the main thread.
SearchIndex buildSearchIndex(const QList<SavedFlow> &flows);

// Builds the index in the background. Builds are numbered: only the result
// of the newest started build is delivered, so a slow build of an older list
// (or of the previous account) never replaces a newer index.
class SearchIndexBuilder : public QObject {
    Q_OBJECT
public:
    using Runner = std::function<void(std::function<void()>)>;
    // `runner` runs work off the main thread (the background pool by default).
    explicit SearchIndexBuilder(QObject *parent = nullptr, Runner runner = {});

    void rebuild(const QList<SavedFlow> &flows);
    // Drops any build in flight (account change).
    void invalidate() { ++m_ticket; }
    quint64 ticket() const { return m_ticket; }

signals:
    void indexBuilt(const qs::flowquery::SearchIndex &index);

private:
    Runner m_runner;
    quint64 m_ticket = 0;
};

} // namespace qs::flowquery
