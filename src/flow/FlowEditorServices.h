#pragma once

#include "core/SavedFlow.h"

#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace qs {

// What the flow editor asks of the rest of the application: the flow
// service, the local cache's pending flag, reachability and the live
// collaboration session. live() wires the real services; a test replaces
// the entries it needs to hold or fail.
struct FlowEditorServices {
    using SaveCompletion = std::function<void(bool success, std::optional<QString> message)>;
    using FetchCompletion = std::function<void(std::optional<SavedFlow> flow, std::optional<QString> message)>;

    // Completions may run on any thread.
    std::function<void(const SavedFlow &, std::optional<QString> expectedAccount, bool structuralEdit,
                       SaveCompletion)>
        saveFlow;
    // A private flow's latest copy (the cached copy may answer).
    std::function<void(const SavedFlow &, FetchCompletion)> fetchFlow;
    // A shared flow over plain requests, no cache fallback.
    std::function<void(const SavedFlow &, FetchCompletion)> fetchSharedFlow;
    std::function<bool(const QUuid &)> isFlowPendingSync;
    std::function<std::optional<QString>()> visibleAccountID;
    std::function<bool()> isOfflineMode;
    std::function<bool()> isOnline;
    std::function<QString()> currentUserDisplayName;
    std::function<std::optional<QString>()> currentUserEmail;

    // The live collaboration session of shared flows.
    std::function<void()> connect;
    std::function<void(const SavedFlow &, const QString &userName)> join;
    std::function<bool()> isConnectedAndJoined;
    std::function<bool()> hasPendingWrites;
    std::function<void()> requestCanonicalState;
    std::function<void(const SavedFlow &)> queueWholeFlowUpdate;
    // Sends what is queued and writes the recovery journal.
    std::function<void()> flushPendingWrites;
    // Waits for the flow's writes to be acknowledged (at most `timeout`
    // seconds), then runs the completion on the main thread.
    std::function<void(const QUuid &flowID, double timeout, std::function<void()>)> drainPendingWrites;
    std::function<void(const QUuid &flowID)> endSession;
    // Whether this user's role in the room may edit (a missing entry: yes).
    std::function<bool()> canEdit;
    // Whether the flow has a joined room right now (the realtime registry).
    std::function<bool(const QUuid &flowID)> isRealtimeActive;
    // The change of this revision is now on screen.
    std::function<void(qint64 revision)> markMutationVisible;
    // One cell of the flow as a delta, with the flow's revision and grid shape.
    std::function<void(const SavedFlow &, int row, int col, const QString &text)> sendCellDelta;
    // The whole flow without its speech document (rows added or removed).
    std::function<void(const SavedFlow &)> queueStructuralUpdate;
    std::function<void()> triggerManualSync;

    // The local cache alone: `done(true)` once the write reached the disk
    // (a ticket came back). Main thread.
    std::function<void(const SavedFlow &, std::optional<QString> expectedAccount, bool structuralEdit,
                       std::function<void(bool written)> done)>
        saveFlowLocally;
    std::function<bool(const QString &accountID)> isActiveUser;
    // The signed-in user's id from the stored session.
    std::function<std::optional<QString>()> signedInUserID;

    static FlowEditorServices live();
};

} // namespace qs
