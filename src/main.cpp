#include "app/AppDelegate.h"
#include "app/AppStartup.h"
#include "app/ContentViewState.h"
#include "app/FlowOpenCoordinator.h"
#include "app/SingleInstance.h"
#include "app/views/ContentView.h"
#include "app/views/MainWindow.h"
#include "app/views/QuitFailureAlert.h"
#include "platform/Fonts.h"
#include "richtext/VerbatimStyle.h"
#include "platform/views/ApplicationStyle.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QStackedWidget>
#include <QEvent>
#include <QTimer>

#include <functional>
#include <utility>

namespace {

// Calls `then` once, on the turn of the event loop after the watched
// window's first paint.
class FirstPaintWatcher : public QObject {
public:
    FirstPaintWatcher(QObject *window, std::function<void()> then) : m_then(std::move(then))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_then) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, std::exchange(m_then, {}));
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_then;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillstone"));
    QApplication::setOrganizationName(QStringLiteral("Quillstone"));
    QApplication::setDesktopFileName(QStringLiteral("quillstone"));

    qs::Fonts::installSubstitutions();
    qs::VerbatimFontLoader::registerBundledFonts();
    QApplication::setFont(qs::Fonts::system(13));
    qs::appstyle::install(app);

    MainWindow *window = nullptr;
    qs::QuitEnvironment quit = qs::QuitEnvironment::standard(&app);
    quit.reply = {};
    quit.showAlert = [&window](const qs::QuitFailure &failure) { qs::showQuitFailureAlert(failure, window); };
    qs::AppDelegate delegate(std::move(quit));
    QObject::connect(&delegate, &qs::AppDelegate::terminate, &app, &QCoreApplication::quit, Qt::QueuedConnection);

    // A second launch hands its files and links to the running one and ends.
    qs::SingleInstance instance;
    QObject::connect(&instance, &qs::SingleInstance::openRequested, &delegate,
                     [&delegate](const QUrl &url) { delegate.openURLs({url}); });
    const auto requests = qs::SingleInstance::openRequestsFromArguments(app.arguments().mid(1), QDir::currentPath());
    if (!instance.claimOrForward(requests))
        return 0;

    qs::AppStartup startup;
    MainWindow mainWindow;
    window = &mainWindow;
    qs::ContentViewState rootState(qs::RootFlowService::standard(), qs::FlowOpenCoordinator::shared());
    auto *content = new qs::ContentView(startup.authManager(), rootState, mainWindow.rootContainer());
    mainWindow.rootContainer()->addWidget(content);

    QObject::connect(&instance, &qs::SingleInstance::activationRequested, &mainWindow, [&mainWindow] {
        mainWindow.showNormal();
        mainWindow.raise();
        mainWindow.activateWindow();
    });
    mainWindow.setCloseRequestHandler(
        [&delegate] { return delegate.applicationShouldTerminate() == qs::QuitCoordinator::Reply::TerminateNow; });
    QObject::connect(mainWindow.quitAction(), &QAction::triggered, &delegate,
                     [&delegate] { delegate.applicationShouldTerminate(); });
    delegate.installQuitSources();

    // Reachability (network-information backend, TLS, host lookups) waits
    // until the window has painted.
    FirstPaintWatcher firstPaint(&mainWindow, [&startup] { startup.startReachability(); });
    mainWindow.showAtLaunch();
    delegate.applicationDidFinishLaunching();
    startup.runUntilFirstPaint();
    QObject::connect(&app, &QCoreApplication::aboutToQuit,
                     [] { qInfo().noquote() << "🚪 App terminating - clearing presence for all flows"; });
    const int status = app.exec();
    window = nullptr;
    return status;
}
