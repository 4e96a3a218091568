#pragma once

#include "platform/AttributedString.h"

#include <QTextEdit>

#include <functional>

namespace qs {

// A plain attributed-text editor bound to a text: every change is handed to
// onTextChange; a new text from outside replaces the view's when it differs
// in characters or attributes.
class RichTextEditor : public QTextEdit {
    Q_OBJECT
public:
    explicit RichTextEditor(QWidget *parent = nullptr);
    void setAttributedText(const AttributedString &text);
    AttributedString attributedText() const { return m_text; }
    std::function<void(const AttributedString &)> onTextChange;

private:
    AttributedString m_text;
    bool m_applying = false;
};

// A plain editor fed a font name and size: the size is clamped to 8...72
// (14 when not finite), the name cut to 256 characters, an unknown family
// gives the system font. A text from outside replaces the view's only when
// its characters differ; the selection is reported, never pushed.
class RichTextEditorView : public QTextEdit {
    Q_OBJECT
public:
    explicit RichTextEditorView(QWidget *parent = nullptr);
    void setAttributedText(const AttributedString &text);
    AttributedString attributedText() const { return m_text; }
    void setFontSpec(const QString &name, double size);
    TextRange selectedRange() const;

    static double clampedSize(double size);

signals:
    void textChangedByUser(const qs::AttributedString &text);

private:
    AttributedString m_text;
    bool m_applying = false;
};

} // namespace qs
