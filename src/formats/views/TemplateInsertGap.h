#pragma once

#include <QWidget>

namespace qs {

class CustomTemplateEditorState;

// The thin gap before a speech column (or after the last) where a click
// inserts a new speech; it widens and shows a plus while hovered.
class TemplateInsertGap : public QWidget {
public:
    TemplateInsertGap(CustomTemplateEditorState &state, int index, QWidget *parent = nullptr);

    int index() const { return m_index; }
    void refresh(int height);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    CustomTemplateEditorState &m_state;
    int m_index;
};

} // namespace qs
