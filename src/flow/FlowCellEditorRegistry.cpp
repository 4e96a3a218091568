#include "flow/FlowCellEditorRegistry.h"

#include <algorithm>

namespace qs {

void FlowCellEditorRegistry::registerEditor(QObject *view, const CellIndex &cell)
{
    if (view)
        m_editors.insert(cell, QPointer<QObject>(view));
}

void FlowCellEditorRegistry::unregisterEditor(QObject *view, const CellIndex &cell)
{
    if (!view)
        return;
    auto it = m_editors.find(cell);
    if (it == m_editors.end())
        return;
    if (!it->isNull() && it->data() != view)
        return;
    m_editors.erase(it);
}

QObject *FlowCellEditorRegistry::editor(const CellIndex &cell)
{
    auto it = m_editors.find(cell);
    if (it == m_editors.end())
        return nullptr;
    if (it->isNull()) {
        m_editors.erase(it);
        return nullptr;
    }
    return it->data();
}

double FlowCellEditorRegistry::setContentHeight(double height, const CellIndex &cell, int columns)
{
    m_contentHeights.insert(cell, height);
    double tallest = 0;
    for (int col = 0; col < columns; ++col) {
        auto it = m_contentHeights.constFind(CellIndex{cell.row, col});
        if (it != m_contentHeights.constEnd())
            tallest = std::max(tallest, *it);
    }
    return tallest;
}

void FlowCellEditorRegistry::prune(int rowCount, int columnCount)
{
    auto outside = [&](const CellIndex &cell) { return cell.row >= rowCount || cell.col >= columnCount; };
    m_contentHeights.removeIf([&](const auto &entry) { return outside(entry.key()); });
    m_editors.removeIf([&](const auto &entry) { return outside(entry.key()); });
}

} // namespace qs
