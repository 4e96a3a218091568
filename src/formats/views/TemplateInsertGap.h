#pragma once

#include <QWidget>

#include "platform/views/Motion.h"

namespace qs {

class CustomTemplateEditorState;

// The thin gap before a speech column (or after the last) where a click
// inserts a new speech; it widens and shows a plus while hovered.
class TemplateInsertGap : public QWidget {
public:
    TemplateInsertGap(CustomTemplateEditorState &state, int index, QWidget *parent = nullptr);

    int index() const { return m_index; }
    void refresh(int height);
    // 0 hidden, 1 shown; the marker widens and fades in over 0.14 s.
    qreal shown() const { return m_shown->value(); }
    motion::Tween *shownTween() const { return m_shown; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    CustomTemplateEditorState &m_state;
    int m_index;
    int m_height = 0;
    motion::Tween *m_shown = nullptr;
};

} // namespace qs
