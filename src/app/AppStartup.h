#pragma once

#include "core/AuthManager.h"

#include <QObject>

namespace qs {

// Construction installs the application's hooks into core (the stores an
// account change drives, the flow area's side of the flow service) before
// the AuthManager exists. What the application does once its event loop
// runs, in order: prune stale temporary downloads, start reachability
// monitoring and pending-sync runs, and validate the stored session. Owns
// the application's AuthManager.
class AppStartup : public QObject {
    Q_OBJECT
public:
    explicit AppStartup(QObject *parent = nullptr);

    AuthManager &authManager() { return *m_auth; }

    // Runs the start-up steps; the session validation continues in the
    // background and publishes through authManager().authStateChanged.
    void run();

    // run() in two parts for the application, whose window should paint
    // before anything loads network backends or resolves hosts: first the
    // steps that need no network, then, once the window has painted,
    // reachability monitoring (the network-information backend and the
    // first probe), pending-sync runs and the backend confirmation of a
    // restored session. startReachability() runs once.
    void runUntilFirstPaint();
    void startReachability();

private:
    AuthManager *m_auth = nullptr;
};

} // namespace qs
