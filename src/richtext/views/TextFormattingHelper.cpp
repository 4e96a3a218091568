#include "richtext/views/TextFormattingHelper.h"

#include "platform/Fonts.h"
#include "richtext/views/PasteAwareTextView.h"

#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

#include <algorithm>
#include <cmath>
#include <functional>

namespace qs::TextFormattingHelper {

namespace {

// Properties of the document conversion (AttributedString <-> QTextDocument):
// custom attributes ride as a map, a double underline as a mark beside Qt's
// single underline.
constexpr int kCustomAttributesProperty = QTextFormat::UserProperty + 0x5100;
constexpr int kDoubleUnderlineProperty = QTextFormat::UserProperty + 0x5102;

int underlineOf(const QTextCharFormat &format)
{
    if (!format.fontUnderline())
        return int(UnderlineStyle::None);
    return format.property(kDoubleUnderlineProperty).toBool() ? int(UnderlineStyle::Double) : int(UnderlineStyle::Single);
}

void setUnderline(QTextCharFormat &format, UnderlineStyle style)
{
    format.setFontUnderline(style != UnderlineStyle::None);
    format.setProperty(kDoubleUnderlineProperty, style == UnderlineStyle::Double);
}

void setStoredStyle(QTextCharFormat &format, std::optional<VerbatimStyle> style)
{
    QVariantMap custom = format.property(kCustomAttributesProperty).toMap();
    if (style)
        custom.insert(verbatim::StyleAttribute, verbatim::rawValue(*style));
    else
        custom.remove(verbatim::StyleAttribute);
    if (custom.isEmpty())
        format.clearProperty(kCustomAttributesProperty);
    else
        format.setProperty(kCustomAttributesProperty, custom);
}

// Runs `edit` as one undoable attribute-only change through the view's gate.
void performAttributeEdit(QTextEdit *view, TextRange range, const std::function<void()> &edit)
{
    auto run = [&] {
        QTextCursor batch(view->document());
        batch.beginEditBlock();
        edit();
        batch.endEditBlock();
    };
    if (auto *aware = qobject_cast<PasteAwareTextView *>(view))
        aware->runApprovedEdit(range, std::nullopt, run);
    else if (!view->isReadOnly())
        run();
    view->viewport()->update();
}

// Each run of the range with its own format. The runs are taken first:
// changing a format splits fragments under a live iterator.
void forEachRun(QTextEdit *view, TextRange range, const std::function<void(QTextCursor &, const QTextCharFormat &)> &body)
{
    QTextDocument *doc = view->document();
    const int end = int(range.end());
    struct Part {
        int from, to;
        QTextCharFormat format;
    };
    QList<Part> parts;
    for (QTextBlock block = doc->findBlock(int(range.location)); block.isValid() && block.position() < end;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int from = std::max<int>(fragment.position(), int(range.location));
            const int to = std::min<int>(fragment.position() + fragment.length(), end);
            if (from >= to)
                continue;
            parts.append({from, to, fragment.charFormat()});
        }
    }
    for (const Part &p : parts) {
        QTextCursor part(doc);
        part.setPosition(p.from);
        part.setPosition(p.to, QTextCursor::KeepAnchor);
        body(part, p.format);
    }
}

QTextCharFormat formatAt(QTextEdit *view, qsizetype position)
{
    QTextCursor cursor(view->document());
    cursor.setPosition(int(std::min<qsizetype>(position + 1, view->document()->characterCount() - 1)));
    return cursor.charFormat();
}

void toggleTrait(QTextEdit *view, bool bold)
{
    const TextRange range = flowFormattingRange(view);
    auto toggled = [bold](QTextCharFormat format) {
        QTextCharFormat change;
        if (bold)
            change.setFontWeight(format.fontWeight() >= QFont::Bold ? QFont::Normal : QFont::Bold);
        else
            change.setFontItalic(!format.fontItalic());
        return change;
    };
    if (range.length < 1) {
        view->mergeCurrentCharFormat(toggled(view->currentCharFormat()));
        return;
    }
    // Each run by its own state: in a mixed selection bold parts become regular.
    performAttributeEdit(view, range, [&] {
        forEachRun(view, range, [&](QTextCursor &part, const QTextCharFormat &format) {
            part.mergeCharFormat(toggled(format));
        });
    });
}

} // namespace

Attributes attributesOf(const QTextCharFormat &format, const QTextBlockFormat &block)
{
    Attributes attrs;
    const QStringList families = format.fontFamilies().toStringList();
    if (!families.isEmpty())
        attrs.insert(attr::FontFamily, families.first());
    if (format.hasProperty(QTextFormat::FontPointSize))
        attrs.insert(attr::FontSize, format.fontPointSize());
    if (format.fontWeight() >= QFont::Bold)
        attrs.insert(attr::Bold, true);
    if (format.fontItalic())
        attrs.insert(attr::Italic, true);
    if (const int underline = underlineOf(format))
        attrs.insert(attr::Underline, underline);
    ParagraphStyle paragraph;
    const Qt::Alignment align = block.alignment();
    paragraph.alignment = (align & Qt::AlignHCenter) ? TextAlignment::Center
                          : (align & Qt::AlignRight) ? TextAlignment::Right
                          : (align & Qt::AlignJustify) ? TextAlignment::Justified
                                                       : TextAlignment::Natural;
    paragraph.paragraphSpacingAfter = block.bottomMargin();
    attrs.insert(attr::ParagraphStyle, QVariant::fromValue(paragraph));
    const QVariantMap custom = format.property(kCustomAttributesProperty).toMap();
    for (auto it = custom.constBegin(); it != custom.constEnd(); ++it)
        attrs.insert(it.key(), it.value());
    return attrs;
}

void toggleBold(QTextEdit *view) { toggleTrait(view, true); }
void toggleItalic(QTextEdit *view) { toggleTrait(view, false); }

void toggleUnderline(QTextEdit *view)
{
    const TextRange range = flowFormattingRange(view);
    if (range.length < 1) {
        QTextCharFormat change;
        setUnderline(change, underlineOf(view->currentCharFormat()) ? UnderlineStyle::None : UnderlineStyle::Single);
        view->mergeCurrentCharFormat(change);
        return;
    }
    // The whole selection follows its first character; a double underline
    // toggles off, never to single.
    QTextCharFormat change;
    setUnderline(change, underlineOf(formatAt(view, range.location)) ? UnderlineStyle::None : UnderlineStyle::Single);
    performAttributeEdit(view, range, [&] {
        QTextCursor cursor(view->document());
        cursor.setPosition(int(range.location));
        cursor.setPosition(int(range.end()), QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(change);
    });
}

void applyVerbatimStyle(VerbatimStyle style, QTextEdit *view)
{
    QTextDocument *doc = view->document();
    TextRange range = flowFormattingRange(view);
    if (verbatim::isParagraphStyle(style)) {
        const bool empty = doc->characterCount() <= 1;
        if (!empty) {
            const QTextBlock first = doc->findBlock(int(range.location));
            const QTextBlock last = doc->findBlock(int(range.end()));
            const qsizetype start = first.position();
            const qsizetype end = std::min<qsizetype>(last.position() + last.length() - 1, doc->characterCount() - 1);
            range = {start, end - start};
        }
        const QTextCharFormat startFormat = empty ? view->currentCharFormat() : formatAt(view, range.location);
        const QStringList families = startFormat.fontFamilies().toStringList();
        const QFont font = verbatim::makeFont(
            // Text without a family of its own is in the Verbatim family.
            style, families.isEmpty() ? std::optional<QString>() : families.first());
        QTextCharFormat change;
        change.setFontFamilies({font.family()});
        change.setFontPointSize(verbatim::size(style));
        change.setFontWeight(verbatim::isBold(style) ? QFont::Bold : QFont::Normal);
        change.setFontItalic(false);
        setUnderline(change, verbatim::underline(style));
        QTextBlockFormat block;
        block.setAlignment(verbatim::alignment(style) == TextAlignment::Center ? Qt::AlignHCenter : Qt::AlignLeading);
        block.setBottomMargin(verbatim::paragraphSpacingAfter(style));
        if (range.length < 1 && empty) {
            QTextCharFormat typing = view->currentCharFormat();
            typing.merge(change);
            setStoredStyle(typing, style);
            view->setCurrentCharFormat(typing);
            QTextCursor cursor = view->textCursor();
            cursor.mergeBlockFormat(block);
            return;
        }
        performAttributeEdit(view, range, [&] {
            QTextCursor cursor(doc);
            cursor.setPosition(int(range.location));
            cursor.setPosition(int(range.end()), QTextCursor::KeepAnchor);
            cursor.mergeBlockFormat(block);
            forEachRun(view, range, [&](QTextCursor &part, const QTextCharFormat &format) {
                QTextCharFormat next = format;
                next.merge(change);
                setStoredStyle(next, style);
                part.setCharFormat(next);
            });
        });
        return;
    }
    // Underline and Emphasis keep each run's family and size.
    auto styled = [style](QTextCharFormat format) {
        format.setFontWeight(QFont::Bold);
        if (style == VerbatimStyle::Emphasis)
            format.setFontItalic(true);
        setUnderline(format, UnderlineStyle::Single);
        setStoredStyle(format, style);
        return format;
    };
    if (range.length < 1) {
        view->setCurrentCharFormat(styled(view->currentCharFormat()));
        return;
    }
    performAttributeEdit(view, range, [&] {
        forEachRun(view, range, [&](QTextCursor &part, const QTextCharFormat &format) { part.setCharFormat(styled(format)); });
    });
}

bool handleShortcut(QTextEdit *view, QKeyEvent *event)
{
    if (!view->hasFocus())
        return false;
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    if (mods == Qt::ControlModifier) {
        switch (key) {
        case Qt::Key_B: toggleBold(view); return true;
        case Qt::Key_I: toggleItalic(view); return true;
        case Qt::Key_U: toggleUnderline(view); return true;
        default: break;
        }
    }
    static constexpr VerbatimStyle kHeadings[] = {VerbatimStyle::Pocket, VerbatimStyle::Hat, VerbatimStyle::Block,
                                                  VerbatimStyle::Tag};
    if (mods == (Qt::ControlModifier | Qt::AltModifier) && key >= Qt::Key_1 && key <= Qt::Key_4) {
        applyVerbatimStyle(kHeadings[key - Qt::Key_1], view);
        return true;
    }
    if (mods == Qt::NoModifier && key >= Qt::Key_F4 && key <= Qt::Key_F7) {
        applyVerbatimStyle(kHeadings[key - Qt::Key_F4], view);
        return true;
    }
    return false;
}

} // namespace qs::TextFormattingHelper

namespace qs::TextFormattingHelper {

namespace {

void mergeOverRange(QTextEdit *view, TextRange range, const QTextCharFormat &change)
{
    performAttributeEdit(view, range, [&] {
        QTextCursor cursor(view->document());
        cursor.setPosition(int(range.location));
        cursor.setPosition(int(range.end()), QTextCursor::KeepAnchor);
        cursor.mergeCharFormat(change);
    });
}

} // namespace

void toggleStrikethrough(QTextEdit *view)
{
    const TextRange range = flowFormattingRange(view);
    if (range.length < 1) {
        QTextCharFormat change;
        change.setFontStrikeOut(!view->currentCharFormat().fontStrikeOut());
        view->mergeCurrentCharFormat(change);
        return;
    }
    QTextCharFormat change;
    change.setFontStrikeOut(!formatAt(view, range.location).fontStrikeOut());
    mergeOverRange(view, range, change);
}

void setFontSize(double size, QTextEdit *view)
{
    const double pt = std::isfinite(size) ? std::clamp(size, 8.0, 72.0) : 14.0;
    const TextRange range = flowFormattingRange(view);
    auto resized = [&](QTextCharFormat format, const QTextBlockFormat &block) {
        // Recognised before the size changes, so the style name survives it.
        if (auto style = verbatim::matching(attributesOf(format, block)))
            setStoredStyle(format, style);
        format.setFontPointSize(pt);
        return format;
    };
    if (range.length < 1) {
        view->setCurrentCharFormat(resized(view->currentCharFormat(), view->textCursor().blockFormat()));
        return;
    }
    performAttributeEdit(view, range, [&] {
        forEachRun(view, range, [&](QTextCursor &part, const QTextCharFormat &format) {
            part.setCharFormat(resized(format, part.blockFormat()));
        });
    });
}

void setFontFamily(const QString &family, QTextEdit *view)
{
    const QString name = family.left(256);
    const QString resolved = Fonts::resolveFamily(name);
    QTextCharFormat change;
    change.setFontFamilies({resolved});
    // The family's regular face: bold and italic are not carried over.
    change.setFontWeight(QFont::Normal);
    change.setFontItalic(false);
    const TextRange range = flowFormattingRange(view);
    if (range.length < 1) {
        view->mergeCurrentCharFormat(change);
        return;
    }
    mergeOverRange(view, range, change);
}

// With a selection Qt applies a "typing" format to the selected text, so the
// typing highlight is dropped only at a caret.
void clearTypingHighlight(QTextEdit *view)
{
    if (view->textCursor().hasSelection())
        return;
    QTextCharFormat typing = view->currentCharFormat();
    typing.clearBackground();
    view->setCurrentCharFormat(typing);
}

void setHighlightColor(const QColor &color, QTextEdit *view)
{
    const TextRange range = flowFormattingRange(view);
    if (range.length >= 1) {
        QTextCharFormat change;
        change.setBackground(color);
        mergeOverRange(view, range, change);
    }
    clearTypingHighlight(view);
}

void removeHighlight(QTextEdit *view)
{
    const TextRange range = flowFormattingRange(view);
    if (range.length >= 1) {
        performAttributeEdit(view, range, [&] {
            forEachRun(view, range, [&](QTextCursor &part, QTextCharFormat format) {
                format.clearBackground();
                part.setCharFormat(format);
            });
        });
    }
    clearTypingHighlight(view);
}

void setTextColor(const std::optional<QColor> &color, QTextEdit *view)
{
    QTextCharFormat change;
    change.setForeground(color.value_or(view->palette().text().color()));
    const TextRange range = flowFormattingRange(view);
    if (range.length < 1) {
        view->mergeCurrentCharFormat(change);
        return;
    }
    mergeOverRange(view, range, change);
}

void clearFormatting(QTextEdit *view)
{
    const QFont plain = view->document()->defaultFont();
    const QColor colour = view->palette().text().color();
    auto cleared = [&](QTextCharFormat format) {
        format.setFontFamilies({plain.family()});
        format.setFontPointSize(plain.pointSizeF() > 0 ? plain.pointSizeF() : 14);
        format.setFontWeight(QFont::Normal);
        format.setFontItalic(false);
        setUnderline(format, UnderlineStyle::None);
        format.setFontStrikeOut(false);
        format.clearBackground();
        format.setForeground(colour);
        setStoredStyle(format, std::nullopt);
        return format;
    };
    const TextRange range = flowFormattingRange(view);
    if (range.length < 1) {
        view->setCurrentCharFormat(cleared(view->currentCharFormat()));
        return;
    }
    performAttributeEdit(view, range, [&] {
        forEachRun(view, range, [&](QTextCursor &part, const QTextCharFormat &format) { part.setCharFormat(cleared(format)); });
    });
}

void setAlignment(Qt::Alignment alignment, QTextEdit *view)
{
    const TextRange range = flowFormattingRange(view);
    performAttributeEdit(view, range, [&] {
        QTextCursor cursor(view->document());
        cursor.setPosition(int(range.location));
        cursor.setPosition(int(range.end()), QTextCursor::KeepAnchor);
        QTextBlockFormat block;
        block.setAlignment(alignment);
        cursor.mergeBlockFormat(block);
    });
}

FlowListKind listKind(const QTextEdit *view)
{
    if (view->document()->isEmpty())
        return FlowListKind::None;
    return ListRules::listKindOfParagraph(view->textCursor().block().text());
}

void toggleList(FlowListKind kind, QTextEdit *view)
{
    if (kind == FlowListKind::None)
        return;
    QTextDocument *doc = view->document();
    const TextRange range = flowFormattingRange(view);
    QList<qsizetype> starts;
    QStringList texts;
    const QTextBlock last = doc->findBlock(int(range.end()));
    for (QTextBlock block = doc->findBlock(int(range.location)); block.isValid(); block = block.next()) {
        starts.append(block.position());
        texts.append(block.text());
        if (block == last)
            break;
    }
    const QList<ListRules::MarkerEdit> edits = ListRules::toggleListEdits(kind, starts, texts);
    QTextCursor group(doc);
    group.beginEditBlock();
    for (auto it = edits.crbegin(); it != edits.crend(); ++it) {
        const ListRules::MarkerEdit edit = *it;
        auto apply = [&] {
            QTextCursor cursor(doc);
            cursor.setPosition(int(edit.location));
            cursor.setPosition(int(edit.location + edit.length), QTextCursor::KeepAnchor);
            cursor.insertText(edit.replacement, formatAt(view, edit.location));
        };
        if (auto *aware = qobject_cast<PasteAwareTextView *>(view))
            aware->runApprovedEdit({edit.location, edit.length}, edit.replacement, apply);
        else
            apply();
    }
    group.endEditBlock();
}

FormatSample inspectionSample(const QTextEdit *view)
{
    FormatSample sample;
    const QTextCursor cursor = view->textCursor();
    QTextCharFormat format = view->currentCharFormat();
    if (cursor.hasSelection() && !view->document()->isEmpty()) {
        QTextCursor at(view->document());
        at.setPosition(std::min(cursor.selectionStart() + 1, view->document()->characterCount() - 1));
        format = at.charFormat();
    }
    // A size always shows: the document's default stands for runs without one.
    if (!format.hasProperty(QTextFormat::FontPointSize))
        format.setFontPointSize(view->document()->defaultFont().pointSizeF());
    sample.attributes = attributesOf(format, cursor.blockFormat());
    if (format.foreground().style() != Qt::NoBrush)
        sample.attributes.insert(attr::ForegroundColor, format.foreground().color());
    if (format.background().style() != Qt::NoBrush)
        sample.attributes.insert(attr::BackgroundColor, format.background().color());
    if (format.fontStrikeOut())
        sample.attributes.insert(attr::Strikethrough, true);
    sample.listKind = listKind(view);
    sample.canUndo = view->isUndoRedoEnabled() && view->document()->isUndoAvailable();
    sample.canRedo = view->isUndoRedoEnabled() && view->document()->isRedoAvailable();
    return sample;
}

} // namespace qs::TextFormattingHelper
