#pragma once

#include <QUuid>
#include <QWidget>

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
};

} // namespace qs
