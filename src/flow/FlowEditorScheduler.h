#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace qs {

// A timer or delayed step the editor started; stop() cancels it for good.
struct ScheduledWork {
    double interval = 0; // seconds
    bool repeating = false;
    std::function<void()> cancel;

    void stop()
    {
        if (auto c = std::move(cancel))
            c();
        cancel = nullptr;
    }
    bool isActive() const { return bool(cancel); }
};
using ScheduledHandle = std::shared_ptr<ScheduledWork>;

// Where the flow editor's timers come from. The application uses Qt timers
// on the main thread; tests drive time by hand, so no test waits on a clock.
class FlowEditorScheduler {
public:
    virtual ~FlowEditorScheduler() = default;
    virtual ScheduledHandle repeating(double seconds, std::function<void()> tick) = 0;
    virtual ScheduledHandle once(double seconds, std::function<void()> work) = 0;
    // The next turn of the main queue.
    virtual void post(std::function<void()> work) = 0;
};

// Qt timers bound to `context`: nothing runs after the context is gone.
class QtFlowEditorScheduler final : public FlowEditorScheduler {
public:
    explicit QtFlowEditorScheduler(QObject *context) : m_context(context) {}
    ScheduledHandle repeating(double seconds, std::function<void()> tick) override;
    ScheduledHandle once(double seconds, std::function<void()> work) override;
    void post(std::function<void()> work) override;

private:
    QPointer<QObject> m_context;
};

} // namespace qs
