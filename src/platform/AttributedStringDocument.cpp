// Conversion between AttributedString and QTextDocument, the form the editors
// and views work on.
#include "platform/AttributedString.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>


namespace qs {

namespace {

// Attributes with no QTextFormat property of their own ride along as user
// properties, so an editor round trip keeps them.
constexpr int kCustomAttributesProperty = QTextFormat::UserProperty + 0x5100;
constexpr int kAttachmentProperty = QTextFormat::UserProperty + 0x5101;
constexpr int kDoubleUnderlineProperty = QTextFormat::UserProperty + 0x5102;
constexpr int kLineSpacingProperty = QTextFormat::UserProperty + 0x5103;
constexpr int kTextListsProperty = QTextFormat::UserProperty + 0x5104;

bool isKnownKey(const QString &key)
{
    static const QStringList known = {attr::FontFamily, attr::FontSize, attr::Bold, attr::Italic,
                                      attr::ForegroundColor, attr::BackgroundColor, attr::Underline,
                                      attr::Strikethrough, attr::ParagraphStyle, attr::Link, attr::Attachment};
    return known.contains(key);
}

QTextCharFormat charFormatFor(const Attributes &attrs)
{
    QTextCharFormat format;
    QVariantMap custom;
    for (auto it = attrs.constBegin(); it != attrs.constEnd(); ++it) {
        const QString &key = it.key();
        const QVariant &value = it.value();
        if (key == attr::FontFamily) {
            format.setFontFamilies(QStringList{value.toString()});
        } else if (key == attr::FontSize) {
            format.setFontPointSize(value.toDouble());
        } else if (key == attr::Bold) {
            if (value.toBool())
                format.setFontWeight(QFont::Bold);
        } else if (key == attr::Italic) {
            if (value.toBool())
                format.setFontItalic(true);
        } else if (key == attr::ForegroundColor) {
            format.setForeground(value.value<QColor>());
        } else if (key == attr::BackgroundColor) {
            format.setBackground(value.value<QColor>());
        } else if (key == attr::Underline) {
            const auto style = UnderlineStyle(value.toInt());
            if (style != UnderlineStyle::None)
                format.setUnderlineStyle(QTextCharFormat::SingleUnderline);
            if (style == UnderlineStyle::Double)
                format.setProperty(kDoubleUnderlineProperty, true);
        } else if (key == attr::Strikethrough) {
            if (value.toBool())
                format.setFontStrikeOut(true);
        } else if (key == attr::Link) {
            format.setAnchor(true);
            format.setAnchorHref(value.toUrl().toString(QUrl::FullyEncoded));
        } else if (key == attr::Attachment) {
            format.setProperty(kAttachmentProperty, value);
        } else if (key != attr::ParagraphStyle) {
            custom.insert(key, value);
        }
    }
    if (!custom.isEmpty())
        format.setProperty(kCustomAttributesProperty, custom);
    return format;
}

Attributes attributesFor(const QTextCharFormat &format)
{
    Attributes attrs;
    const QStringList families = format.fontFamilies().toStringList();
    if (!families.isEmpty() && !families.first().isEmpty())
        attrs.insert(attr::FontFamily, families.first());
    if (format.hasProperty(QTextFormat::FontPointSize))
        attrs.insert(attr::FontSize, format.fontPointSize());
    if (format.hasProperty(QTextFormat::FontWeight) && format.fontWeight() >= QFont::DemiBold)
        attrs.insert(attr::Bold, true);
    if (format.fontItalic())
        attrs.insert(attr::Italic, true);
    if (format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().style() != Qt::NoBrush)
        attrs.insert(attr::ForegroundColor, format.foreground().color());
    if (format.hasProperty(QTextFormat::BackgroundBrush) && format.background().style() != Qt::NoBrush)
        attrs.insert(attr::BackgroundColor, format.background().color());
    if (format.fontUnderline() || format.underlineStyle() != QTextCharFormat::NoUnderline) {
        const bool isDouble = format.property(kDoubleUnderlineProperty).toBool();
        attrs.insert(attr::Underline, int(isDouble ? UnderlineStyle::Double : UnderlineStyle::Single));
    }
    if (format.fontStrikeOut())
        attrs.insert(attr::Strikethrough, true);
    if (format.isAnchor() && !format.anchorHref().isEmpty()) {
        const QUrl url(format.anchorHref(), QUrl::StrictMode);
        if (url.isValid())
            attrs.insert(attr::Link, url);
    }
    if (format.hasProperty(kAttachmentProperty))
        attrs.insert(attr::Attachment, format.property(kAttachmentProperty));
    else if (format.isImageFormat())
        attrs.insert(attr::Attachment, QVariant::fromValue(TextAttachment{format.toImageFormat().name(), {}}));
    const QVariantMap custom = format.property(kCustomAttributesProperty).toMap();
    for (auto it = custom.constBegin(); it != custom.constEnd(); ++it) {
        if (!isKnownKey(it.key()))
            attrs.insert(it.key(), it.value());
    }
    return attrs;
}

QTextBlockFormat blockFormatFor(const ParagraphStyle &style)
{
    QTextBlockFormat format;
    switch (style.alignment) {
    case TextAlignment::Natural:
        break;
    case TextAlignment::Left:
        format.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
        break;
    case TextAlignment::Center:
        format.setAlignment(Qt::AlignHCenter);
        break;
    case TextAlignment::Right:
        format.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
        break;
    case TextAlignment::Justified:
        format.setAlignment(Qt::AlignJustify);
        break;
    }
    if (style.paragraphSpacingBefore != 0)
        format.setTopMargin(style.paragraphSpacingBefore);
    if (style.paragraphSpacingAfter != 0)
        format.setBottomMargin(style.paragraphSpacingAfter);
    if (style.headIndent != 0)
        format.setLeftMargin(style.headIndent);
    if (style.firstLineHeadIndent != style.headIndent)
        format.setTextIndent(style.firstLineHeadIndent - style.headIndent);
    // Qt has one line-height setting; the multiple wins for display and the
    // extra leading is kept aside when both are set.
    if (style.lineHeightMultiple > 0) {
        format.setLineHeight(style.lineHeightMultiple * 100.0, QTextBlockFormat::ProportionalHeight);
        if (style.lineSpacing != 0)
            format.setProperty(kLineSpacingProperty, style.lineSpacing);
    } else if (style.lineSpacing != 0) {
        format.setLineHeight(style.lineSpacing, QTextBlockFormat::LineDistanceHeight);
    }
    if (!style.tabStops.isEmpty()) {
        QList<QTextOption::Tab> tabs;
        for (double stop : style.tabStops)
            tabs.append(QTextOption::Tab(stop, QTextOption::LeftTab));
        format.setTabPositions(tabs);
    }
    return format;
}

QTextListFormat listFormatFor(const QList<TextList> &lists)
{
    QTextListFormat format;
    const TextList &list = lists.last();
    const qsizetype open = list.markerFormat.indexOf(QLatin1Char('{'));
    const qsizetype close = list.markerFormat.indexOf(QLatin1Char('}'), open + 1);
    const QString kind = open >= 0 && close > open ? list.markerFormat.mid(open + 1, close - open - 1) : QString();
    QTextListFormat::Style style = QTextListFormat::ListDisc;
    if (kind == QLatin1String("circle"))
        style = QTextListFormat::ListCircle;
    else if (kind == QLatin1String("square") || kind == QLatin1String("hyphen"))
        style = QTextListFormat::ListSquare;
    else if (kind == QLatin1String("decimal"))
        style = QTextListFormat::ListDecimal;
    else if (kind == QLatin1String("lower-alpha") || kind == QLatin1String("lower-latin"))
        style = QTextListFormat::ListLowerAlpha;
    else if (kind == QLatin1String("upper-alpha") || kind == QLatin1String("upper-latin"))
        style = QTextListFormat::ListUpperAlpha;
    else if (kind == QLatin1String("lower-roman"))
        style = QTextListFormat::ListLowerRoman;
    else if (kind == QLatin1String("upper-roman"))
        style = QTextListFormat::ListUpperRoman;
    format.setStyle(style);
    format.setIndent(int(lists.size()));
    if (open >= 0 && close > open) {
        format.setNumberPrefix(list.markerFormat.left(open));
        format.setNumberSuffix(list.markerFormat.mid(close + 1));
    }
    format.setProperty(kTextListsProperty, QVariant::fromValue(lists));
    return format;
}

QList<TextList> textListsFor(const QTextListFormat &format)
{
    const QVariant kept = format.property(kTextListsProperty);
    if (kept.canConvert<QList<TextList>>()) {
        const auto lists = kept.value<QList<TextList>>();
        if (!lists.isEmpty() && listFormatFor(lists).style() == format.style())
            return lists;
    }
    QString kind;
    switch (format.style()) {
    case QTextListFormat::ListCircle: kind = QStringLiteral("circle"); break;
    case QTextListFormat::ListSquare: kind = QStringLiteral("square"); break;
    case QTextListFormat::ListDecimal: kind = QStringLiteral("decimal"); break;
    case QTextListFormat::ListLowerAlpha: kind = QStringLiteral("lower-alpha"); break;
    case QTextListFormat::ListUpperAlpha: kind = QStringLiteral("upper-alpha"); break;
    case QTextListFormat::ListLowerRoman: kind = QStringLiteral("lower-roman"); break;
    case QTextListFormat::ListUpperRoman: kind = QStringLiteral("upper-roman"); break;
    default: kind = QStringLiteral("disc"); break;
    }
    TextList list;
    const bool numbered = format.style() <= QTextListFormat::ListDecimal && format.style() != QTextListFormat::ListStyleUndefined;
    list.markerFormat = numbered ? format.numberPrefix() + QLatin1Char('{') + kind + QLatin1Char('}') + format.numberSuffix()
                                 : QLatin1Char('{') + kind + QLatin1Char('}');
    QList<TextList> lists;
    for (int i = 1; i < format.indent(); ++i)
        lists.append(TextList{});
    lists.append(list);
    return lists;
}

ParagraphStyle paragraphStyleFor(const QTextBlock &block)
{
    const QTextBlockFormat format = block.blockFormat();
    ParagraphStyle style;
    if (format.hasProperty(QTextFormat::BlockAlignment)) {
        const Qt::Alignment a = format.alignment() & Qt::AlignHorizontal_Mask;
        if (a & Qt::AlignJustify)
            style.alignment = TextAlignment::Justified;
        else if (a & Qt::AlignHCenter)
            style.alignment = TextAlignment::Center;
        else if (a & Qt::AlignRight)
            style.alignment = TextAlignment::Right;
        else
            style.alignment = TextAlignment::Left;
    }
    style.paragraphSpacingBefore = format.topMargin();
    style.paragraphSpacingAfter = format.bottomMargin();
    style.headIndent = format.leftMargin();
    style.firstLineHeadIndent = format.leftMargin() + format.textIndent();
    if (format.lineHeightType() == QTextBlockFormat::ProportionalHeight) {
        style.lineHeightMultiple = format.lineHeight() / 100.0;
        style.lineSpacing = format.property(kLineSpacingProperty).toDouble();
    } else if (format.lineHeightType() == QTextBlockFormat::LineDistanceHeight) {
        style.lineSpacing = format.lineHeight();
    }
    for (const QTextOption::Tab &tab : format.tabPositions())
        style.tabStops.append(tab.position);
    if (const QTextList *list = block.textList())
        style.textLists = textListsFor(list->format());
    return style;
}

bool isParagraphSeparator(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator;
}

ParagraphStyle styleAt(const AttributedString &text, qsizetype index)
{
    if (text.isEmpty())
        return {};
    index = std::min(index, text.length() - 1);
    return text.attribute(attr::ParagraphStyle, index).value<ParagraphStyle>();
}

} // namespace

std::unique_ptr<QTextDocument> AttributedString::toTextDocument() const
{
    auto document = std::make_unique<QTextDocument>();
    writeTo(*document);
    return document;
}

void AttributedString::writeTo(QTextDocument &document) const
{
    document.clear();
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    std::vector<QList<TextList>> blockLists;
    ParagraphStyle first = styleAt(*this, 0);
    cursor.setBlockFormat(blockFormatFor(first));
    blockLists.push_back(first.textLists);
    if (!isEmpty())
        cursor.setBlockCharFormat(charFormatFor(attributes(0)));
    enumerateRuns([&](const Attributes &attrs, TextRange range, bool &) {
        const QTextCharFormat format = charFormatFor(attrs);
        qsizetype pieceStart = range.location;
        for (qsizetype i = range.location; i < range.end(); ++i) {
            if (!isParagraphSeparator(m_text.at(i)))
                continue;
            if (i > pieceStart)
                cursor.insertText(m_text.mid(pieceStart, i - pieceStart), format);
            const ParagraphStyle next = styleAt(*this, i + 1 < length() ? i + 1 : i);
            cursor.insertBlock(blockFormatFor(next), format);
            blockLists.push_back(next.textLists);
            pieceStart = i + 1;
        }
        if (range.end() > pieceStart)
            cursor.insertText(m_text.mid(pieceStart, range.end() - pieceStart), format);
    });
    // Consecutive paragraphs with the same lists form one Qt list.
    QTextList *current = nullptr;
    const QList<TextList> *currentLists = nullptr;
    size_t index = 0;
    for (QTextBlock block = document.begin(); block.isValid() && index < blockLists.size(); block = block.next(), ++index) {
        const QList<TextList> &lists = blockLists[index];
        if (lists.isEmpty()) {
            current = nullptr;
            currentLists = nullptr;
            continue;
        }
        if (current && currentLists && *currentLists == lists) {
            current->add(block);
        } else {
            QTextCursor blockCursor(block);
            current = blockCursor.createList(listFormatFor(lists));
            currentLists = &lists;
        }
    }
    cursor.endEditBlock();
}

AttributedString AttributedString::fromTextDocument(const QTextDocument &document)
{
    AttributedString out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const ParagraphStyle style = paragraphStyleFor(block);
        const bool plainStyle = style == ParagraphStyle{};
        auto withStyle = [&](Attributes attrs) {
            if (!plainStyle)
                attrs.insert(attr::ParagraphStyle, QVariant::fromValue(style));
            return attrs;
        };
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid())
                out.append(fragment.text(), withStyle(attributesFor(fragment.charFormat())));
        }
        const QTextBlock next = block.next();
        if (next.isValid())
            out.append(QStringLiteral("\n"), withStyle(attributesFor(next.charFormat())));
    }
    return out;
}

} // namespace qs
