#pragma once

#include "core/SavedFlow.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace qs {

// What the flow service and the account code reach of the flow area: the
// live collaboration session, the live-session registry and the temp-folder
// store. src/flow implements it and the application installs it at
// start-up. The base class stands for no collaboration at all: no flow has a
// live session, updates have no room to go to, and no journal is durable.
class FlowServiceHooks {
public:
    virtual ~FlowServiceHooks();

    // ---- the live-session registry; any thread ----
    // Whether the flow has a live collaboration session right now.
    virtual bool hasLiveSession(const QUuid &flowID)
    {
        Q_UNUSED(flowID);
        return false;
    }

    // ---- the collaboration session; main thread ----
    // Queues a whole-flow update of the session's flow.
    virtual void queueLocalFlowUpdate(const SavedFlow &flow, bool includesSpeechDoc)
    {
        Q_UNUSED(flow);
        Q_UNUSED(includesSpeechDoc);
    }
    // Ends the session so nothing of the outgoing account is sent later.
    virtual void endSessionForAccountChange() {}
    // Writes the session's recovery journal; `done` hears once whether it
    // is durable.
    virtual void persistRealtimeJournal(std::function<void(bool durable)> done) { done(false); }
    // Sends what the session holds back, when its room is joined.
    virtual void flushIfJoined() {}
    // Queues one cell edit for the session's room.
    virtual void queueDelta(const QString &flowId, const std::optional<QString> &ownerId,
                            const std::optional<QString> &flowPath, int row, int col, const QString &text,
                            const std::optional<qint64> &authoringRev, const QList<int> &authoringShape)
    {
        Q_UNUSED(flowId);
        Q_UNUSED(ownerId);
        Q_UNUSED(flowPath);
        Q_UNUSED(row);
        Q_UNUSED(col);
        Q_UNUSED(text);
        Q_UNUSED(authoringRev);
        Q_UNUSED(authoringShape);
    }
    // The per-process "client_id" sent with every upload, so the backend
    // can tell this run's own echoes from other clients' saves.
    virtual QString clientId();

    // ---- the temp-folder store; main thread ----
    // Removes a deleted flow's parked files.
    virtual void purgeTempFolder(const QUuid &flowID) { Q_UNUSED(flowID); }
};

// The installed hooks; the base class until something is installed. Callers
// that await hold the returned pointer across the await.
std::shared_ptr<FlowServiceHooks> flowServiceHooks();
// Installs `hooks` until the next call; none restores the base class.
void setFlowServiceHooks(std::shared_ptr<FlowServiceHooks> hooks);

} // namespace qs
