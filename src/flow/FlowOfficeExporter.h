#pragma once

#include "core/SavedFlow.h"
#include "flow/OfficeArchive.h"
#include "platform/Result.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace qs {

enum class FlowOfficeExportFormat { Docx, Xlsx };
QString fileExtension(FlowOfficeExportFormat format);

// The bounded plain-text view of one flow that both Office builders render.
// All limits are applied here, before any markup exists.
struct FlowExportSnapshot {
    QString title;
    QString format;
    QDateTime modified;
    QStringList headers;     // at most 16, none empty
    QList<QStringList> rows; // at most 5,000, each exactly headers.size() cells

    static Result<FlowExportSnapshot> make(const SavedFlow &flow);
};

namespace OfficeXML {
// Drops what XML 1.0 cannot hold (controls, lone surrogates, U+FFFE/U+FFFF),
// then escapes & < > " '.
QString escape(const QString &text);
// 1 -> A, 27 -> AA, 16,384 -> XFD; "A" outside 1 to 16,384.
QString excelColumn(int number);
// Cut to Excel's 32,767-unit cell limit with a notice, never between the
// halves of a surrogate pair.
QString excelSafeText(const QString &text);
} // namespace OfficeXML

class DocxBuilder {
public:
    explicit DocxBuilder(FlowExportSnapshot snapshot) : m_snapshot(std::move(snapshot)) {}
    QList<OfficeArchive::Entry> entries() const;
    QString document() const;
    QString table(const QStringList &row) const;
    static QString wordRuns(const QString &text);
    static QString coreProperties(const FlowExportSnapshot &snapshot);

private:
    FlowExportSnapshot m_snapshot;
};

class XlsxBuilder {
public:
    explicit XlsxBuilder(FlowExportSnapshot snapshot) : m_snapshot(std::move(snapshot)) {}
    Result<QList<OfficeArchive::Entry>> entries() const;
    QString worksheet() const;
    static QString inlineCell(const QString &ref, const QString &text, int style);

private:
    FlowExportSnapshot m_snapshot;
};

namespace FlowOfficeExporter {
// Writes the flow as .docx or .xlsx at `path`, replacing the file there whole;
// on any failure an existing file is left as it was. Any thread.
Status exportFlow(const SavedFlow &flow, FlowOfficeExportFormat format, const QString &path);
} // namespace FlowOfficeExporter

namespace OfficeParts {
// Shared parts of both packages (internal to the builders).
QString xmlHeader();
QString contentTypes(const QStringList &overrides);
QString packageRelationships(const QString &mainPart);
QString appProperties(bool withTitlesOfParts);
QString subtitle(const FlowExportSnapshot &snapshot);
} // namespace OfficeParts

} // namespace qs
