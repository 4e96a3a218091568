#include "FlowTerminationReplyGate.h"

namespace qs {

FlowTerminationReplyGate::FlowTerminationReplyGate(int operationCount, int requiredDurabilityOperations,
                                                   Reply reply)
    : m_remainingOperations(operationCount)
    , m_requiredDurabilityOperations(requiredDurabilityOperations)
    , m_reply(std::move(reply))
{
}

void FlowTerminationReplyGate::operationFinished()
{
    if (m_hasReplied || m_remainingOperations < 1)
        return;
    if (--m_remainingOperations == 0)
        replyOnce(true);
}

void FlowTerminationReplyGate::localDurabilityFinished(bool success)
{
    if (m_hasReplied)
        return;
    if (!success) {
        replyOnce(false);
        return;
    }
    ++m_successfulDurabilityOperations;
    operationFinished();
}

void FlowTerminationReplyGate::hardDeadlineReached()
{
    replyOnce(m_successfulDurabilityOperations >= m_requiredDurabilityOperations);
}

void FlowTerminationReplyGate::replyOnce(bool allowTermination)
{
    if (m_hasReplied)
        return;
    m_hasReplied = true;
    if (m_reply)
        m_reply(allowTermination);
}

} // namespace qs
