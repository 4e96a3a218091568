#include "core/CoalescedRemoteImage.h"

#include "core/RemoteImageSource.h"

#include <QPointer>

namespace qs {

CoalescedRemoteImage::CoalescedRemoteImage(QObject *parent)
    : QObject(parent)
{
}

CoalescedRemoteImage::Phase CoalescedRemoteImage::phase() const
{
    if (!m_image.isNull())
        return Phase::success;
    return m_failed ? Phase::failure : Phase::empty;
}

void CoalescedRemoteImage::setUrl(const std::optional<QUrl> &url)
{
    if (m_started && url == m_url)
        return;
    m_started = true;
    m_url = url;
    m_image = {};
    m_failed = false;
    const quint64 load = ++m_load;
    if (!url || !url->isValid()) {
        m_failed = true;
        emit changed();
        return;
    }
    // A picture already in memory shows at once.
    if (auto hit = RemoteImageSource::cached(RemoteImageSource::avatarKey(*url))) {
        m_image = *hit;
        emit changed();
        return;
    }
    emit changed();
    [](QPointer<CoalescedRemoteImage> self, QUrl address, quint64 load) -> QCoro::Task<void> {
        auto loading = RemoteImageSource::avatar(address);
        const std::optional<QImage> image = co_await loading;
        if (!self || self->m_load != load)
            co_return;
        if (image && !image->isNull())
            self->m_image = *image;
        else
            self->m_failed = true;
        emit self->changed();
    }(this, *url, load);
}

} // namespace qs
