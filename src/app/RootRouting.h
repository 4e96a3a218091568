#pragma once

#include "core/AuthState.h"
#include "core/UserProfile.h"

#include <optional>

namespace qs {

// The screens the root view can show.
enum class RootScreen {
    CheckingSession, // loading screen while the stored session is validated
    VerifyEmail,
    LoadingFlow,     // loading screen while a flow is fetched, no actions
    FlowEditor,
    CoachTeamHub,
    Dashboard,
    StartingUp,      // "Loading..." before the first appearance
    Welcome,
    Offline,
    Error,
};

struct RootRoutingInput {
    AuthState authState;
    std::optional<UserProfile> profile;
    bool fontLoaded = false;
    bool isLoadingFlow = false;
    bool hasSelectedFlow = false;
    bool coachConsoleMode = true;
};

// The screen is a pure function of these inputs; nothing else switches it.
RootScreen routeRootScreen(const RootRoutingInput &input);

// An absent flag counts as verified.
bool profileNeedsEmailVerification(const std::optional<UserProfile> &profile);
bool profileIsCoach(const std::optional<UserProfile> &profile);

} // namespace qs
