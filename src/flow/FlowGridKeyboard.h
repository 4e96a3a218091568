#pragma once

#include "flow/GridModel.h"

#include <Qt>

#include <optional>

namespace qs {

// Which keys of a cell's text view move the caret through the grid. Return
// moves down, Tab right, Shift-Tab left; everything else (and anything with
// Control or Meta held, and Shift- or Alt-Return, which insert a line
// break) stays with the text view.
struct FlowGridKeyboard {
    struct Decision {
        std::optional<FlowGridKeyMove> move; // none: pass the key through
        bool isPassThrough() const { return !move.has_value(); }
    };

    static Decision decide(int key, Qt::KeyboardModifiers modifiers)
    {
        if (modifiers & (Qt::ControlModifier | Qt::MetaModifier))
            return {};
        switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (modifiers & (Qt::ShiftModifier | Qt::AltModifier))
                return {};
            return {FlowGridKeyMove::nextRow};
        case Qt::Key_Tab:
            return {(modifiers & Qt::ShiftModifier) ? FlowGridKeyMove::previousColumn : FlowGridKeyMove::nextColumn};
        case Qt::Key_Backtab:
            return {FlowGridKeyMove::previousColumn};
        default:
            return {};
        }
    }
};

} // namespace qs
