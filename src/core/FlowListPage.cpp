#include "core/FlowListPage.h"

#include <algorithm>

namespace qs {

using namespace decoding;

namespace FlowListPagination {

QString message(int code)
{
    switch (code) {
    case UnsupportedVersion: return QStringLiteral("Unsupported flow-list page version");
    case TooManyPages: return QStringLiteral("Ziri list returned too many pages");
    case TooManyBytes: return QStringLiteral("Ziri-list metadata exceeds its safe byte budget");
    case TooManyItems: return QStringLiteral("Ziri list exceeds its safe item budget");
    case QueryEncodingFailed: return QStringLiteral("Unable to encode flow-list query");
    case InconsistentPageState: return QStringLiteral("Inconsistent flow-list page state");
    case CompletedPageCarriedCursor: return QStringLiteral("Completed flow page carried a cursor");
    case CursorMadeNoProgress: return QStringLiteral("Ziri-list cursor did not make progress");
    case SnapshotChanged: return QStringLiteral("Ziri-list traversal changed snapshot id");
    case AuthorityChanged: return QStringLiteral("Ziri-list authority changed mid-traversal");
    case DuplicateOwnerForFlow: return QStringLiteral("Two owners returned the same flow UUID");
    case NoResponse: return QStringLiteral("Ziri list returned no response");
    }
    return {};
}

Error make(int code)
{
    return Error(Domain, code, message(code));
}

} // namespace FlowListPagination

bool FlowListPageEnvelope::isValidSnapshotID(const QString &text)
{
    // Non-ASCII text is never 32 valid bytes, so checking UTF-16 units suffices.
    if (text.size() != 32)
        return false;
    return std::all_of(text.begin(), text.end(),
                       [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); });
}

bool FlowListPageEnvelope::isValidCursor(const QString &text)
{
    if (text.isEmpty() || text.size() > 1024)
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-'
            || c == u'_';
    });
}

Result<FlowListPageEnvelope> FlowListPageEnvelope::decode(const boost::json::value &value,
                                                          const SavedFlow::DateCoding &dates)
{
    return catching<FlowListPageEnvelope>([&] {
        const QString path;
        const boost::json::object &o = asObject(value, path);
        FlowListPageEnvelope page;
        page.version = readInt64(required(o, "version", path), QStringLiteral("version"));
        page.snapshotID = readString(required(o, "snapshot_id", path), QStringLiteral("snapshot_id"));
        if (!isValidSnapshotID(page.snapshotID))
            failCorrupted(QStringLiteral("Ziri-list snapshot id is invalid"), QStringLiteral("snapshot_id"));
        page.snapshotAuthoritative =
            readBool(required(o, "snapshot_authoritative", path), QStringLiteral("snapshot_authoritative"));
        page.flows = BoundedSavedFlowList::decodeOrThrow(required(o, "flows", path), QStringLiteral("flows"), dates)
                         .flows;
        if (const auto *v = present(o, "next_cursor")) {
            const QString cursor = readString(*v, QStringLiteral("next_cursor"));
            if (!isValidCursor(cursor))
                failCorrupted(QStringLiteral("Ziri-list cursor is invalid or exceeds its safe size budget"),
                              QStringLiteral("next_cursor"));
            page.nextCursor = cursor;
        }
        page.hasMore = readBool(required(o, "has_more", path), QStringLiteral("has_more"));
        page.complete = readBool(required(o, "complete", path), QStringLiteral("complete"));
        return page;
    });
}

Status FlowListPaginationAccumulator::absorb(const FlowListPageEnvelope &page, qint64 responseBytes)
{
    using namespace FlowListPagination;
    QMutexLocker locker(&m_lock);
    if (page.version != 1)
        return make(UnsupportedVersion);
    if (m_snapshotID && *m_snapshotID != page.snapshotID)
        return make(SnapshotChanged);
    if (m_snapshotAuthoritative && *m_snapshotAuthoritative != page.snapshotAuthoritative)
        return make(AuthorityChanged);
    m_snapshotID = page.snapshotID;
    m_snapshotAuthoritative = page.snapshotAuthoritative;
    if (++m_pageCount > kMaxPages)
        return make(TooManyPages);
    qint64 bytes = 0;
    if (responseBytes < 0 || __builtin_add_overflow(m_wireBytes, responseBytes, &bytes) || bytes > kMaxWireBytes)
        return make(TooManyBytes);
    m_wireBytes = bytes;
    for (const SavedFlow &flow : page.flows) {
        const auto held = m_flowsByID.constFind(flow.id);
        if (held != m_flowsByID.constEnd()
            && held->routingOwnerId().value_or(QString()) != flow.routingOwnerId().value_or(QString()))
            return make(DuplicateOwnerForFlow);
        m_flowsByID.insert(flow.id, flow);
        if (m_flowsByID.size() > kMaxFlows)
            return make(TooManyItems);
    }
    return {};
}

bool FlowListPaginationAccumulator::registerNextCursor(const QString &cursor)
{
    QMutexLocker locker(&m_lock);
    if (m_seenCursors.contains(cursor))
        return false;
    m_seenCursors.insert(cursor);
    return true;
}

FlowListTraversalResult FlowListPaginationAccumulator::result() const
{
    QMutexLocker locker(&m_lock);
    FlowListTraversalResult out;
    out.flows = m_flowsByID.values();
    // Ties are broken by id so the order does not depend on hashing.
    std::sort(out.flows.begin(), out.flows.end(), [](const SavedFlow &a, const SavedFlow &b) {
        if (a.lastModified != b.lastModified)
            return a.lastModified > b.lastModified;
        return a.id < b.id;
    });
    out.snapshotAuthoritative = m_snapshotAuthoritative.value_or(false);
    return out;
}

void FlowListCompletionGate::deliver(Outcome outcome, const std::function<void(Outcome)> &completion)
{
    {
        QMutexLocker locker(&m_lock);
        if (m_delivered)
            return;
        m_delivered = true;
    }
    if (completion)
        completion(std::move(outcome));
}

} // namespace qs
