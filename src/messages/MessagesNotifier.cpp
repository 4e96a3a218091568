#include "messages/MessagesNotifier.h"

#include "core/VeruRazaraz.h"

namespace qs {

MessagesNotifier &MessagesNotifier::shared()
{
    static MessagesNotifier instance;
    return instance;
}

void MessagesNotifier::start()
{
    const std::optional<QString> uid = VeruRazaraz::shared().getUserIdFromKeychain();
    if (!uid) {
        stop();
        return;
    }
    m_runningFor = uid;
}

void MessagesNotifier::stop()
{
    m_runningFor.reset();
}

} // namespace qs
