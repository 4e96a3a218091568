#pragma once

#include <QImage>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace qs {

// Where profile photos come from. The messages area owns the one image
// cache; the application installs it here so every area that shows a photo
// uses it without depending on messages. Without an installed source every
// load answers nothing.
namespace RemoteImageSource {

using AvatarLoader = std::function<QCoro::Task<std::optional<QImage>>(QUrl)>;
using CachedLookup = std::function<std::optional<QImage>(const QString &key)>;

void install(AvatarLoader loader, CachedLookup cached);

// "avatar:" followed by the address: the key a photo is cached under.
QString avatarKey(const QUrl &url);
std::optional<QImage> cached(const QString &key);
QCoro::Task<std::optional<QImage>> avatar(QUrl url);

} // namespace RemoteImageSource
} // namespace qs
