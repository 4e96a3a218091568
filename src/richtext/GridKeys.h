#pragma once

#include <Qt>

#include <optional>

namespace qs {

// The grid movements a cell's keys can ask for.
enum class FlowGridKeyMove { NextRow, PreviousRow, NextColumn, PreviousColumn };

// The grid's key table: Return or keypad Enter without Shift or Alt moves to
// the next row, Tab to the next column, Shift-Tab (Backtab) to the previous
// one; Ctrl (or Meta) held means no move. Return with Shift or Alt therefore
// types a line break in the cell.
namespace FlowGridKeyboard {
std::optional<FlowGridKeyMove> decide(int key, Qt::KeyboardModifiers modifiers);
}

} // namespace qs
