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

FlowDocument decodeDocument(const boost::json::value &value)
{
    const QString path;
    const boost::json::object &o = asObject(value, path);
    FlowDocument d;
    d.version = readString(required(o, "version", path), QStringLiteral("version"));
    d.metadata = decodeMetadata(required(o, "metadata", path), QStringLiteral("metadata"));
    if (const auto *v = present(o, "customSegments")) {
        const boost::json::array &a = asArray(*v, QStringLiteral("customSegments"));
        QStringList list;
        for (std::size_t i = 0; i < a.size(); ++i)
            list.append(readString(a[i], indexPath(QStringLiteral("customSegments"), i)));
        d.customSegments = std::move(list);
    }
    if (const auto *v = present(o, "customDurations")) {
        const boost::json::array &a = asArray(*v, QStringLiteral("customDurations"));
        QList<qint64> list;
        for (std::size_t i = 0; i < a.size(); ++i)
            list.append(readInt64(a[i], indexPath(QStringLiteral("customDurations"), i)));
        d.customDurations = std::move(list);
    }
    const QString gridPath = QStringLiteral("flowData");
    const boost::json::array &rows = asArray(required(o, "flowData", path), gridPath);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const boost::json::array &row = asArray(rows[r], indexPath(gridPath, r));
        QStringList cells;
        for (std::size_t c = 0; c < row.size(); ++c)
            cells.append(readString(row[c], indexPath(indexPath(gridPath, r), c)));
        d.flowData.append(std::move(cells));
    }
    if (const auto *v = present(o, "speechDocContent"))
        d.speechDocContent = readString(*v, QStringLiteral("speechDocContent"));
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

Result<SavedFlow> FlowDocument::toSavedFlow() const
{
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
    if (!FlowGridSafety::utf8ByteCount(flowData))
        return invalid;
    if (customSegments && customSegments->size() > SavedFlowLimits::kMaxSegments)
        return invalid;
    if (customDurations && customDurations->size() > SavedFlowLimits::kMaxSegments)
        return invalid;
    if (speechDocContent && utf8Size(*speechDocContent) > SavedFlowLimits::kSpeechDocBytes)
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
    return json::writePrettySorted(encode());
}

Result<SavedFlow> FlowDocument::importFlow(QByteArrayView bytes)
{
    if (bytes.size() > kMaxFileBytes)
        return makeFlowDocumentError(FlowDocumentError::fileTooLarge);
    const auto parsed = json::parse(bytes, kMaxDepth);
    if (!parsed)
        return makeFlowDocumentError(FlowDocumentError::decodingFailed);
    const auto document = decode(*parsed);
    if (!document)
        return makeFlowDocumentError(FlowDocumentError::decodingFailed);
    if (document->version != kVersion)
        return makeFlowDocumentError(FlowDocumentError::unsupportedVersion);
    return document->toSavedFlow();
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
