#pragma once

#include <QObject>

namespace qs {

// The application-wide offline flag that views observe. Written on the main
// thread only; starts online.
class OfflineState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isOffline READ isOffline WRITE setOffline NOTIFY isOfflineChanged)

public:
    static OfflineState &shared();

    bool isOffline() const { return m_isOffline; }
    // Emits isOfflineChanged only when the value changes.
    void setOffline(bool offline);

signals:
    void isOfflineChanged(bool isOffline);

private:
    OfflineState() = default;

    bool m_isOffline = false;
};

} // namespace qs
