#pragma once

#include <QWidget>

namespace qs {

namespace motion {
class Tween;
}

// The pill at a grid cell's top-trailing corner that marks its comment
// threads: a speech-bubble symbol, and the count from two threads on. It
// scales up from half its size and fades in when the first thread arrives,
// and goes the same way when the last one is gone.
class CommentBadgeView : public QWidget {
    Q_OBJECT
public:
    explicit CommentBadgeView(int count = 0, QWidget *parent = nullptr);

    int count() const { return m_count; }
    void setCount(int count);
    // The count as drawn: empty below two threads.
    static QString countText(int count);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applyPresence(qreal presence);

    int m_count = 0;
    motion::Tween *m_presence = nullptr;
};

} // namespace qs
