#pragma once

#include "core/SavedFlow.h"
#include "platform/Error.h"
#include "platform/Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace qs {

// The errors of .flow import and export; each message is shown as it stands.
enum class FlowDocumentError {
    invalidData,
    unsupportedVersion,
    encodingFailed,
    decodingFailed,
    fileNotFound,
    fileTooLarge,
};

inline const QString kFlowDocumentErrorDomain = QStringLiteral("FlowDocumentError");
QString flowDocumentErrorMessage(FlowDocumentError error);
// Domain "FlowDocumentError", the case's position as code, its message as
// description.
Error makeFlowDocumentError(FlowDocumentError error);
bool isFlowDocumentError(const Error &error, FlowDocumentError which);

// The portable .flow file of one flow: grid, columns, speech times, speech
// document and a small metadata block; no sharing, server or collaboration
// fields.
struct FlowDocument {
    struct FlowMetadata {
        QString id;
        QString name;
        QString format;
        QString owner;
        QString dateCreated;
        QString lastModified;
        QString status;
        std::optional<QString> side;
        std::optional<QString> startsFirst;

        bool operator==(const FlowMetadata &) const = default;
    };

    static inline const QString kVersion = QStringLiteral("1.0");
    static constexpr qint64 kMaxFileBytes = 10485760;

    QString version = kVersion;
    FlowMetadata metadata;
    std::optional<QStringList> customSegments;
    std::optional<QList<qint64>> customDurations;
    FlowGrid flowData;
    std::optional<QString> speechDocContent;

    bool operator==(const FlowDocument &) const = default;

    static FlowDocument fromSavedFlow(const SavedFlow &flow);
    // Fails with invalidData only, whichever check refused the document.
    Result<SavedFlow> toSavedFlow() const;

    // Type checks only; the size limits belong to toSavedFlow() and readFile().
    static Result<FlowDocument> decode(const boost::json::value &value);
    boost::json::object encode() const;

    // The file form every writer uses: pretty-printed UTF-8 JSON, keys sorted.
    QByteArray fileBytes() const;

    // Reads .flow file bytes as the import does: at most 10 MiB, one JSON
    // document, version "1.0" exactly, the grid, header and speech document
    // limits, then the conversion. Errors are FlowDocumentError cases.
    static Result<SavedFlow> importFlow(QByteArrayView bytes);
};

void tag_invoke(boost::json::value_from_tag, boost::json::value &out, const FlowDocument &document);
FlowDocument tag_invoke(boost::json::value_to_tag<FlowDocument>, const boost::json::value &value);

} // namespace qs
