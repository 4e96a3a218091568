#include "richtext/views/SpeechDocListTextView.h"

#include "richtext/ListRules.h"
#include "richtext/VerbatimStyle.h"
#include "richtext/views/TextFormattingHelper.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>

#include <cmath>

namespace qs {

namespace {

constexpr double kPocketInset = 2.0;
constexpr double kPocketPadding = 8.0;
constexpr double kPocketLineWidth = 2.0;
constexpr double kPocketRadius = 5.0;

Attributes paragraphAttributes(const QTextBlock &block)
{
    QTextCursor at(block);
    if (block.length() > 1)
        at.movePosition(QTextCursor::NextCharacter);
    return TextFormattingHelper::attributesOf(at.charFormat(), block.blockFormat());
}

bool isHeading(const Attributes &attrs)
{
    if (!attrs.contains(attr::FontSize))
        return false;
    if (auto style = verbatim::matching(attrs)) {
        return *style == VerbatimStyle::Pocket || *style == VerbatimStyle::Hat || *style == VerbatimStyle::Block
               || *style == VerbatimStyle::Tag || *style == VerbatimStyle::Cite;
    }
    const double size = attrs.value(attr::FontSize).toDouble();
    return attrs.value(attr::Bold).toBool() && std::isfinite(size) && size >= 13.0;
}

} // namespace

SpeechDocListTextView::SpeechDocListTextView(QWidget *parent) : PasteAwareTextView(Kind::SpeechPage, parent)
{
    connect(this, &PasteAwareTextView::textEdited, viewport(), qOverload<>(&QWidget::update));
}

void SpeechDocListTextView::keyPressEvent(QKeyEvent *event)
{
    const bool newline = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
                         && !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::MetaModifier))
                         && textCursor().block().layout()->preeditAreaText().isEmpty();
    if (newline) {
        insertNewline(event);
        return;
    }
    PasteAwareTextView::keyPressEvent(event);
}

void SpeechDocListTextView::insertNewline(QKeyEvent *event)
{
    QTextCursor cursor = textCursor();
    if (cursor.hasSelection() || document()->isEmpty()) {
        PasteAwareTextView::keyPressEvent(event);
        return;
    }
    const QTextBlock block = cursor.block();
    const QString paragraph = block.text();

    // Typed lists: continue, or leave on an empty item.
    if (ListRules::listKindOfParagraph(paragraph) != FlowListKind::None) {
        const ListRules::ReturnInList next = ListRules::returnInListItem(paragraph);
        if (next.leavesList) {
            const qsizetype marker = ListRules::markerLength(paragraph);
            runApprovedEdit({block.position(), marker}, QString(), [&] {
                QTextCursor remove(block);
                remove.setPosition(block.position() + int(marker), QTextCursor::KeepAnchor);
                remove.removeSelectedText();
            });
            return;
        }
        PasteAwareTextView::keyPressEvent(event);
        const QString marker = next.nextMarker;
        runApprovedEdit(selectionRange(), marker, [&] { textCursor().insertText(marker); });
        return;
    }

    // Lists carried by the paragraph: an empty item leaves the list.
    if (QTextList *list = cursor.currentList()) {
        if (paragraph.trimmed().isEmpty()) {
            runApprovedEdit({block.position(), 0}, std::nullopt, [&] {
                list->remove(block);
                QTextCursor reset(block);
                QTextBlockFormat format = block.blockFormat();
                format.setIndent(0);
                format.setTextIndent(0);
                reset.setBlockFormat(format);
            });
            return;
        }
        PasteAwareTextView::keyPressEvent(event);
        return;
    }

    // After a Verbatim heading the next paragraph is Card text.
    const Attributes attrs = paragraphAttributes(block);
    if (isHeading(attrs)) {
        if (verbatim::matching(attrs) == VerbatimStyle::Pocket
            && std::abs(block.blockFormat().bottomMargin() - 18.0) > 0.5) {
            QTextCursor repair(block);
            QTextBlockFormat spacing;
            spacing.setBottomMargin(18.0);
            repair.mergeBlockFormat(spacing);
        }
        PasteAwareTextView::keyPressEvent(event);
        const QString family = attrs.value(attr::FontFamily).toString();
        const QFont card = verbatim::makeFont(VerbatimStyle::Card,
                                              family.isEmpty() ? std::optional<QString>() : std::optional(family));
        runApprovedEdit({textCursor().position(), 0}, std::nullopt, [&] {
            QTextCursor here = textCursor();
            QTextBlockFormat plain;
            plain.setAlignment(Qt::AlignLeading);
            plain.setBottomMargin(0);
            plain.setTopMargin(0);
            here.mergeBlockFormat(plain);
        });
        QTextCharFormat typing = currentCharFormat();
        typing.setFontFamilies({card.family()});
        typing.setFontPointSize(verbatim::size(VerbatimStyle::Card));
        typing.setFontWeight(QFont::Normal);
        typing.setFontItalic(false);
        typing.setFontUnderline(false);
        typing.setProperty(QTextFormat::UserProperty + 0x5102, false);
        QVariantMap custom = typing.property(QTextFormat::UserProperty + 0x5100).toMap();
        custom.insert(verbatim::StyleAttribute, verbatim::rawValue(VerbatimStyle::Card));
        typing.setProperty(QTextFormat::UserProperty + 0x5100, custom);
        setCurrentCharFormat(typing);
        return;
    }
    PasteAwareTextView::keyPressEvent(event);
}

QList<QRectF> SpeechDocListTextView::pocketBoxes() const
{
    QList<QRectF> boxes;
    auto *layout = document()->documentLayout();
    const double margin = document()->documentMargin();
    const double width = document()->textWidth() > 0 ? document()->textWidth() : viewport()->width();
    const QPointF offset(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block.length() <= 1 || verbatim::matching(paragraphAttributes(block)) != VerbatimStyle::Pocket)
            continue;
        const QTextLayout *text = block.layout();
        if (!text || text->lineCount() == 0)
            continue;
        const QRectF blockRect = layout->blockBoundingRect(block);
        const QTextLine first = text->lineAt(0);
        const QTextLine last = text->lineAt(text->lineCount() - 1);
        const double top = blockRect.top() + first.y() - kPocketPadding;
        const double bottom = blockRect.top() + last.y() + last.height() + kPocketPadding;
        QRectF box(margin + kPocketInset, top, width - 2 * margin - 2 * kPocketInset, bottom - top);
        box.adjust(kPocketLineWidth / 2, kPocketLineWidth / 2, -kPocketLineWidth / 2, -kPocketLineWidth / 2);
        boxes.append(box.translated(offset));
    }
    return boxes;
}

void SpeechDocListTextView::paintEvent(QPaintEvent *event)
{
    PasteAwareTextView::paintEvent(event);
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().text().color(), kPocketLineWidth));
    for (const QRectF &box : pocketBoxes()) {
        if (!box.adjusted(-3, -3, 3, 3).intersects(QRectF(event->rect())))
            continue;
        painter.drawRoundedRect(box, kPocketRadius, kPocketRadius);
    }
}

} // namespace qs
