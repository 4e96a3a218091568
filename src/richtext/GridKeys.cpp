#include "richtext/GridKeys.h"

namespace qs::FlowGridKeyboard {

std::optional<FlowGridKeyMove> decide(int key, Qt::KeyboardModifiers modifiers)
{
    if (modifiers & (Qt::ControlModifier | Qt::MetaModifier))
        return std::nullopt;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (modifiers & (Qt::ShiftModifier | Qt::AltModifier))
            return std::nullopt;
        return FlowGridKeyMove::NextRow;
    case Qt::Key_Tab:
        return (modifiers & Qt::ShiftModifier) ? FlowGridKeyMove::PreviousColumn : FlowGridKeyMove::NextColumn;
    case Qt::Key_Backtab:
        return FlowGridKeyMove::PreviousColumn;
    default:
        return std::nullopt;
    }
}

} // namespace qs::FlowGridKeyboard
