#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

class QTextDocument;

namespace qs {

// A range of UTF-16 code units.
struct TextRange {
    qsizetype location = 0;
    qsizetype length = 0;

    qsizetype end() const { return location + length; }
    bool contains(qsizetype index) const { return index >= location && index < end(); }
    bool operator==(const TextRange &) const = default;
};

// Attribute keys. Each key holds a value of one type; any other string key is
// a custom attribute whose QVariant is kept as given (e.g. the Verbatim style).
namespace attr {
inline const QString FontFamily = QStringLiteral("fontFamily");           // QString
inline const QString FontSize = QStringLiteral("fontSize");               // double, points
inline const QString Bold = QStringLiteral("bold");                       // bool
inline const QString Italic = QStringLiteral("italic");                   // bool
inline const QString ForegroundColor = QStringLiteral("foregroundColor"); // QColor
inline const QString BackgroundColor = QStringLiteral("backgroundColor"); // QColor
inline const QString Underline = QStringLiteral("underline");             // int, UnderlineStyle
inline const QString Strikethrough = QStringLiteral("strikethrough");     // bool
inline const QString ParagraphStyle = QStringLiteral("paragraphStyle");   // qs::ParagraphStyle
inline const QString Link = QStringLiteral("link");                       // QUrl
inline const QString Attachment = QStringLiteral("attachment");           // qs::TextAttachment
} // namespace attr

enum class UnderlineStyle : int { None = 0, Single = 1, Double = 2 };

enum class TextAlignment : int { Natural = 0, Left, Center, Right, Justified };

// One level of a list carried by the paragraph style; the marker is drawn,
// not part of the text. Formats are "{disc}", "{circle}", "{square}",
// "{hyphen}", "{decimal}", "{lower-alpha}", "{upper-alpha}", "{lower-roman}",
// "{upper-roman}", optionally with literal text around the placeholder.
struct TextList {
    QString markerFormat = QStringLiteral("{disc}");
    int startingItemNumber = 1;

    QString marker(int itemNumber) const;
    bool operator==(const TextList &) const = default;
};

// Paragraph attributes; lengths in points.
struct ParagraphStyle {
    TextAlignment alignment = TextAlignment::Natural;
    double paragraphSpacingBefore = 0;
    double paragraphSpacingAfter = 0;
    double lineSpacing = 0;        // extra leading between lines
    double lineHeightMultiple = 0; // 0: the font's own line height
    double headIndent = 0;
    double firstLineHeadIndent = 0;
    QList<double> tabStops; // left-aligned stops, ascending
    QList<TextList> textLists; // outermost first

    bool operator==(const ParagraphStyle &) const = default;
};

// An embedded object standing on U+FFFC. Opaque to the text layer.
struct TextAttachment {
    QString identifier;
    QByteArray contents;

    bool operator==(const TextAttachment &) const = default;
};

using Attributes = QVariantMap;

// UTF-16 text with attribute runs. Runs always cover the whole text, are never
// empty and adjacent runs never carry equal attributes, so two strings with
// the same text and formatting compare equal whatever edits produced them.
// Ranges outside the text are clamped to it.
class AttributedString {
public:
    AttributedString() = default;
    explicit AttributedString(const QString &text, const Attributes &attributes = {});

    qsizetype length() const { return m_text.size(); }
    bool isEmpty() const { return m_text.isEmpty(); }
    const QString &string() const { return m_text; }

    // Attributes of the character at index; effectiveRange receives the whole
    // run around it.
    Attributes attributes(qsizetype index, TextRange *effectiveRange = nullptr) const;
    // One attribute at index; effectiveRange receives the longest range around
    // index with an equal value (an invalid QVariant when absent).
    QVariant attribute(const QString &key, qsizetype index, TextRange *effectiveRange = nullptr) const;

    using RunVisitor = std::function<void(const Attributes &, TextRange, bool &stop)>;
    using ValueVisitor = std::function<void(const QVariant &, TextRange, bool &stop)>;
    void enumerateRuns(TextRange range, const RunVisitor &visit) const;
    void enumerateRuns(const RunVisitor &visit) const { enumerateRuns(fullRange(), visit); }
    // Visits maximal ranges over which key has one value (invalid when absent).
    void enumerateAttribute(const QString &key, TextRange range, const ValueVisitor &visit) const;
    qsizetype runCount() const { return qsizetype(m_runs.size()); }

    void setAttributes(const Attributes &attributes, TextRange range);
    void addAttribute(const QString &key, const QVariant &value, TextRange range);
    void addAttributes(const Attributes &attributes, TextRange range);
    void removeAttribute(const QString &key, TextRange range);

    void replaceCharacters(TextRange range, const AttributedString &replacement);
    // Plain replacement text takes the attributes of the first replaced
    // character, or of the character before the range when nothing is replaced.
    void replaceCharacters(TextRange range, const QString &replacement);
    void append(const AttributedString &other);
    void append(const QString &text, const Attributes &attributes);
    void deleteCharacters(TextRange range) { replaceCharacters(range, AttributedString()); }

    AttributedString substring(TextRange range) const;
    TextRange fullRange() const { return {0, length()}; }

    // For display and editing. Every attribute survives the trip: those Qt has
    // no format property for travel as user properties of the formats.
    // Carriage returns become paragraph breaks, as they do in any QTextDocument.
    std::unique_ptr<QTextDocument> toTextDocument() const;
    void writeTo(QTextDocument &document) const;
    static AttributedString fromTextDocument(const QTextDocument &document);

    bool operator==(const AttributedString &other) const;
    bool operator!=(const AttributedString &other) const { return !(*this == other); }

private:
    struct Run {
        qsizetype length = 0;
        Attributes attributes;
        bool operator==(const Run &) const = default;
    };

    TextRange clamp(TextRange range) const;
    qsizetype runIndexAt(qsizetype index) const;
    // Splits runs so that a run starts at index; returns that run's index.
    qsizetype splitAt(qsizetype index);
    void normalize();
    void rebuildStarts();

    QString m_text;
    std::vector<Run> m_runs;
    std::vector<qsizetype> m_starts; // start offset of each run
};

} // namespace qs

Q_DECLARE_METATYPE(qs::TextList)
Q_DECLARE_METATYPE(qs::ParagraphStyle)
Q_DECLARE_METATYPE(qs::TextAttachment)
