#pragma once

#include "core/FlowListDecoding.h"
#include "core/SavedFlow.h"
#include "platform/Error.h"
#include "platform/Result.h"

#include <QHash>
#include <QMutex>
#include <QSet>
#include <QUuid>

#include <functional>
#include <optional>

namespace qs {

namespace FlowListPagination {
inline const QString Domain = QStringLiteral("FlowListPagination");
enum Code : int {
    UnsupportedVersion = 1,
    TooManyPages = 2,
    TooManyBytes = 3,
    TooManyItems = 4,
    QueryEncodingFailed = 5,
    InconsistentPageState = 6,
    CompletedPageCarriedCursor = 7,
    CursorMadeNoProgress = 8,
    SnapshotChanged = 9,
    AuthorityChanged = 10,
    DuplicateOwnerForFlow = 11,
    NoResponse = 12,
};
QString message(int code);
Error make(int code);
} // namespace FlowListPagination

// One GET "/flows" reply.
struct FlowListPageEnvelope {
    qint64 version = 0;
    QString snapshotID;
    bool snapshotAuthoritative = false;
    QList<SavedFlow> flows;
    std::optional<QString> nextCursor;
    bool hasMore = false;
    bool complete = false;

    // The version is checked by absorb(), not here.
    static Result<FlowListPageEnvelope> decode(const boost::json::value &value,
                                               const SavedFlow::DateCoding &dates = {});
    // 32 lower-case hexadecimal digits.
    static bool isValidSnapshotID(const QString &text);
    // 1 to 1024 bytes of ASCII letters, digits, "-" and "_".
    static bool isValidCursor(const QString &text);
};

struct FlowListTraversalResult {
    QList<SavedFlow> flows; // newest first
    bool snapshotAuthoritative = false;
};

// Collects the pages of one traversal and enforces snapshot consistency and
// the page, byte and item budgets. Every operation takes the lock, so page
// handlers may run on any thread.
class FlowListPaginationAccumulator {
public:
    static constexpr qint64 kMaxPages = 256;
    static constexpr qint64 kMaxWireBytes = 33554432;
    static constexpr qsizetype kMaxFlows = 10000;

    Status absorb(const FlowListPageEnvelope &page, qint64 responseBytes);
    // True when the cursor is new in this traversal (and records it).
    bool registerNextCursor(const QString &cursor);
    FlowListTraversalResult result() const;

private:
    mutable QMutex m_lock;
    QHash<QUuid, SavedFlow> m_flowsByID;
    QSet<QString> m_seenCursors;
    qint64 m_pageCount = 0;
    qint64 m_wireBytes = 0;
    std::optional<QString> m_snapshotID;
    std::optional<bool> m_snapshotAuthoritative;
};

// Calls a traversal's completion once; later outcomes are dropped.
class FlowListCompletionGate {
public:
    using Outcome = Result<FlowListTraversalResult>;
    void deliver(Outcome outcome, const std::function<void(Outcome)> &completion);

private:
    QMutex m_lock;
    bool m_delivered = false;
};

} // namespace qs
