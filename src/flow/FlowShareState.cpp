#include "flow/FlowShareState.h"

#include "core/JsonDecoding.h"
#include "platform/Dispatch.h"

#include <QPointer>

namespace qs {

FlowSharingFields FlowSharingFields::after(const SavedFlow &flow)
{
    FlowSharingFields fields;
    fields.ownerId = flow.routingOwnerId();
    fields.flowPath = flow.routingFlowPath();
    fields.accessType = flow.accessType.value_or(QStringLiteral("owned"));
    return fields;
}

void FlowSharingFields::applyTo(SavedFlow &flow) const
{
    flow.isShared = isShared;
    flow.ownerId = ownerId;
    flow.flowPath = flowPath;
    flow.accessType = accessType;
}

FlowShareState::FlowShareState(Requester requester, QObject *parent)
    : QObject(parent), m_requester(std::move(requester))
{
}

void FlowShareState::setFlowID(const QUuid &flowID)
{
    if (flowID == m_flowID)
        return;
    m_flowID = flowID;
    ++m_requestCounter;
    if (isGeneratingShareCode) {
        isGeneratingShareCode = false;
        emit changed();
    }
}

void FlowShareState::generateShareCode(const SavedFlow &flow, bool nearbySessionActive,
                                       std::function<void()> onCodeReceived)
{
    if (nearbySessionActive)
        return;
    if (flow.id != m_flowID)
        setFlowID(flow.id);
    const quint64 request = ++m_requestCounter;
    const QUuid flowID = flow.id;
    isGeneratingShareCode = true;
    emit changed();

    QPointer<FlowShareState> self(this);
    const QString idText = decoding::upperUuidText(flowID);
    m_requester(idText, [self, flowID, request, onCodeReceived](std::optional<QString> code,
                                                            std::optional<QString> message) {
        // The reply may arrive on any thread: nothing, not even the context's
        // thread, is read before the hop.
        dispatch::toMain([self, flowID, request, onCodeReceived, code, message] {
            if (!self || self->m_flowID != flowID || self->m_requestCounter != request)
                return;
            self->isGeneratingShareCode = false;
            if (code) {
                self->shareCode = *code;
                if (onCodeReceived)
                    onCodeReceived();
            } else {
                self->showShareError = true;
                self->shareErrorMessage = message.value_or(QStringLiteral("Failed to generate share code"));
            }
            emit self->changed();
        });
    });
}

FlowShareConnectionMode FlowShareState::dialogMode(bool isOffline) const
{
    return isOffline || shareModalInitialMode == FlowShareConnectionMode::Offline ? FlowShareConnectionMode::Offline
                                                                                  : FlowShareConnectionMode::Online;
}

void FlowShareState::openOffline(bool isNearbyGuest, const std::optional<QString> &offlineShareCode)
{
    shareModalInitialMode = FlowShareConnectionMode::Offline;
    shareModalOfflineAction = isNearbyGuest ? OfflineShareAction::Join : OfflineShareAction::Share;
    shareModalOfflineCode = offlineShareCode.value_or(QString());
    showShareModal = true;
    emit changed();
}

void FlowShareState::openForPendingJoin(const QString &code)
{
    shareModalInitialMode = FlowShareConnectionMode::Offline;
    shareModalOfflineAction = OfflineShareAction::Join;
    shareModalOfflineCode = code;
    showShareModal = true;
    emit changed();
}

void FlowShareState::openForPendingShare()
{
    shareModalInitialMode = FlowShareConnectionMode::Offline;
    shareModalOfflineAction = OfflineShareAction::Share;
    shareModalOfflineCode.clear();
    showShareModal = true;
    emit changed();
}

} // namespace qs
