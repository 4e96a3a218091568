#include "core/AuthManager.h"

#include "core/VeruRazaraz.h"
#include "core/Constants.h"

#include <QPointer>

namespace qs {

quint64 AuthManager::s_accountTransitionGeneration = 0;

AuthManager::AuthManager(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<AuthState>();

    auto &center = NotificationCenter::defaultCenter();
    QPointer<AuthManager> self(this);
    m_sessionRevokedObserver = center.addObserver(
        Notifications::quillstoneSessionRevoked, this,
        [self](const Notification &) {
            if (self)
                self->onSessionRevoked();
        },
        NotificationCenter::Delivery::MainThread);
    m_sessionInvalidatedObserver = center.addObserver(
        Notifications::quillstoneSessionInvalidated, this,
        [self](const Notification &) {
            if (self)
                self->onSessionInvalidated();
        },
        NotificationCenter::Delivery::MainThread);
}

AuthManager::~AuthManager()
{
    auto &center = NotificationCenter::defaultCenter();
    if (m_sessionRevokedObserver)
        center.removeObserver(*m_sessionRevokedObserver);
    if (m_sessionInvalidatedObserver)
        center.removeObserver(*m_sessionInvalidatedObserver);
}

void AuthManager::setWasSignedOutByAnotherDevice(bool value)
{
    if (m_wasSignedOutByAnotherDevice == value)
        return;
    m_wasSignedOutByAnotherDevice = value;
    emit wasSignedOutByAnotherDeviceChanged(value);
}

void AuthManager::setAuthState(AuthState state)
{
    if (m_authState == state)
        return;
    m_authState = std::move(state);
    emit authStateChanged(m_authState);
}

void AuthManager::setUserProfile(std::optional<UserProfile> profile)
{
    if (m_userProfile == profile)
        return;
    m_userProfile = std::move(profile);
    emit userProfileChanged();
}

std::optional<QString> AuthManager::userId() const
{
    if (m_authState.isAuthenticated())
        return m_authState.userId;
    return VeruRazaraz::shared().getUserIdFromKeychain();
}

quint64 AuthManager::accountTransitionGeneration()
{
    return s_accountTransitionGeneration;
}

quint64 AuthManager::beginAccountTransition()
{
    // Unsigned arithmetic wraps at the maximum, as the fence expects.
    return ++s_accountTransitionGeneration;
}

bool AuthManager::accountTransitionIsCurrent(quint64 generation)
{
    return s_accountTransitionGeneration == generation;
}

bool AuthManager::activeSessionBelongs(const QString &uid)
{
    const std::optional<QString> sessionUID = VeruRazaraz::shared().getUserIdFromKeychain();
    return sessionUID && *sessionUID == uid;
}

QCoro::Task<bool> AuthManager::handleActiveUserChange(QString uid)
{
    auto activation = activateAccountForSession(std::move(uid));
    co_return co_await activation == AccountActivationOutcome::Activated;
}

void AuthManager::onSessionRevoked()
{
    if (!m_authState.isAuthenticated())
        return;
    qInfo().noquote() << QStringLiteral("🔒 Session revoked by a newer login on another device — signing out");
    signOut();
    setWasSignedOutByAnotherDevice(true);
}

void AuthManager::onSessionInvalidated()
{
    if (!m_authState.isAuthenticated())
        return;
    qInfo().noquote() << QStringLiteral("🔒 Session rejected by the server — returning to sign-in");
    signOut();
}

} // namespace qs
