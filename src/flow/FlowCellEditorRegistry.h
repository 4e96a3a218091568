#pragma once

#include "flow/CellIndex.h"

#include <QHash>
#include <QObject>
#include <QPointer>

namespace qs {

// One per grid: which live text view edits a cell, and the tallest measured
// content of a row. Views are held weakly; an entry whose view went away is
// dropped when it is met. Main thread.
class FlowCellEditorRegistry {
public:
    void registerEditor(QObject *view, const CellIndex &cell);
    // Leaves the entry alone when the cell has been handed to another live view.
    void unregisterEditor(QObject *view, const CellIndex &cell);
    QObject *editor(const CellIndex &cell);
    template<typename View>
    View *editorAs(const CellIndex &cell)
    {
        return qobject_cast<View *>(editor(cell));
    }

    // Stores the height and returns the tallest stored height of the row's
    // first `columns` cells (0 with no columns).
    double setContentHeight(double height, const CellIndex &cell, int columns);
    void prune(int rowCount, int columnCount);

    int editorCount() const { return int(m_editors.size()); }
    int heightCount() const { return int(m_contentHeights.size()); }

private:
    QHash<CellIndex, QPointer<QObject>> m_editors;
    QHash<CellIndex, double> m_contentHeights;
};

} // namespace qs
