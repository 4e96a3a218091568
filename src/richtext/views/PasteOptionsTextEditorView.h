#pragma once

#include "richtext/CellEditorCoordinator.h"
#include "richtext/views/PasteAwareTextView.h"

#include <QFont>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace qs {

// The editor of one grid cell: a paste-aware text view kept in step with the
// cell string the grid owns (plain characters, or RTF when the cell carries
// formatting beyond the cell font). Typed text reaches the grid through
// `Binding::write` at most once per 0.1 s; flushPendingEditors() writes it at
// once. Leaving the screen (destruction) writes pending text first, so a
// late write can never land in a cell that has since moved.
class PasteOptionsTextEditorView : public QWidget {
    Q_OBJECT
public:
    PasteOptionsTextEditorView(CellEditorCoordinator::Binding binding, const QFont &baseFont,
                               EditorScheduler scheduler = EditorScheduler::system(), QWidget *parent = nullptr);
    ~PasteOptionsTextEditorView() override;

    PasteAwareTextView *textView() const { return m_view; }
    CellEditorCoordinator *coordinator() const { return m_coordinator; }

    // The grid's handlers.
    void setGridKeyMoveHandler(std::function<bool(FlowGridKeyMove)> handler);
    std::function<void(double height, bool animated)> onContentHeightChange;

    // The screen's update: the bound string may have changed elsewhere.
    void bindingUpdated() { m_coordinator->bindingUpdated(); }
    // Text in the old base font follows the new one with its bold and italic;
    // text in another family or size keeps its font.
    void setBaseFont(const QFont &font);
    QFont baseFont() const { return m_baseFont; }
    void setVerticalGrowth(bool allow, double maxHeight);
    bool wantsVerticalScroller() const { return m_allowGrowth && m_maxHeight >= 640; }

    // The stored form of the view's text.
    QString encodedText() const;
    void applyEncoded(const QString &stored);

private:
    void userEdited();
    void reportContentHeight(bool animated);

    PasteAwareTextView *m_view = nullptr;
    CellEditorCoordinator *m_coordinator = nullptr;
    QFont m_baseFont;
    bool m_allowGrowth = false;
    double m_maxHeight = 0;
    bool m_revertingOversized = false;
    double m_lastReportedHeight = -1;
};

} // namespace qs
