#pragma once

#include "flow/CellIndex.h"
#include "flow/CollabKit.h"
#include "flow/views/FlowResizeHandle.h"

#include <QList>
#include <QWidget>

#include <functional>

class QAbstractButton;

namespace qs {

class FlowGridCell;
class CollabCellChrome;
namespace motion {
class Tween;
}

// How a tile is filled and outlined: selection first, then the find state.
enum class FlowTileTone { normal, findMatch, findCurrent, selected };

// Over a cell's text: the outline and name flag of the collaborators in the
// cell (the first one's colour) and, with open comments, a badge that opens
// them. Draws nothing without either, so the cell looks exactly as before.
class CollabCellChrome : public QWidget {
    Q_OBJECT
public:
    explicit CollabCellChrome(QWidget *parent = nullptr);
    void set(const QList<RemoteCursor> &cursors, int commentCount);
    QString flagText() const { return m_flag; }
    int commentCount() const { return m_commentCount; }
    QAbstractButton *commentBadge() const { return m_badge; }
    std::function<void()> onComment;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeBadge();
    void syncBadge();
    void hideWhenFaded();

    QList<RemoteCursor> m_cursors;
    // What the outline draws: the last collaborators while it fades out.
    QList<RemoteCursor> m_drawnCursors;
    QString m_drawnFlag;
    QString m_flag;
    int m_commentCount = 0;
    QAbstractButton *m_badge = nullptr;
    motion::Tween *m_cursorFade = nullptr;
    motion::Tween *m_badgeFade = nullptr;
};

// One cell's tile: a rounded card, filled and outlined by its tone, with the
// cell's text view inset 5 points.
class FlowGridTile : public QWidget {
    Q_OBJECT
public:
    explicit FlowGridTile(QWidget *parent = nullptr);
    FlowGridCell *editor() const { return m_editor; }
    void setTone(FlowTileTone tone);
    // The other collaborators in this cell and its open comment threads.
    void setCollaboration(const QList<RemoteCursor> &cursors, int commentCount);
    CollabCellChrome *chrome() const { return m_chrome; }
    std::function<void()> onComment;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    FlowGridCell *m_editor = nullptr;
    CollabCellChrome *m_chrome = nullptr;
    FlowTileTone m_tone = FlowTileTone::normal;
};

// The bottom edge of a row: drag to set the row's height, double-click to fit.
class FlowRowResizeHandle : public FlowResizeHandle {
    Q_OBJECT
public:
    explicit FlowRowResizeHandle(QWidget *parent = nullptr);

signals:
    void dragStarted();
    void dragged(double dy);
    void dragEnded();
    void fitRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void dragStartedAlongAxis() override { emit dragStarted(); }
    void draggedAlongAxis(double dy) override { emit dragged(dy); }
    void dragEndedAlongAxis() override { emit dragEnded(); }
    void fitRequestedAlongAxis() override { emit fitRequested(); }
};

// One row of the grid on screen: the row number, one tile per column and the
// resize handle. Row widgets are reused for whichever row scrolls into view.
class FlowGridRow : public QWidget {
    Q_OBJECT
public:
    explicit FlowGridRow(QWidget *parent = nullptr);

    int rowIndex() const { return m_row; }
    void setRowIndex(int row);
    // Lays out `widths.size()` tiles (making or hiding tiles as needed).
    void setGeometryFor(const QList<double> &widths, double height, bool showRowNumbers, bool manualHeight);
    const QList<FlowGridTile *> &tiles() const { return m_tiles; }
    int shownColumns() const { return m_columns; }
    FlowRowResizeHandle *resizeHandle() const { return m_handle; }

    std::function<void(FlowGridTile *)> onTileCreated;
    std::function<void(int row)> onFitRow;
    std::function<void()> onResetAllRowHeights;
    std::function<bool()> hasManualHeights;

protected:
    void paintEvent(QPaintEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    int m_row = -1;
    int m_columns = 0;
    bool m_showRowNumbers = true;
    bool m_manualHeight = false;
    double m_height = 0;
    QList<FlowGridTile *> m_tiles;
    FlowRowResizeHandle *m_handle = nullptr;
};

} // namespace qs
