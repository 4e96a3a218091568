#include "flow/FlowOfficeExporter.h"

namespace qs {
namespace {

const char *const kWorkbook =
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<bookViews><workbookView xWindow=\"0\" yWindow=\"0\" windowWidth=\"24000\" windowHeight=\"12000\"/></bookViews>"
    "<sheets><sheet name=\"Ziri\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
    "<calcPr calcId=\"191029\" fullCalcOnLoad=\"1\"/></workbook>";

const char *const kWorkbookRels =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
    "</Relationships>";

const char *const kStyles =
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<fonts count=\"5\">"
    "<font><sz val=\"11\"/><color theme=\"1\"/><name val=\"Aptos\"/><family val=\"2\"/><scheme val=\"minor\"/></font>"
    "<font><b/><sz val=\"18\"/><color rgb=\"FF312E81\"/><name val=\"Aptos Display\"/><family val=\"2\"/></font>"
    "<font><sz val=\"10\"/><color rgb=\"FF6B7280\"/><name val=\"Aptos\"/><family val=\"2\"/></font>"
    "<font><b/><sz val=\"10\"/><color rgb=\"FFFFFFFF\"/><name val=\"Aptos\"/><family val=\"2\"/></font>"
    "<font><b/><sz val=\"10\"/><color rgb=\"FF3730A3\"/><name val=\"Aptos\"/><family val=\"2\"/></font>"
    "</fonts>"
    "<fills count=\"4\">"
    "<fill><patternFill patternType=\"none\"/></fill>"
    "<fill><patternFill patternType=\"gray125\"/></fill>"
    "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FF4F46E5\"/><bgColor indexed=\"64\"/></patternFill></fill>"
    "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFEEF2FF\"/><bgColor indexed=\"64\"/></patternFill></fill>"
    "</fills>"
    "<borders count=\"2\">"
    "<border><left/><right/><top/><bottom/><diagonal/></border>"
    "<border><left style=\"thin\"><color rgb=\"FFE5E7EB\"/></left><right style=\"thin\"><color rgb=\"FFE5E7EB\"/></right>"
    "<top style=\"thin\"><color rgb=\"FFE5E7EB\"/></top><bottom style=\"thin\"><color rgb=\"FFE5E7EB\"/></bottom><diagonal/></border>"
    "</borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
    "<cellXfs count=\"6\">"
    "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
    "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\" applyAlignment=\"1\"><alignment vertical=\"center\"/></xf>"
    "<xf numFmtId=\"0\" fontId=\"2\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\" applyAlignment=\"1\"><alignment vertical=\"center\"/></xf>"
    "<xf numFmtId=\"0\" fontId=\"3\" fillId=\"2\" borderId=\"1\" xfId=\"0\" applyFont=\"1\" applyFill=\"1\" applyBorder=\"1\" applyAlignment=\"1\">"
    "<alignment horizontal=\"center\" vertical=\"center\" wrapText=\"1\"/></xf>"
    "<xf numFmtId=\"0\" fontId=\"4\" fillId=\"3\" borderId=\"1\" xfId=\"0\" applyFont=\"1\" applyFill=\"1\" applyBorder=\"1\" applyAlignment=\"1\">"
    "<alignment horizontal=\"center\" vertical=\"center\"/></xf>"
    "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"1\" xfId=\"0\" applyBorder=\"1\" applyAlignment=\"1\">"
    "<alignment vertical=\"top\" wrapText=\"1\"/></xf>"
    "</cellXfs>"
    "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
    "<dxfs count=\"0\"/>"
    "<tableStyles count=\"0\" defaultTableStyle=\"TableStyleMedium2\" defaultPivotStyle=\"PivotStyleLight16\"/>"
    "</styleSheet>";

constexpr int kTitleStyle = 1;
constexpr int kSubtitleStyle = 2;
constexpr int kHeaderStyle = 3;
constexpr int kLabelStyle = 4;
constexpr int kBodyStyle = 5;

} // namespace

QString XlsxBuilder::inlineCell(const QString &ref, const QString &text, int style)
{
    return QStringLiteral("<c r=\"%1\" s=\"%2\" t=\"inlineStr\"><is><t xml:space=\"preserve\">").arg(ref).arg(style)
        + OfficeXML::escape(OfficeXML::excelSafeText(text)) + QStringLiteral("</t></is></c>");
}

QString XlsxBuilder::worksheet() const
{
    const int h = int(m_snapshot.headers.size());
    const int n = int(m_snapshot.rows.size());
    const QString lastColumn = OfficeXML::excelColumn(std::max(h, 1) + 1);
    const QString lastRow = QString::number(n + 4);
    QString x = OfficeParts::xmlHeader();
    x += QStringLiteral("<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                        "<sheetPr><pageSetUpPr fitToPage=\"1\" autoPageBreaks=\"0\"/></sheetPr>");
    x += QStringLiteral("<dimension ref=\"A1:%1%2\"/>").arg(lastColumn, lastRow);
    x += QStringLiteral("<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\">"
                        "<pane xSplit=\"1\" ySplit=\"4\" topLeftCell=\"B5\" activePane=\"bottomRight\" state=\"frozen\"/>"
                        "<selection pane=\"bottomRight\" activeCell=\"B5\" sqref=\"B5\"/></sheetView></sheetViews>"
                        "<sheetFormatPr defaultRowHeight=\"15\"/>");
    x += QStringLiteral("<cols><col min=\"1\" max=\"1\" width=\"7\" customWidth=\"1\"/>"
                        "<col min=\"2\" max=\"%1\" width=\"28\" customWidth=\"1\"/></cols>")
             .arg(std::max(h, 1) + 1);
    x += QStringLiteral("<sheetData>");
    x += QStringLiteral("<row r=\"1\" ht=\"30\" customHeight=\"1\">") + inlineCell(QStringLiteral("A1"), m_snapshot.title, kTitleStyle)
        + QStringLiteral("</row>");
    x += QStringLiteral("<row r=\"2\" ht=\"20\" customHeight=\"1\">")
        + inlineCell(QStringLiteral("A2"), OfficeParts::subtitle(m_snapshot), kSubtitleStyle) + QStringLiteral("</row>");
    x += QStringLiteral("<row r=\"3\" ht=\"8\" customHeight=\"1\"/>");
    x += QStringLiteral("<row r=\"4\" ht=\"32\" customHeight=\"1\">") + inlineCell(QStringLiteral("A4"), QStringLiteral("Row"), kHeaderStyle);
    for (int i = 1; i <= h; ++i)
        x += inlineCell(OfficeXML::excelColumn(i + 1) + QLatin1Char('4'), m_snapshot.headers.at(i - 1), kHeaderStyle);
    x += QStringLiteral("</row>");
    for (int k = 1; k <= n; ++k) {
        const QString r = QString::number(k + 4);
        const QStringList &cells = m_snapshot.rows.at(k - 1);
        x += QStringLiteral("<row r=\"%1\">").arg(r) + inlineCell(QLatin1Char('A') + r, QString::number(k), kLabelStyle);
        for (int i = 1; i <= h; ++i)
            x += inlineCell(OfficeXML::excelColumn(i + 1) + r, i - 1 < cells.size() ? cells.at(i - 1) : QString(), kBodyStyle);
        x += QStringLiteral("</row>");
    }
    x += QStringLiteral("</sheetData>");
    x += QStringLiteral("<autoFilter ref=\"A4:%1%2\"/>").arg(lastColumn, lastRow);
    x += QStringLiteral("<mergeCells count=\"2\"><mergeCell ref=\"A1:") + lastColumn
        + QStringLiteral("1\"/><mergeCell ref=\"A2:") + lastColumn + QStringLiteral("2\"/></mergeCells>");
    x += QStringLiteral("<pageMargins left=\"0.25\" right=\"0.25\" top=\"0.5\" bottom=\"0.5\" header=\"0.2\" footer=\"0.2\"/>"
                        "<pageSetup orientation=\"landscape\" fitToWidth=\"1\" fitToHeight=\"0\" paperSize=\"1\"/>"
                        "</worksheet>");
    return x;
}

Result<QList<OfficeArchive::Entry>> XlsxBuilder::entries() const
{
    if (m_snapshot.headers.size() >= 16384 || m_snapshot.rows.size() + 4 > 1'048'576)
        return OfficeExportError::make(OfficeExportError::WorksheetTooLarge);
    const QStringList overrides{
        QStringLiteral("/xl/workbook.xml"),
        QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"),
        QStringLiteral("/xl/worksheets/sheet1.xml"),
        QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"),
        QStringLiteral("/xl/styles.xml"), QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"),
        QStringLiteral("/docProps/core.xml"), QStringLiteral("application/vnd.openxmlformats-package.core-properties+xml"),
        QStringLiteral("/docProps/app.xml"),
        QStringLiteral("application/vnd.openxmlformats-officedocument.extended-properties+xml"),
    };
    const QString header = OfficeParts::xmlHeader();
    return QList<OfficeArchive::Entry>{
        {QStringLiteral("[Content_Types].xml"), OfficeParts::contentTypes(overrides).toUtf8()},
        {QStringLiteral("_rels/.rels"), OfficeParts::packageRelationships(QStringLiteral("xl/workbook.xml")).toUtf8()},
        {QStringLiteral("docProps/core.xml"), DocxBuilder::coreProperties(m_snapshot).toUtf8()},
        {QStringLiteral("docProps/app.xml"), OfficeParts::appProperties(true).toUtf8()},
        {QStringLiteral("xl/workbook.xml"), (header + QLatin1String(kWorkbook)).toUtf8()},
        {QStringLiteral("xl/_rels/workbook.xml.rels"), (header + QLatin1String(kWorkbookRels)).toUtf8()},
        {QStringLiteral("xl/styles.xml"), (header + QLatin1String(kStyles)).toUtf8()},
        {QStringLiteral("xl/worksheets/sheet1.xml"), worksheet().toUtf8()},
    };
}

} // namespace qs
