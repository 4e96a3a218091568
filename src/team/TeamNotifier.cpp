#include "team/TeamNotifier.h"

#include "core/VeruRazaraz.h"

namespace qs {

TeamNotifier &TeamNotifier::shared()
{
    static TeamNotifier instance;
    return instance;
}

void TeamNotifier::start()
{
    const std::optional<QString> uid = VeruRazaraz::shared().getUserIdFromKeychain();
    if (!uid) {
        stop();
        return;
    }
    m_activeUser = uid;
}

void TeamNotifier::stop()
{
    m_activeUser.reset();
}

} // namespace qs
