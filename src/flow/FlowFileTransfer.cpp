#include "flow/FlowFileTransfer.h"

#include "core/FlowDocument.h"
#include "core/JsonDecoding.h"
#include "core/VeruRazaraz.h"
#include "platform/Files.h"
#include "platform/Safety.h"

namespace qs::FlowFileTransfer {

QString suggestedFileName(const QString &flowName)
{
    Result<QString> safe = safety::sanitizeFileName(flowName + QStringLiteral(".flow"));
    if (!safe || !safe->endsWith(QLatin1String(".flow")) || safe->size() <= 5)
        return QStringLiteral("Untitled Ziri.flow");
    return *safe;
}

Status exportFlow(const SavedFlow &flow, const QString &path)
{
    if (flow.contentOmitted)
        return makeFlowDocumentError(FlowDocumentError::invalidData);
    const QByteArray bytes = FlowDocument::fromSavedFlow(flow).fileBytes();
    // A file for the user: readable like any document they save.
    return files::writeAtomically(path, bytes, 0644);
}

SavedFlow asImportedCopy(const SavedFlow &read, const std::optional<QString> &signedInUserID,
                         const QUuid &openFlowID)
{
    SavedFlow flow = read;
    do {
        flow.id = QUuid::createUuid();
    } while (flow.id == openFlowID || flow.id == read.id || flow.id.isNull());
    flow.name = decoding::prefixCharacters(read.name, SavedFlowLimits::kNameCharacters);
    flow.owner = signedInUserID.value_or(QString());
    flow.ownerId.reset();
    flow.ownerDisplayName.reset();
    flow.flowPath.reset();
    flow.accessType.reset();
    flow.sharedWith.reset();
    flow.collaborators.reset();
    flow.rev.reset();
    flow.isShared = false;
    flow.dateCreated = QDateTime::currentDateTimeUtc();
    flow.lastModified = flow.dateCreated;
    return flow;
}

Result<SavedFlow> importFlow(const QString &path, const std::optional<QString> &signedInUserID,
                             const QUuid &openFlowID)
{
    Result<SavedFlow> read = VeruRazaraz::shared().importFlow(path);
    if (!read)
        return read.error();
    return asImportedCopy(read.value(), signedInUserID, openFlowID);
}

} // namespace qs::FlowFileTransfer
