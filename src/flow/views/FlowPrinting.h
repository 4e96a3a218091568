#pragma once

#include "core/SavedFlow.h"

#include <QStringList>

class QWidget;

namespace qs::FlowPrintCoordinator {

// Shows the print dialog for the flow's printed form and prints it; the
// outcome is not reported. From another thread the dialog is scheduled on
// the main thread and the call returns at once.
void print(const SavedFlow &flow, const QStringList &segments, QWidget *parent = nullptr);

} // namespace qs::FlowPrintCoordinator
