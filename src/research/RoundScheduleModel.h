#pragma once

#include <QObject>

namespace qs {

// The live tournament schedule of the round scouting page.
// Main thread. The page's own state builds on this; account changes need only
// that nothing of the previous account stays published.
class RoundScheduleModel : public QObject {
    Q_OBJECT
public:
    static RoundScheduleModel &shared();

    void resetForAccountChange();

signals:
    void stateReset();
};

} // namespace qs
