#pragma once

#include "app/QuitDurability.h"

class QWidget;

namespace qs {

// The critical alert of a failed quit step, with its one button "Keep App
// Open". Shown window-modal without blocking, so the quit's other steps go on.
void showQuitFailureAlert(const QuitFailure &failure, QWidget *parent);

} // namespace qs
