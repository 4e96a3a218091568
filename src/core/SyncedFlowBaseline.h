#pragma once

#include "core/FlowGridSafety.h"
#include "core/SavedFlow.h"
#include "platform/Result.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qs {

// A flow's editable content as the server last agreed with it: the common
// ancestor of the offline three-way merge. Only merged fields are kept.
struct SyncedFlowBaseline {
    QString name;
    QString format;
    std::optional<QStringList> customSegments;
    std::optional<QList<qint64>> customDurations;
    FlowGrid flowData;
    QString status;
    std::optional<QString> side;
    std::optional<QString> startsFirst;
    std::optional<QString> speechDocContent;

    bool operator==(const SyncedFlowBaseline &) const = default;

    static SyncedFlowBaseline fromFlow(const SavedFlow &flow);

    // Compact JSON with sorted keys, absent fields left out.
    QByteArray encodedBytes() const;
    static Result<SyncedFlowBaseline> decode(QByteArrayView bytes);
    // The older form of a baseline file: a bare array of rows of strings.
    static Result<FlowGrid> decodeBareGrid(QByteArrayView bytes);
};

} // namespace qs
