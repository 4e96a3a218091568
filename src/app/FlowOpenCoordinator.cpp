#include "FlowOpenCoordinator.h"

#include "platform/Dispatch.h"

namespace qs {

FlowOpenCoordinator &FlowOpenCoordinator::shared()
{
    static FlowOpenCoordinator *instance = new FlowOpenCoordinator;
    return *instance;
}

void FlowOpenCoordinator::handle(const QUrl &url)
{
    dispatch::toMain(this, [this, url] {
        if (url.isLocalFile()) {
            m_pendingFileURL = url;
            emit pendingFileURLChanged();
        } else if (url.scheme() == QLatin1String("ridororazu")) {
            // Host and path are checked when the link is taken up.
            m_pendingCollaborationURL = url;
            emit pendingCollaborationURLChanged();
        }
    });
}

void FlowOpenCoordinator::openDirect(const QUuid &flowID, const std::optional<QString> &ownerID)
{
    dispatch::toMain(this, [this, flowID, ownerID] {
        m_pendingDirectFlowRequest = DirectFlowOpenRequest{QUuid::createUuid(), flowID, ownerID};
        emit pendingDirectFlowRequestChanged();
    });
}

std::optional<QUrl> FlowOpenCoordinator::takePendingFileURL()
{
    return std::exchange(m_pendingFileURL, std::nullopt);
}

std::optional<QUrl> FlowOpenCoordinator::takePendingCollaborationURL()
{
    return std::exchange(m_pendingCollaborationURL, std::nullopt);
}

std::optional<DirectFlowOpenRequest> FlowOpenCoordinator::takePendingDirectFlowRequest()
{
    return std::exchange(m_pendingDirectFlowRequest, std::nullopt);
}

void FlowOpenCoordinator::resetForTesting()
{
    m_pendingFileURL.reset();
    m_pendingCollaborationURL.reset();
    m_pendingDirectFlowRequest.reset();
}

} // namespace qs
