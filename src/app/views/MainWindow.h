#pragma once

#include <QMainWindow>

#include <functional>

class QAction;
class QStackedWidget;

// The application's one window. Its root container holds whichever screen the
// authentication state routes to; screens are added by the app shell.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int MinimumWidth = 1100;
    static constexpr int MinimumHeight = 650;

    explicit MainWindow(QWidget *parent = nullptr);

    QStackedWidget *rootContainer() const { return m_root; }
    QAction *quitAction() const { return m_quit; }
    QAction *checkForUpdatesAction() const { return m_checkForUpdates; }

    // Asked when the window is closed; false keeps it open (the quit is
    // answered later). Without a handler the window closes.
    void setCloseRequestHandler(std::function<bool()> handler) { m_closeRequest = std::move(handler); }

    // Shows the window; the first window of the process goes to full screen
    // once, so a user who left full screen is not sent back there.
    void showAtLaunch();
    static bool didAutoFullScreen() { return s_didAutoFullScreen; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QStackedWidget *m_root = nullptr;
    QAction *m_quit = nullptr;
    QAction *m_checkForUpdates = nullptr;
    std::function<bool()> m_closeRequest;
    static inline bool s_didAutoFullScreen = false;
};
