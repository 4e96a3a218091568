#pragma once

#include "core/SavedFlow.h"

#include <QWidget>

#include <functional>

namespace qs {

// The one place the root view builds the flow editor for an open flow;
// `onBack` receives the flow as it is when the editor closes.
QWidget *createFlowEditor(const SavedFlow &flow, std::function<void(const SavedFlow &)> onBack, QWidget *parent);

} // namespace qs
