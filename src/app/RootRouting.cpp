#include "RootRouting.h"

namespace qs {

bool profileNeedsEmailVerification(const std::optional<UserProfile> &profile)
{
    return profile && profile->emailVerified == false;
}

bool profileIsCoach(const std::optional<UserProfile> &profile)
{
    return profile && profile->isCoach.value_or(false);
}

RootScreen routeRootScreen(const RootRoutingInput &input)
{
    switch (input.authState.kind) {
    case AuthState::Kind::Checking:
        return RootScreen::CheckingSession;
    case AuthState::Kind::Authenticated:
        if (profileNeedsEmailVerification(input.profile))
            return RootScreen::VerifyEmail;
        if (input.isLoadingFlow)
            return RootScreen::LoadingFlow;
        if (input.hasSelectedFlow)
            return RootScreen::FlowEditor;
        if (profileIsCoach(input.profile) && input.coachConsoleMode)
            return RootScreen::CoachTeamHub;
        return RootScreen::Dashboard;
    case AuthState::Kind::Unauthenticated:
        return input.fontLoaded ? RootScreen::Welcome : RootScreen::StartingUp;
    case AuthState::Kind::Offline:
        return RootScreen::Offline;
    case AuthState::Kind::Error:
        return RootScreen::Error;
    }
    return RootScreen::CheckingSession;
}

} // namespace qs
