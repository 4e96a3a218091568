#include "core/SyncedFlowBaseline.h"

#include "core/JsonDecoding.h"
#include "platform/Json.h"

namespace qs {

using namespace decoding;

namespace {

// Baselines can hold a whole grid, nested a few levels at most.
constexpr int kBaselineMaxDepth = 8;

FlowGrid readGrid(const boost::json::value &value, const QString &path)
{
    FlowGrid grid;
    const auto &rows = asArray(value, path);
    grid.reserve(qsizetype(rows.size()));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const QString rowPath = indexPath(path, r);
        const auto &cells = asArray(rows[r], rowPath);
        QStringList row;
        row.reserve(qsizetype(cells.size()));
        for (std::size_t c = 0; c < cells.size(); ++c)
            row.append(readString(cells[c], indexPath(rowPath, c)));
        grid.append(std::move(row));
    }
    return grid;
}

std::optional<QString> optionalString(const boost::json::object &o, std::string_view key)
{
    if (const auto *v = present(o, key))
        return readString(*v, childPath(QString(), key));
    return std::nullopt;
}

} // namespace

SyncedFlowBaseline SyncedFlowBaseline::fromFlow(const SavedFlow &flow)
{
    return SyncedFlowBaseline{flow.name,       flow.format.wrappedValue(), flow.customSegments, flow.customDurations,
                              flow.flowData,   flow.status,                flow.side,           flow.startsFirst,
                              flow.speechDocContent};
}

QByteArray SyncedFlowBaseline::encodedBytes() const
{
    boost::json::object o;
    o["name"] = json::toJson(name);
    o["format"] = json::toJson(format);
    if (customSegments)
        o["customSegments"] = toJsonArray(*customSegments);
    if (customDurations) {
        boost::json::array durations;
        for (qint64 d : *customDurations)
            durations.emplace_back(d);
        o["customDurations"] = std::move(durations);
    }
    boost::json::array rows;
    rows.reserve(std::size_t(flowData.size()));
    for (const QStringList &row : flowData)
        rows.emplace_back(toJsonArray(row));
    o["flowData"] = std::move(rows);
    o["status"] = json::toJson(status);
    if (side)
        o["side"] = json::toJson(*side);
    if (startsFirst)
        o["startsFirst"] = json::toJson(*startsFirst);
    if (speechDocContent)
        o["speechDocContent"] = json::toJson(*speechDocContent);
    return json::writeSorted(o);
}

Result<SyncedFlowBaseline> SyncedFlowBaseline::decode(QByteArrayView bytes)
{
    auto parsed = json::parse(bytes, kBaselineMaxDepth);
    if (!parsed)
        return parsed.error();
    return catching<SyncedFlowBaseline>([&] {
        const QString path;
        const auto &o = asObject(*parsed, path);
        SyncedFlowBaseline b;
        b.name = readString(required(o, "name", path), childPath(path, "name"));
        b.format = readString(required(o, "format", path), childPath(path, "format"));
        if (const auto *v = present(o, "customSegments")) {
            QStringList segments;
            const auto &list = asArray(*v, childPath(path, "customSegments"));
            for (std::size_t i = 0; i < list.size(); ++i)
                segments.append(readString(list[i], indexPath(childPath(path, "customSegments"), i)));
            b.customSegments = std::move(segments);
        }
        if (const auto *v = present(o, "customDurations")) {
            QList<qint64> durations;
            const auto &list = asArray(*v, childPath(path, "customDurations"));
            for (std::size_t i = 0; i < list.size(); ++i)
                durations.append(readInt64(list[i], indexPath(childPath(path, "customDurations"), i)));
            b.customDurations = std::move(durations);
        }
        b.flowData = readGrid(required(o, "flowData", path), childPath(path, "flowData"));
        b.status = readString(required(o, "status", path), childPath(path, "status"));
        b.side = optionalString(o, "side");
        b.startsFirst = optionalString(o, "startsFirst");
        b.speechDocContent = optionalString(o, "speechDocContent");
        return b;
    });
}

Result<FlowGrid> SyncedFlowBaseline::decodeBareGrid(QByteArrayView bytes)
{
    auto parsed = json::parse(bytes, kBaselineMaxDepth);
    if (!parsed)
        return parsed.error();
    return catching<FlowGrid>([&] { return readGrid(*parsed, QString()); });
}

} // namespace qs
