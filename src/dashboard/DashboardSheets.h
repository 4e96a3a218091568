#pragma once

#include <QObject>

namespace qs {

// The dashboard's sheets' own state: the profile editor's flag. The share
// hub and the share dialog are the flow operations' state (flowOps()); the
// sheet presenter shows all three.
class DashboardSheets : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool showProfileEditor() const { return m_showProfileEditor; }
    void setShowProfileEditor(bool shown);

signals:
    void changed();

private:
    bool m_showProfileEditor = false;
};

} // namespace qs
