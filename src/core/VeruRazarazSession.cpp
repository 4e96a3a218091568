#include "core/VeruRazaraz.h"

#include "core/AccountDataHooks.h"
#include "core/Constants.h"
#include "platform/Dispatch.h"
#include "platform/Json.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "core/BoundedHTTPTransport.h"

#include <QPointer>

namespace qs {
namespace {

constexpr qint64 kLogoutReplyByteLimit = 1048576;

// The reason a 401 body gives: "error" when it holds a string (even an
// empty one), else "message" when that is a string.
std::optional<QString> unauthorizedReason(const QByteArray &body)
{
    if (body.isEmpty())
        return std::nullopt;
    Result<boost::json::object> object = json::parseObject(body);
    if (!object)
        return std::nullopt;
    if (const auto error = json::stringAt(object.value(), "error"))
        return error;
    return json::stringAt(object.value(), "message");
}

} // namespace

void VeruRazaraz::handleSessionRevoked(const UrlRequest &request, quint64 epoch)
{
    postSessionEndIfCurrent(Notifications::quillstoneSessionRevoked, request, epoch);
}

void VeruRazaraz::handleSessionInvalidated(const UrlRequest &request, quint64 epoch)
{
    postSessionEndIfCurrent(Notifications::quillstoneSessionInvalidated, request, epoch);
}

void VeruRazaraz::postSessionEndIfCurrent(const QString &notification, const UrlRequest &request, quint64 epoch)
{
    // Checked here and again on the main thread: a sign-out or a new sign-in
    // may land in between, and a 401 of an ended session must not end the
    // next one.
    if (!requestSessionIsCurrent(request, epoch))
        return;
    QPointer<VeruRazaraz> self(this);
    dispatch::toMain([self, notification, request, epoch] {
        if (!self || !self->requestSessionIsCurrent(request, epoch))
            return;
        NotificationCenter::defaultCenter().post(notification);
    });
}

void VeruRazaraz::handleAuthoritativeUnauthorized(const QByteArray &responseData, const QString &rejectedToken)
{
    const std::optional<QString> current = currentSessionToken();
    if (!current || *current != rejectedToken)
        return;
    const QString notification = unauthorizedReason(responseData) == QStringLiteral("session_revoked")
                                     ? Notifications::quillstoneSessionRevoked
                                     : Notifications::quillstoneSessionInvalidated;
    QPointer<VeruRazaraz> self(this);
    dispatch::toMain([self, notification, rejectedToken] {
        if (!self)
            return;
        const std::optional<QString> now = self->currentSessionToken();
        if (!now || *now != rejectedToken)
            return;
        NotificationCenter::defaultCenter().post(notification);
    });
}

void VeruRazaraz::serverLogout()
{
    if (!currentSessionToken())
        return;
    Result<UrlRequest> request = createURLRequest(QStringLiteral("/logout"), "POST", boost::json::object{});
    if (!request)
        return;
    // Not tracked, so cancelAllRequests() below leaves it running; whatever
    // comes back changes nothing.
    std::shared_ptr<BoundedHTTPTask> task =
        startBoundedRawRequest(request.value(), kLogoutReplyByteLimit, false,
                               [](std::optional<QByteArray>, std::optional<UrlResponse>, std::optional<Error>) {});
    if (task)
        task->resume();
}

void VeruRazaraz::logout()
{
    serverLogout();

    quint64 epoch = 0;
    {
        // The Keychain deletions happen under the lock, so no request can
        // read a half-cleared session.
        std::lock_guard lock(volatileAuthTokenLock);
        volatileAuthToken.reset();
        epoch = ++authSessionEpoch;
        const bool tokenDeleted = deleteAuthTokenFromKeychain();
        deleteDeviceSession();
        // A token left in the Keychain must never be restored.
        if (tokenDeleted)
            UserDefaults::standard().remove(forceReauthDefaultsKey);
        else
            UserDefaults::standard().set(forceReauthDefaultsKey, true);
    }
    clearUIDMemo();
    invalidateTeamGETCache();

    QPointer<VeruRazaraz> self(this);
    dispatch::toMain([self, epoch] {
        if (self) {
            QCoro::Task<void> resets = self->resetAccountScopedStateAfterLogout(epoch);
            Q_UNUSED(resets);
        }
    });

    cancelAllRequests();
    UserDefaults::standard().remove(QStringLiteral("userDisplayName"));
    UserDefaults::standard().remove(QStringLiteral("userName"));
}

QCoro::Task<void> VeruRazaraz::resetAccountScopedStateAfterLogout(quint64 epoch)
{
    QPointer<VeruRazaraz> self(this);
    // A new sign-in that began meanwhile owns these stores now.
    const auto stillSignedOut = [self, epoch] {
        return self && self->currentAuthSessionEpoch() == epoch && !self->currentSessionToken();
    };
    if (!stillSignedOut())
        co_return;
    const std::shared_ptr<AccountDataHooks> stores = accountDataHooks();
    auto mirror = stores->deactivateMirrorIfSignedOut();
    co_await mirror;
    if (!stillSignedOut())
        co_return;
    auto reset = stores->resetAfterSignOut();
    co_await reset;
}

} // namespace qs
