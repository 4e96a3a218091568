#pragma once

#include <QObject>

namespace qs {

// The Vizizo Vora home page's published state.
// Main thread. The page's own state builds on this; account changes need only
// that nothing of the previous account stays published.
class VizizoVoraPageModel : public QObject {
    Q_OBJECT
public:
    static VizizoVoraPageModel &shared();

    void resetForAccountChange();

signals:
    void stateReset();
};

} // namespace qs
