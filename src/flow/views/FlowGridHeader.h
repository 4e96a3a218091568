#pragma once

#include "flow/views/FlowResizeHandle.h"

#include <QColor>
#include <QWidget>

#include <functional>

class QLineEdit;

namespace qs {

namespace motion {
class Tween;
}

// A column header's colours, by the side that gives the speech.
struct FlowHeaderTone {
    QColor text;
    QColor fill;
    QColor border;
    static FlowHeaderTone affirmative();
    static FlowHeaderTone negative();
};

// One column's header: the title upper-cased on its side's tone, a side dot,
// a chevron menu while hovered, and an in-place rename field.
class FlowGridHeaderCell : public QWidget {
    Q_OBJECT
public:
    explicit FlowGridHeaderCell(QWidget *parent = nullptr);

    void setColumn(int index, const QString &title, const FlowHeaderTone &tone, bool canEditStructure);
    int column() const { return m_index; }
    void setResizing(bool resizing);
    bool isEditing() const { return m_editing; }
    void beginEditing(const QString &draft);
    void endEditing();
    QString draft() const;

    std::function<void(int)> onRenameRequested;
    std::function<void(int)> onCommit;
    std::function<void(int)> onCancel;
    std::function<void(int, QWidget *anchor, QPoint globalPos)> onMenuRequested;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QRect chevronRect() const;
    void refreshChevron();

    int m_index = -1;
    QString m_title;
    FlowHeaderTone m_tone = FlowHeaderTone::affirmative();
    bool m_canEditStructure = false;
    bool m_hovered = false;
    bool m_resizing = false;
    bool m_editing = false;
    QLineEdit *m_field = nullptr;
    motion::Tween *m_chevron = nullptr;
};

// The drag handle on a column's trailing edge: drag to set the width,
// double-click to fit.
class FlowColumnResizeHandle : public FlowResizeHandle {
    Q_OBJECT
public:
    explicit FlowColumnResizeHandle(int column, QWidget *parent = nullptr);
    int column() const { return m_column; }
    void setColumn(int column) { m_column = column; }

signals:
    void dragStarted(int column);
    void dragged(int column, double dx);
    void dragEnded(int column);
    void fitRequested(int column);

protected:
    void paintEvent(QPaintEvent *event) override;
    void dragStartedAlongAxis() override { emit dragStarted(m_column); }
    void draggedAlongAxis(double dx) override { emit dragged(m_column, dx); }
    void dragEndedAlongAxis() override { emit dragEnded(m_column); }
    void fitRequestedAlongAxis() override { emit fitRequested(m_column); }

private:
    int m_column;
};

// The dashed "+" tile after the last header: appends a column.
class FlowAddColumnTile : public QWidget {
    Q_OBJECT
public:
    explicit FlowAddColumnTile(QWidget *parent = nullptr);
    void setColumnCount(int count);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
};

} // namespace qs
