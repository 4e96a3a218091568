#pragma once

#include "app/FlowTerminationReplyGate.h"
#include "core/FlowCacheTicket.h"
#include "core/SavedFlow.h"
#include "flow/SpeechDraftCaptureOutcome.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace qs {

struct QuitFlowSnapshot {
    SavedFlow flow;
    bool structuralEdit = false;
};

// What quitting needs of the editor's nearby flow session: who owns it,
// which local flow it belongs to, and the flow to save (a host's flow as
// shown, a guest's own flow from before joining).
struct QuitNearbyPlan {
    QUuid ownerToken;
    QUuid localFlowID;
    bool isHost = false;
    std::optional<QuitFlowSnapshot> snapshot;
};

// The alert of a failed required step; its one button is "Keep App Open".
struct QuitFailure {
    QString message;
    QString informative;

    static QuitFailure prepDocuments();
    static QuitFailure nearbyFlow();
    static QuitFailure messages();
    static QuitFailure finalSpeechDocument();
    static QuitFailure finalFlowLocalSave();
    static QString buttonTitle() { return QStringLiteral("Keep App Open"); }
    bool operator==(const QuitFailure &) const = default;
};

// What the quit protocol reaches of the rest of the application. Every
// member has a working default (installDefaults) wired to the real
// services; tests replace the ones they drive.
struct QuitEnvironment {
    // Capture, synchronous on the main thread.
    std::function<void()> flushEditors;
    std::function<std::optional<QuitFlowSnapshot>()> captureSoloFlow;
    std::function<std::optional<QuitNearbyPlan>()> captureNearbyPlan;
    // Whether the nearby manager still owns the plan's session and is connected.
    std::function<bool(const QuitNearbyPlan &)> nearbyOwnsPlan;
    std::function<bool()> nearbyIsConnected;
    std::function<void()> nearbyForceStop;
    // False when the finish could not start; then `completion` never runs.
    std::function<bool(const QuitNearbyPlan &, double timeoutSeconds, std::function<void()> completion)> finishNearby;
    std::function<void()> prepareCollaborationForClose;
    std::function<bool()> collaborationNeedsDrain;
    std::function<void(double timeoutSeconds, std::function<void()> completion)> drainCollaboration;
    // One flush per open prep document with unsaved work, in list order.
    std::function<QList<std::function<QCoro::Task<bool>()>>()> prepDocumentFlushes;
    std::function<bool()> messagesPending;
    std::function<QCoro::Task<bool>()> flushMessages;

    // Operations.
    std::function<QCoro::Task<SpeechDraftCaptureOutcome>(QUuid)> captureSpeechDraft;
    std::function<QCoro::Task<std::optional<FlowCacheTicket>>(SavedFlow, bool)> saveLocally;
    std::function<bool()> backendReachable;
    // Sends the saved flow under its ticket; `done` runs on the main thread
    // whatever the outcome.
    std::function<void(SavedFlow, FlowCacheTicket, std::function<void()> done)> syncToBackend;

    // Timing and answers.
    std::function<void(int ms, std::function<void()>)> schedule;
    std::function<void(bool allowTermination)> reply;
    std::function<void(const QuitFailure &)> showAlert;

    // The real services; `context` bounds the timers.
    static QuitEnvironment standard(QObject *context);
};

// The deferred quit: every quit request (window close, the Quit action,
// SIGTERM, the session's logout) comes here. It captures the open work in
// one synchronous pass, answers at once when nothing is pending, and
// otherwise starts the durability operations and leaves the answer to a
// reply gate with a 6.0 s deadline. A request that arrives while one is
// being answered is ignored. Main thread only.
class QuitCoordinator : public QObject {
    Q_OBJECT
public:
    enum class Reply {
        TerminateNow,
        TerminateLater,
        Ignored, // a quit is already being answered
    };

    static constexpr int hardDeadlineMs = 6000;
    static constexpr double finishTimeoutSeconds = 4.5;

    explicit QuitCoordinator(QuitEnvironment environment, QObject *parent = nullptr);

    Reply requestQuit();
    bool isQuitInProgress() const { return m_inProgress; }

    // The counts of the last deferred quit, for its observers.
    std::shared_ptr<FlowTerminationReplyGate> currentGate() const { return m_gate; }

signals:
    // The answer of a deferred quit.
    void quitAnswered(bool allowTermination);

private:
    struct Capture {
        QList<std::function<QCoro::Task<bool>()>> prepDocuments;
        bool collaborationNeedsDrain = false;
        std::optional<QuitFlowSnapshot> finalFlow;
        // False when the final flow is a stopped nearby session's own flow,
        // which the editor's current content must not replace.
        bool finalFlowFromEditor = true;
        bool messagesPending = false;
        std::optional<QuitNearbyPlan> nearbyPlan;
        std::optional<QuitFlowSnapshot> nearbyFlowSnapshot;
    };

    Capture capture();
    using Env = std::shared_ptr<const QuitEnvironment>;
    using Gate = std::shared_ptr<FlowTerminationReplyGate>;

    // The operations hold the environment and the gate, never the
    // coordinator, so one that outlives it still answers its own gate.
    static void startOperations(Env env, Capture capture, bool finalFlowSyncsToBackend, Gate gate);
    static QCoro::Task<void> prepDocumentsOperation(Env env, QList<std::function<QCoro::Task<bool>()>> flushes,
                                                    Gate gate);
    static QCoro::Task<void> nearbyFlowOperation(Env env, QuitNearbyPlan plan, QuitFlowSnapshot snapshot, Gate gate);
    static QCoro::Task<void> messagesOperation(Env env, Gate gate);
    static QCoro::Task<void> finalFlowOperation(Env env, QuitFlowSnapshot finalFlow, bool fromEditor, bool syncsToBackend,
                                                Gate gate);
    static void fail(const Env &env, const Gate &gate, const QuitFailure &failure);

    Env m_env;
    bool m_inProgress = false;
    std::shared_ptr<FlowTerminationReplyGate> m_gate;
};

} // namespace qs
