#pragma once

#include "core/SavedFlow.h"
#include "messages/MessagesStore.h"

#include <QList>
#include <QString>

#include <optional>

namespace qs {

// The texts and buttons of the root view's prompts and alerts, so tests
// check what the user reads without pixels.
struct RootPromptButton {
    enum class Role { Primary, Secondary, Cancel };
    QString title;
    Role role = Role::Primary;
    QString symbol;
    bool operator==(const RootPromptButton &) const = default;
};

struct RootPrompt {
    QString symbol;
    QString title;
    QString message;
    QList<RootPromptButton> buttons;
    bool operator==(const RootPrompt &) const = default;
};

namespace rootprompts {
RootPrompt sharedFlowUnavailableOffline(const SavedFlow &flow);
RootPrompt joinCollaboration();
RootPrompt flowFileOpenError(const std::optional<QString> &error);
RootPrompt flowOpenError(const std::optional<QString> &error);
RootPrompt signedOutByAnotherDevice();
// With no invitation pending the alert has neither message nor buttons.
RootPrompt flowChatInvitation(const std::optional<FlowChatInvitation> &invitation);
} // namespace rootprompts

} // namespace qs
