#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace qs {

// The scout's small per-account cache kept in the settings: one blob per
// account under "quillstone.vizizoVora.scout.cache.<scope>" and an index of
// them. Every malformed piece is removed, never reported.
class VizizoVoraScout {
public:
    struct IndexEntry {
        QString scope;
        qint64 byteCount = 0;
        double savedAt = 0;    // seconds since 2001-01-01
        double lastAccess = 0; // seconds since 2001-01-01
    };

    static inline const QString kIndexKey = QStringLiteral("quillstone.vizizoVora.scout.cacheIndex.v1");
    static constexpr qint64 kMaxIndexBytes = 32768;
    static constexpr qint64 kMaxBlobBytes = 491520;
    static constexpr int kMaxRetainedEntries = 8;

    // First 16 bytes of SHA-256, as 32 lower-case hex digits.
    static QString safeKey(const QString &text);
    static QString cacheKey(const QString &scope);

    static QList<IndexEntry> readIndex();
    // Keeps fresh, well-formed, distinct rows whose blob exists; removes the
    // blobs of every dropped row.
    static QList<IndexEntry> pruneIndex(const QList<IndexEntry> &entries);
    static void writeIndex(const QList<IndexEntry> &entries);
    static void removeCache(const QString &uid);

    VizizoVoraScout() = delete;
};

} // namespace qs
