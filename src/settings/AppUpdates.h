#pragma once

#include <QObject>

namespace qs {

// The owner of software updates. Linux installs come from the system's
// package manager, so no updater controller exists yet: the menu item it
// backs stays disabled and a check does nothing.
class AppUpdates : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY stateChanged)
public:
    static AppUpdates &shared();

    void start();
    bool hasController() const { return false; }
    bool canCheckForUpdates() const { return m_canCheckForUpdates; }
    bool deferredWhileBusy() const { return m_deferredWhileBusy; }
    void setDeferredWhileBusy(bool deferred);
    // Asks the updater to check; without a controller nothing happens.
    void checkForUpdates();
    void refreshPublishedState();

signals:
    void stateChanged();

private:
    bool m_canCheckForUpdates = false;
    bool m_deferredWhileBusy = false;
};

} // namespace qs
