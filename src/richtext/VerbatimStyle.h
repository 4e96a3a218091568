#pragma once

#include "platform/AttributedString.h"

#include <QFont>
#include <QList>
#include <QString>

#include <optional>

namespace qs {

// The eight Verbatim styles of debate documents: three headings, the parts of
// an evidence card and two character styles used inside a card. The raw value
// is the stored form (on text runs, in archives, in converted documents).
enum class VerbatimStyle { Pocket, Hat, Block, Tag, Cite, Card, Underline, Emphasis };

namespace verbatim {

// The text attribute that stores a style on a run: the raw value, nothing else.
inline const QString StyleAttribute = QStringLiteral("QuillstoneVerbatimStyle");

// Declaration order; recognition tries the styles in this order.
const QList<VerbatimStyle> &allCases();

QString rawValue(VerbatimStyle style);
// Exactly one of the eight raw values (case-sensitive, untrimmed), or nothing.
std::optional<VerbatimStyle> fromRawValue(const QString &raw);
QString displayName(VerbatimStyle style);

double size(VerbatimStyle style);
bool isBold(VerbatimStyle style);
bool isItalic(VerbatimStyle style);
UnderlineStyle underline(VerbatimStyle style);
bool isUnderlined(VerbatimStyle style);
TextAlignment alignment(VerbatimStyle style);
double paragraphSpacingAfter(VerbatimStyle style);
// Pocket to Card format whole paragraphs; Underline and Emphasis a selection.
bool isParagraphStyle(VerbatimStyle style);

// Gallery presentation: the size capped at 17 pt, and "26 pt · Bold" etc.
double previewSize(VerbatimStyle style);
QString specCaption(VerbatimStyle style);

// The default family of Verbatim text, worked out once: Carlito (Calibri's
// metric twin), else Calibri, else Helvetica Neue (through qs::Fonts).
QString familyName();

// Size, weight and slant of the style in `family` (familyName() when none or
// not installed). Underline, alignment and spacing are applied separately.
QFont makeFont(VerbatimStyle style, const std::optional<QString> &family = std::nullopt);
QFont previewFont(VerbatimStyle style);

// What recognition needs of a run's font.
struct FontTraits {
    double pointSize = 0;
    bool bold = false;
    bool italic = false;
};

// Recognition of text that carries no stored style (pasted, imported, or
// formatted by hand). `underline` is the run's UnderlineStyle value.
std::optional<VerbatimStyle> matching(const FontTraits &font, int underline, const ParagraphStyle *paragraph);

// A stored style attribute naming a style wins; otherwise recognition from the
// run's font size, bold, italic, underline and paragraph style. Without a font
// size the run has no recognisable font and no style.
std::optional<VerbatimStyle> matching(const Attributes &attributes);

} // namespace verbatim

// Makes the Verbatim fonts available to this process once. The fonts come
// from the system (fonts-crosextra-carlito) or from the application's
// resources under ":/fonts"; a font found in neither is logged and skipped.
namespace VerbatimFontLoader {
void registerBundledFonts();
}

} // namespace qs
