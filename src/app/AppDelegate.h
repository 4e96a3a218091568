#pragma once

#include "app/QuitDurability.h"

#include <QList>
#include <QObject>
#include <QUrl>

namespace qs {

class SingleInstance;
class TerminationSignals;

// The application's delegate: the launch steps, files and links opened from
// outside, and quitting. Every way to quit (the window's close button, the
// Quit action, SIGTERM/SIGINT/SIGHUP, the desktop session's logout) enters
// the same deferred quit. Main thread.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(QuitEnvironment quitEnvironment, QObject *parent = nullptr);
    ~AppDelegate() override;

    // Launch steps once the window exists.
    void applicationDidFinishLaunching();
    // Files and links handed over by the desktop or another launch.
    void openURLs(const QList<QUrl> &urls);
    // The one entry for quit requests; TerminateNow means the caller may end
    // the process now.
    QuitCoordinator::Reply applicationShouldTerminate();
    // Listens for SIGTERM, SIGINT and SIGHUP and the session's logout.
    void installQuitSources();

    QuitCoordinator &quitCoordinator() { return *m_quit; }

signals:
    // The process should end now (nothing pending, or the gate allowed it).
    void terminate();

private:
    QuitCoordinator *m_quit = nullptr;
    TerminationSignals *m_signals = nullptr;
};

} // namespace qs
