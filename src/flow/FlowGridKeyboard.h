#pragma once

// The grid's key table is shared with the cell text views: one decision for
// which keys move the caret through the grid.
#include "richtext/GridKeys.h"
