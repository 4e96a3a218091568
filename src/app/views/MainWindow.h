#pragma once

#include <QMainWindow>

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

private:
    QStackedWidget *m_root = nullptr;
};
