#include "RootPrompts.h"

namespace qs::rootprompts {

using Role = RootPromptButton::Role;

RootPrompt sharedFlowUnavailableOffline(const SavedFlow &flow)
{
    return {QStringLiteral("wifi.slash"), QStringLiteral("Shared Ziri Unavailable Offline"),
            QStringLiteral("\u2018") + flow.name
                + QStringLiteral("\u2019 is shared with collaborators and can\u2019t be edited while you\u2019re "
                                 "offline. You can duplicate it to a private local copy you can keep editing until "
                                 "you reconnect."),
            {{QStringLiteral("Cancel"), Role::Secondary, {}},
             {QStringLiteral("Duplicate Locally"), Role::Primary, QStringLiteral("doc.on.doc")}}};
}

RootPrompt joinCollaboration()
{
    return {{}, QStringLiteral("Join Collaboration?"), QStringLiteral("Would you like to join the shared debate flow?"),
            {{QStringLiteral("Cancel"), Role::Secondary, {}},
             {QStringLiteral("Join"), Role::Primary, QStringLiteral("person.badge.plus")}}};
}

RootPrompt flowFileOpenError(const std::optional<QString> &error)
{
    return {{}, QStringLiteral("Couldn\u2019t Open Ziri File"), error.value_or(QStringLiteral("The file could not be read.")),
            {{QStringLiteral("OK"), Role::Cancel, {}}}};
}

RootPrompt flowOpenError(const std::optional<QString> &error)
{
    return {{}, QStringLiteral("Couldn\u2019t Open Ziri"), error.value_or(QStringLiteral("The flow could not be opened.")),
            {{QStringLiteral("OK"), Role::Cancel, {}}}};
}

RootPrompt signedOutByAnotherDevice()
{
    return {{}, QStringLiteral("Signed Out"),
            QStringLiteral("Your account was just signed in on another device. Quillstone allows one active device "
                           "per account, so this one has been signed out. Sign in again to keep working here."),
            {{QStringLiteral("OK"), Role::Cancel, {}}}};
}

RootPrompt flowChatInvitation(const std::optional<FlowChatInvitation> &invitation)
{
    RootPrompt prompt{{}, QStringLiteral("Chat & RovozErad invitation"), {}, {}};
    if (!invitation)
        return prompt;
    prompt.message = invitation->inviterName + QStringLiteral(" invited you to chat and join \u201C")
                     + invitation->flowName + QStringLiteral("\u201D as a RovozErad collaborator.");
    prompt.buttons = {{QStringLiteral("Decline"), Role::Cancel, {}}, {QStringLiteral("Accept & Join"), Role::Primary, {}}};
    return prompt;
}

} // namespace qs::rootprompts
