#include "richtext/views/RichTextEditors.h"

#include "platform/Fonts.h"
#include "platform/HtmlCodec.h"

#include <QFontDatabase>

#include <algorithm>
#include <cmath>

namespace qs {

RichTextEditor::RichTextEditor(QWidget *parent) : QTextEdit(parent)
{
    setDocument(new html::ResourceFreeTextDocument(html::ImportLimits{}.maxDataUrlBytes, this));
    setAcceptRichText(true);
    document()->setDocumentMargin(5);
    connect(this, &QTextEdit::textChanged, this, [this] {
        if (m_applying)
            return;
        m_text = AttributedString::fromTextDocument(*document());
        if (onTextChange)
            onTextChange(m_text);
    });
}

void RichTextEditor::setAttributedText(const AttributedString &text)
{
    if (text == AttributedString::fromTextDocument(*document()))
        return;
    m_applying = true;
    text.writeTo(*document());
    m_applying = false;
    m_text = text;
}

RichTextEditorView::RichTextEditorView(QWidget *parent) : QTextEdit(parent)
{
    setDocument(new html::ResourceFreeTextDocument(html::ImportLimits{}.maxDataUrlBytes, this));
    setAcceptRichText(true);
    setLineWrapMode(QTextEdit::FixedPixelWidth);
    setLineWrapColumnOrWidth(800);
    connect(this, &QTextEdit::textChanged, this, [this] {
        if (m_applying)
            return;
        m_text = AttributedString::fromTextDocument(*document());
        emit textChangedByUser(m_text);
    });
}

double RichTextEditorView::clampedSize(double size)
{
    return std::isfinite(size) ? std::clamp(size, 8.0, 72.0) : 14.0;
}

void RichTextEditorView::setFontSpec(const QString &name, double size)
{
    const double pt = clampedSize(size);
    const QString family = Fonts::resolveFamily(name.left(256));
    QFont font = QFontDatabase::families().contains(family, Qt::CaseInsensitive) ? Fonts::font(family, pt)
                                                                                 : Fonts::system(pt);
    font.setPointSizeF(pt);
    if (font != this->font()) {
        setFont(font);
        document()->setDefaultFont(font);
    }
}

void RichTextEditorView::setAttributedText(const AttributedString &text)
{
    // Attributes alone are not pushed into the view.
    if (text.string() == toPlainText())
        return;
    m_applying = true;
    text.writeTo(*document());
    m_applying = false;
    m_text = text;
}

TextRange RichTextEditorView::selectedRange() const
{
    const QTextCursor c = textCursor();
    return {c.selectionStart(), c.selectionEnd() - c.selectionStart()};
}

} // namespace qs
