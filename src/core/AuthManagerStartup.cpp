#include "core/AuthManager.h"

#include "core/LocalCacheManager.h"
#include "core/SyncManager.h"
#include "core/VeruRazaraz.h"
#include "core/Constants.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QDateTime>
#include <QPointer>

#include <functional>
#include <utility>

namespace qs {
namespace {

// Every caller of the expiry check allows one minute, so a token about to
// expire is treated as expired before a request could be refused for it.
constexpr double kExpiryLeeway = 60.0;

const QString kInterruptedDeletionReason = QStringLiteral("interrupted account-deletion cleanup");
const QString kActivationFailedReason = QStringLiteral("account store activation failed");

bool forceReauthRequired()
{
    return UserDefaults::standard().boolValue(VeruRazaraz::forceReauthDefaultsKey);
}

// The session token is present and is still the one the work started from.
bool tokenUnchanged(const QString &token)
{
    const std::optional<QString> current = VeruRazaraz::shared().currentSessionToken();
    return current && *current == token;
}

// Calls with arguments are made in their own statement and the named task
// awaited: GCC 12 may destroy temporaries of a suspending co_await
// expression twice.

// Background work the caller does not await. The coroutine keeps running
// after its handle is dropped and frees itself when it finishes.
void detach(QCoro::Task<void> task)
{
    Q_UNUSED(task);
}

} // namespace

std::optional<UserProfile> AuthManager::readCachedProfile()
{
    const std::optional<CachedUserProfile> cached = LocalCacheManager::shared().getCachedUserProfile();
    if (!cached)
        return std::nullopt;
    UserProfile profile;
    profile.displayName = cached->displayName;
    profile.photoUrl = cached->photoUrl;
    profile.email = cached->email;
    return profile;
}

QCoro::Task<bool> AuthManager::isNetworkAvailable()
{
    auto probe = SyncManager::shared().probeReachability();
    const ProbeResult verdict = co_await probe;
    co_return verdict.online;
}

QCoro::Task<AuthState> AuthManager::signedOutOrOffline()
{
    const bool networkUsable = co_await isNetworkAvailable();
    co_return networkUsable ? AuthState::unauthenticated() : AuthState::offline();
}

QCoro::Task<std::pair<bool, std::optional<QString>>> AuthManager::validateSessionToken(QString token)
{
    auto validation = VeruRazaraz::shared().validateSessionToken(std::move(token));
    co_return co_await validation;
}

QCoro::Task<void> AuthManager::validateTokenOnStartup()
{
    QPointer<AuthManager> self(this);
    VeruRazaraz &client = VeruRazaraz::shared();

    setAuthState(AuthState::checking());

    const AccountActivationOutcome replay = co_await replayPendingDeletedAccountCleanups();
    if (!self || replay == AccountActivationOutcome::Superseded)
        co_return;
    if (replay == AccountActivationOutcome::Failed) {
        auto failClosed = failClosedFromChecking(kInterruptedDeletionReason, true);
        co_await failClosed;
        co_return;
    }

    // A token that could not be deleted earlier is never restored.
    if (forceReauthRequired()) {
        const quint64 generation = beginAccountTransition();
        client.logout();
        setUserProfile(std::nullopt);
        if (m_startupConfirmationHeld) {
            settleWithoutSession(generation, false);
            co_return;
        }
        auto settle = settleWithoutSessionNow(generation, false);
        co_await settle;
        co_return;
    }

    const std::optional<QString> token = client.currentSessionToken();
    if (!token) {
        const quint64 generation = beginAccountTransition();
        // A token that appears meanwhile belongs to a sign-in that took over.
        if (m_startupConfirmationHeld) {
            settleWithoutSession(generation, true);
            co_return;
        }
        auto settle = settleWithoutSessionNow(generation, true);
        co_await settle;
        co_return;
    }

    if (const std::optional<QString> uid = client.getUserIdFromKeychain()) {
        auto activation = activateAccountForSession(*uid);
        const AccountActivationOutcome outcome = co_await activation;
        if (!self || outcome == AccountActivationOutcome::Superseded)
            co_return;
        if (outcome == AccountActivationOutcome::Failed) {
            auto failClosed = failClosedFromChecking(kActivationFailedReason, true);
            co_await failClosed;
            co_return;
        }
        if (!activeSessionBelongs(*uid))
            co_return;
    }

    const std::optional<UserProfile> offlineProfile = readCachedProfile();

    // The token carries no user id: no account can be activated for it.
    if (!client.getUserIdFromKeychain()) {
        const quint64 generation = beginAccountTransition();
        client.logout();
        setUserProfile(std::nullopt);
        if (m_startupConfirmationHeld) {
            settleWithoutSession(generation, false);
            co_return;
        }
        auto settle = settleWithoutSessionNow(generation, false);
        co_await settle;
        co_return;
    }

    const bool expired = client.isTokenExpired(*token, kExpiryLeeway);
    auto offlineRestore = applyOfflineAuthenticatedState(token, offlineProfile);
    co_await offlineRestore;
    if (!self)
        co_return;

    // Usable offline from here; the backend check runs without holding up
    // the caller, and not before the application lets it.
    std::function<void()> confirmation = [this, token = *token, expired] {
        if (!expired)
            detach(reconcileStartupSessionWithBackend(token));
        else
            detach(expiredTokenFollowUp(token));
    };
    runWhenStartupReleased(std::move(confirmation));
}

void AuthManager::runWhenStartupReleased(std::function<void()> work)
{
    if (m_startupConfirmationHeld)
        m_heldStartupConfirmation = std::move(work); // a retry's replaces an earlier one
    else
        work();
}

void AuthManager::settleWithoutSession(quint64 generation, bool onlyWithoutToken)
{
    QPointer<AuthManager> self(this);
    runWhenStartupReleased([self, generation, onlyWithoutToken] {
        if (self)
            detach(self->settleWithoutSessionNow(generation, onlyWithoutToken));
    });
}

QCoro::Task<void> AuthManager::settleWithoutSessionNow(quint64 generation, bool onlyWithoutToken)
{
    QPointer<AuthManager> self(this);
    if (!accountTransitionIsCurrent(generation))
        co_return;
    const AuthState next = co_await signedOutOrOffline();
    if (!self || !accountTransitionIsCurrent(generation))
        co_return;
    if (onlyWithoutToken && VeruRazaraz::shared().currentSessionToken())
        co_return;
    self->setAuthState(next);
}

void AuthManager::holdStartupConfirmation()
{
    m_startupConfirmationHeld = true;
}

void AuthManager::releaseStartupConfirmation()
{
    m_startupConfirmationHeld = false;
    if (std::function<void()> confirmation = std::exchange(m_heldStartupConfirmation, {}))
        confirmation();
}

QCoro::Task<void> AuthManager::expiredTokenFollowUp(QString token)
{
    QPointer<AuthManager> self(this);
    VeruRazaraz &client = VeruRazaraz::shared();

    const bool networkUsable = co_await isNetworkAvailable();
    if (!self || !networkUsable)
        co_return; // the offline session stays

    // Replaced meanwhile by a fresh token: confirm that one instead.
    const std::optional<QString> current = client.currentSessionToken();
    if (current && !client.isTokenExpired(*current, kExpiryLeeway)) {
        auto reconcile = reconcileStartupSessionWithBackend(*current);
        co_await reconcile;
        co_return;
    }

    if (m_authState.isAuthenticated() && tokenUnchanged(token)) {
        qWarning().noquote() << QStringLiteral(
            "⚠️ Expired token could not be refreshed online — requiring fresh sign-in");
        beginAccountTransition();
        client.logout();
        setUserProfile(std::nullopt);
        setAuthState(AuthState::unauthenticated());
    }
}

QCoro::Task<void> AuthManager::reconcileStartupSessionWithBackend(QString token)
{
    QPointer<AuthManager> self(this);

    const bool networkUsable = co_await isNetworkAvailable();
    if (!self || !networkUsable)
        co_return;

    auto validation = validateSessionToken(token);
    const auto [valid, uid] = co_await validation;
    if (!self || !m_authState.isAuthenticated() || !tokenUnchanged(token))
        co_return; // the result belongs to a session that is gone

    if (!valid || !uid) {
        // A 401 has already been handed to the session-end path; anything
        // else keeps the restored session usable.
        qWarning().noquote() << QStringLiteral(
            "⚠️ Startup token validation failed online — keeping locally-restored session");
        co_return;
    }

    auto activation = handleActiveUserChange(*uid);
    const bool activated = co_await activation;
    if (!self || !activated)
        co_return;

    if (m_authState.isAuthenticated() && tokenUnchanged(token)) {
        setAuthState(AuthState::authenticated(*uid));
        loadUserProfile();
        LocalCacheManager::shared().setLastAuthTimestamp(*uid, QDateTime::currentDateTimeUtc());
        NotificationCenter::defaultCenter().post(Notifications::flowsDidChange);
    }
}

QCoro::Task<void> AuthManager::applyOfflineAuthenticatedState(std::optional<QString> token,
                                                              std::optional<UserProfile> offlineProfile)
{
    QPointer<AuthManager> self(this);

    const std::optional<QString> uid = VeruRazaraz::shared().getUserIdFromKeychain();
    if (!uid) {
        // No account to activate; the cached e-mail stands in for the id.
        const QString shownId = offlineProfile && offlineProfile->email ? *offlineProfile->email
                                                                       : QStringLiteral("offline_user");
        setAuthState(AuthState::authenticated(shownId));
    } else {
        auto activation = activateAccountForSession(*uid);
        const AccountActivationOutcome outcome = co_await activation;
        if (!self)
            co_return;
        if (outcome == AccountActivationOutcome::Failed) {
            auto failClosed = failClosedFromChecking(kActivationFailedReason, false);
            co_await failClosed;
            co_return;
        }
        if (outcome == AccountActivationOutcome::Superseded || !activeSessionBelongs(*uid))
            co_return;
        setAuthState(AuthState::authenticated(*uid));
    }

    if (offlineProfile)
        setUserProfile(offlineProfile);
    else if (token)
        setUserProfile(UserProfile{});
}

QCoro::Task<void> AuthManager::failClosedFromChecking(QString reason, bool allowOfflineFallback)
{
    QPointer<AuthManager> self(this);
    VeruRazaraz &client = VeruRazaraz::shared();

    if (!m_authState.isChecking())
        co_return;

    if (allowOfflineFallback && client.currentSessionToken() && client.getUserIdFromKeychain()
        && !forceReauthRequired()) {
        qWarning().noquote() << QStringLiteral("⚠️ Startup auth could not complete (%1) — opening the offline session")
                                    .arg(reason);
        const std::optional<UserProfile> offlineProfile = readCachedProfile();
        auto offlineRestore = applyOfflineAuthenticatedState(client.currentSessionToken(), offlineProfile);
        co_await offlineRestore;
        co_return;
    }

    // The stored token is kept: a later retry may still use it.
    qWarning().noquote() << QStringLiteral("⚠️ Startup auth could not complete (%1) — requiring sign-in").arg(reason);
    const quint64 generation = beginAccountTransition();
    const AuthState next = co_await signedOutOrOffline();
    if (self && accountTransitionIsCurrent(generation) && self->m_authState.isChecking())
        self->setAuthState(next);
}

QCoro::Task<void> AuthManager::continueOfflineFromChecking()
{
    VeruRazaraz &client = VeruRazaraz::shared();
    const std::optional<QString> token = client.currentSessionToken();
    if (token && !forceReauthRequired() && client.getUserIdFromKeychain()) {
        const std::optional<UserProfile> offlineProfile = readCachedProfile();
        auto offlineRestore = applyOfflineAuthenticatedState(token, offlineProfile);
        co_await offlineRestore;
        co_return;
    }
    setAuthState(AuthState::offline());
}

QCoro::Task<void> AuthManager::retryAuthentication()
{
    co_await validateTokenOnStartup();
}

QCoro::Task<void> AuthManager::establishSessionFromLogin(QString token)
{
    QPointer<AuthManager> self(this);
    VeruRazaraz &client = VeruRazaraz::shared();

    // The sign-in stores its token before calling; any other token is not
    // the session to enter.
    if (!tokenUnchanged(token))
        co_return;

    const quint64 generation = beginAccountTransition();
    setAuthState(AuthState::checking());

    const bool networkUsable = co_await isNetworkAvailable();
    if (!self || !accountTransitionIsCurrent(generation) || !tokenUnchanged(token))
        co_return;
    if (!networkUsable) {
        setAuthState(AuthState::offline());
        co_return;
    }

    auto validation = validateSessionToken(token);
    const auto [valid, uid] = co_await validation;
    if (!self || !accountTransitionIsCurrent(generation) || !tokenUnchanged(token))
        co_return;
    if (!valid || !uid) {
        beginAccountTransition();
        client.logout();
        setAuthState(AuthState::unauthenticated());
        co_return;
    }

    auto activation = handleActiveUserChange(*uid);
    const bool activated = co_await activation;
    if (!self || !activated)
        co_return;

    if (activeSessionBelongs(*uid) && tokenUnchanged(token)) {
        setAuthState(AuthState::authenticated(*uid));
        loadUserProfile();
        LocalCacheManager &cache = LocalCacheManager::shared();
        cache.setLastAuthTimestamp(*uid, QDateTime::currentDateTimeUtc());
        // A later offline start then finds a profile to show.
        if (!cache.getCachedUserProfile())
            cache.cacheUserProfile(*uid, std::nullopt, std::nullopt, std::nullopt);
        SyncManager::shared().scheduleProbe(0, QStringLiteral("manual"), true);
    }
}

} // namespace qs
