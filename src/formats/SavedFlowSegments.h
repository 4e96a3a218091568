#pragma once

#include "core/SavedFlow.h"

#include <QStringList>

namespace qs {

// The flow's column headers: its custom segments when it has any, else the
// built-in columns of its format for its side and speaking order. Lives with
// the formats because the built-in tables do.
QStringList resolvedSegments(const SavedFlow &flow);

} // namespace qs
