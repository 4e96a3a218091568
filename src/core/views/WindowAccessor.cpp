#include "core/views/WindowAccessor.h"

#include <QMetaObject>

namespace qs {

WindowAccessor::WindowAccessor(Callback callback, QWidget *parent)
    : QWidget(parent), m_callback(std::move(callback))
{
    // One look on the next turn, bound to this widget so a destroyed accessor
    // never calls back. A widget still without a parent by then is not in a
    // window (it would be its own), and there is no retry.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (parentWidget() && m_callback)
                m_callback(window());
        },
        Qt::QueuedConnection);
}

} // namespace qs
