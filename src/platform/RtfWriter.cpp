#include "platform/RtfCodec.h"

#include <QHash>
#include <QStringEncoder>

#include <cmath>
#include <vector>

namespace qs::rtf {

namespace {

// What the reader will believe at a point of the output; the writer emits
// only the differences, so equal input yields equal bytes.
struct CharState {
    int font = -1;     // -1: no \f given
    int halfPoints = -1; // -1: no \fs given
    bool bold = false;
    bool italic = false;
    int underline = 0;
    bool strike = false;
    int foreground = 0; // colour-table index, 0 = automatic
    int background = 0;
    bool operator==(const CharState &) const = default;
};

struct ParaState {
    int alignment = 0; // TextAlignment
    int spaceBefore = 0, spaceAfter = 0, leftIndent = 0, firstIndent = 0;
    int lineMultiple = 0; // \sl in 240ths of a line, with \slmult1
    int leading = 0;      // extra leading, twips
    QList<int> tabs;
    bool operator==(const ParaState &) const = default;
};

int twips(double points)
{
    return int(std::lround(points * 20.0));
}

ParaState paraStateFor(const ParagraphStyle &style)
{
    ParaState p;
    p.alignment = int(style.alignment);
    p.spaceBefore = twips(style.paragraphSpacingBefore);
    p.spaceAfter = twips(style.paragraphSpacingAfter);
    p.leftIndent = twips(style.headIndent);
    p.firstIndent = twips(style.firstLineHeadIndent - style.headIndent);
    p.lineMultiple = style.lineHeightMultiple > 0 ? int(std::lround(style.lineHeightMultiple * 240.0)) : 0;
    p.leading = twips(style.lineSpacing);
    for (double stop : style.tabStops)
        p.tabs.append(twips(stop));
    return p;
}

class Writer {
public:
    explicit Writer(const AttributedString &text) : m_text(text) {}

    QByteArray run()
    {
        collectTables();
        m_out += "{\\rtf1\\ansi\\ansicpg1252\\uc1\n";
        if (!m_fonts.isEmpty()) {
            m_out += "{\\fonttbl";
            for (int i = 0; i < m_fonts.size(); ++i) {
                m_out += "\\f" + QByteArray::number(i) + "\\fnil\\fcharset0 ";
                QString name = m_fonts[i];
                name.remove(QLatin1Char(';'));
                writeText(name);
                m_out += ';';
            }
            m_out += "}\n";
        }
        if (!m_colors.isEmpty()) {
            m_out += "{\\colortbl;";
            for (const QColor &c : std::as_const(m_colors))
                m_out += "\\red" + QByteArray::number(c.red()) + "\\green" + QByteArray::number(c.green())
                         + "\\blue" + QByteArray::number(c.blue()) + ';';
            m_out += "}\n";
        }
        writeBody();
        m_out += "}";
        return m_out;
    }

private:
    void collectTables()
    {
        m_text.enumerateRuns([&](const Attributes &attrs, TextRange, bool &) {
            if (attrs.contains(attr::FontFamily)) {
                const QString family = attrs.value(attr::FontFamily).toString();
                if (!m_fontIndex.contains(family)) {
                    m_fontIndex.insert(family, int(m_fonts.size()));
                    m_fonts.append(family);
                }
            }
            for (const QString &key : {attr::ForegroundColor, attr::BackgroundColor}) {
                const QColor c = attrs.value(key).value<QColor>();
                if (attrs.contains(key) && c.isValid() && colorIndex(c) == 0) {
                    m_colors.append(c);
                    m_colorIndex.insert(c.rgb(), int(m_colors.size()));
                }
            }
        });
    }

    // 1-based as in the table; 0 when absent.
    int colorIndex(const QColor &c) const { return m_colorIndex.value(c.rgb(), 0); }

    CharState charStateFor(const Attributes &attrs) const
    {
        CharState s;
        if (attrs.contains(attr::FontFamily))
            s.font = m_fontIndex.value(attrs.value(attr::FontFamily).toString(), -1);
        if (attrs.contains(attr::FontSize))
            s.halfPoints = std::max(1, int(std::lround(attrs.value(attr::FontSize).toDouble() * 2.0)));
        s.bold = attrs.value(attr::Bold).toBool();
        s.italic = attrs.value(attr::Italic).toBool();
        s.underline = std::clamp(attrs.value(attr::Underline).toInt(), 0, 2);
        s.strike = attrs.value(attr::Strikethrough).toBool();
        const QColor fg = attrs.value(attr::ForegroundColor).value<QColor>();
        s.foreground = attrs.contains(attr::ForegroundColor) && fg.isValid() ? colorIndex(fg) : 0;
        const QColor bg = attrs.value(attr::BackgroundColor).value<QColor>();
        s.background = attrs.contains(attr::BackgroundColor) && bg.isValid() ? colorIndex(bg) : 0;
        return s;
    }

    void word(const char *name, int value)
    {
        m_out += '\\';
        m_out += name;
        m_out += QByteArray::number(value);
        m_pendingDelimiter = true;
    }

    void word(const char *name)
    {
        m_out += '\\';
        m_out += name;
        m_pendingDelimiter = true;
    }

    void switchChar(const CharState &to)
    {
        // Dropping a font or size has no control word of its own: \plain resets
        // everything and the rest is written again.
        if ((to.font < 0 && m_char.font >= 0) || (to.halfPoints < 0 && m_char.halfPoints >= 0)) {
            word("plain");
            m_char = CharState{};
        }
        if (to.font != m_char.font)
            word("f", to.font);
        if (to.halfPoints != m_char.halfPoints)
            word("fs", to.halfPoints);
        if (to.bold != m_char.bold)
            to.bold ? word("b") : word("b", 0);
        if (to.italic != m_char.italic)
            to.italic ? word("i") : word("i", 0);
        if (to.underline != m_char.underline)
            to.underline == 0 ? word("ulnone") : to.underline == 2 ? word("uldb") : word("ul");
        if (to.strike != m_char.strike)
            to.strike ? word("strike") : word("strike", 0);
        if (to.foreground != m_char.foreground)
            word("cf", to.foreground);
        if (to.background != m_char.background)
            word("cb", to.background);
        m_char = to;
    }

    void switchPara(const ParaState &to)
    {
        if (to == m_para)
            return;
        word("pard");
        static const char *const alignWords[] = {nullptr, "ql", "qc", "qr", "qj"};
        if (to.alignment > 0 && to.alignment < 5)
            word(alignWords[to.alignment]);
        if (to.spaceBefore)
            word("sb", to.spaceBefore);
        if (to.spaceAfter)
            word("sa", to.spaceAfter);
        if (to.leftIndent)
            word("li", to.leftIndent);
        if (to.firstIndent)
            word("fi", to.firstIndent);
        if (to.lineMultiple) {
            word("sl", to.lineMultiple);
            word("slmult", 1);
        }
        if (to.leading)
            word("slleading", to.leading);
        for (int tab : to.tabs)
            word("tx", tab);
        m_para = to;
    }

    void delimit()
    {
        if (m_pendingDelimiter) {
            m_out += ' ';
            m_pendingDelimiter = false;
        }
    }

    void writeText(const QString &text)
    {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            const char16_t u = c.unicode();
            switch (u) {
            case u'\\': delimit(); m_out += "\\\\"; continue;
            case u'{': delimit(); m_out += "\\{"; continue;
            case u'}': delimit(); m_out += "\\}"; continue;
            case u'\n': case u'\r': case 0x2029: word("par"); m_out += '\n'; m_pendingDelimiter = false; continue;
            case u'\t': word("tab"); continue;
            case 0x000C: word("page"); m_out += '\n'; m_pendingDelimiter = false; continue;
            case 0x2028: word("line"); continue;
            default: break;
            }
            if (u >= 0x20 && u < 0x7F) {
                delimit();
                m_out += char(u);
            } else if (u < 0x20) {
                m_out += "\\'" + QByteArray::number(int(u), 16).rightJustified(2, '0');
                m_pendingDelimiter = false;
            } else {
                // \uN takes a signed 16-bit number; one ANSI character follows
                // for readers without Unicode (\uc1).
                // The delimiter space keeps a fallback digit or space from being
                // read as part of the control word.
                word("u", int(qint16(u)));
                delimit();
                QByteArray fallback = c.isSurrogate() ? QByteArray() : QByteArray(m_ansi.encode(QStringView(&c, 1)));
                if (m_ansi.hasError()) {
                    m_ansi.resetState();
                    fallback.clear();
                }
                unsigned char f = fallback.size() == 1 ? uchar(fallback.at(0)) : '?';
                if (f < 0x20 || f == '\\' || f == '{' || f == '}')
                    f = '?'; // substitution bytes and RTF syntax make no fallback
                if (f >= 0x80)
                    m_out += "\\'" + QByteArray::number(int(f), 16).rightJustified(2, '0');
                else
                    m_out += char(f);
            }
        }
    }

    static ParagraphStyle styleOf(const Attributes &attrs)
    {
        return attrs.value(attr::ParagraphStyle).value<ParagraphStyle>();
    }

    void writeBody()
    {
        const QString &s = m_text.string();
        const qsizetype n = s.size();
        // Each paragraph takes the style of its first character, as editors do.
        qsizetype i = 0;
        int listItem = 0;
        QList<TextList> previousLists;
        while (i < n) {
            qsizetype end = i;
            // A page break ends its paragraph too, so each page of a joined
            // document keeps its own paragraph formatting.
            while (end < n && s.at(end) != QLatin1Char('\n') && s.at(end) != QLatin1Char('\r') && s.at(end) != QChar(0x2029)
                   && s.at(end) != QChar(0x000C))
                ++end;
            if (end < n)
                ++end; // the separator belongs to its paragraph
            const ParagraphStyle style = styleOf(m_text.attributes(i));
            const ParaState para = paraStateFor(style);
            QString marker;
            if (!style.textLists.isEmpty()) {
                listItem = style.textLists == previousLists ? listItem + 1 : 1;
                const TextList &list = style.textLists.last();
                marker = list.marker(list.startingItemNumber + listItem - 1) + QLatin1Char('\t');
            }
            previousLists = style.textLists;
            bool first = true;
            m_text.enumerateRuns({i, end - i}, [&](const Attributes &attrs, TextRange r, bool &) {
                switchLink(attrs.value(attr::Link).toUrl());
                switchPara(para);
                switchChar(charStateFor(attrs));
                if (first && !marker.isEmpty())
                    writeText(marker);
                first = false;
                QString piece = s.mid(r.location, r.length);
                if (attrs.contains(attr::Attachment))
                    piece.remove(QChar::ObjectReplacementCharacter);
                writeText(piece);
            });
            i = end;
        }
        switchLink(QUrl());
    }

    void switchLink(const QUrl &url)
    {
        if (url == m_link)
            return;
        if (!m_link.isEmpty()) {
            m_out += "}}";
            m_pendingDelimiter = false;
            m_char = m_savedChar;
            m_para = m_savedPara;
        }
        m_link = url;
        if (!url.isEmpty()) {
            m_savedChar = m_char;
            m_savedPara = m_para;
            m_out += "{\\field{\\*\\fldinst{HYPERLINK \"";
            m_pendingDelimiter = false;
            writeText(QString::fromLatin1(url.toEncoded(QUrl::FullyEncoded)).replace(QLatin1Char('"'), QLatin1String("%22")));
            m_out += "\"}}{\\fldrslt ";
            m_pendingDelimiter = false;
        }
    }

    const AttributedString &m_text;
    QByteArray m_out;
    QStringList m_fonts;
    QList<QColor> m_colors;
    // Table positions by value: text from outside may bring thousands of
    // fonts and colours, and a search through the tables per run would
    // make writing it quadratic.
    QHash<QString, int> m_fontIndex;
    QHash<QRgb, int> m_colorIndex;
    CharState m_char, m_savedChar;
    ParaState m_para, m_savedPara;
    QUrl m_link;
    bool m_pendingDelimiter = false;
    QStringEncoder m_ansi{"windows-1252"};
};

} // namespace

QByteArray write(const AttributedString &text)
{
    return Writer(text).run();
}

} // namespace qs::rtf
