#pragma once

#include <QObject>

namespace qs {

// The OpenCaselist page's selection and loaded data.
// Main thread. The page's own state builds on this; account changes need only
// that nothing of the previous account stays published.
class OpenCaselistPageModel : public QObject {
    Q_OBJECT
public:
    static OpenCaselistPageModel &shared();

    void resetForAccountChange();

signals:
    void stateReset();
};

} // namespace qs
