#pragma once

#include "core/SavedFlow.h"
#include "flow/FlowSocketClient.h"
#include "platform/Result.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace qs {

// The live collaboration session of one open flow. This holds the session
// context and the queue of local whole-flow updates that account changes
// rely on; the socket, heartbeat and recovery journal build on it.
// Main thread.
class FlowCollaborationManager : public QObject {
    Q_OBJECT
public:
    using TokenProvider = std::function<std::optional<QString>()>;

    struct LocalFlowUpdate {
        SavedFlow flow;
        bool includesSpeechDoc = false;
    };

    FlowCollaborationManager();

    void configure(const QString &baseURLString, const QString &ns, TokenProvider tokenProvider);

    // The flow whose room this session is in, none when no session runs.
    std::optional<QUuid> sessionFlowID() const { return m_sessionFlowID; }
    void beginSession(const QUuid &flowID);

    // Queues a whole-flow update of the session's flow; an update of any
    // other flow is dropped, it has no room to go to.
    void queueLocalFlowUpdate(const SavedFlow &flow, bool includesSpeechDoc);
    const QList<LocalFlowUpdate> &pendingLocalUpdates() const { return m_pendingLocalUpdates; }

    // Ends the session so nothing of the outgoing account is sent later.
    void endSessionForAccountChange();

    // <support root>/users/<account folder>/realtime_journals.
    static Result<QString> journalsDirectory(const QString &uid);
    // Deletes `uid`'s recovery journals off the main thread.
    static QCoro::Task<bool> wipeRealtimeJournals(QString uid);

    QString errorMessage() const { return m_errorMessage; }

    const FlowSocketClient &socketClient() const { return m_socketClient; }
    // True while the flow's room is joined; no room is joined before the
    // socket exists.
    bool isJoined() const { return false; }

signals:
    void localFlowUpdateQueued(const qs::SavedFlow &flow, bool includesSpeechDoc);
    void sessionEnded();

private:
    FlowSocketClient m_socketClient;
    std::optional<QUrl> m_baseURL;
    TokenProvider m_tokenProvider;
    QString m_errorMessage;
    std::optional<QUuid> m_sessionFlowID;
    QList<LocalFlowUpdate> m_pendingLocalUpdates;
};

} // namespace qs
