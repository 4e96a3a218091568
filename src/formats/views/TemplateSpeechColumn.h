#pragma once

#include <QUuid>
#include <QColor>
#include <QWidget>

#include "formats/views/TemplateEditorPalette.h"
#include "platform/views/Motion.h"

class QLineEdit;

namespace qs {

class CustomTemplateEditorState;

// One speech in the editor's canvas: its editable header in the side's
// colours above blank row cells that show the flow's shape. A drop target
// for timer boxes.
class TemplateSpeechColumn : public QWidget {
public:
    static constexpr int kColumnWidth = 118;
    static constexpr int kHeaderHeight = 36;
    static constexpr int kCellHeight = 45;
    static constexpr int kGridGap = 4;

    TemplateSpeechColumn(CustomTemplateEditorState &state, const QUuid &id, QWidget *parent = nullptr);

    QUuid id() const { return m_id; }
    QLineEdit *titleField() const { return m_title; }
    void refresh(qsizetype index);
    int visibleCells() const { return m_cells; }
    // The rows drawn while the row count animates: cells past a whole
    // number fade in or out.
    void setShownRows(qreal rows);
    // A newly inserted speech opens from no width and fades in.
    void reveal(const motion::Curve &curve);
    // The header fill as drawn now, and how far the cells' border has gone
    // towards the selected colour.
    QColor headerFill() const { return m_fill; }
    qreal selectedBorder() const { return m_selectedTween->value(); }
    motion::Tween *fillTween() const { return m_fillTween; }
    motion::Tween *selectionTween() const { return m_selectedTween; }
    motion::Tween *revealTween() const { return m_revealTween; }

    static int heightFor(qint64 visibleRows);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    CustomTemplateEditorState &m_state;
    QUuid m_id;
    qsizetype m_index = 0;
    int m_cells = 0;
    QLineEdit *m_title = nullptr;
    const editorpalette::Tone *m_tone = nullptr;
    qreal m_shownRows = 0;
    qreal m_reveal = 1.0;
    // The fill fades from m_fillFrom to m_fillTo.
    QColor m_fill;
    QColor m_fillFrom;
    QColor m_fillTo;
    motion::Tween *m_fillTween = nullptr;
    motion::Tween *m_selectedTween = nullptr;
    motion::Tween *m_revealTween = nullptr;
};

} // namespace qs
