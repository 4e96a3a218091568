#pragma once

#include "core/SavedFlow.h"

#include <QList>

#include <optional>

namespace qs {

// The flows of one flow-list page, decoded under two budgets: at most 10,000
// flows and 32 MiB of flow text over the whole array.
struct BoundedSavedFlowList {
    static constexpr qsizetype kMaxFlows = 10000;
    static constexpr qint64 kMaxAggregateBytes = 33554432;

    QList<SavedFlow> flows;

    // Fails whole: no flow of a refused array is kept.
    static Result<BoundedSavedFlowList> decode(const boost::json::value &value, const QString &codingPath = {},
                                               const SavedFlow::DateCoding &dates = {});
    static BoundedSavedFlowList decodeOrThrow(const boost::json::value &value, const QString &codingPath,
                                              const SavedFlow::DateCoding &dates);
    // Grid bytes plus the UTF-8 size of the flow's listed text fields; nothing
    // on overflow.
    static std::optional<qint64> utf8Footprint(const SavedFlow &flow, qint64 gridBytes);
};

} // namespace qs
