#pragma once

#include "core/SavedFlow.h"
#include "platform/Result.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace qs {

// The sidebar's .flow export and import around the FlowDocument codec.
namespace FlowFileTransfer {

// The proposed export file name: the flow's name and ".flow", made safe as
// one path component ("Untitled Ziri.flow" when nothing of the name is left).
QString suggestedFileName(const QString &flowName);

// Writes the flow's .flow document (indented JSON, sorted keys) to `path`
// atomically: the old file stays whole when anything fails. A list summary
// without its grid is refused with "Invalid flow data" and nothing is
// written; file-system errors come back as they are.
Status exportFlow(const SavedFlow &flow, const QString &path);

// A flow read from a file made a new private flow of the signed-in user: a
// fresh id (never `openFlowID` nor the file's own), `owner` from
// `signedInUserID` only (the file never supplies it; empty when nobody is
// signed in), no sharing, collaborators or server revision, both dates now,
// and the name bounded like any stored flow name.
SavedFlow asImportedCopy(const SavedFlow &read, const std::optional<QString> &signedInUserID,
                         const QUuid &openFlowID);

// Reads and validates the file (at most 10 MB, FlowDocumentError cases) and
// returns asImportedCopy() of it.
Result<SavedFlow> importFlow(const QString &path, const std::optional<QString> &signedInUserID,
                             const QUuid &openFlowID);

} // namespace FlowFileTransfer
} // namespace qs
