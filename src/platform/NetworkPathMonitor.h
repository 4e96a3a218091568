#pragma once

#include <QObject>

namespace qs {

// Whether the system has a usable path to the internet, from Qt's network
// information backend. Without a backend (no NetworkManager, a container)
// the status stays Unknown, and Unknown counts as usable: only a definite
// "no internet" makes the application go offline.
class NetworkPathMonitor : public QObject {
    Q_OBJECT
public:
    enum class PathStatus { Satisfied, Unsatisfied, Unknown };
    Q_ENUM(PathStatus)

    // Loads the default backend on first use; must be created on the main
    // thread, where the backend lives.
    explicit NetworkPathMonitor(QObject *parent = nullptr);

    PathStatus status() const { return m_status; }
    bool isUsable() const { return m_status != PathStatus::Unsatisfied; }
    // The backend in use, empty when none could be loaded.
    QString backendName() const { return m_backendName; }

signals:
    void statusChanged(qs::NetworkPathMonitor::PathStatus status);

private:
    void update();

    PathStatus m_status = PathStatus::Unknown;
    QString m_backendName;
};

} // namespace qs
