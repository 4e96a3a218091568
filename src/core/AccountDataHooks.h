#pragma once

#include "core/SavedFlow.h"
#include "platform/Result.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

namespace qs {

// The per-account stores of the feature areas as `AuthManager` drives them.
// Core knows only this interface; the application installs the one that
// lists its stores (src/app), tests install what they need. Each call is one
// step of an account change: `AuthManager` keeps the order of the steps, the
// transition checks between them and the flow cache's own part, and a step
// never checks the transition itself. The base class answers as an
// application without feature stores would: nothing open, nothing to
// activate or wipe, every step done. All calls run on the main thread.
class AccountDataHooks {
public:
    virtual ~AccountDataHooks();

    // ---- the outgoing account's open work ----
    // Writes what open editors still hold back into their flows.
    virtual void flushPendingEdits() {}
    // The open flow as it stands, none when no flow is open.
    virtual std::optional<SavedFlow> openFlow() { return std::nullopt; }
    // Keeps the open flow's latest speech draft locally; true only when a
    // draft was captured.
    virtual QCoro::Task<bool> captureSpeechDraft(QUuid flowID);
    // The open flow when its id is `flowID`.
    virtual std::optional<SavedFlow> visibleFlow(const QUuid &flowID)
    {
        Q_UNUSED(flowID);
        return std::nullopt;
    }
    struct SoloFlow {
        SavedFlow flow;
        bool structuralEdit = false;
    };
    // The open flow with its structural-edit flag, unless it is collaborative.
    virtual std::optional<SoloFlow> soloFlow() { return std::nullopt; }

    // ---- account switch ----
    // Drops the open documents of the workspace before another account's
    // data is shown (also before a deletion wipe).
    virtual QCoro::Task<void> resetWorkspaceForAccountChange();
    // Clears what belongs to no single store (page models, indexes, the
    // biometric credential unless preserved) after the account changed.
    virtual void resetSharedStateForAccountSwitch(bool preservingBiometricCredential)
    {
        Q_UNUSED(preservingBiometricCredential);
    }

    // ---- activation, after the flow cache ----
    // The research mirror; an error is logged by the caller and does not
    // stop the activation.
    virtual QCoro::Task<Status> activateMirror(QString uid);
    // The stores that do not depend on the library.
    virtual void activateStores(const QString &uid, const std::optional<QString> &previousUID)
    {
        Q_UNUSED(uid);
        Q_UNUSED(previousUID);
    }
    // The case library; its answer is the activation's answer and gates
    // the stores of activateLibraryDependents.
    virtual QCoro::Task<bool> activateLibrary(QString uid, std::optional<QString> previousUID);
    virtual void activateLibraryDependents(const QString &uid, const std::optional<QString> &previousUID)
    {
        Q_UNUSED(uid);
        Q_UNUSED(previousUID);
    }

    // ---- after a sign-out ----
    // Lets the research mirror go when no session is stored.
    virtual QCoro::Task<void> deactivateMirrorIfSignedOut();
    // Returns the account-scoped stores to their signed-out state.
    virtual QCoro::Task<void> resetAfterSignOut();

    // ---- deletion: each wipe answers true only when it removed everything ----
    // The assistant's chats and the evidence card history.
    virtual QCoro::Task<bool> wipeAssistantData(QString uid);
    // Templates, calendar, messages, team, nearby chats and temp folders.
    virtual QCoro::Task<bool> wipeStoreData(QString uid);
    // The case library, which is activated for `uid` to wipe it; false stops
    // the deletion at once.
    virtual QCoro::Task<bool> wipeLibrary(QString uid);
    // Signs `uid` out of its connected services and forgets their caches
    // and its appearance.
    virtual void disconnectServices(const QString &uid) { Q_UNUSED(uid); }
    // The live sessions' recovery journals.
    virtual QCoro::Task<bool> wipeRealtimeJournals(QString uid);
    // True when no connected service is still signed in or remembered.
    virtual bool servicesDisconnected() { return true; }

    // ---- profile ----
    // Reconciles the loaded profile's appearance with the local one.
    virtual void applyAccountPreferences(const std::optional<QString> &accentID,
                                         const std::optional<QString> &startupTab)
    {
        Q_UNUSED(accentID);
        Q_UNUSED(startupTab);
    }
};

// The installed hooks; the base class until something is installed. A
// running account change holds the hooks it started with, so installing
// others meanwhile never frees them under it.
std::shared_ptr<AccountDataHooks> accountDataHooks();
// Installs `hooks` until the next call; none restores the base class.
void setAccountDataHooks(std::shared_ptr<AccountDataHooks> hooks);

} // namespace qs
