#include "QuitDurability.h"

#include "core/LocalCacheManager.h"
#include "core/SyncManager.h"
#include "core/VeruRazaraz.h"
#include "flow/ActiveFlowSessionCoordinator.h"
#include "flow/CollaborationSessionAccess.h"
#include "flow/FlowCollaborationManager.h"
#include "flow/FlowGridFlushCoordinator.h"
#include "flow/SpeechDraftCaptureCoordinator.h"
#include "messages/MessagesStore.h"
#include "platform/Dispatch.h"
#include "richtext/PasteOptionsTextEditor.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QPointer>
#include <QTimer>

namespace qs {

QuitFailure QuitFailure::prepDocuments()
{
    return {QStringLiteral("Quillstone couldn't save an open prep document"),
            QStringLiteral("The app stayed open so your newest document edits were not discarded. Check the "
                           "linked file and free disk space, then try quitting again.")};
}

QuitFailure QuitFailure::nearbyFlow()
{
    return {QStringLiteral("Quillstone couldn't save your Nearby Ziri"),
            QStringLiteral("The app stayed open so your work was not lost. Check free disk space, then try "
                           "quitting again.")};
}

QuitFailure QuitFailure::messages()
{
    return {QStringLiteral("Quillstone couldn't save pending Messages"),
            QStringLiteral("The app stayed open so queued messages and recent conversation state were not "
                           "discarded. Check free disk space, then try quitting again.")};
}

QuitFailure QuitFailure::finalSpeechDocument()
{
    return {QStringLiteral("Quillstone couldn't prepare your final speech document"),
            QStringLiteral("The app stayed open so the newest speech edits were not discarded. Try again after "
                           "other document processing finishes.")};
}

QuitFailure QuitFailure::finalFlowLocalSave()
{
    return {QStringLiteral("Quillstone couldn't save your final flow edits"),
            QStringLiteral("The app stayed open so your work was not lost. Check that this computer has free "
                           "disk space, then try quitting again.")};
}

namespace {

QCoro::Task<bool> succeedAtOnce()
{
    co_return true;
}

QCoro::Task<void> syncSavedFlow(QPointer<QObject> context, SavedFlow saved, FlowCacheTicket ticket,
                                std::function<void()> done)
{
    auto loading = LocalCacheManager::shared().loadLocalFlowAsync(saved.id, ticket.accountID);
    const std::optional<SavedFlow> loaded = co_await loading;
    const SavedFlow toSend = loaded.value_or(saved);
    VeruRazaraz::shared().syncFlowToBackend(
        toSend, ticket, [context, toSend, ticket, done](bool success, std::optional<QString>) {
            dispatch::toMain(context.data(), [toSend, ticket, success, done]() -> void {
                if (!success) {
                    done();
                    return;
                }
                [](SavedFlow sent, FlowCacheTicket sentTicket, std::function<void()> finished) -> QCoro::Task<void> {
                    auto marking = LocalCacheManager::shared().markFlowAsSyncedAsync(
                        sentTicket, QDateTime::currentDateTimeUtc(), sent.flowData, sent);
                    co_await marking;
                    finished();
                }(toSend, ticket, done);
            });
        });
}

} // namespace

QuitEnvironment QuitEnvironment::standard(QObject *context)
{
    QPointer<QObject> guard(context);
    QuitEnvironment env;
    env.flushEditors = [] {
        PasteOptionsTextEditor::flushPendingEditors();
        FlowGridFlushCoordinator::shared().flushNow();
    };
    env.captureSoloFlow = []() -> std::optional<QuitFlowSnapshot> {
        auto solo = ActiveFlowSessionCoordinator::shared().captureSoloFlow();
        if (!solo)
            return std::nullopt;
        return QuitFlowSnapshot{solo->flow, solo->structuralEdit};
    };
    // The flow editor's nearby session is wired in when the editor exists;
    // until then there is never a plan.
    env.captureNearbyPlan = [] { return std::optional<QuitNearbyPlan>(); };
    env.nearbyOwnsPlan = [](const QuitNearbyPlan &) { return false; };
    env.nearbyIsConnected = [] { return false; };
    env.nearbyForceStop = [] {};
    env.finishNearby = [](const QuitNearbyPlan &, double, std::function<void()>) { return false; };
    env.prepareCollaborationForClose = [] {};
    env.collaborationNeedsDrain = [] {
        if (sharedCollaborationManager().hasPendingWrites())
            return true;
        const auto shared = ActiveFlowSessionCoordinator::shared().captureCollaborativeFlow();
        return shared && SpeechDraftCaptureCoordinator::shared().hasUnflushedDraft(shared->id);
    };
    env.drainCollaboration = [](double timeoutSeconds, std::function<void()> completion) {
        sharedCollaborationManager().drainActivePendingWrites(timeoutSeconds, std::move(completion));
    };
    env.prepDocumentFlushes = [] { return QList<std::function<QCoro::Task<bool>()>>(); };
    env.messagesPending = [] { return MessagesStore::shared().hasPendingPersistence(); };
    env.flushMessages = [] { return MessagesStore::shared().flushForTermination(); };
    env.captureSpeechDraft = [](QUuid flowID) {
        return SpeechDraftCaptureCoordinator::shared().captureLatestDraftLocally(flowID);
    };
    env.saveLocally = [](SavedFlow flow, bool structuralEdit) {
        return LocalCacheManager::shared().saveFlowLocallyWithTicket(std::move(flow), std::nullopt, structuralEdit);
    };
    env.backendReachable = [] { return !VeruRazaraz::shared().isOfflineMode() && SyncManager::shared().isOnline(); };
    env.syncToBackend = [guard](SavedFlow flow, FlowCacheTicket ticket, std::function<void()> done) {
        syncSavedFlow(guard, std::move(flow), std::move(ticket), std::move(done));
    };
    env.schedule = [guard](int ms, std::function<void()> work) { QTimer::singleShot(ms, guard.data(), std::move(work)); };
    env.reply = [](bool allow) {
        if (allow)
            QCoreApplication::quit();
    };
    env.showAlert = [](const QuitFailure &failure) { qWarning().noquote() << failure.message << "-" << failure.informative; };
    return env;
}

QuitCoordinator::QuitCoordinator(QuitEnvironment environment, QObject *parent)
    : QObject(parent)
    , m_env(std::make_shared<const QuitEnvironment>(std::move(environment)))
{
}

QuitCoordinator::Capture QuitCoordinator::capture()
{
    const QuitEnvironment &env = *m_env;
    Capture captured;
    env.flushEditors();
    const std::optional<QuitFlowSnapshot> solo = env.captureSoloFlow();
    const std::optional<QuitNearbyPlan> plan = env.captureNearbyPlan();
    env.prepareCollaborationForClose();
    captured.collaborationNeedsDrain = env.collaborationNeedsDrain();
    captured.prepDocuments = env.prepDocumentFlushes();
    captured.messagesPending = env.messagesPending();

    // Only a connected nearby session finishes through the nearby step; one
    // that is owned but not connected is stopped here.
    bool planIsLive = false;
    if (plan && env.nearbyOwnsPlan(*plan)) {
        if (env.nearbyIsConnected())
            planIsLive = true;
        else
            env.nearbyForceStop();
    }
    if (planIsLive && plan->snapshot) {
        captured.nearbyPlan = plan;
        captured.nearbyFlowSnapshot = plan->snapshot;
    } else if (planIsLive) {
        // A live plan without its flow still goes to the nearby step, which
        // refuses the quit rather than dropping the session's work.
        captured.nearbyPlan = plan;
    }

    // The final flow is chosen after the nearby step: a session that is not
    // live saves nothing itself, so its flow is saved here as a required step.
    if (captured.nearbyPlan) {
        if (solo && solo->flow.id != captured.nearbyPlan->localFlowID)
            captured.finalFlow = solo;
    } else if (plan && plan->snapshot && (!solo || solo->flow.id == plan->localFlowID)) {
        captured.finalFlow = plan->snapshot;
        captured.finalFlowFromEditor = false;
    } else {
        captured.finalFlow = solo;
    }
    return captured;
}

QuitCoordinator::Reply QuitCoordinator::requestQuit()
{
    if (m_inProgress)
        return Reply::Ignored;

    Capture captured = capture();
    if (captured.prepDocuments.isEmpty() && !captured.collaborationNeedsDrain && !captured.finalFlow
        && !captured.messagesPending && !captured.nearbyPlan)
        return Reply::TerminateNow;

    const bool syncsToBackend = captured.finalFlow && m_env->backendReachable();
    int operations = 0;
    int required = 0;
    if (!captured.prepDocuments.isEmpty()) {
        ++operations;
        ++required;
    }
    if (captured.collaborationNeedsDrain)
        ++operations;
    if (captured.finalFlow) {
        ++operations;
        ++required;
    }
    if (syncsToBackend)
        ++operations;
    if (captured.messagesPending) {
        ++operations;
        ++required;
    }
    if (captured.nearbyPlan) {
        operations += 2;
        ++required;
    }

    m_inProgress = true;
    QPointer<QuitCoordinator> self(this);
    auto env = m_env;
    auto gate = std::make_shared<FlowTerminationReplyGate>(operations, required, [self, env](bool allow) {
        if (self) {
            // A refused quit leaves the application running; the next
            // request starts over with a new gate.
            self->m_inProgress = allow;
            emit self->quitAnswered(allow);
        }
        env->reply(allow);
    });
    m_gate = gate;
    env->schedule(hardDeadlineMs, [gate] { gate->hardDeadlineReached(); });
    env->schedule(0, [env, captured = std::move(captured), syncsToBackend, gate]() mutable {
        startOperations(env, std::move(captured), syncsToBackend, gate);
    });
    return Reply::TerminateLater;
}

void QuitCoordinator::fail(const Env &env, const Gate &gate, const QuitFailure &failure)
{
    gate->replyOnce(false);
    // Shown even when the gate had already answered: the user must learn
    // that this work did not reach disk.
    env->showAlert(failure);
}

void QuitCoordinator::startOperations(Env env, Capture captured, bool finalFlowSyncsToBackend, Gate gate)
{
    if (!captured.prepDocuments.isEmpty())
        prepDocumentsOperation(env, captured.prepDocuments, gate);
    if (captured.collaborationNeedsDrain)
        env->drainCollaboration(finishTimeoutSeconds, [env, gate] {
            env->schedule(0, [gate] { gate->operationFinished(); });
        });
    if (captured.nearbyPlan) {
        if (captured.nearbyFlowSnapshot)
            nearbyFlowOperation(env, *captured.nearbyPlan, *captured.nearbyFlowSnapshot, gate);
        else
            fail(env, gate, QuitFailure::nearbyFlow());
    }
    if (captured.messagesPending)
        messagesOperation(env, gate);
    if (captured.finalFlow)
        finalFlowOperation(env, *captured.finalFlow, captured.finalFlowFromEditor, finalFlowSyncsToBackend, gate);
}

QCoro::Task<void> QuitCoordinator::prepDocumentsOperation(Env env, QList<std::function<QCoro::Task<bool>()>> flushes,
                                                          Gate gate)
{
    bool allFlushed = true;
    // Every document is flushed, also after one has failed.
    for (const auto &flush : flushes) {
        auto flushing = flush();
        const bool ok = co_await flushing;
        allFlushed = allFlushed && ok;
    }
    gate->localDurabilityFinished(allFlushed);
    if (!allFlushed)
        env->showAlert(QuitFailure::prepDocuments());
}

QCoro::Task<void> QuitCoordinator::nearbyFlowOperation(Env env, QuitNearbyPlan plan, QuitFlowSnapshot snapshot,
                                                       Gate gate)
{
    auto saving = env->saveLocally(snapshot.flow, snapshot.structuralEdit);
    const std::optional<FlowCacheTicket> ticket = co_await saving;
    if (!ticket) {
        fail(env, gate, QuitFailure::nearbyFlow());
        co_return;
    }
    if (gate->hasReplied())
        co_return;
    gate->localDurabilityFinished(true);
    if (gate->hasReplied())
        co_return;
    if (!env->finishNearby(plan, finishTimeoutSeconds, [gate] { gate->operationFinished(); }))
        gate->operationFinished();
}

QCoro::Task<void> QuitCoordinator::messagesOperation(Env env, Gate gate)
{
    auto flushing = env->flushMessages();
    const bool ok = co_await flushing;
    gate->localDurabilityFinished(ok);
    if (!ok)
        env->showAlert(QuitFailure::messages());
}

QCoro::Task<void> QuitCoordinator::finalFlowOperation(Env env, QuitFlowSnapshot finalFlow, bool fromEditor,
                                                      bool syncsToBackend, Gate gate)
{
    auto capturing = env->captureSpeechDraft(finalFlow.flow.id);
    const SpeechDraftCaptureOutcome outcome = co_await capturing;
    if (outcome == SpeechDraftCaptureOutcome::Failed) {
        fail(env, gate, QuitFailure::finalSpeechDocument());
        co_return;
    }
    // Taken again so a draft captured just now is part of what is saved.
    QuitFlowSnapshot toSave = finalFlow;
    if (fromEditor) {
        if (auto again = env->captureSoloFlow())
            toSave = *again;
    }
    auto saving = env->saveLocally(toSave.flow, toSave.structuralEdit);
    const std::optional<FlowCacheTicket> ticket = co_await saving;
    if (!ticket) {
        fail(env, gate, QuitFailure::finalFlowLocalSave());
        co_return;
    }
    if (gate->hasReplied())
        co_return;
    gate->localDurabilityFinished(true);
    if (syncsToBackend && !gate->hasReplied())
        env->syncToBackend(toSave.flow, *ticket, [gate] { gate->operationFinished(); });
}

} // namespace qs
