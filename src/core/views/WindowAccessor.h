#pragma once

#include <QWidget>

#include <functional>

namespace qs {

// An empty widget that hands the window it is shown in to a callback, once,
// on the event-loop turn after it was created. Placed in a layout, it lets
// code that only builds content reach the top-level window around it.
class WindowAccessor : public QWidget {
    Q_OBJECT
public:
    using Callback = std::function<void(QWidget *window)>;

    explicit WindowAccessor(Callback callback, QWidget *parent = nullptr);

private:
    Callback m_callback;
};

} // namespace qs
