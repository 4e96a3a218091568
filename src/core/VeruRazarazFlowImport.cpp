#include "core/VeruRazaraz.h"

#include "core/FlowDocument.h"
#include "core/JsonDecoding.h"
#include "platform/Json.h"

#include <QFile>
#include <QFileInfo>

namespace qs {

Result<SavedFlow> VeruRazaraz::importFlow(const QString &filePath)
{
    const QFileInfo info(filePath);
    if (!info.exists())
        return makeFlowDocumentError(FlowDocumentError::fileNotFound);
    if (!info.isFile())
        return makeFlowDocumentError(FlowDocumentError::invalidData);
    if (info.size() > flowImportByteLimit)
        return makeFlowDocumentError(FlowDocumentError::fileTooLarge);

    QByteArray bytes;
    {
        QFile file(filePath);
        if (!file.open(QIODevice::ReadOnly))
            return makeFlowDocumentError(FlowDocumentError::decodingFailed);
        // The size seen above may be stale or absent (pipes, growing files):
        // one byte over the limit is enough to know the file is too large.
        bytes = file.read(flowImportByteLimit + 1);
        if (file.error() != QFileDevice::NoError)
            return makeFlowDocumentError(FlowDocumentError::decodingFailed);
    }
    if (bytes.size() > flowImportByteLimit)
        return makeFlowDocumentError(FlowDocumentError::fileTooLarge);

    Result<boost::json::value> parsed = json::parse(bytes);
    if (!parsed)
        return makeFlowDocumentError(FlowDocumentError::decodingFailed);
    Result<FlowDocument> document = FlowDocument::decode(parsed.value());
    if (!document)
        return makeFlowDocumentError(FlowDocumentError::decodingFailed);
    if (document->version != FlowDocument::kVersion)
        return makeFlowDocumentError(FlowDocumentError::unsupportedVersion);
    if (!FlowGridSafety::utf8ByteCount(document->flowData))
        return makeFlowDocumentError(FlowDocumentError::invalidData);
    if (document->customSegments && document->customSegments->size() > SavedFlowLimits::kMaxSegments)
        return makeFlowDocumentError(FlowDocumentError::invalidData);
    if (document->speechDocContent
        && decoding::utf8Size(*document->speechDocContent) > SavedFlowLimits::kSpeechDocBytes)
        return makeFlowDocumentError(FlowDocumentError::invalidData);

    Result<SavedFlow> flow = document->toSavedFlow();
    if (!flow && flow.error().domain != kFlowDocumentErrorDomain)
        return makeFlowDocumentError(FlowDocumentError::decodingFailed);
    return flow;
}

void VeruRazaraz::flowExists(const QUuid &id, std::function<void(bool)> completion)
{
    fetchAllFlows(false, [id, completion](std::optional<QList<SavedFlow>> flows, std::optional<QString>) {
        if (!flows) {
            completion(false);
            return;
        }
        completion(std::any_of(flows->cbegin(), flows->cend(), [&id](const SavedFlow &flow) { return flow.id == id; }));
    });
}

} // namespace qs
