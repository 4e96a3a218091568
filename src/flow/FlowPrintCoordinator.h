#pragma once

#include "core/SavedFlow.h"

#include <QStringList>

#include <memory>

class QTextDocument;

namespace qs {

// Prints a flow as one column of text, row by row: each non-empty cell
// under the name of its speech, breaking across pages.
namespace FlowPrintCoordinator {

inline constexpr double kTextWidth = 540; // points
inline constexpr double kTextInset = 18;
inline constexpr double kPageMargin = 36;

// The printed text. `segments` are the flow's column headers; a column
// without one is headed "Column <n>".
std::unique_ptr<QTextDocument> buildDocument(const SavedFlow &flow, const QStringList &segments);

} // namespace FlowPrintCoordinator

} // namespace qs
