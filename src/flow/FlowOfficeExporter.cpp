#include "flow/FlowOfficeExporter.h"

#include "formats/SavedFlowSegments.h"
#include "platform/RtfCodec.h"

#include <QLocale>

#include <cmath>

namespace qs {

QString fileExtension(FlowOfficeExportFormat format)
{
    return format == FlowOfficeExportFormat::Docx ? QStringLiteral("docx") : QStringLiteral("xlsx");
}

namespace {

constexpr qsizetype kMaxColumns = 16;
constexpr qsizetype kMaxRows = 5000;
constexpr qint64 kMaxCellBytes = 1'048'576;
constexpr qint64 kMaxTextBytes = 8'388'608;

// The longest prefix of whole scalars within all three limits.
QString boundedPrefix(const QString &text, qsizetype scalarLimit, qsizetype utf8Limit, qsizetype utf16Limit)
{
    qsizetype scalars = 0, utf8 = 0, i = 0;
    while (i < text.size()) {
        qsizetype units = 1;
        char32_t c = text.at(i).unicode();
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            units = 2;
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
        }
        const qsizetype bytes = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        if (scalars + 1 > scalarLimit || utf8 + bytes > utf8Limit || i + units > utf16Limit)
            break;
        ++scalars;
        utf8 += bytes;
        i += units;
    }
    return text.left(i);
}

QString plainCell(const QString &stored)
{
    if (!stored.contains(QLatin1String("{\\rtf")))
        return stored;
    Result<QString> plain = rtf::toPlainText(stored.toUtf8());
    return plain ? *plain : stored;
}

QString isoDate(const QDateTime &date)
{
    return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

} // namespace

Result<FlowExportSnapshot> FlowExportSnapshot::make(const SavedFlow &flow)
{
    FlowExportSnapshot s;
    const QString title = flow.name.trimmed();
    s.title = boundedPrefix(title.isEmpty() ? QStringLiteral("Untitled Ziri") : title, 4096, 16384, 8192);
    s.format = boundedPrefix(flow.format.wrappedValue(), 1024, 4096, 2048);
    const QDateTime modified = flow.lastModified;
    const bool usable = modified.isValid() && std::llabs(modified.toSecsSinceEpoch()) <= 10'000'000'000LL;
    s.modified = usable ? modified : QDateTime::currentDateTime();

    const QStringList base = resolvedSegments(flow);
    if (base.size() > kMaxColumns || flow.flowData.size() > kMaxRows)
        return OfficeExportError::make(OfficeExportError::WorksheetTooLarge);
    qsizetype columns = base.size();
    for (const QStringList &row : flow.flowData) {
        if (row.size() > kMaxColumns)
            return OfficeExportError::make(OfficeExportError::WorksheetTooLarge);
        columns = std::max(columns, row.size());
    }
    qint64 bytes = 0;
    for (qsizetype i = 0; i < columns; ++i) {
        const QString name = i < base.size() ? boundedPrefix(base.at(i).trimmed(), 4096, 16384, 8192) : QString();
        s.headers.append(name.isEmpty() ? QStringLiteral("Column %1").arg(i + 1) : name);
        bytes += s.headers.last().toUtf8().size();
    }
    if (bytes > kMaxTextBytes)
        return OfficeExportError::make(OfficeExportError::ArchiveTooLarge);
    s.rows.reserve(flow.flowData.size());
    for (const QStringList &row : flow.flowData) {
        QStringList cells;
        cells.reserve(columns);
        for (qsizetype i = 0; i < columns; ++i) {
            const QString stored = i < row.size() ? row.at(i) : QString();
            // UTF-16 length bounds UTF-8 size from below: skip the conversion
            // for cells that cannot be over.
            if (stored.size() > kMaxCellBytes || (stored.size() * 3 > kMaxCellBytes && stored.toUtf8().size() > kMaxCellBytes))
                return OfficeExportError::make(OfficeExportError::ArchiveTooLarge);
            cells.append(plainCell(stored));
            bytes += cells.last().toUtf8().size();
            if (bytes > kMaxTextBytes)
                return OfficeExportError::make(OfficeExportError::ArchiveTooLarge);
        }
        s.rows.append(std::move(cells));
    }
    return s;
}

QString OfficeXML::escape(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out.append(c);
            out.append(text.at(++i));
            continue;
        }
        const char16_t u = c.unicode();
        const bool allowed = u == 0x09 || u == 0x0A || u == 0x0D || (u >= 0x20 && u <= 0xD7FF) || (u >= 0xE000 && u <= 0xFFFD);
        if (!allowed)
            continue;
        switch (u) {
        case u'&': out.append(QLatin1String("&amp;")); break;
        case u'<': out.append(QLatin1String("&lt;")); break;
        case u'>': out.append(QLatin1String("&gt;")); break;
        case u'"': out.append(QLatin1String("&quot;")); break;
        case u'\'': out.append(QLatin1String("&apos;")); break;
        default: out.append(c);
        }
    }
    return out;
}

QString OfficeXML::excelColumn(int number)
{
    if (number < 1 || number > 16384)
        return QStringLiteral("A");
    QString letters;
    while (true) {
        const int v = number - 1;
        letters.prepend(QChar(u'A' + v % 26));
        if (v < 26)
            break;
        number = v / 26;
    }
    return letters;
}

QString OfficeXML::excelSafeText(const QString &text)
{
    static const QString notice = QStringLiteral("\n[Content truncated at Excel's 32,767-character cell limit]");
    constexpr qsizetype limit = 32767;
    if (text.size() <= limit)
        return text;
    qsizetype keep = limit - notice.size();
    if (text.at(keep - 1).isHighSurrogate())
        --keep;
    // Decoding repairs whatever else is unpaired.
    const QList<uint> scalars = QStringView(text).left(keep).toUcs4();
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(scalars.constData()), scalars.size()) + notice;
}

namespace OfficeParts {

QString xmlHeader()
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n");
}

QString contentTypes(const QStringList &overrides)
{
    QString x = xmlHeader()
        + QStringLiteral("<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>");
    for (qsizetype i = 0; i + 1 < overrides.size(); i += 2)
        x += QStringLiteral("<Override PartName=\"%1\" ContentType=\"%2\"/>").arg(overrides.at(i), overrides.at(i + 1));
    return x + QStringLiteral("</Types>");
}

QString packageRelationships(const QString &mainPart)
{
    return xmlHeader()
        + QStringLiteral("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"%1\"/>"
                         "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" Target=\"docProps/core.xml\"/>"
                         "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties\" Target=\"docProps/app.xml\"/>"
                         "</Relationships>")
              .arg(mainPart);
}

QString appProperties(bool withTitlesOfParts)
{
    QString x = xmlHeader()
        + QStringLiteral("<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
                         "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
                         "<Application>Quillstone for Linux</Application><AppVersion>1.0</AppVersion>");
    if (withTitlesOfParts)
        x += QStringLiteral("<TitlesOfParts><vt:vector size=\"1\" baseType=\"lpstr\"><vt:lpstr>Ziri</vt:lpstr></vt:vector></TitlesOfParts>");
    return x + QStringLiteral("</Properties>");
}

QString subtitle(const FlowExportSnapshot &snapshot)
{
    const QLocale locale;
    const QDateTime local = snapshot.modified.toLocalTime();
    const QString when = locale.toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ')
        + locale.toString(local.time(), QLocale::ShortFormat);
    return snapshot.format + QStringLiteral("  \u2022  Updated ") + when;
}

} // namespace OfficeParts

// ---- Word

QString DocxBuilder::coreProperties(const FlowExportSnapshot &snapshot)
{
    const QString date = isoDate(snapshot.modified);
    return OfficeParts::xmlHeader()
        + QStringLiteral("<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
                         "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
                         "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
                         "<dc:title>%1</dc:title><dc:creator>Quillstone</dc:creator><cp:lastModifiedBy>Quillstone</cp:lastModifiedBy>"
                         "<dcterms:created xsi:type=\"dcterms:W3CDTF\">%2</dcterms:created>"
                         "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">%2</dcterms:modified></cp:coreProperties>")
              .arg(OfficeXML::escape(snapshot.title), date);
}

QString DocxBuilder::wordRuns(const QString &text)
{
    QString normalized = text;
    normalized.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList pieces = normalized.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
    QString out;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            out += QStringLiteral("<w:r><w:br/></w:r>");
        out += QStringLiteral("<w:r><w:t xml:space=\"preserve\">") + OfficeXML::escape(pieces.at(i))
            + QStringLiteral("</w:t></w:r>");
    }
    return out;
}

namespace {

QString wordCell(const QString &text, const QString &style, int width, const QString &fill)
{
    QString shading;
    if (!fill.isEmpty())
        shading = QStringLiteral("<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"%1\"/>").arg(fill);
    return QStringLiteral("<w:tc><w:tcPr><w:tcW w:w=\"%1\" w:type=\"dxa\"/>%2<w:vAlign w:val=\"center\"/></w:tcPr>"
                          "<w:p><w:pPr><w:pStyle w:val=\"%3\"/></w:pPr>%4</w:p></w:tc>")
        .arg(QString::number(width), shading, style, DocxBuilder::wordRuns(text));
}

QString wordRow(const QString &label, const QString &labelStyle, const QString &labelFill, const QString &text,
                const QString &textStyle, const QString &textFill, bool header)
{
    return QStringLiteral("<w:tr>") + (header ? QStringLiteral("<w:trPr><w:tblHeader/></w:trPr>") : QString())
        + wordCell(label, labelStyle, 3600, labelFill) + wordCell(text, textStyle, 10800, textFill) + QStringLiteral("</w:tr>");
}

QString paragraph(const QString &style, const QString &runs)
{
    return QStringLiteral("<w:p><w:pPr><w:pStyle w:val=\"%1\"/></w:pPr>%2</w:p>").arg(style, runs);
}

const char *const kWordStyles =
    "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Aptos\" w:hAnsi=\"Aptos\"/><w:color w:val=\"252530\"/>"
    "<w:sz w:val=\"21\"/><w:szCs w:val=\"21\"/></w:rPr></w:rPrDefault>"
    "<w:pPrDefault><w:pPr><w:spacing w:after=\"120\" w:line=\"276\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault></w:docDefaults>"
    "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/><w:qFormat/></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Title\"><w:name w:val=\"Title\"/><w:basedOn w:val=\"Normal\"/><w:next w:val=\"Subtitle\"/><w:qFormat/>"
    "<w:pPr><w:keepNext/><w:spacing w:after=\"80\"/></w:pPr>"
    "<w:rPr><w:rFonts w:ascii=\"Aptos Display\" w:hAnsi=\"Aptos Display\"/><w:b/><w:color w:val=\"312E81\"/><w:sz w:val=\"44\"/><w:szCs w:val=\"44\"/></w:rPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Subtitle\"><w:name w:val=\"Subtitle\"/><w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:qFormat/>"
    "<w:pPr><w:spacing w:after=\"300\"/></w:pPr><w:rPr><w:color w:val=\"6B7280\"/><w:sz w:val=\"20\"/><w:szCs w:val=\"20\"/></w:rPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/><w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:qFormat/>"
    "<w:pPr><w:keepNext/><w:keepLines/><w:spacing w:before=\"260\" w:after=\"100\"/><w:outlineLvl w:val=\"0\"/></w:pPr>"
    "<w:rPr><w:b/><w:color w:val=\"312E81\"/><w:sz w:val=\"26\"/><w:szCs w:val=\"26\"/></w:rPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"TableHeader\"><w:name w:val=\"Table Header\"/><w:basedOn w:val=\"Normal\"/>"
    "<w:pPr><w:spacing w:after=\"0\"/></w:pPr><w:rPr><w:b/><w:color w:val=\"FFFFFF\"/><w:sz w:val=\"19\"/><w:szCs w:val=\"19\"/></w:rPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"TableLabel\"><w:name w:val=\"Table Label\"/><w:basedOn w:val=\"Normal\"/>"
    "<w:pPr><w:spacing w:after=\"0\"/></w:pPr><w:rPr><w:b/><w:color w:val=\"3730A3\"/><w:sz w:val=\"19\"/><w:szCs w:val=\"19\"/></w:rPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"TableText\"><w:name w:val=\"Table Text\"/><w:basedOn w:val=\"Normal\"/>"
    "<w:pPr><w:spacing w:after=\"0\" w:line=\"252\" w:lineRule=\"auto\"/></w:pPr><w:rPr><w:color w:val=\"252530\"/><w:sz w:val=\"19\"/><w:szCs w:val=\"19\"/></w:rPr></w:style>"
    "</w:styles>";

} // namespace

QString DocxBuilder::table(const QStringList &row) const
{
    QString x = QStringLiteral(
        "<w:tbl><w:tblPr><w:tblW w:w=\"14400\" w:type=\"dxa\"/><w:tblInd w:w=\"0\" w:type=\"dxa\"/>"
        "<w:tblBorders><w:top w:val=\"single\" w:sz=\"6\" w:space=\"0\" w:color=\"D8D9E3\"/>"
        "<w:left w:val=\"single\" w:sz=\"6\" w:space=\"0\" w:color=\"D8D9E3\"/>"
        "<w:bottom w:val=\"single\" w:sz=\"6\" w:space=\"0\" w:color=\"D8D9E3\"/>"
        "<w:right w:val=\"single\" w:sz=\"6\" w:space=\"0\" w:color=\"D8D9E3\"/>"
        "<w:insideH w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"E5E7EB\"/>"
        "<w:insideV w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"E5E7EB\"/></w:tblBorders>"
        "<w:tblLayout w:type=\"fixed\"/>"
        "<w:tblCellMar><w:top w:w=\"120\" w:type=\"dxa\"/><w:left w:w=\"140\" w:type=\"dxa\"/>"
        "<w:bottom w:w=\"120\" w:type=\"dxa\"/><w:right w:w=\"140\" w:type=\"dxa\"/></w:tblCellMar></w:tblPr>"
        "<w:tblGrid><w:gridCol w:w=\"3600\"/><w:gridCol w:w=\"10800\"/></w:tblGrid>");
    x += wordRow(QStringLiteral("Speech / Segment"), QStringLiteral("TableHeader"), QStringLiteral("4F46E5"),
                 QStringLiteral("Ziri"), QStringLiteral("TableHeader"), QStringLiteral("4F46E5"), true);
    bool any = false;
    for (qsizetype i = 0; i < row.size() && i < m_snapshot.headers.size(); ++i) {
        if (row.at(i).trimmed().isEmpty())
            continue;
        any = true;
        x += wordRow(m_snapshot.headers.at(i), QStringLiteral("TableLabel"), QStringLiteral("EEF2FF"), row.at(i),
                     QStringLiteral("TableText"), QString(), false);
    }
    if (!any)
        x += wordRow(QStringLiteral("\u2014"), QStringLiteral("TableLabel"), QStringLiteral("EEF2FF"),
                     QStringLiteral("No content"), QStringLiteral("TableText"), QString(), false);
    return x + QStringLiteral("</w:tbl>");
}

QString DocxBuilder::document() const
{
    QString body = paragraph(QStringLiteral("Title"), wordRuns(m_snapshot.title))
        + paragraph(QStringLiteral("Subtitle"), wordRuns(OfficeParts::subtitle(m_snapshot)));
    if (m_snapshot.rows.isEmpty()) {
        body += QStringLiteral("<w:p>") + wordRuns(QStringLiteral("This flow does not contain any rows yet."))
            + QStringLiteral("</w:p>");
    } else {
        for (qsizetype r = 0; r < m_snapshot.rows.size(); ++r) {
            body += paragraph(QStringLiteral("Heading1"), wordRuns(QStringLiteral("Ziri Row %1").arg(r + 1)));
            body += table(m_snapshot.rows.at(r));
            body += QStringLiteral("<w:p><w:pPr><w:spacing w:after=\"80\"/></w:pPr></w:p>");
        }
    }
    body += QStringLiteral("<w:sectPr><w:pgSz w:w=\"15840\" w:h=\"12240\" w:orient=\"landscape\"/>"
                           "<w:pgMar w:top=\"720\" w:right=\"720\" w:bottom=\"720\" w:left=\"720\" w:header=\"360\" "
                           "w:footer=\"360\" w:gutter=\"0\"/><w:cols w:space=\"720\"/><w:docGrid w:linePitch=\"360\"/></w:sectPr>");
    return OfficeParts::xmlHeader()
        + QStringLiteral("<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>")
        + body + QStringLiteral("</w:body></w:document>");
}

QList<OfficeArchive::Entry> DocxBuilder::entries() const
{
    const QStringList overrides{
        QStringLiteral("/word/document.xml"),
        QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"),
        QStringLiteral("/word/styles.xml"),
        QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"),
        QStringLiteral("/docProps/core.xml"), QStringLiteral("application/vnd.openxmlformats-package.core-properties+xml"),
        QStringLiteral("/docProps/app.xml"),
        QStringLiteral("application/vnd.openxmlformats-officedocument.extended-properties+xml"),
    };
    const QString documentRels = OfficeParts::xmlHeader()
        + QStringLiteral("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
                         "</Relationships>");
    return {
        {QStringLiteral("[Content_Types].xml"), OfficeParts::contentTypes(overrides).toUtf8()},
        {QStringLiteral("_rels/.rels"), OfficeParts::packageRelationships(QStringLiteral("word/document.xml")).toUtf8()},
        {QStringLiteral("docProps/core.xml"), coreProperties(m_snapshot).toUtf8()},
        {QStringLiteral("docProps/app.xml"), OfficeParts::appProperties(false).toUtf8()},
        {QStringLiteral("word/document.xml"), document().toUtf8()},
        {QStringLiteral("word/_rels/document.xml.rels"), documentRels.toUtf8()},
        {QStringLiteral("word/styles.xml"), (OfficeParts::xmlHeader() + QLatin1String(kWordStyles)).toUtf8()},
    };
}

Status FlowOfficeExporter::exportFlow(const SavedFlow &flow, FlowOfficeExportFormat format, const QString &path)
{
    Result<FlowExportSnapshot> snapshot = FlowExportSnapshot::make(flow);
    if (!snapshot)
        return snapshot.error();
    QList<OfficeArchive::Entry> entries;
    if (format == FlowOfficeExportFormat::Xlsx) {
        Result<QList<OfficeArchive::Entry>> built = XlsxBuilder(*snapshot).entries();
        if (!built)
            return built.error();
        entries = std::move(built).value();
    } else {
        entries = DocxBuilder(*snapshot).entries();
    }
    return OfficeArchive::write(entries, path);
}

} // namespace qs
