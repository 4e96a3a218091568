#include "messages/MessagesMediaCache.h"

#include "core/BoundedHTTPTransport.h"
#include "core/RemoteImageSource.h"
#include "platform/AsyncWork.h"

#include <QBuffer>
#include <QImageReader>
#include <QPointer>

#include <qcoro/qcorosignal.h>

#include <limits>

namespace qs {

// The result of one fetch, awaited by every request that joined it.
class MessagesMediaCache::Pending : public QObject {
    Q_OBJECT
public:
    void finish(std::optional<QImage> image)
    {
        result = std::move(image);
        finished = true;
        emit done();
    }
    std::optional<QImage> result;
    bool finished = false;

signals:
    void done();
};

MessagesMediaCache &MessagesMediaCache::shared()
{
    static auto *cache = new MessagesMediaCache;
    return *cache;
}

MessagesMediaCache::MessagesMediaCache(QObject *parent)
    : QObject(parent)
{
}

std::optional<QImage> MessagesMediaCache::cached(const QString &key) const
{
    const auto hit = m_memory.constFind(key);
    if (hit == m_memory.constEnd())
        return std::nullopt;
    return *hit;
}

void MessagesMediaCache::store(const QImage &image, const QString &key)
{
    if (m_memory.contains(key)) {
        m_memoryCost -= decodedCost(m_memory.value(key));
        m_order.removeOne(key);
    }
    m_memory.insert(key, image);
    m_order.append(key);
    m_memoryCost += decodedCost(image);
    while (!m_order.isEmpty() && (m_order.size() > kMemoryCountLimit || m_memoryCost > kMemoryCostLimit)) {
        const QString oldest = m_order.takeFirst();
        m_memoryCost -= decodedCost(m_memory.take(oldest));
    }
}

void MessagesMediaCache::resetForAccountChange()
{
    for (const Inflight &entry : std::as_const(m_inflight))
        entry.fence->active = false;
    m_inflight.clear();
    m_memory.clear();
    m_order.clear();
    m_memoryCost = 0;
    m_accountGeneration = QUuid::createUuid();
}

QCoro::Task<std::optional<QImage>> MessagesMediaCache::avatar(QUrl url)
{
    const QString key = RemoteImageSource::avatarKey(url);
    if (auto hit = cached(key))
        co_return hit;
    const QUuid generation = m_accountGeneration;
    QPointer<MessagesMediaCache> self(this);

    const auto joined = m_inflight.constFind(key);
    if (joined != m_inflight.constEnd() && joined->generation == generation) {
        const std::shared_ptr<Pending> pending = joined->pending;
        if (!pending->finished) {
            auto waiting = qCoro(pending.get(), &Pending::done);
            co_await waiting;
        }
        if (!self || self->m_accountGeneration != generation)
            co_return std::nullopt;
        co_return pending->result;
    }

    Inflight entry{QUuid::createUuid(), generation, std::make_shared<Fence>(), std::make_shared<Pending>()};
    m_inflight.insert(key, entry);
    ++m_fetches;
    auto fetching = fetchImage(url, kAvatarMaxPixel, kAvatarMaxBytes, entry.fence);
    const std::optional<QImage> image = co_await fetching;
    entry.pending->finish(image);
    if (!self || self->m_accountGeneration != generation)
        co_return std::nullopt;
    const auto current = self->m_inflight.constFind(key);
    if (current == self->m_inflight.constEnd() || current->id != entry.id)
        co_return std::nullopt;
    self->m_inflight.remove(key);
    if (image)
        self->store(*image, key);
    co_return image;
}

QCoro::Task<std::optional<QImage>> MessagesMediaCache::fetchImage(QUrl url, int maxPixel, qint64 maxBytes,
                                                                  std::shared_ptr<Fence> fence)
{
    if (!fence->active)
        co_return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        co_return std::nullopt;
    // A photo address is anyone's: no credentials go with it.
    UrlRequest request(url);
    request.timeoutSeconds = 45;
    auto downloading = BoundedHTTPTransport::data(request, maxBytes, maxBytes);
    const Result<BoundedHTTPResult> reply = co_await downloading;
    if (!reply || !fence->active || !reply->response.isSuccess())
        co_return std::nullopt;
    const QByteArray body = reply->data;
    auto decoding = awaitBackground([body, maxPixel] { return downsampled(body, maxPixel); });
    std::optional<QImage> image = co_await decoding;
    if (!fence->active)
        co_return std::nullopt;
    co_return image;
}

std::optional<QImage> MessagesMediaCache::downsampled(const QByteArray &bytes, int maxPixel)
{
    if (maxPixel < 32 || maxPixel > 2048)
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (!reader.canRead())
        return std::nullopt;
    const int count = reader.imageCount();
    // Single-picture formats report 0 or 1.
    if (count > 256)
        return std::nullopt;
    const QSize size = reader.size();
    if (!size.isValid() || size.width() < 1 || size.height() < 1 || size.width() > 32768 || size.height() > 32768
        || size.width() > 100000000 / size.height())
        return std::nullopt;
    reader.setAutoTransform(true);
    const int longer = std::max(size.width(), size.height());
    if (longer > maxPixel) {
        // Decoders that can scale while reading never hold the full picture.
        reader.setScaledSize(size.scaled(maxPixel, maxPixel, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    }
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    if (std::max(image.width(), image.height()) > maxPixel)
        image = image.scaled(maxPixel, maxPixel, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

qint64 MessagesMediaCache::decodedCost(const QImage &image)
{
    constexpr qint64 limit = 134217728;
    if (image.isNull())
        return 4;
    const qint64 pixels = qint64(std::max(1, image.width())) * qint64(std::max(1, image.height()));
    return std::min(limit, pixels * 4);
}

} // namespace qs

#include "MessagesMediaCache.moc"
