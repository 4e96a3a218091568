#include "platform/HtmlCodec.h"

#include "platform/RtfCodec.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <functional>
#include <limits>
#include <queue>
#include <vector>

namespace qs::html {

namespace {

QString escaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&': out += QLatin1String("&amp;"); break;
        case u'<': out += QLatin1String("&lt;"); break;
        case u'>': out += QLatin1String("&gt;"); break;
        case u'"': out += QLatin1String("&quot;"); break;
        case 0x2028: out += QLatin1String("<br>"); break;
        case QChar::ObjectReplacementCharacter: break;
        default: out += c; break;
        }
    }
    return out;
}

QString number(double value)
{
    return QString::number(value, 'g', 6);
}

QString cssColor(const QColor &c)
{
    if (c.alpha() == 255)
        return c.name(QColor::HexRgb).toUpper();
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(number(c.alphaF()));
}

QString spanStyle(const Attributes &attrs)
{
    QStringList decls;
    if (attrs.contains(attr::FontFamily)) {
        QString family = attrs.value(attr::FontFamily).toString();
        // Characters that could close the quoted name or the style attribute.
        family.removeIf([](QChar c) {
            switch (c.unicode()) {
            case u'\'': case u'"': case u';': case u'<': case u'>': case u'\\': case u'{': case u'}': return true;
            default: return false;
            }
        });
        decls << QStringLiteral("font-family:'%1'").arg(family);
    }
    if (attrs.contains(attr::FontSize))
        decls << QStringLiteral("font-size:%1pt").arg(number(attrs.value(attr::FontSize).toDouble()));
    if (attrs.value(attr::Bold).toBool())
        decls << QStringLiteral("font-weight:bold");
    if (attrs.value(attr::Italic).toBool())
        decls << QStringLiteral("font-style:italic");
    const QColor fg = attrs.value(attr::ForegroundColor).value<QColor>();
    if (fg.isValid())
        decls << QStringLiteral("color:") + cssColor(fg);
    const QColor bg = attrs.value(attr::BackgroundColor).value<QColor>();
    if (bg.isValid())
        decls << QStringLiteral("background-color:") + cssColor(bg);
    const int underline = attrs.value(attr::Underline).toInt();
    const bool strike = attrs.value(attr::Strikethrough).toBool();
    if (underline || strike) {
        QStringList lines;
        if (underline)
            lines << QStringLiteral("underline");
        if (strike)
            lines << QStringLiteral("line-through");
        decls << QStringLiteral("text-decoration:") + lines.join(QLatin1Char(' '));
        if (underline == int(UnderlineStyle::Double))
            decls << QStringLiteral("text-decoration-style:double");
    }
    return decls.join(QLatin1Char(';'));
}

QString paragraphStyle(const ParagraphStyle &style, bool pageBreakBefore)
{
    QStringList decls{QStringLiteral("margin:0")};
    switch (style.alignment) {
    case TextAlignment::Left: decls << QStringLiteral("text-align:left"); break;
    case TextAlignment::Center: decls << QStringLiteral("text-align:center"); break;
    case TextAlignment::Right: decls << QStringLiteral("text-align:right"); break;
    case TextAlignment::Justified: decls << QStringLiteral("text-align:justify"); break;
    case TextAlignment::Natural: break;
    }
    if (style.paragraphSpacingBefore != 0)
        decls << QStringLiteral("margin-top:%1pt").arg(number(style.paragraphSpacingBefore));
    if (style.paragraphSpacingAfter != 0)
        decls << QStringLiteral("margin-bottom:%1pt").arg(number(style.paragraphSpacingAfter));
    if (style.headIndent != 0)
        decls << QStringLiteral("margin-left:%1pt").arg(number(style.headIndent));
    if (style.firstLineHeadIndent != style.headIndent)
        decls << QStringLiteral("text-indent:%1pt").arg(number(style.firstLineHeadIndent - style.headIndent));
    if (style.lineHeightMultiple > 0)
        decls << QStringLiteral("line-height:%1").arg(number(style.lineHeightMultiple));
    if (pageBreakBefore)
        decls << QStringLiteral("page-break-before:always");
    return decls.join(QLatin1Char(';'));
}

// Some readers (Qt among them) know justification only from the attribute.
QString alignAttribute(TextAlignment alignment)
{
    switch (alignment) {
    case TextAlignment::Left: return QStringLiteral(" align=\"left\"");
    case TextAlignment::Center: return QStringLiteral(" align=\"center\"");
    case TextAlignment::Right: return QStringLiteral(" align=\"right\"");
    case TextAlignment::Justified: return QStringLiteral(" align=\"justify\"");
    case TextAlignment::Natural: break;
    }
    return {};
}

// The image types a data URL may carry, with the decoder each one gets.
// Anything else (SVG above all: its reader follows links to local files) is
// refused, and the bytes are never handed to a reader that guesses the type.
QByteArray imageFormatOf(const QByteArray &header)
{
    const QByteArray mediaType = header.split(';').first().trimmed();
    if (mediaType == "image/png")
        return "png";
    if (mediaType == "image/jpeg")
        return "jpeg";
    if (mediaType == "image/gif")
        return "gif";
    return {};
}

// Data URLs only; anything naming a place to fetch from is refused. Null
// unless the bytes decode as the type the URL names.
QImage decodeDataUrl(const QUrl &url, qsizetype maxBytes)
{
    if (url.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) != 0)
        return {};
    const QByteArray encoded = url.toEncoded();
    // The bound is on the decoded bytes; base64 takes 4/3 of them and
    // percent-encoding up to 3 times, so only text beyond that is refused
    // unread.
    if (encoded.size() > 3 * maxBytes + 256)
        return {};
    const qsizetype comma = encoded.indexOf(',');
    if (comma < 0)
        return {};
    const QByteArray header = QByteArray::fromPercentEncoding(encoded.mid(5, comma - 5)).toLower();
    const QByteArray format = imageFormatOf(header);
    if (format.isEmpty())
        return {};
    const QByteArray payload = encoded.mid(comma + 1);
    QByteArray bytes = header.endsWith(";base64") ? QByteArray::fromBase64(QByteArray::fromPercentEncoding(payload))
                                                  : QByteArray::fromPercentEncoding(payload);
    if (bytes.isEmpty() || bytes.size() > maxBytes)
        return {};
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    return reader.read();
}

bool isNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == ':';
}

// A table wider than this is refused whatever the work budget; it also keeps
// the estimate's arithmetic far from overflow.
constexpr qint64 kMaxTableSpan = 100'000;

// The value of a numeric attribute such as colspan inside a tag's text, or
// `fallback` when it is absent or not a number. Saturates above kMaxTableSpan.
qint64 spanAttribute(QByteArrayView tag, QByteArrayView name, qint64 fallback)
{
    qsizetype at = 0;
    while (true) {
        at = tag.indexOf(name, at);
        if (at < 0)
            return fallback;
        const bool startsName = at == 0 || !isNameChar(tag[at - 1]);
        at += name.size();
        if (startsName && (at >= tag.size() || !isNameChar(tag[at])))
            break;
    }
    while (at < tag.size() && (tag[at] == ' ' || tag[at] == '\t' || tag[at] == '\n' || tag[at] == '\r'))
        ++at;
    if (at >= tag.size() || tag[at] != '=')
        return fallback;
    ++at;
    while (at < tag.size() && (tag[at] == ' ' || tag[at] == '\t' || tag[at] == '\n' || tag[at] == '\r'
                               || tag[at] == '"' || tag[at] == '\'' || tag[at] == '+'))
        ++at;
    qint64 value = 0;
    bool digits = false;
    while (at < tag.size() && tag[at] >= '0' && tag[at] <= '9') {
        digits = true;
        value = std::min(value * 10 + (tag[at] - '0'), kMaxTableSpan + 1);
        ++at;
    }
    return digits ? std::max<qint64>(value, 1) : fallback;
}

// One table as Qt's importer lays it out: rows × the widest row's span of
// columns, a span counting the columns that cells of earlier rows still
// cover through rowspan.
struct TableShape {
    size_t depth = 0; // its place among the open elements
    qint64 rows = 0;
    qint64 widest = 0;
    qint64 rowSpan = 0;
    bool inRow = false;
    // Columns covered by cells of earlier rows, and until which row each
    // cell covers them (soonest first); cells of the current row start
    // covering from the next one.
    qint64 covered = 0;
    std::priority_queue<std::pair<qint64, qint64>, std::vector<std::pair<qint64, qint64>>, std::greater<>> covering;
    std::vector<std::pair<qint64, qint64>> startCovering;

    void endRow()
    {
        if (!inRow)
            return;
        inRow = false;
        widest = std::max(widest, std::min(rowSpan + covered, kMaxTableSpan + 1));
    }

    void beginRow()
    {
        endRow();
        inRow = true;
        const qint64 row = rows++;
        rowSpan = 0;
        for (const auto &entry : startCovering) {
            covering.push(entry);
            covered += entry.second;
        }
        startCovering.clear();
        while (!covering.empty() && covering.top().first < row) {
            covered -= covering.top().second;
            covering.pop();
        }
    }

    void cell(qint64 columns, qint64 rowsCovered)
    {
        if (!inRow)
            beginRow();
        rowSpan = std::min(rowSpan + columns, kMaxTableSpan + 1);
        if (rowsCovered > 1)
            startCovering.emplace_back(rows - 1 + rowsCovered - 1, columns);
    }

    qint64 cells()
    {
        endRow();
        return rows * widest;
    }
};

// What Qt's importer will make of the markup, measured before it runs.
struct Shape {
    bool tooDeep = false;
    // Estimated import time in units of about 0.1 microseconds; see measure().
    qint64 work = 0;
};

// Measures element nesting the way a forgiving parser builds it: void and
// self-closed elements add nothing, elements that close themselves (p, li,
// cells) are not counted, and a closing tag pops back to its open element.
// Qt parses the content of script, style, textarea and title as markup too,
// so it is measured like any other.
//
// It also estimates the work of the importer's slow paths, each of which
// grows faster than the input: every item of a list costs as many steps as
// the list already has items, every image as many as there are bytes in its
// paragraph before it, every element as many as there are style sheets, and
// every table as many as it has cells (rows × widest span: Qt makes each one,
// whatever the markup holds).
Shape measure(QByteArrayView html, int maxDepth)
{
    static const QSet<QByteArray> uncounted = {
        "area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param", "source",
        "track", "wbr", "p", "li", "dt", "dd", "tr", "td", "th", "option", "tbody", "thead", "tfoot", "colgroup"};
    // Elements that begin a new paragraph in the importer, opening or closing.
    static const QSet<QByteArray> blocks = {
        "p", "div", "li", "dt", "dd", "dl", "ul", "ol", "h1", "h2", "h3", "h4", "h5", "h6", "tr", "td", "th",
        "table", "blockquote", "pre", "hr", "center", "body", "html"};
    // Steps per unit of work, from timings of Qt's importer.
    constexpr qint64 kListItemWeight = 1;
    constexpr qint64 kImageWeight = 2;
    constexpr qint64 kStyleWeight = 3;
    constexpr qint64 kTableCellWeight = 30;

    Shape shape;
    std::vector<QByteArray> open;
    // Open lists: their place in `open` and their items so far.
    std::vector<std::pair<size_t, qint64>> lists;
    std::vector<TableShape> tables;
    bool tooWide = false;
    const auto closeTables = [&](size_t depth) {
        while (!tables.empty() && tables.back().depth >= depth) {
            const qint64 cells = tables.back().cells();
            tooWide = tooWide || tables.back().widest > kMaxTableSpan;
            shape.work += kTableCellWeight * cells;
            tables.pop_back();
        }
    };
    qint64 elements = 0;
    qint64 styleSheets = 0;
    qsizetype paragraphStart = 0;
    const qsizetype n = html.size();
    qsizetype i = 0;
    while (i < n) {
        if (html[i] != '<') {
            ++i;
            continue;
        }
        if (i + 3 < n && html.sliced(i, 4) == QByteArrayView("<!--")) {
            const qsizetype end = QByteArrayView(html).indexOf(QByteArrayView("-->"), i + 4);
            i = end < 0 ? n : end + 3;
            continue;
        }
        const qsizetype tagStart = i;
        const bool closing = i + 1 < n && html[i + 1] == '/';
        qsizetype start = i + (closing ? 2 : 1);
        qsizetype end = start;
        while (end < n && isNameChar(html[end]))
            ++end;
        const QByteArray name = html.sliced(start, end - start).toByteArray().toLower();
        qsizetype close = QByteArrayView(html).indexOf('>', end);
        if (close < 0)
            close = n;
        i = close + 1;
        if (name.isEmpty())
            continue;
        if (blocks.contains(name))
            paragraphStart = tagStart;
        if (!closing) {
            ++elements;
            if (name == "style")
                ++styleSheets;
            else if (name == "img")
                shape.work += kImageWeight * (tagStart - paragraphStart);
            else if (name == "li" && !lists.empty())
                shape.work += kListItemWeight * (2 * ++lists.back().second - 1);
            else if ((name == "tr" || name == "td" || name == "th") && tables.empty()) {
                // Qt wraps rows and cells outside a table in a table of their own.
                tables.emplace_back().depth = open.size();
                open.push_back("table");
            }
            if (name == "tr")
                tables.back().beginRow();
            else if (name == "td" || name == "th") {
                const QByteArray tag = html.sliced(end, close - end).toByteArray().toLower();
                tables.back().cell(spanAttribute(tag, "colspan", 1),
                                   std::min(spanAttribute(tag, "rowspan", 1), kMaxTableSpan + 1));
            }
        }
        if (uncounted.contains(name))
            continue;
        if (closing) {
            const auto it = std::find(open.rbegin(), open.rend(), name);
            if (it != open.rend()) {
                open.erase(std::next(it).base(), open.end());
                while (!lists.empty() && lists.back().first >= open.size())
                    lists.pop_back();
                closeTables(open.size());
            }
            continue;
        }
        if (close > 0 && close < n && html[close - 1] == '/')
            continue;
        if (name == "ul" || name == "ol")
            lists.emplace_back(open.size(), 0);
        else if (name == "table")
            tables.emplace_back().depth = open.size();
        open.push_back(name);
        if (int(open.size()) > maxDepth) {
            shape.tooDeep = true;
            return shape;
        }
    }
    closeTables(0);
    shape.work += kStyleWeight * styleSheets * elements;
    if (tooWide)
        shape.work = std::numeric_limits<qint64>::max();
    return shape;
}

Error makeError(int code, const QString &description)
{
    return Error(rtf::ErrorDomain, code, description);
}

} // namespace

ResourceFreeTextDocument::ResourceFreeTextDocument(qsizetype maxDataUrlBytes, QObject *parent)
    : QTextDocument(parent), m_maxDataUrlBytes(maxDataUrlBytes)
{
}

QVariant ResourceFreeTextDocument::loadResource(int type, const QUrl &name)
{
    // The base class would read local files; nothing is fetched from here.
    if (type != ImageResource)
        return {};
    // Qt's image handler opens an image it got no usable data for by its
    // name, as a local path, when the document is laid out; a refused or
    // undecodable image therefore gets a stand-in rather than nothing. Only
    // decoded images are handed over: given bytes, Qt would guess their type.
    const QImage image = decodeDataUrl(name, m_maxDataUrlBytes);
    if (!image.isNull())
        return image;
    static const QImage placeholder = QImage::fromData(refusedImagePlaceholder(), "PNG");
    return placeholder;
}

QByteArray ResourceFreeTextDocument::refusedImagePlaceholder()
{
    static const QByteArray png = [] {
        // The size of Qt's own missing-image icon, in a plain grey.
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(QColor(0xD0, 0xD0, 0xD0));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }();
    return png;
}

QByteArray writeFragment(const AttributedString &text)
{
    const QString &s = text.string();
    QString out = QStringLiteral("<meta charset=\"utf-8\"><div style=\"white-space:pre-wrap\">");
    qsizetype i = 0;
    int listItem = 0;
    QList<TextList> previousLists;
    bool pageBreak = false;
    const qsizetype n = s.size();
    while (i < n || (i == 0 && n == 0)) {
        qsizetype end = i;
        while (end < n && s.at(end) != QLatin1Char('\n') && s.at(end) != QLatin1Char('\r')
               && s.at(end) != QChar(0x000C) && s.at(end) != QChar(0x2029))
            ++end;
        const ParagraphStyle style = text.attribute(attr::ParagraphStyle, i).value<ParagraphStyle>();
        out += QStringLiteral("<p") + alignAttribute(style.alignment) + QStringLiteral(" style=\"")
               + paragraphStyle(style, pageBreak) + QStringLiteral("\">");
        QString marker;
        if (!style.textLists.isEmpty()) {
            listItem = style.textLists == previousLists ? listItem + 1 : 1;
            const TextList &list = style.textLists.last();
            marker = list.marker(list.startingItemNumber + listItem - 1) + QLatin1Char('\t');
        }
        previousLists = style.textLists;
        bool first = true;
        text.enumerateRuns({i, end - i}, [&](const Attributes &attrs, TextRange r, bool &) {
            const QString css = spanStyle(attrs);
            const QUrl link = attrs.value(attr::Link).toUrl();
            QString body = escaped((first ? marker : QString()) + s.mid(r.location, r.length));
            first = false;
            if (!css.isEmpty())
                body = QStringLiteral("<span style=\"%1\">%2</span>").arg(css.toHtmlEscaped(), body);
            if (!link.isEmpty())
                body = QStringLiteral("<a href=\"%1\">%2</a>").arg(QString::fromUtf8(link.toEncoded()).toHtmlEscaped(), body);
            out += body;
        });
        if (end == i)
            out += first && !marker.isEmpty() ? escaped(marker) : QStringLiteral("<br>");
        out += QStringLiteral("</p>");
        pageBreak = end < n && s.at(end) == QChar(0x000C);
        if (end >= n)
            break;
        i = end + 1;
        if (i == n)
            out += QStringLiteral("<p style=\"") + paragraphStyle({}, pageBreak) + QStringLiteral("\"><br></p>");
    }
    out += QStringLiteral("</div>");
    return out.toUtf8();
}

Result<AttributedString> read(QByteArrayView utf8, const ImportLimits &limits)
{
    if (utf8.size() > limits.maxBytes)
        return makeError(rtf::TooLarge, QStringLiteral("The HTML is too large."));
    const Shape shape = measure(utf8, limits.maxNestingDepth);
    if (shape.tooDeep)
        return makeError(rtf::TooDeep, QStringLiteral("The HTML is nested too deeply."));
    if (shape.work > limits.maxImportWork)
        return makeError(rtf::TooComplex, QStringLiteral("The HTML is too complex to import."));
    ResourceFreeTextDocument document(limits.maxDataUrlBytes);
    document.setHtml(QString::fromUtf8(utf8));
    if (document.characterCount() - 1 > limits.maxTextLength)
        return makeError(rtf::TooLong, QStringLiteral("The HTML text is too long."));
    AttributedString text = AttributedString::fromTextDocument(document);
    if (text.runCount() > limits.maxRuns)
        return makeError(rtf::TooManyRuns, QStringLiteral("The HTML has too many formatting runs."));
    return text;
}

} // namespace qs::html
