#pragma once

#include <QString>

#include <functional>

namespace qs {

// Local user notifications, posted at once. On the desktop they go to the
// session's notification server (org.freedesktop.Notifications over D-Bus);
// the outcome is ignored and no permission is asked for.
namespace LocalNotifications {

inline constexpr qsizetype kMaxTitleScalars = 160;
inline constexpr qsizetype kMaxBodyScalars = 512;
inline constexpr qsizetype kMaxIdScalars = 512;

// Cuts the title to 160 and the body and identifier to 512 Unicode scalars
// (never inside a surrogate pair); an empty identifier posts nothing.
void fire(const QString &id, const QString &title, const QString &body);

// Where fire() delivers, after the bounds; the D-Bus poster by default.
// Tests install a recorder; an empty function restores the default.
using Poster = std::function<void(const QString &id, const QString &title, const QString &body)>;
void setPoster(Poster poster);

// The text cut to at most `scalars` Unicode scalars.
QString boundedScalars(const QString &text, qsizetype scalars);

} // namespace LocalNotifications
} // namespace qs
