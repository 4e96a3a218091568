#pragma once

#include <QList>
#include <QString>
#include <QStringView>

namespace qs {

// The list kind of a paragraph: typed (literal) markers are ordinary
// characters, "•\t" or "12.\t"; lists carried by a paragraph style are
// drawn, never stored, and report none here.
enum class FlowListKind { None, Bullet, Numbered };

namespace ListRules {

inline const QString BulletMarker = QStringLiteral("\u2022\t");

// "12.\t" for 12.
QString numberedMarker(int number);
// The literal marker kind at the start of a paragraph's text.
FlowListKind listKindOfParagraph(QStringView paragraph);
// UTF-16 length of the paragraph's literal marker (0 without one).
qsizetype markerLength(QStringView paragraph);
// The broader test used before drawing a semantic marker: "a)\t", "(iv)\t",
// "10.\t" after optional leading spaces or tabs, or "•\t".
bool hasLiteralListMarker(QStringView paragraph);

// One replacement of a toggle, in paragraph-text coordinates.
struct MarkerEdit {
    qsizetype location = 0;
    qsizetype length = 0;
    QString replacement;
    bool operator==(const MarkerEdit &) const = default;
};

// The edits that toggle `kind` over paragraphs starting at the given
// offsets, in paragraph order (apply them last to first). Markers are removed
// when every non-blank paragraph already has this kind; otherwise added
// (replacing the other kind), skipping blank paragraphs when there are
// several, numbering only the paragraphs that get a marker.
QList<MarkerEdit> toggleListEdits(FlowListKind kind, const QList<qsizetype> &paragraphStarts,
                                  const QStringList &paragraphTexts);

// Return in a literal list item: the next item's marker ("" leaves the
// list: the item was empty). `numberedFallback` is 1 for digits that do not
// parse as ASCII.
struct ReturnInList {
    bool leavesList = false;
    QString nextMarker;
};
ReturnInList returnInListItem(QStringView paragraph);

} // namespace ListRules
} // namespace qs
