#include "AppDelegate.h"

#include "app/FlowOpenCoordinator.h"
#include "app/TerminationSignals.h"
#include "settings/AppUpdates.h"

#include <QGuiApplication>
#include <QPointer>
#include <QSessionManager>

namespace qs {

AppDelegate::AppDelegate(QuitEnvironment quitEnvironment, QObject *parent)
    : QObject(parent)
{
    auto answer = quitEnvironment.reply;
    QPointer<AppDelegate> self(this);
    quitEnvironment.reply = [self, answer](bool allow) {
        if (answer)
            answer(allow);
        if (allow && self)
            emit self->terminate();
    };
    m_quit = new QuitCoordinator(std::move(quitEnvironment), this);
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching()
{
    // The network layer keeps no shared response cache, so there is nothing
    // to empty or cap here; the fonts were installed before the window.
    AppUpdates::shared().start();
}

void AppDelegate::openURLs(const QList<QUrl> &urls)
{
    // Cloud-document sign-in redirects arrive by loopback, never as opened
    // links, so every URL goes to the open queue.
    for (const QUrl &url : urls)
        FlowOpenCoordinator::shared().handle(url);
}

QuitCoordinator::Reply AppDelegate::applicationShouldTerminate()
{
    const QuitCoordinator::Reply reply = m_quit->requestQuit();
    if (reply == QuitCoordinator::Reply::TerminateNow)
        emit terminate();
    return reply;
}

void AppDelegate::installQuitSources()
{
    if (!m_signals) {
        m_signals = new TerminationSignals(this);
        connect(m_signals, &TerminationSignals::quitRequested, this, [this] { applicationShouldTerminate(); });
    }
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        app->setQuitOnLastWindowClosed(false);
        connect(app, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &) {
            // The session ends when the gate answers; the window stays until then.
            applicationShouldTerminate();
        });
    }
}

} // namespace qs
