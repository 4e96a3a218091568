#pragma once

#include "flow/CellIndex.h"
#include "flow/GridModel.h"
#include "richtext/views/PasteAwareTextView.h"

#include <functional>

namespace qs {

// One grid cell's text view: the rich-text view every cell and page uses,
// with its size gate, paste options and formatting shortcuts. It loads a
// cell string (plain, or RTF read through the one codec) and hands back the
// stored form of what is shown; keys the grid moves on go to
// `onGridKeyMove`, except while an input method is composing. A cell too
// long to lay out at typing speed shows a plain, read-only start of its
// text and keeps the stored string untouched. Recycled: the grid points it
// at another cell as rows scroll by.
class FlowGridCell : public PasteAwareTextView {
    Q_OBJECT
public:
    explicit FlowGridCell(QWidget *parent = nullptr);

    CellIndex cell() const { return m_cell; }
    int row() const { return m_cell.row; }
    int col() const { return m_cell.col; }
    void setCell(const CellIndex &cell) { m_cell = cell; }

    // Shows `stored` unless it is what this view last loaded or wrote; never
    // reports the change as an edit. Keeps the caret where it was.
    void setStoredText(const QString &stored, const QFont &font);
    const QString &storedText() const { return m_stored; }
    bool isComposing() const { return m_composing; }
    // Every cell is a selection tile: clicks select, nothing is typed.
    void setSelectionMode(bool on);
    bool selectionMode() const { return m_selectionMode; }
    // Caret after the last character.
    void placeCaretAtEnd();
    // The laid-out height of the text with its insets.
    double contentHeight() const;
    // Editing as the grid allows it; an oversized cell stays read-only.
    void setEditable(bool editable);
    bool isOversized() const { return m_oversized; }

signals:
    // The user changed the text; `storedText()` already holds the new form.
    void edited();
    void focused();
    void contentHeightChanged(double height);
    void selectionClicked();

protected:
    bool event(QEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QString encode() const;

    CellIndex m_cell;
    QString m_stored;
    QFont m_font;
    bool m_loading = false;
    bool m_composing = false;
    bool m_selectionMode = false;
    bool m_oversized = false;
    bool m_editable = true;
    double m_lastHeight = -1;
};

// The one place that makes cell editors, so the grid's text view can be
// replaced without touching the grid.
struct CellTextEditor {
    static FlowGridCell *create(QWidget *parent);
};

} // namespace qs
