#include "richtext/views/PasteOptionsTextEditorView.h"

#include "platform/Fonts.h"
#include "richtext/views/TextFormattingHelper.h"

#include <QApplication>
#include <QFontDialog>
#include <QMenu>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include <cmath>

namespace qs {

PasteOptionsTextEditorView::PasteOptionsTextEditorView(CellEditorCoordinator::Binding binding, const QFont &baseFont,
                                                       EditorScheduler scheduler, QWidget *parent)
    : QWidget(parent), m_baseFont(baseFont)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new PasteAwareTextView(PasteAwareTextView::Kind::Cell, this);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setFont(m_baseFont);
    m_view->document()->setDefaultFont(m_baseFont);
    layout->addWidget(m_view);

    m_coordinator = new CellEditorCoordinator(std::move(binding), std::move(scheduler), this);
    m_coordinator->applyToView = [this](const QString &stored) { applyEncoded(stored); };
    QPointer<PasteAwareTextView> view = m_view;
    m_coordinator->viewHasFocus = [view] { return view && view->hasFocus(); };
    applyEncoded(m_coordinator->lastSyncedBindingText());

    // The cell's fixed formatting menu; the view adds the AI items on top.
    auto *menu = new QMenu(this);
    menu->addAction(QStringLiteral("Bold"), this, [this] { TextFormattingHelper::toggleBold(m_view); });
    menu->addAction(QStringLiteral("Italic"), this, [this] { TextFormattingHelper::toggleItalic(m_view); });
    menu->addAction(QStringLiteral("Underline"), this, [this] { TextFormattingHelper::toggleUnderline(m_view); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Change Font..."), this, [this] {
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, m_view->currentFont(), this);
        if (ok)
            m_view->setCurrentFont(chosen);
    });
    m_view->setFormattingMenu(menu);

    connect(m_view, &PasteAwareTextView::textEdited, this, &PasteOptionsTextEditorView::userEdited);
    connect(m_view, &PasteAwareTextView::editingEnded, m_coordinator, &CellEditorCoordinator::flushPendingTextChange);
}

PasteOptionsTextEditorView::~PasteOptionsTextEditorView()
{
    m_coordinator->dismantle();
}

void PasteOptionsTextEditorView::setGridKeyMoveHandler(std::function<bool(FlowGridKeyMove)> handler)
{
    m_view->onGridKeyMove = std::move(handler);
}

QString PasteOptionsTextEditorView::encodedText() const
{
    const AttributedString text = AttributedString::fromTextDocument(*m_view->document());
    return rtf::encodedCellString(text, rtf::BaseFont{m_baseFont.family(), m_baseFont.pointSizeF()});
}

void PasteOptionsTextEditorView::applyEncoded(const QString &stored)
{
    const DecodedCellString decoded = decodeCellString(stored);
    m_view->loadAttributedText(decoded.text, decoded.utf8Bytes);
}

void PasteOptionsTextEditorView::userEdited()
{
    reportContentHeight(true);
    const QString encoded = encodedText();
    if (ContentSizeGate::utf8Length(encoded) <= ContentSizeGate::kCellContentLimit || m_revertingOversized) {
        m_coordinator->userEdited(encoded);
        return;
    }
    // Formatting alone can make the stored form too large: take the edit back.
    m_revertingOversized = true;
    if (m_view->document()->isUndoAvailable())
        m_view->document()->undo();
    else
        applyEncoded(m_coordinator->lastSyncedBindingText());
    m_view->noteProgrammaticContentReplacement(std::nullopt);
    m_revertingOversized = false;
    m_view->refuse();
}

void PasteOptionsTextEditorView::setBaseFont(const QFont &font)
{
    if (font == m_baseFont)
        return;
    const QFont old = m_baseFont;
    m_baseFont = font;
    QTextDocument *doc = m_view->document();
    // Runs in the old base font (no family or size of their own, or equal to
    // it) follow the new one; other runs keep theirs.
    QList<std::pair<int, int>> follow; // collected first: merging splits fragments
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const QStringList families = format.fontFamilies().toStringList();
            const bool sameFamily = families.isEmpty() || families.first() == old.family();
            const bool sameSize = !format.hasProperty(QTextFormat::FontPointSize)
                                  || std::abs(format.fontPointSize() - old.pointSizeF()) < 0.01;
            if (sameFamily && sameSize)
                follow.append({fragment.position(), fragment.position() + fragment.length()});
        }
    }
    QTextCharFormat change;
    change.setFontFamilies({font.family()});
    change.setFontPointSize(font.pointSizeF());
    QTextCursor batch(doc);
    batch.beginEditBlock();
    for (const auto &[from, to] : follow) {
        QTextCursor part(doc);
        part.setPosition(from);
        part.setPosition(to, QTextCursor::KeepAnchor);
        part.mergeCharFormat(change);
    }
    batch.endEditBlock();
    doc->setDefaultFont(font);
    m_view->setFont(font);
}

void PasteOptionsTextEditorView::setVerticalGrowth(bool allow, double maxHeight)
{
    m_allowGrowth = allow;
    m_maxHeight = maxHeight;
    m_view->setVerticalScrollBarPolicy(wantsVerticalScroller() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void PasteOptionsTextEditorView::reportContentHeight(bool animated)
{
    if (!onContentHeightChange)
        return;
    const double height = m_view->measuredContentHeight();
    if (height > 0 && std::abs(height - m_lastReportedHeight) > 0.5) {
        m_lastReportedHeight = height;
        onContentHeightChange(height, animated);
    }
}

} // namespace qs
