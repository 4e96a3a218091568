#include "app/AppStartup.h"
#include "app/views/MainWindow.h"
#include "platform/Fonts.h"

#include <QApplication>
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

    qs::Fonts::installSubstitutions();
    QApplication::setFont(qs::Fonts::system(13));

    qs::AppStartup startup;
    MainWindow window;
    // Reachability (network-information backend, TLS, host lookups) waits
    // until the window has painted.
    FirstPaintWatcher firstPaint(&window, [&startup] { startup.startReachability(); });
    window.show();
    startup.runUntilFirstPaint();
    return app.exec();
}
