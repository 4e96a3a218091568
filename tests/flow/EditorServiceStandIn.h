#pragma once

#include "flow/FlowEditorServices.h"

#include <QCoreApplication>
#include <QList>
#include <QString>

#include <optional>

namespace qs::test {

// The flow service as the editor sees it: saves and fetches are held until
// the test answers them, so every "while a save is in flight" is exact. The
// local-only write of a nearby safety copy is held in `saves` as well.
struct ServiceStandIn {
    struct HeldSave {
        SavedFlow flow;
        std::optional<QString> account;
        bool structural = false;
        FlowEditorServices::SaveCompletion completion;
        bool localOnly = false;
    };
    struct SentDelta {
        int row = 0;
        int col = 0;
        QString text;
        bool operator==(const SentDelta &) const = default;
    };
    QList<HeldSave> saves;
    QList<FlowEditorServices::FetchCompletion> heldFetches;
    QList<FlowEditorServices::FetchCompletion> heldSharedFetches;
    int fetches = 0;
    int sharedFetches = 0;
    int canonicalRequests = 0;
    int joins = 0;
    int queuedUpdates = 0;
    int structuralUpdates = 0;
    int manualSyncs = 0;
    bool pendingInCache = false;
    bool offlineMode = false;
    bool online = true;
    bool connectedAndJoined = false;
    bool pendingWrites = false;
    bool canEdit = true;
    bool realtimeActive = false;
    bool activeUser = true;
    std::optional<QString> signedInUser = QStringLiteral("user-1");
    QList<qint64> markedVisible;
    QList<SentDelta> sentDeltas;
    QList<QUuid> endedSessions;

    FlowEditorServices services()
    {
        FlowEditorServices s;
        s.saveFlow = [this](const SavedFlow &flow, std::optional<QString> account, bool structural,
                            FlowEditorServices::SaveCompletion completion) {
            saves.append({flow, account, structural, std::move(completion), false});
        };
        s.saveFlowLocally = [this](const SavedFlow &flow, std::optional<QString> account, bool structural,
                                   std::function<void(bool)> done) {
            saves.append({flow, account, structural,
                          [done](bool ok, std::optional<QString>) { done(ok); }, true});
        };
        s.fetchFlow = [this](const SavedFlow &, FlowEditorServices::FetchCompletion completion) {
            ++fetches;
            heldFetches.append(std::move(completion));
        };
        s.fetchSharedFlow = [this](const SavedFlow &, FlowEditorServices::FetchCompletion completion) {
            ++sharedFetches;
            heldSharedFetches.append(std::move(completion));
        };
        s.isFlowPendingSync = [this](const QUuid &) { return pendingInCache; };
        s.visibleAccountID = [] { return std::optional<QString>(QStringLiteral("account-a")); };
        s.isActiveUser = [this](const QString &) { return activeUser; };
        s.signedInUserID = [this] { return signedInUser; };
        s.isOfflineMode = [this] { return offlineMode; };
        s.isOnline = [this] { return online; };
        s.currentUserDisplayName = [] { return QStringLiteral("Debater"); };
        s.currentUserEmail = [] { return std::optional<QString>(QStringLiteral("debater@example.org")); };
        s.connect = [] {};
        s.join = [this](const SavedFlow &, const QString &) { ++joins; };
        s.isConnectedAndJoined = [this] { return connectedAndJoined; };
        s.hasPendingWrites = [this] { return pendingWrites; };
        s.requestCanonicalState = [this] { ++canonicalRequests; };
        s.queueWholeFlowUpdate = [this](const SavedFlow &) { ++queuedUpdates; };
        s.queueStructuralUpdate = [this](const SavedFlow &) { ++structuralUpdates; };
        s.sendCellDelta = [this](const SavedFlow &, int row, int col, const QString &text) {
            sentDeltas.append({row, col, text});
        };
        s.flushPendingWrites = [] {};
        s.drainPendingWrites = [](const QUuid &, double, std::function<void()> completion) { completion(); };
        s.endSession = [this](const QUuid &id) { endedSessions.append(id); };
        s.canEdit = [this] { return canEdit; };
        s.isRealtimeActive = [this](const QUuid &) { return realtimeActive; };
        s.markMutationVisible = [this](qint64 revision) { markedVisible.append(revision); };
        s.triggerManualSync = [this] { ++manualSyncs; };
        return s;
    }

    // Answers the oldest held save; its completion hops to the main thread.
    void answer(bool ok, std::optional<QString> message = std::nullopt)
    {
        auto save = saves.takeFirst();
        save.completion(ok, message);
        QCoreApplication::processEvents();
    }

    // Answers the oldest held private fetch.
    void answerFetch(std::optional<SavedFlow> flow, std::optional<QString> message = std::nullopt)
    {
        auto completion = heldFetches.takeFirst();
        completion(std::move(flow), std::move(message));
        QCoreApplication::processEvents();
    }

    void answerSharedFetch(std::optional<SavedFlow> flow, std::optional<QString> message = std::nullopt)
    {
        auto completion = heldSharedFetches.takeFirst();
        completion(std::move(flow), std::move(message));
        QCoreApplication::processEvents();
    }
};

} // namespace qs::test
