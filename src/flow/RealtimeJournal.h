#pragma once

#include "core/SavedFlow.h"
#include "flow/CollabKit.h"
#include "platform/Result.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace qs {

// The recovery journal of one account's session of one shared flow: every
// write the server has not acknowledged, the writer's identity and the
// protected recovery copy. Written before each send; read back when the
// flow's room is joined again.
struct RealtimeJournal {
    int version = 2;
    QString userId;
    QString flowId;
    QString writerId;
    qint64 nextMutationSeq = 1;
    QList<QueuedDelta> pendingDeltas;
    QList<InFlightDelta> inFlightDeltas;
    std::optional<InFlightDeltaMutation> inFlightDeltaMutation;
    std::optional<SavedFlow> pendingFullUpdate;
    std::optional<qint64> pendingFullUpdateBaseRev;
    std::optional<InFlightFullUpdate> inFlightFullUpdate;
    bool pendingFullUpdateIncludesSpeechDoc = false;
    bool pendingFullUpdateIncludesFlowData = false;
    std::optional<SavedFlow> recoveryFlow;
    std::optional<QString> conflictReason;
    QDateTime updatedAt;

    QByteArray encode() const;
    // Refuses anything outside the journal's bounds, and in-flight
    // bookkeeping that does not add up.
    static Result<RealtimeJournal> decode(QByteArrayView bytes);

    bool containsOutstandingWrites() const;
    // The in-flight deltas by op id, when the journal keeps every bound.
    std::optional<QHash<QString, InFlightDelta>> inFlightIndex() const;
};

namespace RealtimeJournalLimits {
inline constexpr int kMaxPendingDeltas = 20'000;
inline constexpr int kMaxInFlightDeltas = 500;
inline constexpr int kMaxIdBytes = 512;
inline constexpr int kMaxConflictReasonBytes = 1024;
inline constexpr qint64 kMaxTextBudget = 50'331'648;
inline constexpr qint64 kMaxFileBytes = 67'108'864;
inline constexpr qint64 kExpirySeconds = 30LL * 24 * 3600;
} // namespace RealtimeJournalLimits

} // namespace qs
