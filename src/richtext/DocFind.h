#pragma once

#include "platform/AttributedString.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace qs {

// One page of a paged document, as find reads it. Not the paged model's own
// page type: this area sits below it, and one name must mean one type.
struct DocFindPage {
    QUuid id;
    AttributedString content;
};

struct DocFindMatch {
    std::optional<QUuid> pageID;
    TextRange range; // UTF-16 units in the page's content
    bool operator==(const DocFindMatch &) const = default;
};

// Find across the pages of a paged document: case- and accent-insensitive,
// never overlapping, bounded (query 1024 characters, 1 to 512 pages,
// 4,000,000 UTF-16 units in all, at most 10,000 matches).
namespace SpeechDocFind {

inline constexpr qsizetype kMaxQueryLength = 1024;
inline constexpr qsizetype kMaxPages = 512;
inline constexpr qsizetype kMaxTotalUTF16 = 4'000'000;
inline constexpr qsizetype kMaxMatches = 10'000;
inline const QString ScrollToLocationNotification = QStringLiteral("QSSpeechCanvasScrollToLocation");

QList<DocFindMatch> matches(const QList<DocFindPage> &pages, const QString &query);
// Asks the page canvas to bring the match into view; no page, no post.
void reveal(const DocFindMatch &match);
// "3 of 17", or "Not found"; empty while the query is empty.
QString countLabel(const QString &query, int matchCount, int currentIndex);

} // namespace SpeechDocFind
} // namespace qs
