#pragma once

#include <QObject>

namespace qs {

// The Tabroom page's published state. Account changes reset it, stopping its live pairings.
// Main thread. The page's own state builds on this; account changes need only
// that nothing of the previous account stays published.
class TabroomPageModel : public QObject {
    Q_OBJECT
public:
    static TabroomPageModel &shared();

    void resetForAccountChange();

signals:
    void stateReset();
};

} // namespace qs
