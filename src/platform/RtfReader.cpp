#include "platform/RtfCodec.h"

#include <QHash>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qs::rtf {

namespace {

Error makeError(ErrorCode code, const QString &description)
{
    return Error(ErrorDomain, code, description);
}

enum class Dest { Text, Skip, FontTable, ColorTable, FieldInstruction };

std::atomic<qint64> g_linkResolutions{0};

// A field's instruction is collected up to a bound; a longer one names no
// link. Its link is resolved once, when the first result begins: a field may
// carry any number of result groups, and parsing the instruction again for
// each would cost the instruction's length every time.
constexpr qsizetype kMaxFieldInstruction = 4096;

struct Field {
    QString instruction;
    bool overlong = false;
    bool resolved = false;
    QUrl link;
};

struct CharProps {
    int font = -1;
    int halfPoints = -1;
    bool bold = false;
    bool italic = false;
    int underline = 0;
    bool strike = false;
    int foreground = 0;
    int background = 0;
    bool hidden = false;
    bool operator==(const CharProps &) const = default;
};

struct ParaProps {
    int alignment = 0;
    int spaceBefore = 0, spaceAfter = 0, leftIndent = 0, firstIndent = 0;
    int lineSpacing = 0;
    bool lineMultiple = false;
    int leading = 0;
    QList<int> tabs;
    bool operator==(const ParaProps &) const = default;
};

struct Group {
    CharProps chr;
    ParaProps para;
    Dest dest = Dest::Text;
    int uc = 1;
    int field = -1;
    QUrl link;
};

struct Font {
    QString family;
    bool bold = false;
    bool italic = false;
    int codePage = 0; // 0: the document's
};

// PostScript-style names such as "Helvetica-Bold" name a face, not a family.
Font fontFromName(const QString &name)
{
    Font font;
    font.family = name.trimmed();
    const qsizetype dash = font.family.lastIndexOf(QLatin1Char('-'));
    if (dash > 0) {
        const QString face = font.family.mid(dash + 1).toLower();
        static const QStringList faces = {
            QStringLiteral("bold"), QStringLiteral("italic"), QStringLiteral("oblique"),
            QStringLiteral("bolditalic"), QStringLiteral("boldoblique"), QStringLiteral("regular"),
            QStringLiteral("roman"), QStringLiteral("medium"), QStringLiteral("light"),
            QStringLiteral("semibold"), QStringLiteral("book"), QStringLiteral("boldmt"),
            QStringLiteral("italicmt"), QStringLiteral("bolditalicmt")};
        if (faces.contains(face)) {
            font.family = font.family.left(dash);
            font.bold = face.contains(QLatin1String("bold"));
            font.italic = face.contains(QLatin1String("italic")) || face.contains(QLatin1String("oblique"));
        }
    }
    return font;
}

int codePageForCharset(int charset)
{
    switch (charset) {
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    default: return 0;
    }
}

QByteArray encodingName(int codePage)
{
    switch (codePage) {
    case 10000: return "macintosh";
    case 932: return "Shift_JIS";
    case 936: return "GBK";
    case 949: return "EUC-KR";
    case 950: return "Big5";
    case 437: return "IBM437";
    case 850: return "IBM850";
    case 65001: return "UTF-8";
    default: return "windows-" + QByteArray::number(codePage);
    }
}

// The target of a HYPERLINK field instruction; anchors inside the document
// (\l only) and other field types give none.
QUrl hyperlinkFrom(const QString &instruction)
{
    const QString s = instruction.trimmed();
    if (!s.startsWith(QLatin1String("HYPERLINK"), Qt::CaseInsensitive))
        return {};
    qsizetype i = 9;
    bool expectArgument = false;
    while (i < s.size()) {
        while (i < s.size() && s.at(i).isSpace())
            ++i;
        if (i >= s.size())
            break;
        QString token;
        if (s.at(i) == QLatin1Char('"')) {
            const qsizetype close = s.indexOf(QLatin1Char('"'), i + 1);
            token = s.mid(i + 1, close < 0 ? -1 : close - i - 1);
            i = close < 0 ? s.size() : close + 1;
        } else {
            const qsizetype start = i;
            while (i < s.size() && !s.at(i).isSpace())
                ++i;
            token = s.mid(start, i - start);
            if (token.startsWith(QLatin1Char('\\'))) {
                const QString sw = token.mid(1).toLower();
                expectArgument = sw == QLatin1String("l") || sw == QLatin1String("o") || sw == QLatin1String("t");
                continue;
            }
        }
        if (expectArgument) {
            expectArgument = false;
            continue;
        }
        const QUrl url(token.trimmed());
        return url.isValid() && !url.isEmpty() ? url : QUrl();
    }
    return {};
}

// A control word as it stands in the input, compared with literals by length
// first and without allocating: a speech document has a control word every
// few bytes.
struct ControlWord {
    std::string_view text;

    template <std::size_t N>
    bool operator==(const char (&literal)[N]) const
    {
        return text.size() == N - 1 && std::memcmp(text.data(), literal, N - 1) == 0;
    }
};

const std::unordered_set<std::string_view> &skippedDestinations()
{
    static const std::unordered_set<std::string_view> words = {
        "stylesheet", "info", "pict", "object", "objdata", "header", "headerl", "headerr", "headerf",
        "footer", "footerl", "footerr", "footerf", "footnote", "annotation", "listtable",
        "listoverridetable", "revtbl", "rsidtbl", "generator", "xmlnstbl", "themedata",
        "colorschememapping", "latentstyles", "datastore", "filetbl", "pgdsctbl", "nonshppict",
        "shppict", "shp", "shpinst", "shprslt", "xe", "tc", "txe", "bkmkstart", "bkmkend", "atnid",
        "atnauthor", "atndate", "atnref", "comment", "userprops", "docvar", "template", "background",
        "ftnsep", "ftnsepc", "ftncn", "aftnsep", "aftnsepc", "aftncn", "fontemb", "fontfile",
        "panose", "falt", "pn", "listpicture", "mmathPr", "formfield", "datafield"};
    return words;
}

class Reader {
public:
    Reader(QByteArrayView data, const ReadLimits &limits, bool keepAttributes)
        : m_data(data), m_limits(limits), m_keepAttributes(keepAttributes)
    {
    }

    Status run()
    {
        if (m_data.size() > m_limits.maxBytes)
            return makeError(TooLarge, QStringLiteral("The rich text is too large."));
        if (!isRtf(m_data))
            return makeError(NotRtf, QStringLiteral("The data is not rich text."));
        qsizetype pos = 0;
        while (m_data[pos] != '{')
            ++pos;
        bool first = true;
        while (pos < m_data.size()) {
            const char c = m_data[pos];
            if (c == '{') {
                flushBytes();
                m_skip = 0;
                if (int(m_stack.size()) >= m_limits.maxGroupDepth)
                    return makeError(TooDeep, QStringLiteral("The rich text is nested too deeply."));
                m_stack.push_back(m_stack.empty() ? Group{} : m_stack.back());
                ++pos;
                if (first) {
                    // The header must be the \rtf control word itself.
                    first = false;
                    if (!(m_data.size() - pos >= 4 && m_data.sliced(pos, 4) == QByteArrayView("\\rtf")
                          && (pos + 4 >= m_data.size() || !isAlpha(m_data[pos + 4]))))
                        return makeError(NotRtf, QStringLiteral("The data is not rich text."));
                }
            } else if (c == '}') {
                flushBytes();
                m_skip = 0;
                closeGroup();
                ++pos;
                if (m_stack.empty())
                    break;
            } else if (c == '\\') {
                const Status status = controlAt(pos);
                if (!status)
                    return status;
            } else {
                ++pos;
                if (c == '\r' || c == '\n' || c == '\0')
                    continue;
                if (m_skip > 0) {
                    --m_skip;
                    continue;
                }
                m_ignorableNext = false;
                if (uchar(c) >= 0x80) {
                    m_bytes.append(c);
                    continue;
                }
                flushBytes();
                // Plain ASCII text goes out in one piece up to the next syntax.
                qsizetype end = pos;
                while (end < m_data.size() && uchar(m_data[end]) < 0x80 && m_data[end] != '{' && m_data[end] != '}'
                       && m_data[end] != '\\' && m_data[end] != '\r' && m_data[end] != '\n' && m_data[end] != '\0')
                    ++end;
                emitText(QString::fromLatin1(m_data.sliced(pos - 1, end - pos + 1)));
                pos = end;
            }
            if (!m_error.isEmpty())
                return makeError(m_errorCode, m_error);
        }
        if (!m_stack.empty())
            return makeError(Malformed, QStringLiteral("The rich text ends inside a group."));
        flushText();
        if (!m_error.isEmpty())
            return makeError(m_errorCode, m_error);
        return {};
    }

    AttributedString takeText() { return std::move(m_out); }
    QString takePlain() { return std::move(m_plain); }

private:
    static bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    Group &top() { return m_stack.back(); }

    void fail(ErrorCode code, const QString &message)
    {
        if (m_error.isEmpty()) {
            m_errorCode = code;
            m_error = message;
        }
    }

    Status controlAt(qsizetype &pos)
    {
        const qsizetype n = m_data.size();
        ++pos; // backslash
        if (pos >= n)
            return makeError(Malformed, QStringLiteral("The rich text ends inside a control word."));
        const char c = m_data[pos];
        if (!isAlpha(c)) {
            ++pos;
            if (c == '\'') {
                int value = 0;
                int digits = 0;
                while (digits < 2 && pos < n) {
                    const int d = isDigit(m_data[pos]) ? m_data[pos] - '0'
                                  : (m_data[pos] >= 'a' && m_data[pos] <= 'f') ? m_data[pos] - 'a' + 10
                                  : (m_data[pos] >= 'A' && m_data[pos] <= 'F') ? m_data[pos] - 'A' + 10 : -1;
                    if (d < 0)
                        break;
                    value = value * 16 + d;
                    ++digits;
                    ++pos;
                }
                if (m_skip > 0) {
                    --m_skip;
                    return {};
                }
                m_ignorableNext = false;
                if (digits > 0)
                    m_bytes.append(char(value));
                return {};
            }
            flushBytes();
            if (c == '*') {
                m_ignorableNext = true;
                return {};
            }
            if (m_skip > 0) {
                --m_skip;
                return {};
            }
            m_ignorableNext = false;
            switch (c) {
            case '\\': emitText(QStringLiteral("\\")); break;
            case '{': emitText(QStringLiteral("{")); break;
            case '}': emitText(QStringLiteral("}")); break;
            case '~': emitText(QString(QChar(0x00A0))); break;
            case '_': emitText(QString(QChar(0x2011))); break;
            case '\n': case '\r': emitText(QStringLiteral("\n")); break;
            case '\t': emitText(QStringLiteral("\t")); break;
            default: break; // \- optional hyphen, \: and others show nothing
            }
            return {};
        }
        const qsizetype start = pos;
        while (pos < n && isAlpha(m_data[pos])) {
            if (pos - start >= m_limits.maxControlWordLength)
                return makeError(Malformed, QStringLiteral("The rich text has an over-long control word."));
            ++pos;
        }
        const ControlWord word{std::string_view(m_data.data() + start, std::size_t(pos - start))};
        bool hasParam = false;
        bool negative = false;
        qint64 param = 0;
        if (pos < n && m_data[pos] == '-' && pos + 1 < n && isDigit(m_data[pos + 1])) {
            negative = true;
            ++pos;
        }
        const qsizetype digitsStart = pos;
        while (pos < n && isDigit(m_data[pos])) {
            if (pos - digitsStart >= m_limits.maxParameterDigits)
                return makeError(Malformed, QStringLiteral("The rich text has an over-long number."));
            param = param * 10 + (m_data[pos] - '0');
            hasParam = true;
            ++pos;
        }
        if (pos < n && m_data[pos] == ' ')
            ++pos;
        param = std::clamp<qint64>(negative ? -param : param, INT_MIN, INT_MAX);

        if (word == "bin") {
            // Binary data is stepped over whatever the destination.
            flushBytes();
            if (param < 0 || param > n - pos)
                return makeError(Malformed, QStringLiteral("The rich text has truncated binary data."));
            pos += qsizetype(param);
            return {};
        }
        flushBytes();
        if (m_skip > 0) {
            --m_skip;
            return {};
        }
        const bool ignorable = m_ignorableNext;
        m_ignorableNext = false;
        controlWord(word, hasParam, int(param), ignorable);
        return {};
    }

    void controlWord(ControlWord word, bool hasParam, int param, bool ignorable)
    {
        Group &g = top();
        if (g.dest == Dest::Skip)
            return;
        const bool on = !hasParam || param != 0;

        // Destinations.
        if (word == "fldinst") {
            g.dest = Dest::FieldInstruction;
            return;
        }
        if (word == "fonttbl") {
            g.dest = Dest::FontTable;
            return;
        }
        if (word == "colortbl") {
            g.dest = Dest::ColorTable;
            return;
        }
        if (ignorable || skippedDestinations().count(word.text) > 0) {
            g.dest = Dest::Skip;
            return;
        }
        if (word == "field") {
            m_fields.emplace_back();
            g.field = int(m_fields.size()) - 1;
            return;
        }
        if (word == "fldrslt") {
            g.dest = Dest::Text;
            if (g.field >= 0) {
                Field &field = m_fields[size_t(g.field)];
                if (!field.resolved) {
                    field.resolved = true;
                    ++g_linkResolutions;
                    if (!field.overlong)
                        field.link = hyperlinkFrom(field.instruction);
                    field.instruction.clear();
                }
                g.link = field.link;
            }
            return;
        }

        if (g.dest == Dest::FontTable) {
            if (word == "f") {
                commitFont();
                m_fontNumber = param;
            } else if (word == "fcharset") {
                m_fontCharset = param;
            } else if (word == "u") {
                unicode(param);
            }
            return;
        }
        if (g.dest == Dest::ColorTable) {
            const int v = std::clamp(param, 0, 255);
            if (word == "red")
                m_red = v;
            else if (word == "green")
                m_green = v;
            else if (word == "blue")
                m_blue = v;
            return;
        }

        static const std::unordered_map<std::string_view, char16_t> characters = {
            {"par", u'\n'}, {"sect", u'\n'}, {"row", u'\n'}, {"line", 0x2028}, {"page", 0x000C},
            {"tab", u'\t'}, {"cell", u'\t'}, {"nestcell", u'\t'}, {"emdash", 0x2014}, {"endash", 0x2013},
            {"emspace", 0x2003}, {"enspace", 0x2002}, {"qmspace", 0x2005}, {"bullet", 0x2022},
            {"lquote", 0x2018}, {"rquote", 0x2019}, {"ldblquote", 0x201C}, {"rdblquote", 0x201D},
            {"zwj", 0x200D}, {"zwnj", 0x200C}};
        if (const auto it = characters.find(word.text); it != characters.end()) {
            emitText(QString(QChar(it->second)));
            return;
        }
        if (word == "u") {
            unicode(param);
            return;
        }
        if (word == "uc") {
            g.uc = std::clamp(param, 0, 8);
            return;
        }
        // Document settings.
        if (word == "ansicpg") {
            m_codePage = param;
            return;
        }
        if (word == "mac") {
            m_codePage = 10000;
            return;
        }
        if (word == "pc") {
            m_codePage = 437;
            return;
        }
        if (word == "pca") {
            m_codePage = 850;
            return;
        }
        if (word == "deff") {
            m_defaultFont = param;
            if (m_stack.size() == 1)
                g.chr.font = param;
            return;
        }
        // Character formatting.
        CharProps &c = g.chr;
        if (word == "plain") {
            c = CharProps{};
            c.font = m_defaultFont;
        } else if (word == "f") {
            c.font = param;
        } else if (word == "fs") {
            c.halfPoints = hasParam && param > 0 ? std::min(param, 3200) : 24;
        } else if (word == "b") {
            c.bold = on;
        } else if (word == "i") {
            c.italic = on;
        } else if (word == "ulnone") {
            c.underline = 0;
        } else if (word == "uldb") {
            c.underline = on ? 2 : 0;
        } else if (word == "ul" || word == "ulw" || word == "uld" || word == "uldash" || word == "uldashd"
                   || word == "uldashdd" || word == "ulhwave" || word == "ulldash" || word == "ulth"
                   || word == "ulthd" || word == "ulthdash" || word == "ulthdashd" || word == "ulthdashdd"
                   || word == "ulthldash" || word == "ululdbwave" || word == "ulwave") {
            c.underline = on ? 1 : 0;
        } else if (word == "strike" || word == "striked") {
            c.strike = on;
        } else if (word == "cf") {
            c.foreground = std::max(0, param);
        } else if (word == "v") {
            c.hidden = on;
        } else if (word == "cb" || word == "highlight") {
            c.background = std::max(0, param);
        }
        // Paragraph formatting.
        ParaProps &p = g.para;
        if (word == "pard") {
            p = ParaProps{};
        } else if (word == "ql") {
            p.alignment = int(TextAlignment::Left);
        } else if (word == "qnatural") {
            // The macOS text system writes "\ql\qnatural" for natural
            // alignment; readers that do not know the word keep \ql.
            p.alignment = int(TextAlignment::Natural);
        } else if (word == "qc") {
            p.alignment = int(TextAlignment::Center);
        } else if (word == "qr") {
            p.alignment = int(TextAlignment::Right);
        } else if (word == "qj") {
            p.alignment = int(TextAlignment::Justified);
        } else if (word == "sb") {
            p.spaceBefore = param;
        } else if (word == "sa") {
            p.spaceAfter = param;
        } else if (word == "li") {
            p.leftIndent = param;
        } else if (word == "fi") {
            p.firstIndent = param;
        } else if (word == "sl") {
            p.lineSpacing = param;
        } else if (word == "slmult") {
            p.lineMultiple = on;
        } else if (word == "slleading") {
            p.leading = param;
        } else if (word == "tx") {
            if (p.tabs.size() < 64 && !p.tabs.contains(param)) {
                p.tabs.append(param);
                std::sort(p.tabs.begin(), p.tabs.end());
            }
        }
    }

    void unicode(int value)
    {
        const char16_t unit = char16_t(value < 0 ? value + 65536 : value);
        emitText(QString(QChar(unit)));
        m_skip = top().uc;
    }

    void closeGroup()
    {
        if (top().dest == Dest::FontTable)
            commitFont();
        m_stack.pop_back();
    }

    void commitFont()
    {
        if (m_fontNumber >= 0 && !m_fontName.trimmed().isEmpty()) {
            QString name = m_fontName.trimmed();
            if (name.endsWith(QLatin1Char(';')))
                name.chop(1);
            Font font = fontFromName(name);
            font.codePage = codePageForCharset(m_fontCharset);
            m_fonts.insert(m_fontNumber, font);
        }
        m_fontName.clear();
        m_fontNumber = -1;
        m_fontCharset = 0;
    }

    int currentCodePage()
    {
        if (!m_stack.empty() && top().dest == Dest::Text) {
            const auto it = m_fonts.constFind(top().chr.font);
            if (it != m_fonts.constEnd() && it->codePage != 0)
                return it->codePage;
        }
        return m_codePage;
    }

    void flushBytes()
    {
        if (m_bytes.isEmpty())
            return;
        const int codePage = currentCodePage();
        auto &decoder = m_decoders[codePage];
        if (!decoder)
            decoder = std::make_unique<QStringDecoder>(encodingName(codePage).constData());
        QString text = decoder->isValid() ? QString(decoder->decode(m_bytes)) : QString::fromLatin1(m_bytes);
        if (decoder->isValid())
            decoder->resetState();
        m_bytes.clear();
        emitText(text);
    }

    void emitText(const QString &text)
    {
        if (m_stack.empty())
            return;
        Group &g = top();
        switch (g.dest) {
        case Dest::Skip:
            return;
        case Dest::FontTable:
            if (m_fontName.size() < 256)
                m_fontName += text;
            if (text.contains(QLatin1Char(';')))
                commitFont();
            return;
        case Dest::ColorTable:
            for (qsizetype i = text.count(QLatin1Char(';')); i > 0; --i) {
                m_colors.append(m_red < 0 && m_green < 0 && m_blue < 0
                                    ? QColor()
                                    : QColor(std::max(m_red, 0), std::max(m_green, 0), std::max(m_blue, 0)));
                m_red = m_green = m_blue = -1;
            }
            return;
        case Dest::FieldInstruction:
            if (g.field >= 0) {
                // Instruction text after the result has begun changes nothing.
                Field &field = m_fields[size_t(g.field)];
                if (field.resolved || field.overlong)
                    return;
                if (field.instruction.size() + text.size() > kMaxFieldInstruction) {
                    field.overlong = true;
                    field.instruction.clear();
                    return;
                }
                field.instruction += text;
            }
            return;
        case Dest::Text:
            if (g.chr.hidden)
                return;
            break;
        }
        m_length += text.size();
        if (m_length > m_limits.maxTextLength) {
            fail(TooLong, QStringLiteral("The rich text is too long."));
            return;
        }
        if (!m_keepAttributes) {
            m_plain += text;
            return;
        }
        if (!m_haveKey || !(g.chr == m_keyChar) || !(g.para == m_keyPara) || g.link != m_keyLink) {
            Attributes attrs = attributesFor(g);
            m_haveKey = true;
            m_keyChar = g.chr;
            m_keyPara = g.para;
            m_keyLink = g.link;
            if (attrs != m_pendingAttrs) {
                flushText();
                m_pendingAttrs = std::move(attrs);
            }
        }
        m_pending += text;
    }

    void flushText()
    {
        if (m_pending.isEmpty())
            return;
        m_out.append(m_pending, m_pendingAttrs);
        m_pending.clear();
        if (m_out.runCount() > m_limits.maxRuns)
            fail(TooManyRuns, QStringLiteral("The rich text has too many formatting runs."));
    }

    Attributes attributesFor(const Group &g) const
    {
        Attributes attrs;
        const CharProps &c = g.chr;
        bool bold = c.bold;
        bool italic = c.italic;
        if (const auto it = m_fonts.constFind(c.font); it != m_fonts.constEnd() && c.font >= 0) {
            attrs.insert(attr::FontFamily, it->family);
            bold = bold || it->bold;
            italic = italic || it->italic;
        }
        if (c.halfPoints > 0)
            attrs.insert(attr::FontSize, c.halfPoints / 2.0);
        if (bold)
            attrs.insert(attr::Bold, true);
        if (italic)
            attrs.insert(attr::Italic, true);
        if (c.underline)
            attrs.insert(attr::Underline, c.underline);
        if (c.strike)
            attrs.insert(attr::Strikethrough, true);
        if (c.foreground > 0 && c.foreground < m_colors.size() && m_colors[c.foreground].isValid())
            attrs.insert(attr::ForegroundColor, m_colors[c.foreground]);
        if (c.background > 0 && c.background < m_colors.size() && m_colors[c.background].isValid())
            attrs.insert(attr::BackgroundColor, m_colors[c.background]);
        if (!g.link.isEmpty())
            attrs.insert(attr::Link, g.link);
        const ParaProps &p = g.para;
        ParagraphStyle style;
        style.alignment = TextAlignment(p.alignment);
        style.paragraphSpacingBefore = p.spaceBefore / 20.0;
        style.paragraphSpacingAfter = p.spaceAfter / 20.0;
        style.headIndent = p.leftIndent / 20.0;
        style.firstLineHeadIndent = (p.leftIndent + p.firstIndent) / 20.0;
        if (p.lineMultiple && p.lineSpacing > 0)
            style.lineHeightMultiple = p.lineSpacing / 240.0;
        style.lineSpacing = p.leading / 20.0;
        for (int tab : p.tabs)
            style.tabStops.append(tab / 20.0);
        if (!(style == ParagraphStyle{}))
            attrs.insert(attr::ParagraphStyle, QVariant::fromValue(style));
        return attrs;
    }

    QByteArrayView m_data;
    ReadLimits m_limits;
    bool m_keepAttributes;

    std::vector<Group> m_stack;
    bool m_ignorableNext = false;
    int m_skip = 0;
    QByteArray m_bytes;
    int m_codePage = 1252;
    int m_defaultFont = -1;
    std::map<int, std::unique_ptr<QStringDecoder>> m_decoders;

    QHash<int, Font> m_fonts;
    int m_fontNumber = -1;
    int m_fontCharset = 0;
    QString m_fontName;
    QList<QColor> m_colors;
    int m_red = -1, m_green = -1, m_blue = -1;
    std::vector<Field> m_fields;

    qsizetype m_length = 0;
    AttributedString m_out;
    QString m_plain;
    QString m_pending;
    Attributes m_pendingAttrs;
    bool m_haveKey = false;
    CharProps m_keyChar;
    ParaProps m_keyPara;
    QUrl m_keyLink;

    ErrorCode m_errorCode = Malformed;
    QString m_error;
};

} // namespace

bool isRtf(QByteArrayView bytes)
{
    qsizetype i = 0;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n'))
        ++i;
    return bytes.sliced(i).startsWith("{\\rtf");
}

Result<AttributedString> read(QByteArrayView bytes, const ReadLimits &limits)
{
    Reader reader(bytes, limits, true);
    const Status status = reader.run();
    if (!status)
        return status.error();
    return reader.takeText();
}

Result<QString> toPlainText(QByteArrayView bytes, const ReadLimits &limits)
{
    Reader reader(bytes, limits, false);
    const Status status = reader.run();
    if (!status)
        return status.error();
    return reader.takePlain();
}

qint64 testing::linkResolutions()
{
    return g_linkResolutions.load();
}

} // namespace qs::rtf
