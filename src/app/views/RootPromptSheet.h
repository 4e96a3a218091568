#pragma once

#include "app/RootPrompts.h"

#include <QDialog>

#include <functional>

namespace qs {

// A modal sheet over the window for one root prompt: symbol, title,
// message (plain text, at most 420 px) and a row of kit buttons. Each
// button runs its action and closes the sheet; closing it otherwise
// (Escape) runs `onDismiss`.
class RootPromptSheet : public QDialog {
    Q_OBJECT
public:
    RootPromptSheet(const RootPrompt &prompt, QList<std::function<void()>> actions, std::function<void()> onDismiss,
                    QWidget *parent);
};

} // namespace qs
