#include "platform/HtmlCodec.h"

#include "platform/RtfCodec.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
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
        family.remove(QRegularExpression(QStringLiteral("['\";<>\\\\{}]")));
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

// Data URLs only; anything naming a place to fetch from is refused.
QByteArray decodeDataUrl(const QUrl &url, qsizetype maxBytes)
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
    const QByteArray header = encoded.mid(5, comma - 5).toLower();
    if (!header.startsWith("image/"))
        return {};
    const QByteArray payload = encoded.mid(comma + 1);
    QByteArray bytes = header.endsWith(";base64") ? QByteArray::fromBase64(QByteArray::fromPercentEncoding(payload))
                                                  : QByteArray::fromPercentEncoding(payload);
    if (bytes.size() > maxBytes)
        return {};
    return bytes;
}

bool isNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == ':';
}

// Measures element nesting the way a forgiving parser builds it: void and
// self-closed elements add nothing, elements that close themselves (p, li,
// cells) are not counted, and a closing tag pops back to its open element.
bool nestingExceeds(QByteArrayView html, int maxDepth)
{
    static const QSet<QByteArray> uncounted = {
        "area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param", "source",
        "track", "wbr", "p", "li", "dt", "dd", "tr", "td", "th", "option", "tbody", "thead", "tfoot", "colgroup"};
    std::vector<QByteArray> open;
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
        if (name.isEmpty() || uncounted.contains(name))
            continue;
        if (closing) {
            const auto it = std::find(open.rbegin(), open.rend(), name);
            if (it != open.rend())
                open.erase(std::next(it).base(), open.end());
            continue;
        }
        if (close > 0 && close < n && html[close - 1] == '/')
            continue;
        if (name == "script" || name == "style" || name == "textarea" || name == "title") {
            // Their content is text; skip to the matching end tag.
            const QByteArray endTag = "</" + name;
            qsizetype at = i;
            while (at < n) {
                at = QByteArrayView(html).indexOf('<', at);
                if (at < 0 || (n - at >= endTag.size() && html.sliced(at, endTag.size()).toByteArray().toLower() == endTag))
                    break;
                ++at;
            }
            i = at < 0 ? n : at;
            continue;
        }
        open.push_back(name);
        if (int(open.size()) > maxDepth)
            return true;
    }
    return false;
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
    const QByteArray bytes = decodeDataUrl(name, m_maxDataUrlBytes);
    return bytes.isEmpty() ? QVariant() : QVariant(bytes);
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
    if (nestingExceeds(utf8, limits.maxNestingDepth))
        return makeError(rtf::TooDeep, QStringLiteral("The HTML is nested too deeply."));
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
