#pragma once

#include "core/SavedFlow.h"
#include "platform/Result.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <boost/json.hpp>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace qs {

// The flow cache's ledger ("cache_metadata.json"): one status per cached
// flow, the last sign-in time and the profile shown while offline. Dates are
// seconds since 2001-01-01 on disk.
struct CacheMetadata {
    static constexpr qsizetype kMaxStatuses = 20000;
    static constexpr qint64 kMaxFileBytes = 16777216;
    static constexpr qint64 kMaxServerRev = 10000000;

    // A date further than 1e10 s from 1970, or not finite, is dropped.
    static std::optional<QDateTime> safeDate(const std::optional<QDateTime> &date);
    static std::optional<QDateTime> safeReferenceSeconds(double seconds);
    // The earliest date the ledger knows: the fallback of a missing
    // modification time.
    static QDateTime distantPast();
    static std::optional<qint64> boundedServerRev(std::optional<qint64> rev);
    static std::optional<QString> capped(const std::optional<QString> &text, qsizetype characters);

    struct FlowListProjection {
        QString name;
        QString format;
        QDateTime dateCreated;
        QDateTime lastModified;
        bool isShared = false;
        QString owner;
        std::optional<QString> ownerDisplayName;
        std::optional<QString> ownerID;
        std::optional<QString> accessType;
        QString status;
        std::optional<QString> side;
        std::optional<QString> startsFirst;
        std::optional<qint64> rev;
        std::optional<QString> generationID;

        bool operator==(const FlowListProjection &) const = default;

        // The summary of `flow` with the list's text cuts.
        static FlowListProjection fromFlow(const SavedFlow &flow);
        // A list summary: empty grid, contentOmitted set.
        SavedFlow savedFlow(const QUuid &id) const;
        // The same, with `idText` the id's canonical upper-case text (a
        // ledger key), so that it is not formatted again.
        SavedFlow savedFlow(const QUuid &id, const QString &idText) const;

        static FlowListProjection decode(const boost::json::value &value, const QString &path);
        boost::json::object encode() const;

        // The last row savedFlow() built, handed out again as a copy (its
        // strings shared) while asked for the same id, so that listing the
        // cache does not build every row anew. A projection is never changed
        // in place, so the row stays right. Not part of the value: a copy
        // starts empty and comparisons ignore it. Used on the ledger's queue.
        class RowMemo {
        public:
            RowMemo() = default;
            RowMemo(const RowMemo &) {}
            RowMemo(RowMemo &&) noexcept = default;
            RowMemo &operator=(const RowMemo &)
            {
                row.reset();
                return *this;
            }
            RowMemo &operator=(RowMemo &&) noexcept = default;
            bool operator==(const RowMemo &) const { return true; }

            std::shared_ptr<const SavedFlow> row;
        };
        mutable RowMemo rowMemo;
    };

    struct FlowSyncStatus {
        bool isSynced = false;
        std::optional<QDateTime> lastSyncedTimestamp;
        QDateTime lastModifiedTimestamp = distantPast();
        bool isDeleted = false;
        quint64 generation = 0;
        std::optional<QString> deletionOwnerID;
        std::optional<QString> deletionServerGenerationID;
        std::optional<QString> payloadDigest;
        std::optional<QString> serverGenerationID;
        std::optional<qint64> serverRev;
        bool hasStructuralEdits = false;
        std::optional<FlowListProjection> listProjection;

        bool operator==(const FlowSyncStatus &) const = default;

        // Pending upload or pending deletion.
        bool needsWork() const { return !isSynced || isDeleted; }
        bool isPending() const { return !isSynced && !isDeleted; }

        // Builds a status with the reader's limits; a missing or unsafe
        // modification time becomes now.
        static FlowSyncStatus make(bool isSynced, std::optional<QDateTime> lastSyncedTimestamp,
                                   std::optional<QDateTime> lastModifiedTimestamp, bool isDeleted,
                                   quint64 generation, std::optional<QString> deletionOwnerID,
                                   std::optional<QString> deletionServerGenerationID,
                                   std::optional<QString> payloadDigest, std::optional<QString> serverGenerationID,
                                   std::optional<qint64> serverRev, bool hasStructuralEdits,
                                   std::optional<FlowListProjection> listProjection);

        static FlowSyncStatus decode(const boost::json::value &value, const QString &path);
        boost::json::object encode() const;
    };

    struct CachedUserProfile {
        std::optional<QString> displayName;
        std::optional<QString> photoUrl;
        std::optional<QString> email;
        QDateTime cachedAt;

        bool operator==(const CachedUserProfile &) const = default;

        // Cuts 512 / 2048 / 512 characters; an unsafe or missing date is now.
        static CachedUserProfile make(std::optional<QString> displayName, std::optional<QString> photoUrl,
                                      std::optional<QString> email, std::optional<QDateTime> cachedAt);
        static CachedUserProfile decode(const boost::json::value &value, const QString &path);
        boost::json::object encode() const;
    };

    // Each status's encoded bytes as last written, reused by encodedBytes()
    // while that status is unchanged, so that a save encodes the entry it
    // changed and not the whole ledger. Not part of the value: a copy starts
    // empty and comparisons ignore it.
    class EncodedStatusMemo {
    public:
        EncodedStatusMemo() = default;
        EncodedStatusMemo(const EncodedStatusMemo &) {}
        EncodedStatusMemo(EncodedStatusMemo &&) noexcept = default;
        EncodedStatusMemo &operator=(const EncodedStatusMemo &)
        {
            entries.clear();
            lastOutput.clear();
            return *this;
        }
        EncodedStatusMemo &operator=(EncodedStatusMemo &&) noexcept = default;
        bool operator==(const EncodedStatusMemo &) const { return true; }

        // One per status, in the table's order at the last call, with where
        // its `"key":{...}` stands in lastOutput.
        struct Entry {
            QString key;
            FlowSyncStatus status;
            qsizetype offset = 0;
            qsizetype length = 0;
        };
        std::vector<Entry> entries;
        QByteArray lastOutput;
    };

    using FlowSyncStatusTable = QHash<QString, FlowSyncStatus>;
    // Keyed by the flow id's canonical upper-case text.
    FlowSyncStatusTable flowSyncStatus;
    std::optional<QDateTime> lastAuthTimestamp;
    std::optional<CachedUserProfile> cachedUserProfile;

    bool operator==(const CacheMetadata &) const = default;

    static QString key(const QUuid &id);
    FlowSyncStatus *status(const QUuid &id);
    const FlowSyncStatus *status(const QUuid &id) const;

    // At most 20000 statuses survive, work first, then the most recently
    // modified. Keys are UUIDs of either case and are stored in canonical
    // upper case, so that lookups and the file names built from them agree
    // on a case-sensitive file system; a later duplicate of the same UUID is
    // dropped.
    static Result<CacheMetadata> decode(QByteArrayView bytes);
    static CacheMetadata decodeOrThrow(const boost::json::value &value);
    boost::json::object encode() const;
    // writeCompact(encode()), byte for byte.
    QByteArray encodedBytes() const;

    mutable EncodedStatusMemo encodedStatusMemo;
};

} // namespace qs
