#pragma once

#include <QString>

namespace qs {

// The photo part of a profile update: leave it, remove it, or point it at a
// new URL. Removing is sent as JSON null, leaving as an absent key.
struct ProfilePhotoUpdate {
    enum class Kind { Unchanged, Remove, Set };

    Kind kind = Kind::Unchanged;
    QString url; // Set only

    static ProfilePhotoUpdate unchanged() { return {}; }
    static ProfilePhotoUpdate remove() { return {Kind::Remove, {}}; }
    static ProfilePhotoUpdate set(QString url) { return {Kind::Set, std::move(url)}; }

    bool operator==(const ProfilePhotoUpdate &) const = default;
};

} // namespace qs
