// Reads: the cached flow list (from the ledger's projections alone), single
// flows and the flows waiting for upload.

#include "core/LocalCacheManager.h"

#include "core/JsonDecoding.h"
#include "platform/AsyncWork.h"

#include <algorithm>

namespace qs {

namespace {

constexpr qsizetype kMaxListedFlows = 10000;

int hexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

// decoding::parseUuidText for the ledger's keys, which are canonical UUID
// text: the 32 digits are read straight into the id. Anything else takes the
// general parser.
std::optional<QUuid> ledgerKeyUuid(const QString &key)
{
    if (key.size() == 36 && key[8] == u'-' && key[13] == u'-' && key[18] == u'-' && key[23] == u'-') {
        uchar bytes[16];
        int digit = 0;
        bool ok = true;
        for (qsizetype i = 0; i < 36 && ok; ++i) {
            if (i == 8 || i == 13 || i == 18 || i == 23)
                continue;
            const int v = hexValue(key[i].unicode());
            ok = v >= 0;
            if (digit % 2 == 0)
                bytes[digit / 2] = uchar(v << 4);
            else
                bytes[digit / 2] |= uchar(v);
            ++digit;
        }
        if (ok)
            return QUuid::fromRfc4122(QByteArrayView(reinterpret_cast<const char *>(bytes), 16));
    }
    return decoding::parseUuidText(key);
}

} // namespace

std::optional<CachedFlowList> LocalCacheManager::loadLocalFlowListMetadataLocked(
    const std::optional<QString> &expectedAccountID) const
{
    if ((expectedAccountID && *expectedAccountID != m_activeAccountID) || m_cacheDirectory.isEmpty())
        return std::nullopt;
    // The rows are ordered first (newest first, ties in the ledger's order,
    // as a stable sort of the rows would leave them) and then built in that
    // order, so no row is moved after it is made.
    struct Row {
        qint64 modified;
        qsizetype index;
        CacheMetadata::FlowSyncStatusTable::const_iterator entry;
        QUuid id;
    };
    std::vector<Row> rows;
    bool allDatesValid = true;
    rows.reserve(std::size_t(std::min(m_metadata.flowSyncStatus.size(), kMaxListedFlows)));
    for (auto it = m_metadata.flowSyncStatus.cbegin(); it != m_metadata.flowSyncStatus.cend(); ++it) {
        if (qsizetype(rows.size()) >= kMaxListedFlows)
            break;
        const auto &status = it.value();
        if (status.isDeleted)
            continue;
        const auto id = ledgerKeyUuid(it.key());
        if (!id)
            continue;
        const QDateTime &modified = status.listProjection ? status.listProjection->lastModified
                                                          : status.lastModifiedTimestamp;
        allDatesValid = allDatesValid && modified.isValid();
        rows.push_back(Row{modified.isValid() ? modified.toMSecsSinceEpoch() : 0, qsizetype(rows.size()), it, *id});
    }
    // The ledger's dates are always valid, so instants order them; were one
    // not, the rows are sorted as dates after they are built.
    if (allDatesValid)
        std::sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) {
            return a.modified != b.modified ? a.modified > b.modified : a.index < b.index;
        });
    CachedFlowList list;
    list.flows.reserve(qsizetype(rows.size()));
    for (const Row &row : rows) {
        const auto &status = row.entry.value();
        if (status.listProjection) {
            list.flows.append(status.listProjection->savedFlow(row.id, row.entry.key()));
            continue;
        }
        static const SavedFlow blank; // see FlowListProjection::savedFlow
        SavedFlow placeholder = blank;
        placeholder.id = row.id;
        placeholder.name = QStringLiteral("Cached Ziri");
        placeholder.format = QStringLiteral("Policy");
        placeholder.dateCreated = status.lastModifiedTimestamp;
        placeholder.lastModified = status.lastModifiedTimestamp;
        placeholder.owner = m_activeAccountID;
        placeholder.ownerId = m_activeAccountID;
        placeholder.flowPath =
            QStringLiteral("flow_users/") + m_activeAccountID + QStringLiteral("/flows/") + row.entry.key();
        placeholder.accessType = QStringLiteral("owned");
        placeholder.status = status.isSynced ? QStringLiteral("Draft") : QStringLiteral("Pending Sync");
        placeholder.rev = status.serverRev;
        placeholder.generationId = status.serverGenerationID;
        placeholder.flowData = {};
        placeholder.contentOmitted = true;
        list.flows.append(std::move(placeholder));
    }
    if (!allDatesValid)
        std::stable_sort(list.flows.begin(), list.flows.end(),
                         [](const SavedFlow &a, const SavedFlow &b) { return a.lastModified > b.lastModified; });
    list.generation = m_cacheMutationGeneration;
    return list;
}

std::optional<CachedFlowList> LocalCacheManager::loadLocalFlowListMetadata(const std::optional<QString> &expectedAccountID)
{
    const std::optional<QString> expected =
        expectedAccountID ? std::optional(resolvedAccountID(*expectedAccountID)) : std::nullopt;
    auto result = m_diskQueue.sync([&] { return loadLocalFlowListMetadataLocked(expected); });
    return result ? std::move(*result) : std::nullopt;
}

QCoro::Task<std::optional<CachedFlowList>> LocalCacheManager::loadLocalFlowListMetadataAsync(
    std::optional<QString> expectedAccountID)
{
    const auto scope = captureReadyAccountScope(expectedAccountID);
    if (!scope)
        co_return std::nullopt;
    // Named on purpose: see AsyncWork.h.
    auto pendingWork = awaitOnQueue(m_diskQueue, [this, scope = *scope]() -> std::optional<CachedFlowList> {
        if (!readScopeIsCurrentLocked(scope))
            return std::nullopt;
        return loadLocalFlowListMetadataLocked(scope.accountID);
    });
    co_return co_await pendingWork;
}

std::optional<SavedFlow> LocalCacheManager::loadLocalFlowLocked(const QUuid &id) const
{
    if (m_flowsDirectory.isEmpty())
        return std::nullopt;
    if (const auto *status = m_metadata.status(id); status && status->isDeleted)
        return std::nullopt;
    return decodeFlowLocked(payloadPathLocked(id));
}

std::optional<SavedFlow> LocalCacheManager::loadLocalFlow(const QUuid &id)
{
    auto result = m_diskQueue.sync([&] { return loadLocalFlowLocked(id); });
    return result ? std::move(*result) : std::nullopt;
}

QCoro::Task<std::optional<SavedFlow>> LocalCacheManager::loadLocalFlowAsync(QUuid id,
                                                                            std::optional<QString> expectedAccountID)
{
    const auto scope = captureReadyAccountScope(expectedAccountID);
    if (!scope)
        co_return std::nullopt;
    // Named on purpose: see AsyncWork.h.
    auto pendingWork = awaitOnQueue(m_diskQueue, [this, id, scope = *scope]() -> std::optional<SavedFlow> {
        if (!readScopeIsCurrentLocked(scope))
            return std::nullopt;
        return loadLocalFlowLocked(id);
    });
    co_return co_await pendingWork;
}

QList<PendingFlowSnapshot> LocalCacheManager::getPendingFlowSnapshots()
{
    auto result = m_diskQueue.sync([&] {
        QList<PendingFlowSnapshot> snapshots;
        if (m_flowsDirectory.isEmpty())
            return snapshots;
        for (auto it = m_metadata.flowSyncStatus.cbegin(); it != m_metadata.flowSyncStatus.cend(); ++it) {
            const auto &status = it.value();
            if (!status.isPending())
                continue;
            const auto id = decoding::parseUuidText(it.key());
            if (!id)
                continue;
            auto flow = decodePendingFlowLocked(payloadPathLocked(*id), status);
            if (!flow)
                continue;
            snapshots.append(PendingFlowSnapshot{std::move(*flow), ticketLocked(*id, status.generation)});
        }
        return snapshots;
    });
    return result ? std::move(*result) : QList<PendingFlowSnapshot>{};
}

QList<FlowCacheTicket> LocalCacheManager::getPendingFlowTickets()
{
    auto result = m_diskQueue.sync([&] {
        QList<FlowCacheTicket> tickets;
        if (m_flowsDirectory.isEmpty())
            return tickets;
        for (auto it = m_metadata.flowSyncStatus.cbegin(); it != m_metadata.flowSyncStatus.cend(); ++it) {
            if (!it.value().isPending())
                continue;
            if (const auto id = decoding::parseUuidText(it.key()))
                tickets.append(ticketLocked(*id, it.value().generation));
        }
        return tickets;
    });
    return result ? std::move(*result) : QList<FlowCacheTicket>{};
}

std::optional<PendingFlowSnapshot> LocalCacheManager::loadPendingFlowSnapshot(const FlowCacheTicket &ticket)
{
    auto result = m_diskQueue.sync([&]() -> std::optional<PendingFlowSnapshot> {
        if (m_flowsDirectory.isEmpty() || !matchesLocked(ticket))
            return std::nullopt;
        const auto *status = m_metadata.status(ticket.flowID);
        if (!status || !status->isPending())
            return std::nullopt;
        auto flow = decodePendingFlowLocked(payloadPathLocked(ticket.flowID), *status);
        if (!flow)
            return std::nullopt;
        return PendingFlowSnapshot{std::move(*flow), ticket};
    });
    return result ? std::move(*result) : std::nullopt;
}

} // namespace qs
