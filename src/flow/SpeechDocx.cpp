#include "flow/SpeechDocx.h"

#include "flow/FlowOfficeExporter.h"
#include "flow/OfficeArchive.h"
#include "platform/Files.h"

#include <QDir>
#include <QFile>
#include <QUuid>

namespace qs::SpeechDocx {

namespace {

QString runProperties(const Attributes &a)
{
    QString p;
    if (a.value(attr::Bold).toBool())
        p += QStringLiteral("<w:b/>");
    if (a.value(attr::Italic).toBool())
        p += QStringLiteral("<w:i/>");
    if (a.value(attr::Strikethrough).toBool())
        p += QStringLiteral("<w:strike/>");
    const int underline = a.value(attr::Underline).toInt();
    if (underline == int(UnderlineStyle::Single))
        p += QStringLiteral("<w:u w:val=\"single\"/>");
    else if (underline == int(UnderlineStyle::Double))
        p += QStringLiteral("<w:u w:val=\"double\"/>");
    const double size = a.value(attr::FontSize).toDouble();
    if (size > 0 && size < 1000)
        p += QStringLiteral("<w:sz w:val=\"%1\"/>").arg(qRound(size * 2));
    const QColor background = a.value(attr::BackgroundColor).value<QColor>();
    if (background.isValid() && background.alpha() > 0)
        p += QStringLiteral("<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"%1\"/>")
                 .arg(background.name(QColor::HexRgb).mid(1).toUpper());
    return p.isEmpty() ? QString() : QStringLiteral("<w:rPr>") + p + QStringLiteral("</w:rPr>");
}

} // namespace

QString documentXml(const AttributedString &text)
{
    QString body;
    QString paragraph;
    auto closeParagraph = [&] {
        body += QStringLiteral("<w:p>") + paragraph + QStringLiteral("</w:p>");
        paragraph.clear();
    };
    text.enumerateRuns([&](const Attributes &attributes, TextRange range, bool &) {
        const QString props = runProperties(attributes);
        const QString piece = text.string().mid(range.location, range.length);
        QString pending;
        auto flushText = [&] {
            if (!pending.isEmpty())
                paragraph += QStringLiteral("<w:r>") + props + QStringLiteral("<w:t xml:space=\"preserve\">") +
                             OfficeXML::escape(pending) + QStringLiteral("</w:t></w:r>");
            pending.clear();
        };
        for (QChar c : piece) {
            if (c == QLatin1Char('\n') || c == QChar(0x2029) || c == QLatin1Char('\r')) {
                flushText();
                closeParagraph();
            } else if (c == QChar(0x000C)) {
                flushText();
                paragraph += QStringLiteral("<w:r><w:br w:type=\"page\"/></w:r>");
            } else if (c == QLatin1Char('\t')) {
                flushText();
                paragraph += QStringLiteral("<w:r>") + props + QStringLiteral("<w:tab/></w:r>");
            } else {
                pending += c;
            }
        }
        flushText();
    });
    closeParagraph();
    return OfficeParts::xmlHeader() +
           QStringLiteral("<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>") +
           body +
           QStringLiteral("<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/>"
                          "<w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\" "
                          "w:header=\"720\" w:footer=\"720\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>");
}

std::optional<QByteArray> encode(const AttributedString &text)
{
    const QString wordType =
        QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml");
    const QList<OfficeArchive::Entry> entries = {
        {QStringLiteral("[Content_Types].xml"),
         OfficeParts::contentTypes({QStringLiteral("/word/document.xml"), wordType}).toUtf8()},
        {QStringLiteral("_rels/.rels"),
         (OfficeParts::xmlHeader() +
          QStringLiteral("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                         "relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>"))
             .toUtf8()},
        {QStringLiteral("word/document.xml"), documentXml(text).toUtf8()},
    };
    // The archive writer writes whole files only; the package is built in
    // the private temporary folder and read back.
    Result<QString> folder = files::privateTempDir();
    if (!folder)
        return std::nullopt;
    const QString path =
        QDir(*folder).filePath(QStringLiteral("speech-") + QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral(".docx"));
    if (!OfficeArchive::write(entries, path))
        return std::nullopt;
    Result<QByteArray> bytes = files::readBounded(path, OfficeArchive::kMaxArchiveBytes);
    QFile::remove(path);
    if (!bytes || bytes->isEmpty())
        return std::nullopt;
    return *bytes;
}

} // namespace qs::SpeechDocx
