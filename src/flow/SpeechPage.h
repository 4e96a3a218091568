#pragma once

#include "platform/AttributedString.h"
#include "platform/Result.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QUuid>

// The paged document model behind every rich-text document shown as pages
// (speech documents, case documents, shared and nearby documents): pages,
// their join into one continuous text and the split back, and where a page
// of a given size overflows.
namespace qs {

// One page. Its id is the identity of its view on the canvas, so it never
// changes; equality ignores syntheticBreak.
struct SpeechPage {
    QUuid id = QUuid::createUuid();
    AttributedString content; // never holds the separating U+000C
    bool syntheticBreak = false; // the break in front came from layout

    bool operator==(const SpeechPage &other) const { return id == other.id && content == other.content; }
};

// A requested break: a UTF-16 offset where a new page begins.
struct SpeechDocBreak {
    qsizetype location = 0;
    bool isExplicit = false;
    bool operator==(const SpeechDocBreak &) const = default;
};

// Page geometry in points; the text area is the size less the margins.
struct SpeechPageLayout {
    double width = 612;
    double height = 792;
    double leftMargin = 72;
    double rightMargin = 72;
    double topMargin = 72;
    double bottomMargin = 72;

    static SpeechPageLayout letter() { return {}; }
    bool operator==(const SpeechPageLayout &) const = default;
};

namespace SpeechDocLimits {
// One measure for every check: the length of the joined document, page-break
// characters included, so a document that can be saved can be reopened.
inline constexpr qsizetype kMaxDocumentLength = 4'000'000;
inline constexpr int kMaxPages = 512;
inline constexpr int kMaxBreakListEntries = 2048;
inline constexpr int kMaxLayoutBreaks = 500;
} // namespace SpeechDocLimits

// "Quillstone.SuppressSemanticListMarker": set on a page's first paragraph
// when it continues a list paragraph of the previous page. Only on pages;
// join removes it.
inline const QString flowSuppressSemanticListMarker = QStringLiteral("Quillstone.SuppressSemanticListMarker");

// The scroll request a page text view answers: user info "pageID" (QUuid),
// "location" and optionally "length" (UTF-16).
inline const QString speechCanvasScrollToLocation = QStringLiteral("QSSpeechCanvasScrollToLocation");

namespace SpeechDocPagingError {
inline const QString Domain = QStringLiteral("SpeechDocPagingError");
enum Code : int { DocumentTooLong = 1 };
Error documentTooLong();
} // namespace SpeechDocPagingError

namespace SpeechDocPaging {

inline constexpr char16_t kPageBreak = 0x000C;

// The length join would produce: page lengths plus the U+000C it inserts.
// Overflow-safe; the typing guard of page views measures with this too.
qint64 joinedLength(const QList<SpeechPage> &pages);

// One document; a U+000C before pages 2 to 512 that do not start at a
// layout break. Refuses (documentTooLong) a result longer than the limit.
Result<AttributedString> join(const QList<SpeechPage> &pages);

// Pages at U+000C characters (the first 511) and at the given breaks (the
// first 2,048 entries). Always at least one page, at most 512.
Result<QList<SpeechPage>> split(const AttributedString &document, const QList<SpeechDocBreak> &breaks = {});

// Lays incoming pages over the ones on screen: page i keeps its id, and its
// content object when equal. Always at least one page.
QList<SpeechPage> mergePreservingIdentity(const QList<SpeechPage> &current, const QList<SpeechPage> &incoming);

// Where the document overflows pages of `layout`: laid out line by line into
// equal text areas, each break at the start of a line (never inside a
// surrogate pair). A U+000C always ends a page. At most 500 breaks, none
// when the rest of the document is blank. Needs a QGuiApplication.
QList<SpeechDocBreak> paginateByLayout(const AttributedString &document, const SpeechPageLayout &layout);

// Whether offset `at` of `text` lies inside a paragraph (after a character
// that does not end one).
bool isInsideParagraph(const QString &text, qsizetype at);

} // namespace SpeechDocPaging

namespace PageMetrics {
// Typing attributes of new, empty pages: the named font when installed (else
// the system font) at the size, the given text colour (the caller reads the
// theme), and a natural-aligned paragraph style.
Attributes defaultTypingAttributes(const QString &fontName, double fontSize, const QColor &textColor);
} // namespace PageMetrics

} // namespace qs
