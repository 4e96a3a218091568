#include "DashboardSheets.h"

namespace qs {

void DashboardSheets::setShowProfileEditor(bool shown)
{
    if (shown == m_showProfileEditor)
        return;
    m_showProfileEditor = shown;
    emit changed();
}

} // namespace qs
