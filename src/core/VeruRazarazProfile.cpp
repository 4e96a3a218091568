#include "core/VeruRazaraz.h"

#include "core/BoundedHTTPTransport.h"
#include "platform/Json.h"

#include <QPointer>

namespace qs {

void VeruRazaraz::getUserProfile(ProfileCompletion completion)
{
    Result<UrlRequest> request = createURLRequest(QStringLiteral("/get_profile"), "GET");
    if (!request) {
        completion(std::nullopt, QStringLiteral("Failed to create request: ") + request.error().description);
        return;
    }
    performRequest(request.value(), [completion](Result<BoundedHTTPResult> result) {
        if (!result) {
            completion(std::nullopt, result.error().description);
            return;
        }
        Result<UserProfile> profile = UserProfile::decode(result->data);
        if (!profile) {
            completion(std::nullopt, QStringLiteral("Failed to parse profile: ") + profile.error().description);
            return;
        }
        completion(std::move(profile.value()), std::nullopt);
    });
}

void VeruRazaraz::updateUserProfile(std::optional<QString> displayName, ProfilePhotoUpdate photoUpdate,
                                    BoolMessageCompletion completion)
{
    boost::json::object body;
    if (displayName)
        body["displayName"] = json::toJson(*displayName);
    switch (photoUpdate.kind) {
    case ProfilePhotoUpdate::Kind::Unchanged:
        break;
    case ProfilePhotoUpdate::Kind::Remove:
        body["photoUrl"] = nullptr;
        break;
    case ProfilePhotoUpdate::Kind::Set:
        body["photoUrl"] = json::toJson(photoUpdate.url);
        break;
    }
    if (body.empty()) {
        completion(true, std::nullopt);
        return;
    }

    Result<UrlRequest> request = createURLRequest(QStringLiteral("/update_profile"), "POST", body);
    if (!request) {
        completion(false, QStringLiteral("Failed to create request: ") + request.error().description);
        return;
    }
    QPointer<VeruRazaraz> self(this);
    performRequest(request.value(), [self, completion](Result<BoundedHTTPResult> result) {
        if (!result) {
            completion(false, result.error().description);
            return;
        }
        // Cached replies may show the old name or photo.
        if (self)
            self->clearAllCache();
        completion(true, std::nullopt);
    });
}

} // namespace qs
