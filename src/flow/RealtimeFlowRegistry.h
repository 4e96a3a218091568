#pragma once

#include <QSet>
#include <QUuid>

#include <mutex>

namespace qs {

// The flows that have a live collaboration session right now. A flow listed
// here is written through its session, never by the offline upload or a
// plain save. The collaboration session adds and removes its flow; anyone
// may ask, from any thread.
class RealtimeFlowRegistry {
public:
    static RealtimeFlowRegistry &shared();

    // Guards activeFlowIds.
    std::mutex lock;
    QSet<QUuid> activeFlowIds;

    bool contains(const QUuid &flowID);
    void insert(const QUuid &flowID);
    void remove(const QUuid &flowID);
    void activate(const QUuid &flowID) { insert(flowID); }
    void deactivate(const QUuid &flowID) { remove(flowID); }
};

} // namespace qs
