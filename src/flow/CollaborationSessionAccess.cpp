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

    void persistRealtimeJournal(std::function<void(bool durable)> done) override
    {
        sharedCollaborationManager().persistRealtimeJournal(std::move(done));
    }

    void flushIfJoined() override
    {
        FlowCollaborationManager &manager = sharedCollaborationManager();
        if (manager.isJoined())
            manager.flushPendingEditsNow();
    }

    void queueDelta(const QString &flowId, const std::optional<QString> &ownerId, const std::optional<QString> &flowPath,
                    int row, int col, const QString &text, const std::optional<qint64> &authoringRev,
                    const QList<int> &authoringShape) override
    {
        sharedCollaborationManager().queueDelta(flowId, ownerId, flowPath, row, col, text, authoringRev,
                                                authoringShape.isEmpty() ? std::nullopt
                                                                         : std::optional<QList<int>>(authoringShape));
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
