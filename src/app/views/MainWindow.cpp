#include "MainWindow.h"

#include "settings/AppUpdates.h"

#include <QAction>
#include <QCloseEvent>
#include <QMenuBar>
#include <QStackedWidget>
#include <QTimer>

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Quillstone"));
    setMinimumSize(MinimumWidth, MinimumHeight);
    resize(MinimumWidth, MinimumHeight);
    m_root = new QStackedWidget(this);
    m_root->setObjectName(QStringLiteral("rootContainer"));
    setCentralWidget(m_root);

    QMenu *application = menuBar()->addMenu(QStringLiteral("Quillstone"));
    auto &updates = qs::AppUpdates::shared();
    m_checkForUpdates = application->addAction(QStringLiteral("Check for Updates\u2026"));
    m_checkForUpdates->setEnabled(updates.canCheckForUpdates());
    connect(&updates, &qs::AppUpdates::stateChanged, m_checkForUpdates,
            [this, &updates] { m_checkForUpdates->setEnabled(updates.canCheckForUpdates()); });
    connect(m_checkForUpdates, &QAction::triggered, &updates, [&updates] { updates.checkForUpdates(); });
    application->addSeparator();
    m_quit = application->addAction(QStringLiteral("Quit Quillstone"));
    m_quit->setShortcut(QKeySequence::Quit);
    m_quit->setShortcutContext(Qt::ApplicationShortcut);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (m_closeRequest && !m_closeRequest()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void MainWindow::showAtLaunch()
{
    show();
    if (s_didAutoFullScreen || isFullScreen())
        return;
    s_didAutoFullScreen = true;
    QTimer::singleShot(0, this, [this] { showFullScreen(); });
}
