#pragma once

#include "platform/AttributedString.h"

#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

namespace qs {

// The size budget of one text view, counted in UTF-8 bytes and kept up to
// date without recounting the whole text at every keystroke. Every change a
// view makes (typed keys, committed input-method text, paste, drop, cut,
// undo, redo, formatting) asks approve() first and calls didChange() after;
// a load calls noteProgrammaticReplacement(). A text above the limit may
// always be made smaller.
class ContentSizeGate {
public:
    static constexpr qint64 kCellContentLimit = 1'048'576;          // grid cell
    static constexpr qint64 kSpeechPageContentLimit = 16'777'216;    // speech-document page
    static constexpr qint64 kCellPasteboardLimit = 2'097'152;        // one pasted representation
    static constexpr qint64 kSpeechPagePasteboardLimit = 33'554'432;
    static constexpr qint64 kSpeechDocumentUTF16Limit = 4'000'000;   // the whole speech document

    explicit ContentSizeGate(qint64 utf8Limit = kCellContentLimit) : m_limit(utf8Limit) {}

    qint64 limit() const { return m_limit; }

    // The UTF-16 length of the speech document outside this view; when set,
    // the whole document also stays within kSpeechDocumentUTF16Limit.
    void setRestOfDocumentUTF16(std::function<qint64()> rest) { m_restOfDocument = std::move(rest); }

    // Approves replacing `range` of `text` with `replacement`. No replacement
    // means an attribute-only change: the size stays what it is.
    bool approve(const QString &text, TextRange range, std::optional<QStringView> replacement);
    // The approved change completed (or, unapproved, happened anyway).
    void didChange();
    // The whole text was replaced without approval; the count when known.
    void noteProgrammaticReplacement(std::optional<qint64> knownUTF8Bytes);
    // Whether `replacement` may replace `selection` (paste checks).
    bool replacementFits(const QString &text, TextRange selection, QStringView replacement);

    qint64 currentBytes(const QString &text);
    std::optional<qint64> knownBytes() const { return m_validated; }
    bool hasPending() const { return m_pending.has_value(); }

    static qint64 utf8Length(QStringView text);

private:
    qint64 m_limit;
    std::optional<qint64> m_validated;
    std::optional<qint64> m_pending;
    std::function<qint64()> m_restOfDocument;
};

// The longest prefix of whole Unicode scalars of `text` within all three
// limits (scalars, UTF-8 bytes, UTF-16 units). A limit below 1 gives "".
QString scalarPrefix(QStringView text, qint64 scalarLimit, qint64 utf8Limit, qint64 utf16Limit);

} // namespace qs
