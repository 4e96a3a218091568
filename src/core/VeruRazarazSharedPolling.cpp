#include "core/VeruRazaraz.h"

#include "core/FlowServiceHooks.h"
#include "platform/Dispatch.h"

#include <QPointer>

namespace qs {

void VeruRazaraz::listenToFlowPoll(const QUuid &flowId, double intervalSeconds, FlowCompletion onChange)
{
    if (!dispatch::isMainThread()) {
        QPointer<VeruRazaraz> self(this);
        dispatch::toMain([self, flowId, intervalSeconds, onChange] {
            if (self)
                self->listenToFlowPoll(flowId, intervalSeconds, onChange);
        });
        return;
    }
    stopListening(flowId);
    const QString key = decoding::upperUuidText(flowId);
    pollAttempts.insert(key, 0);
    fetchFlow(flowId, std::nullopt, true, onChange);

    const int intervalMs = qMax(1, int(intervalSeconds * 1000.0));
    QPointer<VeruRazaraz> self(this);
    // The timer lives in this client's table; `this` as its context drops
    // ticks once the client is gone.
    pollTimers.insert(key, std::shared_ptr<Timer>(Timer::scheduled(intervalMs, true, this, [self, key, flowId, onChange] {
                                                      if (self)
                                                          self->pollTick(key, flowId, onChange);
                                                  }).release()));
}

void VeruRazaraz::pollTick(const QString &key, const QUuid &flowId, FlowCompletion onChange)
{
    const int attempts = pollAttempts.value(key, 0) + 1;
    pollAttempts.insert(key, attempts);
    if (attempts <= maxPollAttempts) {
        fetchFlow(flowId, std::nullopt, true, onChange);
        return;
    }
    stopListening(flowId);
    onChange(std::nullopt, QStringLiteral("Timed out waiting for shared flow to become available."));
}

void VeruRazaraz::stopListening(const QUuid &flowId)
{
    if (!dispatch::isMainThread()) {
        QPointer<VeruRazaraz> self(this);
        dispatch::toMain([self, flowId] {
            if (self)
                self->stopListening(flowId);
        });
        return;
    }
    const QString key = decoding::upperUuidText(flowId);
    if (std::shared_ptr<Timer> timer = pollTimers.take(key))
        timer->invalidate();
    pollAttempts.remove(key);
}

void VeruRazaraz::sendRealtimeDelta(const SavedFlow &flow, int row, int col, const QString &text)
{
    QList<int> shape;
    shape.reserve(flow.flowData.size());
    for (const QStringList &cells : flow.flowData)
        shape.append(int(cells.size()));
    flowServiceHooks()->queueDelta(decoding::upperUuidText(flow.id), flow.routingOwnerId(), flow.routingFlowPath(), row, col, text, flow.rev, shape);
}

} // namespace qs
