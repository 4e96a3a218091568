#pragma once

#include <functional>

namespace qs {

// The one answer to a quit request. Counted operations report that they
// finished; required local saves report success or failure. The process may
// end when every counted operation has finished, must stay open on the first
// failed required save, and at the hard deadline ends only if every required
// save has succeeded. Once it has answered, every further call does nothing.
// Main thread only.
class FlowTerminationReplyGate {
public:
    using Reply = std::function<void(bool allowTermination)>;

    FlowTerminationReplyGate(int operationCount, int requiredDurabilityOperations, Reply reply);

    void operationFinished();
    void localDurabilityFinished(bool success);
    void hardDeadlineReached();
    void replyOnce(bool allowTermination);

    int remainingOperations() const { return m_remainingOperations; }
    int requiredDurabilityOperations() const { return m_requiredDurabilityOperations; }
    int successfulDurabilityOperations() const { return m_successfulDurabilityOperations; }
    bool hasReplied() const { return m_hasReplied; }

private:
    int m_remainingOperations;
    const int m_requiredDurabilityOperations;
    int m_successfulDurabilityOperations = 0;
    bool m_hasReplied = false;
    Reply m_reply;
};

} // namespace qs
