#pragma once

#include <QPoint>
#include <QUuid>
#include <QWidget>

#include "platform/views/Motion.h"

class QToolButton;

namespace qs {

class CustomTemplateEditorState;

// One speech's timer box in the editor's side rail: badge, time and title.
// A click opens the time popover, hovering shows the remove button, and the
// box is both a drag source (its column id as plain text) and a drop target.
class TemplateTimerBox : public QWidget {
public:
    static constexpr int kBoxWidth = 118;
    static constexpr int kBoxHeight = 48;
    // Room for the remove button, which sits over the top-trailing corner.
    static constexpr int kOverhang = 6;

    TemplateTimerBox(CustomTemplateEditorState &state, const QUuid &id, QWidget *parent = nullptr);

    QUuid id() const { return m_id; }
    // `timeChange` animates a changed time (old figure fading out, new in);
    // without it the new time shows at once.
    void refresh(qsizetype index, const motion::Curve *timeChange = nullptr);
    qint64 shownSeconds() const { return m_shownSeconds; }
    motion::Tween *timeTween() const { return m_timeFade; }
    QRect boxRect() const;
    QToolButton *removeButton() const { return m_remove; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    CustomTemplateEditorState &m_state;
    QUuid m_id;
    qsizetype m_index = 0;
    QToolButton *m_remove = nullptr;
    QPoint m_pressPos;
    bool m_pressed = false;
    qint64 m_shownSeconds = -1;
    qint64 m_previousSeconds = -1;
    motion::Tween *m_timeFade = nullptr;
};

} // namespace qs
