#include "flow/views/CellTextEditor.h"

#include "richtext/GridKeys.h"
#include "flow/FlowNoteStyle.h"
#include "flow/RtfPlainText.h"
#include "platform/RtfCodec.h"

#include <QAbstractTextDocumentLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTextBlock>

namespace qs {

FlowGridCell::FlowGridCell(QWidget *parent) : PasteAwareTextView(Kind::Cell, parent)
{
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(false);
    setAcceptRichText(true);
    // The tile draws the fill and the outline; the text view is transparent.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, FlowNoteStyle::textPrimary());
    setPalette(pal);
    document()->setDocumentMargin(5);
    connect(this, &QTextEdit::textChanged, this, [this] {
        if (m_loading)
            return;
        m_stored = encode();
        emit edited();
    });
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this, [this] {
        const double height = contentHeight();
        if (height > 0 && std::abs(height - m_lastHeight) > 0.5) {
            m_lastHeight = height;
            emit contentHeightChanged(height);
        }
    });
}

void FlowGridCell::setStoredText(const QString &stored, const QFont &font)
{
    const bool fontChanged = font != m_font;
    if (stored == m_stored && !fontChanged)
        return;
    m_loading = true;
    const int position = textCursor().position();
    m_font = font;
    document()->setDefaultFont(font);
    m_stored = stored;
    const bool rich = isRichCellString(stored);
    const QString plain = rich ? rtfToPlainText(stored) : stored;
    m_oversized = GridModel::isOversizedCell(plain);
    if (m_oversized) {
        // Qt lays out a whole paragraph again on every keystroke; past this
        // size that takes seconds to minutes. Show the start as plain text.
        loadAttributedText(AttributedString(GridModel::oversizedCellPreview(plain)), std::nullopt);
    } else if (auto attributed = rich ? rtfToAttributedString(stored) : nullptr) {
        loadAttributedText(*attributed, std::nullopt);
    } else {
        loadAttributedText(AttributedString(plain), std::nullopt);
    }
    QTextCursor cursor = textCursor();
    cursor.setPosition(std::min(position, document()->characterCount() - 1));
    setTextCursor(cursor);
    setReadOnly(m_oversized || !m_editable);
    m_loading = false;
    m_lastHeight = -1;
}

void FlowGridCell::setEditable(bool editable)
{
    m_editable = editable;
    if (isReadOnly() != (m_oversized || !editable))
        setReadOnly(m_oversized || !editable);
}

QString FlowGridCell::encode() const
{
    const rtf::BaseFont base{m_font.family(), m_font.pointSizeF()};
    return rtf::encodedCellString(AttributedString::fromTextDocument(*document()), base);
}

void FlowGridCell::setSelectionMode(bool on)
{
    m_selectionMode = on;
    viewport()->setCursor(on ? Qt::PointingHandCursor : Qt::IBeamCursor);
}

void FlowGridCell::placeCaretAtEnd()
{
    setFocus(Qt::OtherFocusReason);
    moveCursor(QTextCursor::End);
}

double FlowGridCell::contentHeight() const
{
    return document()->size().height();
}

bool FlowGridCell::event(QEvent *event)
{
    // Taken before focus navigation sees Tab.
    if (event->type() == QEvent::KeyPress && onGridKeyMove && !m_composing && !isReadOnly()) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (const auto decision = FlowGridKeyboard::decide(key->key(), key->modifiers())) {
            if (onGridKeyMove(*decision)) {
                event->accept();
                return true;
            }
            // Not the grid's: the text view's own handling, which must not
            // offer the same key to the grid a second time.
            auto handler = std::move(onGridKeyMove);
            onGridKeyMove = nullptr;
            const bool handled = PasteAwareTextView::event(event);
            onGridKeyMove = std::move(handler);
            return handled;
        }
    }
    return PasteAwareTextView::event(event);
}

void FlowGridCell::inputMethodEvent(QInputMethodEvent *event)
{
    m_composing = !event->preeditString().isEmpty();
    PasteAwareTextView::inputMethodEvent(event);
}

void FlowGridCell::focusInEvent(QFocusEvent *event)
{
    PasteAwareTextView::focusInEvent(event);
    emit focused();
}

void FlowGridCell::mousePressEvent(QMouseEvent *event)
{
    if (m_selectionMode && event->button() == Qt::LeftButton) {
        emit selectionClicked();
        event->accept();
        return;
    }
    PasteAwareTextView::mousePressEvent(event);
}

FlowGridCell *CellTextEditor::create(QWidget *parent)
{
    return new FlowGridCell(parent);
}

} // namespace qs
