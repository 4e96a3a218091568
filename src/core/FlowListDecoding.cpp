#include "core/FlowListDecoding.h"

#include <algorithm>

namespace qs {

using namespace decoding;

namespace {

bool add(qint64 &total, qint64 amount)
{
    return !__builtin_add_overflow(total, amount, &total);
}

} // namespace

BoundedSavedFlowList BoundedSavedFlowList::decodeOrThrow(const boost::json::value &value, const QString &path,
                                                         const SavedFlow::DateCoding &dates)
{
    const QString tooMany = QStringLiteral("Ziri list exceeds safe item limit");
    const QString overflow = QStringLiteral("Ziri list size overflow");
    const boost::json::array &a = asArray(value, path);
    if (qsizetype(a.size()) > kMaxFlows)
        failCorrupted(tooMany, path);
    BoundedSavedFlowList list;
    list.flows.reserve(std::min<qsizetype>(qsizetype(a.size()), kMaxFlows));
    qint64 total = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const QString at = indexPath(path, i);
        SavedFlow flow = SavedFlow::decodeOrThrow(a[i], at, dates);
        const auto gridBytes = FlowGridSafety::utf8ByteCount(flow.flowData);
        if (!gridBytes)
            failCorrupted(overflow, at);
        const auto footprint = utf8Footprint(flow, *gridBytes);
        if (!footprint)
            failCorrupted(overflow, at);
        if (!add(total, *footprint) || total > kMaxAggregateBytes)
            failCorrupted(QStringLiteral("Ziri list exceeds aggregate byte budget"), at);
        list.flows.append(std::move(flow));
    }
    return list;
}

Result<BoundedSavedFlowList> BoundedSavedFlowList::decode(const boost::json::value &value, const QString &path,
                                                          const SavedFlow::DateCoding &dates)
{
    return catching<BoundedSavedFlowList>([&] { return decodeOrThrow(value, path, dates); });
}

std::optional<qint64> BoundedSavedFlowList::utf8Footprint(const SavedFlow &flow, qint64 gridBytes)
{
    qint64 total = gridBytes;
    bool ok = true;
    const auto count = [&](const QString &text) { ok = ok && add(total, utf8Size(text)); };
    const auto countOptional = [&](const std::optional<QString> &text) {
        if (text)
            count(*text);
    };
    count(flow.name);
    count(flow.format);
    count(flow.owner);
    count(flow.status);
    for (const auto *text : {&flow.ownerDisplayName, &flow.ownerId, &flow.flowPath, &flow.accessType, &flow.side,
                             &flow.startsFirst, &flow.speechDocContent, &flow.generationId})
        countOptional(*text);
    if (flow.customSegments) {
        for (const QString &s : *flow.customSegments)
            count(s);
    }
    if (flow.sharedWith) {
        for (const QString &s : *flow.sharedWith)
            count(s);
    }
    if (flow.collaborators) {
        for (const FlowCollaborator &c : *flow.collaborators) {
            count(c.userId);
            count(c.displayName);
        }
    }
    if (!ok)
        return std::nullopt;
    return total;
}

} // namespace qs
