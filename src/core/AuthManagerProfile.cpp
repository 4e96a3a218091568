#include "core/AuthManager.h"

#include "core/AccountDataHooks.h"
#include "core/LocalCacheManager.h"
#include "core/VeruRazaraz.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"

#include <QPointer>

namespace qs {
namespace {

const QString kDisplayNameDefaultsKey = QStringLiteral("userDisplayName");

// The name shown where only a name is needed: the trimmed display name,
// else the e-mail's text before the at sign; otherwise the stored value
// stays.
void storeDisplayNameDefault(const UserProfile &profile)
{
    if (profile.displayName) {
        const QString trimmed = profile.displayName->trimmed();
        if (!trimmed.isEmpty()) {
            UserDefaults::standard().set(kDisplayNameDefaultsKey, trimmed);
            return;
        }
    }
    if (profile.email) {
        const QStringList pieces = profile.email->split(QLatin1Char('@'), Qt::SkipEmptyParts);
        if (!pieces.isEmpty())
            UserDefaults::standard().set(kDisplayNameDefaultsKey, pieces.first());
    }
}

} // namespace

void AuthManager::loadUserProfile()
{
    // The only fence: a reply is applied only while the account it was asked
    // for is still the current one.
    const std::optional<QString> expectedUserId = userId();
    QPointer<AuthManager> self(this);

    VeruRazaraz::shared().getUserProfile(
        [self, expectedUserId](std::optional<UserProfile> profile, std::optional<QString> errorMessage) {
            // Bound to the manager: a reply that outlives it is dropped.
            dispatch::toMain(self.data(), [self, expectedUserId, profile = std::move(profile),
                                           errorMessage = std::move(errorMessage)] {
                if (!self || self->userId() != expectedUserId)
                    return;
                if (!profile) {
                    qWarning().noquote() << QStringLiteral("❌ Failed to load user profile: ")
                                                + errorMessage.value_or(QStringLiteral("Unknown error"));
                    return;
                }
                self->setUserProfile(profile);
                accountDataHooks()->applyAccountPreferences(profile->accentID, profile->startupTab);
                if (expectedUserId)
                    LocalCacheManager::shared().cacheUserProfile(*expectedUserId, profile->displayName,
                                                                 profile->photoUrl, profile->email);
                storeDisplayNameDefault(*profile);
            });
        });
}

void AuthManager::updateUserProfile(std::optional<QString> displayName, ProfilePhotoUpdate photoUpdate,
                                    ProfileUpdateCompletion completion)
{
    QPointer<AuthManager> self(this);
    VeruRazaraz::shared().updateUserProfile(
        std::move(displayName), std::move(photoUpdate),
        [self, completion = std::move(completion)](bool success, std::optional<QString> errorMessage) {
            // Not bound to the manager: the caller is told even when it is gone.
            dispatch::toMain([self, completion, success, errorMessage] {
                if (success && self)
                    self->loadUserProfile();
                if (completion)
                    completion(success, errorMessage);
            });
        });
}

} // namespace qs
