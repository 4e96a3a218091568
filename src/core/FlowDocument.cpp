#include "core/FlowDocument.h"

#include "platform/Json.h"

namespace qs {

using namespace decoding;

namespace {

// The document is three levels deep at most; anything deeper is not a .flow file.
constexpr int kMaxDepth = 16;

FlowDocument::FlowMetadata decodeMetadata(const boost::json::value &value, const QString &path)
{
    const boost::json::object &o = asObject(value, path);
    FlowDocument::FlowMetadata m;
    const auto text = [&](std::string_view key) { return readString(required(o, key, path), childPath(path, key)); };
    const auto optionalText = [&](std::string_view key) -> std::optional<QString> {
        const boost::json::value *v = present(o, key);
        return v ? std::optional<QString>(readString(*v, childPath(path, key))) : std::nullopt;
    };
    m.id = text("id");
    m.name = text("name");
    m.format = text("format");
    m.owner = text("owner");
    m.dateCreated = text("dateCreated");
    m.lastModified = text("lastModified");
    m.status = text("status");
    m.side = optionalText("side");
    m.startsFirst = optionalText("startsFirst");
    return m;
}

// The readers below check the kind first and build the coding path of an
// error only when there is one: a valid file with 60,000 cells needs no path
// text at all.
template <typename Path>
const boost::json::array &arrayAt(const boost::json::value &value, const Path &path)
{
    if (value.is_array())
        return value.get_array();
    return asArray(value, path());
}

template <typename Path>
QString textAt(const boost::json::value &value, const Path &path)
{
    if (value.is_string())
        return json::toQString(value.get_string());
    return readString(value, path());
}

// What the import's limits need about a decoded grid, counted from the
// parser's UTF-8 strings (valid UTF-8, so the same as the texts' UTF-8 sizes).
struct GridMeasure {
    bool withinLimits = true;
    qint64 bytes = 0;
    qint64 speechDocBytes = 0;
};

FlowDocument decodeDocument(const boost::json::value &value, GridMeasure *measure = nullptr)
{
    const QString path;
    const boost::json::object &o = asObject(value, path);
    FlowDocument d;
    d.version = readString(required(o, "version", path), QStringLiteral("version"));
    d.metadata = decodeMetadata(required(o, "metadata", path), QStringLiteral("metadata"));
    if (const auto *v = present(o, "customSegments")) {
        const boost::json::array &a = asArray(*v, QStringLiteral("customSegments"));
        QStringList list;
        list.reserve(qsizetype(a.size()));
        for (std::size_t i = 0; i < a.size(); ++i)
            list.append(textAt(a[i], [&] { return indexPath(QStringLiteral("customSegments"), i); }));
        d.customSegments = std::move(list);
    }
    if (const auto *v = present(o, "customDurations")) {
        const boost::json::array &a = asArray(*v, QStringLiteral("customDurations"));
        QList<qint64> list;
        list.reserve(qsizetype(a.size()));
        for (std::size_t i = 0; i < a.size(); ++i)
            list.append(readInt64(a[i], indexPath(QStringLiteral("customDurations"), i)));
        d.customDurations = std::move(list);
    }
    const auto gridPath = [] { return QStringLiteral("flowData"); };
    const boost::json::array &rows = arrayAt(required(o, "flowData", path), gridPath);
    d.flowData.reserve(qsizetype(std::min<std::size_t>(rows.size(), std::size_t(FlowGridSafety::kMaxRows) + 1)));
    qint64 cells = 0;
    if (measure && rows.size() > std::size_t(FlowGridSafety::kMaxRows))
        measure->withinLimits = false;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto rowPath = [&] { return indexPath(gridPath(), r); };
        const boost::json::array &row = arrayAt(rows[r], rowPath);
        QStringList texts;
        texts.reserve(qsizetype(row.size()));
        for (std::size_t c = 0; c < row.size(); ++c) {
            const boost::json::value &cell = row[c];
            if (measure && cell.is_string()) {
                const auto size = qint64(cell.get_string().size());
                if (size > FlowGridSafety::kMaxCellBytes)
                    measure->withinLimits = false;
                measure->bytes += size;
            }
            texts.append(textAt(cell, [&] { return indexPath(rowPath(), c); }));
        }
        if (measure) {
            cells += qint64(row.size());
            if (row.size() > std::size_t(FlowGridSafety::kMaxCellsPerRow) || cells > FlowGridSafety::kMaxCells)
                measure->withinLimits = false;
        }
        d.flowData.append(std::move(texts));
    }
    if (measure && measure->bytes > FlowGridSafety::kMaxGridBytes)
        measure->withinLimits = false;
    if (const auto *v = present(o, "speechDocContent")) {
        d.speechDocContent = readString(*v, QStringLiteral("speechDocContent"));
        if (measure)
            measure->speechDocBytes = qint64(v->get_string().size());
    }
    return d;
}

void putOptional(boost::json::object &o, std::string_view key, const std::optional<QString> &value)
{
    if (value)
        o[key] = json::toJson(*value);
}

} // namespace

QString flowDocumentErrorMessage(FlowDocumentError error)
{
    switch (error) {
    case FlowDocumentError::invalidData: return QStringLiteral("Invalid flow data");
    case FlowDocumentError::unsupportedVersion: return QStringLiteral("Unsupported flow file version");
    case FlowDocumentError::encodingFailed: return QStringLiteral("Failed to encode flow data");
    case FlowDocumentError::decodingFailed: return QStringLiteral("Failed to decode flow file");
    case FlowDocumentError::fileNotFound: return QStringLiteral("Ziri file not found");
    case FlowDocumentError::fileTooLarge: return QStringLiteral("Ziri file is larger than 10 MB");
    }
    return {};
}

Error makeFlowDocumentError(FlowDocumentError error)
{
    return Error(kFlowDocumentErrorDomain, int(error), flowDocumentErrorMessage(error));
}

bool isFlowDocumentError(const Error &error, FlowDocumentError which)
{
    return error.is(kFlowDocumentErrorDomain, int(which));
}

FlowDocument FlowDocument::fromSavedFlow(const SavedFlow &flow)
{
    FlowDocument d;
    d.metadata.id = upperUuidText(flow.id);
    d.metadata.name = flow.name;
    d.metadata.format = flow.format;
    d.metadata.owner = flow.owner;
    d.metadata.dateCreated = internetDateTimeText(flow.dateCreated);
    d.metadata.lastModified = internetDateTimeText(flow.lastModified);
    d.metadata.status = flow.status;
    d.metadata.side = flow.side;
    d.metadata.startsFirst = flow.startsFirst;
    d.customSegments = flow.customSegments;
    d.customDurations = flow.customDurations;
    d.flowData = flow.flowData;
    d.speechDocContent = flow.speechDocContent;
    return d;
}

namespace {

// The conversion with its checks; `measure` holds the grid check and the
// speech document's size when the decoder already made them.
Result<SavedFlow> convert(const FlowDocument &document, const GridMeasure *measure)
{
    const auto &metadata = document.metadata;
    const auto &customSegments = document.customSegments;
    const auto &customDurations = document.customDurations;
    const auto &flowData = document.flowData;
    const auto &speechDocContent = document.speechDocContent;
    const Error invalid = makeFlowDocumentError(FlowDocumentError::invalidData);
    const auto id = parseUuidText(metadata.id);
    if (!id)
        return invalid;
    const auto created = parseInternetDateTime(metadata.dateCreated);
    if (!created)
        return invalid;
    const auto modified = parseInternetDateTime(metadata.lastModified);
    if (!modified)
        return invalid;
    if (measure ? !measure->withinLimits : !FlowGridSafety::utf8ByteCount(flowData))
        return invalid;
    if (customSegments && customSegments->size() > SavedFlowLimits::kMaxSegments)
        return invalid;
    if (customDurations && customDurations->size() > SavedFlowLimits::kMaxSegments)
        return invalid;
    if (speechDocContent
        && (measure ? measure->speechDocBytes : utf8Size(*speechDocContent)) > SavedFlowLimits::kSpeechDocBytes)
        return invalid;

    SavedFlow f;
    f.id = *id;
    f.name = metadata.name;
    f.format = metadata.format;
    f.owner = metadata.owner;
    f.status = metadata.status;
    f.side = metadata.side;
    f.startsFirst = metadata.startsFirst;
    f.dateCreated = *created;
    f.lastModified = *modified;
    f.customSegments = customSegments;
    f.customDurations = sanitizedSpeechDurations(customDurations);
    f.flowData = flowData;
    f.speechDocContent = speechDocContent;
    return f;
}

} // namespace

Result<SavedFlow> FlowDocument::toSavedFlow() const
{
    return convert(*this, nullptr);
}

Result<FlowDocument> FlowDocument::decode(const boost::json::value &value)
{
    return catching<FlowDocument>([&] { return decodeDocument(value); });
}

boost::json::object FlowDocument::encode() const
{
    boost::json::object m;
    m["id"] = json::toJson(metadata.id);
    m["name"] = json::toJson(metadata.name);
    m["format"] = json::toJson(metadata.format);
    m["owner"] = json::toJson(metadata.owner);
    m["dateCreated"] = json::toJson(metadata.dateCreated);
    m["lastModified"] = json::toJson(metadata.lastModified);
    m["status"] = json::toJson(metadata.status);
    putOptional(m, "side", metadata.side);
    putOptional(m, "startsFirst", metadata.startsFirst);

    boost::json::object o;
    o["version"] = json::toJson(version);
    o["metadata"] = std::move(m);
    if (customSegments)
        o["customSegments"] = toJsonArray(*customSegments);
    if (customDurations) {
        boost::json::array a;
        for (qint64 v : *customDurations)
            a.emplace_back(std::int64_t(v));
        o["customDurations"] = std::move(a);
    }
    boost::json::array rows;
    rows.reserve(std::size_t(flowData.size()));
    for (const QStringList &row : flowData)
        rows.emplace_back(toJsonArray(row));
    o["flowData"] = std::move(rows);
    putOptional(o, "speechDocContent", speechDocContent);
    return o;
}

QByteArray FlowDocument::fileBytes() const
{
    // writePrettySorted(encode()), written straight from the record: a
    // near-limit file has 60,000 cells, and a tree of them first would cost
    // more than the writing. Keys are given in sorted order.
    qint64 expected = 4096;
    for (const QStringList &row : flowData)
        for (const QString &cell : row)
            expected += cell.size() + 16;
    if (speechDocContent)
        expected += speechDocContent->size() + speechDocContent->size() / 8;
    json::PrettyStreamWriter w(qsizetype(std::min<qint64>(expected, kMaxFileBytes * 2)));
    w.beginObject();
    if (customDurations) {
        w.key("customDurations");
        w.beginArray();
        for (qint64 v : *customDurations)
            w.integer(v);
        w.endArray();
    }
    if (customSegments) {
        w.key("customSegments");
        w.beginArray();
        for (const QString &segment : *customSegments)
            w.string(segment);
        w.endArray();
    }
    w.key("flowData");
    w.beginArray();
    for (const QStringList &row : flowData) {
        w.beginArray();
        for (const QString &cell : row)
            w.string(cell);
        w.endArray();
    }
    w.endArray();
    w.key("metadata");
    w.beginObject();
    w.key("dateCreated");
    w.string(metadata.dateCreated);
    w.key("format");
    w.string(metadata.format);
    w.key("id");
    w.string(metadata.id);
    w.key("lastModified");
    w.string(metadata.lastModified);
    w.key("name");
    w.string(metadata.name);
    w.key("owner");
    w.string(metadata.owner);
    if (metadata.side) {
        w.key("side");
        w.string(*metadata.side);
    }
    if (metadata.startsFirst) {
        w.key("startsFirst");
        w.string(*metadata.startsFirst);
    }
    w.key("status");
    w.string(metadata.status);
    w.endObject();
    if (speechDocContent) {
        w.key("speechDocContent");
        w.string(*speechDocContent);
    }
    w.key("version");
    w.string(version);
    w.endObject();
    return w.take();
}

Result<SavedFlow> FlowDocument::importFlow(QByteArrayView bytes)
{
    if (bytes.size() > kMaxFileBytes)
        return makeFlowDocumentError(FlowDocumentError::fileTooLarge);
    // The tree lives only for this call: one arena instead of a heap block
    // per value.
    boost::json::monotonic_resource arena(std::size_t(bytes.size()) + 4096);
    const auto parsed = json::parse(bytes, kMaxDepth, boost::json::storage_ptr(&arena));
    if (!parsed)
        return makeFlowDocumentError(FlowDocumentError::decodingFailed);
    GridMeasure measure;
    const auto document = catching<FlowDocument>([&] { return decodeDocument(*parsed, &measure); });
    if (!document)
        return makeFlowDocumentError(FlowDocumentError::decodingFailed);
    if (document->version != kVersion)
        return makeFlowDocumentError(FlowDocumentError::unsupportedVersion);
    return convert(*document, &measure);
}

void tag_invoke(boost::json::value_from_tag, boost::json::value &out, const FlowDocument &document)
{
    out = document.encode();
}

FlowDocument tag_invoke(boost::json::value_to_tag<FlowDocument>, const boost::json::value &value)
{
    return decodeDocument(value);
}

} // namespace qs
