#include "core/RemoteImageSource.h"

namespace qs::RemoteImageSource {

namespace {

AvatarLoader &loader()
{
    static AvatarLoader value;
    return value;
}

CachedLookup &lookup()
{
    static CachedLookup value;
    return value;
}

} // namespace

void install(AvatarLoader avatarLoader, CachedLookup cachedLookup)
{
    loader() = std::move(avatarLoader);
    lookup() = std::move(cachedLookup);
}

QString avatarKey(const QUrl &url)
{
    return QStringLiteral("avatar:") + url.toString(QUrl::FullyEncoded);
}

std::optional<QImage> cached(const QString &key)
{
    return lookup() ? lookup()(key) : std::nullopt;
}

QCoro::Task<std::optional<QImage>> avatar(QUrl url)
{
    if (!loader())
        co_return std::nullopt;
    auto loading = loader()(url);
    co_return co_await loading;
}

} // namespace qs::RemoteImageSource
