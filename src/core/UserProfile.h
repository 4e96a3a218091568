#pragma once

#include "platform/Result.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace qs {

// The signed-in user's profile as "/get_profile" returns it. Every field is
// optional: an absent key or JSON null gives none, while a present value of
// the wrong JSON type makes the whole reply undecodable, so a half-read
// profile never replaces a good one.
struct UserProfile {
    std::optional<QString> displayName;
    std::optional<QString> photoUrl;
    std::optional<QString> email;
    std::optional<QString> accentID;
    std::optional<QString> startupTab;
    std::optional<bool> emailVerified;
    std::optional<QString> teamId;
    std::optional<QString> teamName;
    std::optional<bool> isCoach;
    std::optional<bool> tabroomEnabled;
    std::optional<bool> opencaselistEnabled;
    std::optional<bool> aiEnabled;
    std::optional<bool> researchEnabled;
    std::optional<bool> aiSearchEnabled;

    // Decodes the whole body; the top level must be an object. Unknown keys
    // are ignored.
    static Result<UserProfile> decode(QByteArrayView data);

    bool operator==(const UserProfile &) const = default;
};

} // namespace qs
