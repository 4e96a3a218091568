#include "flow/SpeechPage.h"

#include "platform/Fonts.h"

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <limits>
#include <memory>

namespace qs {

Error SpeechDocPagingError::documentTooLong()
{
    return Error(Domain, DocumentTooLong,
                 QStringLiteral("This document is too large to save safely. Split it into smaller files."));
}

namespace SpeechDocPaging {
namespace {

using namespace SpeechDocLimits;

bool endsParagraph(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == kPageBreak;
}

bool isParagraphTerminator(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == 0x2029 || c == 0x0085;
}

AttributedString pageContent(const AttributedString &document, TextRange range, bool suppressSemanticMarker)
{
    AttributedString copy = document.substring(range);
    if (!suppressSemanticMarker || copy.isEmpty())
        return copy;
    const QVariant style = copy.attribute(attr::ParagraphStyle, 0);
    if (!style.canConvert<ParagraphStyle>() || style.value<ParagraphStyle>().textLists.isEmpty())
        return copy;
    const QString &text = copy.string();
    qsizetype end = 0;
    while (end < text.size() && !isParagraphTerminator(text.at(end).unicode()))
        ++end;
    if (end < text.size()) {
        ++end;
        if (text.at(end - 1) == u'\r' && end < text.size() && text.at(end) == u'\n')
            ++end;
    }
    copy.addAttribute(flowSuppressSemanticListMarker, true, {0, end});
    return copy;
}

struct Boundary {
    qsizetype location = 0;
    bool consumesChar = false;
    bool synthetic = false;
};

bool isBlank(QStringView text)
{
    for (QChar c : text) {
        if (!c.isSpace())
            return false;
    }
    return true;
}

} // namespace

bool isInsideParagraph(const QString &text, qsizetype at)
{
    return at >= 1 && at < text.size() && !endsParagraph(text.at(at - 1).unicode());
}

qint64 joinedLength(const QList<SpeechPage> &pages)
{
    qint64 total = 0;
    for (qsizetype i = 0; i < pages.size(); ++i) {
        total += pages.at(i).content.length();
        if (i >= 1 && i < kMaxPages && !pages.at(i).syntheticBreak)
            ++total;
        if (total > std::numeric_limits<qint64>::max() / 2)
            return std::numeric_limits<qint64>::max();
    }
    return total;
}

Result<AttributedString> join(const QList<SpeechPage> &pages)
{
    AttributedString out;
    if (pages.isEmpty())
        return out;
    // Separators count, so the joined text always splits back under the limit.
    if (joinedLength(pages) > kMaxDocumentLength)
        return SpeechDocPagingError::documentTooLong();
    for (qsizetype i = 0; i < pages.size(); ++i) {
        const SpeechPage &page = pages.at(i);
        if (i >= 1 && i < kMaxPages && !page.syntheticBreak)
            out.append(QString(QChar(kPageBreak)), {});
        if (!page.content.isEmpty() && page.content.attribute(flowSuppressSemanticListMarker, 0).isValid()) {
            AttributedString copy = page.content;
            copy.removeAttribute(flowSuppressSemanticListMarker, copy.fullRange());
            out.append(copy);
        } else {
            out.append(page.content);
        }
    }
    return out;
}

Result<QList<SpeechPage>> split(const AttributedString &document, const QList<SpeechDocBreak> &breaks)
{
    const QString &text = document.string();
    const qsizetype n = text.size();
    if (n == 0)
        return QList<SpeechPage>{SpeechPage{}};
    if (n > kMaxDocumentLength)
        return SpeechDocPagingError::documentTooLong();

    const qsizetype maxBoundaries = kMaxPages - 1;
    QList<Boundary> boundaries;
    for (qsizetype k = 0; k < n && boundaries.size() < maxBoundaries; ++k) {
        if (text.at(k) == kPageBreak)
            boundaries.append({k, true, false});
    }
    const qsizetype examined = std::min<qsizetype>(breaks.size(), kMaxBreakListEntries);
    for (qsizetype i = 0; i < examined; ++i) {
        if (boundaries.size() >= maxBoundaries)
            break;
        const qsizetype at = breaks.at(i).location;
        if (at <= 0 || at >= n || text.at(at) == kPageBreak || text.at(at - 1) == kPageBreak)
            continue;
        // A break between the halves of a surrogate pair would cut a character.
        if (text.at(at).isLowSurrogate() && text.at(at - 1).isHighSurrogate())
            continue;
        boundaries.append({at, false, !breaks.at(i).isExplicit});
    }
    std::stable_sort(boundaries.begin(), boundaries.end(),
                     [](const Boundary &a, const Boundary &b) { return a.location < b.location; });

    QList<SpeechPage> pages;
    qsizetype start = 0;
    qsizetype last = -1;
    bool nextSynthetic = false;
    bool suppress = false;
    for (const Boundary &boundary : std::as_const(boundaries)) {
        if (boundary.location <= last)
            continue;
        SpeechPage page;
        page.content = pageContent(document, {start, boundary.location - start}, suppress);
        page.syntheticBreak = nextSynthetic;
        pages.append(std::move(page));
        start = boundary.consumesChar ? boundary.location + 1 : boundary.location;
        nextSynthetic = boundary.synthetic;
        suppress = boundary.synthetic && isInsideParagraph(text, start);
        last = boundary.location;
    }
    SpeechPage lastPage;
    lastPage.content = pageContent(document, {start, n - start}, suppress);
    lastPage.syntheticBreak = nextSynthetic;
    pages.append(std::move(lastPage));
    return pages;
}

QList<SpeechPage> mergePreservingIdentity(const QList<SpeechPage> &current, const QList<SpeechPage> &incoming)
{
    QList<SpeechPage> result = current.mid(0, kMaxPages);
    const QList<SpeechPage> in = incoming.mid(0, kMaxPages);
    const qsizetype common = std::min(result.size(), in.size());
    for (qsizetype i = 0; i < common; ++i) {
        if (result.at(i).content != in.at(i).content)
            result[i].content = in.at(i).content;
        result[i].syntheticBreak = in.at(i).syntheticBreak;
    }
    if (result.size() >= in.size())
        result.resize(common);
    else
        result.append(in.mid(common));
    if (result.isEmpty())
        result.append(SpeechPage{});
    return result;
}

namespace {

// One laid-out line: where it starts in the text and its vertical extent.
struct LaidLine {
    qsizetype start = 0;
    double top = 0;
    double bottom = 0;
};

// Lines of one stretch of text without page-break characters, laid out at
// `width`. Offsets are those of the stretch: the document built from an
// AttributedString has one position per UTF-16 unit.
QList<LaidLine> layOut(const AttributedString &stretch, double width)
{
    QList<LaidLine> lines;
    std::unique_ptr<QTextDocument> document = stretch.toTextDocument();
    document->setDocumentMargin(0);
    document->setTextWidth(width);
    QAbstractTextDocumentLayout *layout = document->documentLayout();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        const QRectF blockRect = layout->blockBoundingRect(block);
        const QTextLayout *textLayout = block.layout();
        if (!textLayout)
            continue;
        for (int i = 0; i < textLayout->lineCount(); ++i) {
            const QTextLine line = textLayout->lineAt(i);
            const double top = blockRect.top() + line.y();
            lines.append({block.position() + line.textStart(), top, top + line.height()});
        }
    }
    return lines;
}

} // namespace

QList<SpeechDocBreak> paginateByLayout(const AttributedString &document, const SpeechPageLayout &pageLayout)
{
    QList<SpeechDocBreak> breaks;
    const QString &text = document.string();
    if (text.isEmpty() || text.size() > kMaxDocumentLength)
        return breaks;
    const double width = std::max(1.0, pageLayout.width - pageLayout.leftMargin - pageLayout.rightMargin);
    const double height = std::max(1.0, pageLayout.height - pageLayout.topMargin - pageLayout.bottomMargin);

    // A page-break character ends its page; each stretch between them starts
    // on a fresh page, so they are laid out one by one.
    qsizetype stretchStart = 0;
    while (stretchStart <= text.size() && breaks.size() < kMaxLayoutBreaks) {
        qsizetype stretchEnd = text.indexOf(QChar(kPageBreak), stretchStart);
        if (stretchEnd < 0)
            stretchEnd = text.size();
        if (stretchEnd > stretchStart) {
            const QList<LaidLine> lines = layOut(document.substring({stretchStart, stretchEnd - stretchStart}), width);
            double pageTop = lines.isEmpty() ? 0 : lines.first().top;
            bool pageHasLine = false;
            for (const LaidLine &line : lines) {
                if (pageHasLine && line.bottom - pageTop > height) {
                    qsizetype at = stretchStart + line.start;
                    if (at > 0 && at < text.size() && text.at(at).isLowSurrogate() && text.at(at - 1).isHighSurrogate())
                        --at;
                    if (at > stretchStart && isBlank(QStringView(text).mid(at)))
                        return breaks; // no trailing blank page
                    if (at > stretchStart && (breaks.isEmpty() || breaks.last().location < at)) {
                        breaks.append({at, false});
                        if (breaks.size() >= kMaxLayoutBreaks)
                            return breaks;
                    }
                    pageTop = line.top;
                }
                pageHasLine = true;
            }
        }
        if (stretchEnd >= text.size())
            break;
        stretchStart = stretchEnd + 1;
    }
    return breaks;
}

} // namespace SpeechDocPaging

Attributes PageMetrics::defaultTypingAttributes(const QString &fontName, double fontSize, const QColor &textColor)
{
    const QString resolved = Fonts::resolveFamily(fontName);
    const bool installed = !fontName.isEmpty() && QFontDatabase::hasFamily(resolved);
    Attributes attributes;
    attributes.insert(attr::FontFamily, installed ? resolved : Fonts::system(fontSize).family());
    attributes.insert(attr::FontSize, fontSize);
    attributes.insert(attr::ForegroundColor, textColor);
    ParagraphStyle style;
    style.alignment = TextAlignment::Natural;
    attributes.insert(attr::ParagraphStyle, QVariant::fromValue(style));
    return attributes;
}

} // namespace qs
