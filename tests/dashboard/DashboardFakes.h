#pragma once

// A flow service, cache and sync stand-in for the dashboard's operations:
// every request is recorded and its completion held until the test answers,
// so each interleaving is chosen by the test, not by timing.

#include "core/VeruRazaraz.h"
#include "dashboard/DashboardFlowOps.h"
#include "dashboard/DashboardModel.h"
#include "flow/FlowFileTransfer.h"

#include <QCoreApplication>

namespace qs::test {

struct FakeFlowBackend {
    using Done = DashboardFlowOps::Done;
    using FlowReply = DashboardFlowOps::FlowReply;

    QString account = QStringLiteral("user-1");
    QList<SavedFlow> saved;
    QList<std::optional<QString>> savedFor;
    QList<Done> saveDone;
    QList<SavedFlow> fetched;
    QList<FlowReply> fetchDone;
    QList<std::pair<QUuid, QString>> fetchedById;
    QList<FlowReply> fetchByIdDone;
    QList<SavedFlow> hydrated;
    QList<std::function<void(Result<SavedFlow>)>> hydrateDone;
    QList<SavedFlow> deleted;
    QList<Done> deleteDone;
    QStringList shareRequests;
    QList<std::function<void(std::optional<QString>, std::optional<QString>)>> shareDone;
    QStringList joinRequests;
    QList<std::function<void(Result<FlowJoinReceipt>)>> joinDone;
    QList<std::function<void(std::optional<bool>)>> listHoldsDone;
    QSet<QUuid> cached;
    QList<std::pair<QUuid, std::optional<QString>>> offlineActions;
    // Answers a held posts fetch (no message).
    QList<std::function<void(std::optional<QList<TeamPost>>)>> postsDone;
    bool canUpload = true;
    bool syncing = false;
    QList<std::function<void()>> syncDone;
    // Writes run at once on the test thread unless held here.
    QList<std::function<void()>> heldBackground;
    bool holdBackground = false;

    DashboardFlowOps::Services services()
    {
        DashboardFlowOps::Services s;
        s.contentActionAccountID = [this] { return account; };
        s.currentUserDisplayName = [] { return QStringLiteral("Dana"); };
        s.saveFlow = [this](const SavedFlow &f, std::optional<QString> expected, Done done) {
            saved.append(f);
            savedFor.append(expected);
            saveDone.append(std::move(done));
        };
        s.fetchFlow = [this](const SavedFlow &f, FlowReply reply) {
            fetched.append(f);
            fetchDone.append(std::move(reply));
        };
        s.fetchFlowById = [this](const QUuid &id, const QString &owner, FlowReply reply) {
            fetchedById.append({id, owner});
            fetchByIdDone.append(std::move(reply));
        };
        s.hydrate = [this](const SavedFlow &f, const QString &, std::function<void(Result<SavedFlow>)> done) {
            hydrated.append(f);
            hydrateDone.append(std::move(done));
        };
        s.deleteFlow = [this](const SavedFlow &f, Done done) {
            deleted.append(f);
            deleteDone.append(std::move(done));
        };
        s.generateShareCode = [this](const QString &id, std::function<void(std::optional<QString>, std::optional<QString>)> done) {
            shareRequests.append(id);
            shareDone.append(std::move(done));
        };
        s.joinFlow = [this](const QString &code, std::function<void(Result<FlowJoinReceipt>)> done) {
            joinRequests.append(code);
            joinDone.append(std::move(done));
        };
        s.readFlowFile = [](const QString &path) { return VeruRazaraz::shared().importFlow(path); };
        s.flowListHolds = [this](const QUuid &, std::function<void(std::optional<bool>)> done) {
            listHoldsDone.append(std::move(done));
        };
        s.cacheHolds = [this](const QUuid &id) { return cached.contains(id); };
        s.writeFlowFile = [](const SavedFlow &f, const QString &path) { return FlowFileTransfer::exportFlow(f, path); };
        s.background = [this](std::function<void()> work) {
            if (holdBackground)
                heldBackground.append(std::move(work));
            else
                work();
        };
        s.canUpload = [this] { return canUpload; };
        s.syncPendingFlows = [this](std::function<void()> done) { syncDone.append(std::move(done)); };
        s.isSyncing = [this] { return syncing; };
        s.fetchTeamPosts = [this](dashboard::TeamPostsCompletion done) {
            postsDone.append([done](std::optional<QList<TeamPost>> posts) { done(std::move(posts), std::nullopt); });
        };
        s.scheduleOfflineAction = [this](const QUuid &id, const std::optional<QString> &code) {
            offlineActions.append({id, code});
        };
        return s;
    }
};

// Lets queued main-thread work run.
inline void settle()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

} // namespace qs::test
