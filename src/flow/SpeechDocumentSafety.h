#pragma once

#include "flow/SpeechPage.h"

#include <QList>
#include <QString>

#include <optional>

namespace qs {

// The stored speech document of a flow (`speechDocContent`): absent or empty
// for a blank document, RTF beginning "{\rtf", or plain text; U+000C
// separates pages in both. Every refusal is an absent result; the caller
// keeps its state and shows its own message.
namespace SpeechDocumentSafety {

inline constexpr qsizetype kMaxStoredUtf8Bytes = 5'242'880;
inline constexpr qsizetype kMaxStoredUtf16Units = 6'291'456;
inline constexpr qsizetype kMaxRtfBytes = 5'242'880;
inline constexpr qsizetype kMaxRuns = 100'000;
inline constexpr int kMaxAttachments = 64;
inline constexpr qint64 kMaxAttachmentBytes = 16'777'216;

struct Decoded {
    QList<SpeechPage> pages; // 1 to 512, none with syntheticBreak
    int wordCount = 0;
};

std::optional<Decoded> decodeStoredContent(const std::optional<QString> &stored);
// Always the RTF form.
std::optional<QString> encodePages(const QList<SpeechPage> &pages);
// Words across pages; a page after a layout break continues the last word of
// the page before. 0 when the pages break the limits.
int countWords(const QList<SpeechPage> &pages);

// 1 to 512 pages whose joined length stays within the document limit.
bool validatePageLengths(const QList<SpeechPage> &pages);
// The page lengths, and validate() of every page.
bool validatePages(const QList<SpeechPage> &pages);
// Length, attribute runs, attachments and their bytes of one string.
bool validate(const AttributedString &text);

} // namespace SpeechDocumentSafety
} // namespace qs
