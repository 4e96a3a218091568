#include "core/AuthManager.h"

#include "core/AccountDataHooks.h"
#include "core/FlowServiceHooks.h"
#include "core/LocalCacheManager.h"
#include "core/VeruRazaraz.h"
#include "platform/UserDefaults.h"

#include <QPointer>

namespace qs {
namespace {

// Leaves the collaboration room and ends the session locally; the backend
// is told without waiting for it.
void endSessionLocally()
{
    flowServiceHooks()->endSessionForAccountChange();
    VeruRazaraz::shared().logout();
}

} // namespace

void AuthManager::signOut()
{
    // Taken before anything else, so start-up validation, a sign-in entry or
    // an activation still in flight gives up at its next check.
    beginAccountTransition();
    // Runs synchronously until its first await; with no flow open that is
    // the whole sign-out.
    QCoro::Task<void> body = signOutBody();
    Q_UNUSED(body);
}

QCoro::Task<void> AuthManager::signOutBody()
{
    QPointer<AuthManager> self(this);
    const std::shared_ptr<AccountDataHooks> stores = accountDataHooks();

    // The account whose stores are active is the one being signed out.
    const std::optional<QString> outgoingUID = UserDefaults::standard().string(kLastActiveUIDKey);
    const std::optional<SavedFlow> openFlow = stores->openFlow();
    if (openFlow) {
        // Named before awaiting: GCC 12 may destroy temporaries of a
        // suspending co_await expression twice.
        auto draftCapture = stores->captureSpeechDraft(openFlow->id);
        const bool draftCaptured = co_await draftCapture;
        stores->flushPendingEdits();

        if (!isCollaborative(*openFlow)) {
            // A missing ticket does not stop the sign-out: what the cache
            // held before is what survives. The save goes only into the cache
            // of the account being signed out, never one a half-finished
            // switch left active.
            if (const auto solo = stores->soloFlow()) {
                auto save = LocalCacheManager::shared().saveFlowLocallyWithTicket(solo->flow, outgoingUID,
                                                                                  solo->structuralEdit);
                co_await save;
            }
        } else if (draftCaptured) {
            if (const auto visible = stores->visibleFlow(openFlow->id))
                flowServiceHooks()->queueLocalFlowUpdate(*visible, true);
        }
    }

    // The session ends even when the manager went away meanwhile: the user
    // asked to sign out.
    if (self)
        self->finishSignOut();
    else
        endSessionLocally();
}

void AuthManager::finishSignOut()
{
    endSessionLocally();
    setAuthState(AuthState::unauthenticated());
    setUserProfile(std::nullopt);
}

} // namespace qs
