#pragma once

#include "flow/FlowCellEditorRegistry.h"

#include <QList>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStringList>

#include <functional>

class QGridLayout;

namespace qs {

class FlowEditorModel;

// One grid cell's text view. Cells holding rich text are shown as their
// plain text and stay read-only here, so their formatting is never dropped.
class FlowGridCell : public QPlainTextEdit {
    Q_OBJECT
public:
    FlowGridCell(int row, int col, QWidget *parent = nullptr);
    int row() const { return m_row; }
    int col() const { return m_col; }

signals:
    void focused(int row, int col);

protected:
    void focusInEvent(QFocusEvent *event) override;

private:
    int m_row;
    int m_col;
};

// The flow grid: one column per speech, one row per argument. Shows and
// edits the cells of the editor's flow; every edit goes to the editor at
// once, so its flush has nothing left to write.
class FlowGridArea : public QScrollArea {
    Q_OBJECT
public:
    FlowGridArea(FlowEditorModel &model, FlowCellEditorRegistry &registry, QWidget *parent = nullptr);

    // Column headers of the flow on screen.
    void setSegments(const QStringList &segments);
    // Re-reads the editor's flow; rebuilds only when the grid's shape changed.
    void refresh();
    void flush() {}

    int rowCount() const { return m_rows; }
    int columnCount() const { return m_columns; }
    FlowGridCell *cell(int row, int col) const;

private:
    void rebuild(int rows, int columns);
    void cellEdited(FlowGridCell *cell);
    void fitRow(FlowGridCell *cell);

    FlowEditorModel &m_model;
    FlowCellEditorRegistry &m_registry;
    QWidget *m_canvas = nullptr;
    QGridLayout *m_layout = nullptr;
    QStringList m_segments;
    QList<QList<FlowGridCell *>> m_cells;
    int m_rows = -1;
    int m_columns = -1;
    bool m_applying = false;
};

} // namespace qs
