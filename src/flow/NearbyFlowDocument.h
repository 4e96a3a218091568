#pragma once

#include "core/SavedFlow.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace qs {

// The flow content exchanged with a nearby peer: what a guest needs to show
// and edit the host's flow, nothing of the host's account or server state.
struct NearbyFlowDocument {
    QString name;
    QString format;
    std::optional<QStringList> customSegments;
    FlowGrid flowData;
    QString status;
    std::optional<QString> side;
    std::optional<QString> startsFirst;
    std::optional<QString> speechDocContent;

    NearbyFlowDocument() = default;
    explicit NearbyFlowDocument(const SavedFlow &flow)
        : name(flow.name)
        , format(flow.format)
        , customSegments(flow.customSegments)
        , flowData(flow.flowData)
        , status(flow.status)
        , side(flow.side)
        , startsFirst(flow.startsFirst)
        , speechDocContent(flow.speechDocContent)
    {
    }

    bool operator==(const NearbyFlowDocument &) const = default;
};

// A host's canonical change of one cell.
struct NearbyCellDelta {
    QString id;
    quint64 revision = 0;
    int row = 0;
    int col = 0;
    QString text;
};

} // namespace qs
