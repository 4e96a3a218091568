#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QUrl>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <memory>
#include <optional>

namespace qs {

// The one cache of remote pictures: people's photos as small thumbnails,
// kept in a bounded memory cache. Concurrent requests for one picture share
// one fetch; the full-size picture is never decoded; every read is bounded
// by bytes and every decode by pixels; an account switch drops everything,
// including fetches still running, so pictures of a previous account never
// show. Failures are silent: an answer is an image or nothing. Main thread.
class MessagesMediaCache : public QObject {
    Q_OBJECT
public:
    static constexpr int kMemoryCountLimit = 260;
    static constexpr qint64 kMemoryCostLimit = 100663296;
    static constexpr int kAvatarMaxPixel = 512;
    static constexpr qint64 kAvatarMaxBytes = 8388608;

    static MessagesMediaCache &shared();
    explicit MessagesMediaCache(QObject *parent = nullptr);

    std::optional<QImage> cached(const QString &key) const;
    QCoro::Task<std::optional<QImage>> avatar(QUrl url);
    void resetForAccountChange();

    // A thumbnail of at most `maxPixel` on its longer side, or nothing:
    // the picture's header is checked before anything is decoded.
    static std::optional<QImage> downsampled(const QByteArray &bytes, int maxPixel);
    // Four bytes a pixel, at most 128 MiB.
    static qint64 decodedCost(const QImage &image);

    int memoryCount() const { return int(m_order.size()); }
    int fetchCount() const { return m_fetches; }

private:
    struct Fence {
        std::atomic<bool> active{true};
    };
    class Pending;
    struct Inflight {
        QUuid id;
        QUuid generation;
        std::shared_ptr<Fence> fence;
        std::shared_ptr<Pending> pending;
    };

    static QCoro::Task<std::optional<QImage>> fetchImage(QUrl url, int maxPixel, qint64 maxBytes,
                                                         std::shared_ptr<Fence> fence);
    void store(const QImage &image, const QString &key);

    QHash<QString, QImage> m_memory;
    QList<QString> m_order; // least recently stored first
    qint64 m_memoryCost = 0;
    QHash<QString, Inflight> m_inflight;
    QUuid m_accountGeneration = QUuid::createUuid();
    int m_fetches = 0;
};

} // namespace qs
