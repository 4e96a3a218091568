#pragma once

#include "platform/AttributedString.h"
#include "platform/Result.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// The one RTF reader and writer of the application. Cells, the speech
// document and card copies all go through it; RTF from elsewhere (peers,
// servers, files) is read within the limits below and never loads anything.
namespace qs::rtf {

inline const QString ErrorDomain = QStringLiteral("QSRichTextErrorDomain");
enum ErrorCode : int {
    NotRtf = 1,       // does not begin (after white space) with "{\rtf"
    TooLarge = 2,     // more bytes than allowed
    TooDeep = 3,      // groups nested deeper than allowed
    TooLong = 4,      // more text than allowed
    TooManyRuns = 5,  // more attribute runs than allowed
    Malformed = 6,    // unclosed groups, over-long control words, truncated \bin
    TooComplex = 7,   // HTML whose import would take too long (lists, images, style sheets, tables)
};

struct ReadLimits {
    qsizetype maxBytes = 5'242'880;
    int maxGroupDepth = 256;
    int maxControlWordLength = 32;
    int maxParameterDigits = 10;
    qsizetype maxRuns = 100'000;
    qsizetype maxTextLength = 4'000'000; // UTF-16 units
};

// True when the bytes start, after white space, with "{\rtf".
bool isRtf(QByteArrayView bytes);

// Reads an RTF document: text, fonts, sizes, bold, italic, underline (single,
// double), strikethrough, colours, highlight, links and paragraph formatting.
// Pictures, objects, \bin data and fields other than hyperlinks are skipped.
Result<AttributedString> read(QByteArrayView bytes, const ReadLimits &limits = {});

// The visible characters of an RTF document, never its control words.
Result<QString> toPlainText(QByteArrayView bytes, const ReadLimits &limits = {});

// Writes the text as a 7-bit RTF document. The same text always gives the
// same bytes. Custom attributes and attachments do not travel in RTF; list
// paragraphs are written with their markers as ordinary text.
QByteArray write(const AttributedString &text);

// The font a grid cell is shown in; runs in it are not formatting.
struct BaseFont {
    QString family;
    double pointSize = 0;
};

// A cell's text needs RTF when a run has underline, strikethrough, a
// background colour, a link, bold or italic, or a font family or size other
// than the base font. Text colour, paragraph style and custom keys alone keep
// it plain.
bool hasRichFormatting(const AttributedString &text, const std::optional<BaseFont> &baseFont);

// The stored form of a cell: "" when empty, the plain characters without rich
// formatting, otherwise the RTF document as a string.
QString encodedCellString(const AttributedString &text, const std::optional<BaseFont> &baseFont);

namespace testing {
// How many field links the readers of this process have resolved; tests
// bound a read's work with it.
qint64 linkResolutions();
} // namespace testing

} // namespace qs::rtf
