#include "flow/CollaborationSessionAccess.h"

#include "flow/FlowDocPaneModel.h"
#include "flow/FlowSocketClient.h"
#include "flow/FlowTempFolderStore.h"
#include "flow/RealtimeFlowRegistry.h"

namespace qs {

FlowCollaborationManager &sharedCollaborationManager()
{
    static FlowCollaborationManager *instance = new FlowCollaborationManager();
    return *instance;
}

namespace {

class FlowAreaServiceHooks final : public FlowServiceHooks {
public:
    bool hasLiveSession(const QUuid &flowID) override { return RealtimeFlowRegistry::shared().contains(flowID); }

    void queueLocalFlowUpdate(const SavedFlow &flow, bool includesSpeechDoc) override
    {
        sharedCollaborationManager().queueLocalFlowUpdate(flow, includesSpeechDoc);
    }

    void endSessionForAccountChange() override { sharedCollaborationManager().endSessionForAccountChange(); }

    // The session writes no recovery journal yet, so no update of a live
    // flow is durable: the save reports failure rather than success.
    void persistRealtimeJournal(std::function<void(bool durable)> done) override { done(false); }

    // Nothing is held back while no room is joined, and none is joined
    // before the socket exists.
    void flushIfJoined() override {}

    // A cell edit has no room to go to before the socket exists; the
    // whole-flow save carries it instead.
    void queueDelta(const QString &, const std::optional<QString> &, const std::optional<QString> &, int, int,
                    const QString &, const std::optional<qint64> &, const QList<int> &) override
    {
    }

    QString clientId() override { return FlowSocketClient::clientId(); }

    void purgeTempFolder(const QUuid &flowID) override
    {
        FlowTempFolderStore::shared().purge(flowID);
        FlowDocPaneSettings::removeForFlow(flowID);
    }
};

} // namespace

std::shared_ptr<FlowServiceHooks> makeFlowServiceHooks()
{
    return std::make_shared<FlowAreaServiceHooks>();
}

} // namespace qs
