// Exec to first painted main window: the application's start-up (as in
// main.cpp) against a plain Qt main window built the same way. Each sample is
// a fresh child process of this program; the clock starts in the parent just
// before the child is started and stops when the child's window gets its
// first paint event.

#include "BenchSupport.h"

#include "app/AppStartup.h"
#include "app/views/MainWindow.h"
#include "platform/Fonts.h"

#include <QApplication>
#include <QMainWindow>
#include <QPaintEvent>
#include <QProcess>
#include <QWidget>

#include <cstdio>
#include <ctime>

using namespace qs;
using namespace qs::bench;

namespace {

qint64 monotonicNs()
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

class FirstPaint : public QObject {
public:
    explicit FirstPaint(qint64 start) : m_start(start) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            std::printf("%lld\n", monotonicNs() - m_start);
            std::fflush(stdout);
            // Leave at once: tear-down is not part of the figure.
            std::quick_exit(0);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    qint64 m_start;
    bool m_seen = false;
};

enum class Mode { Application, ApplicationEager, Plain };

int child(int argc, char **argv, Mode mode)
{
    const qint64 start = qgetenv("QS_BENCH_START_NS").toLongLong();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillstone"));
    QApplication::setOrganizationName(QStringLiteral("Quillstone"));
    Fonts::installSubstitutions();
    QApplication::setFont(Fonts::system(13));
    FirstPaint watcher(start);
    if (mode != Mode::Plain) {
        // As main.cpp does; the eager form starts reachability before the
        // window is painted, as start-up did before.
        AppStartup startup;
        MainWindow window;
        window.installEventFilter(&watcher);
        window.show();
        if (mode == Mode::ApplicationEager)
            startup.run();
        else
            startup.runUntilFirstPaint(); // reachability would start after the paint, when this child has left
        return app.exec();
    }
    QMainWindow window;
    window.setCentralWidget(new QWidget);
    window.installEventFilter(&watcher);
    window.show();
    return app.exec();
}

double sample(const QString &program, const QString &mode)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const qint64 start = monotonicNs();
    environment.insert(QStringLiteral("QS_BENCH_START_NS"), QString::number(start));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(program, {mode});
    if (!process.waitForFinished(30000))
        qFatal("the %s child did not finish", qPrintable(mode));
    bool ok = false;
    const qint64 ns = process.readAllStandardOutput().trimmed().toLongLong(&ok);
    if (!ok)
        qFatal("the %s child printed no time: %s", qPrintable(mode), process.readAllStandardError().constData());
    return double(ns) / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc > 1 && qstrcmp(argv[1], "--child-app") == 0)
        return child(argc, argv, Mode::Application);
    if (argc > 1 && qstrcmp(argv[1], "--child-app-eager") == 0)
        return child(argc, argv, Mode::ApplicationEager);
    if (argc > 1 && qstrcmp(argv[1], "--child-plain") == 0)
        return child(argc, argv, Mode::Plain);

    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(3, atoi(argv[1])) : 15;
    BenchHome home; // the children inherit it: the app starts with no account
    const QString self = QCoreApplication::applicationFilePath();
    std::vector<double> ours, eager, plain;
    for (int i = 0; i < rounds; ++i) {
        if (i % 2 == 0) {
            ours.push_back(sample(self, QStringLiteral("--child-app")));
            eager.push_back(sample(self, QStringLiteral("--child-app-eager")));
            plain.push_back(sample(self, QStringLiteral("--child-plain")));
        } else {
            plain.push_back(sample(self, QStringLiteral("--child-plain")));
            eager.push_back(sample(self, QStringLiteral("--child-app-eager")));
            ours.push_back(sample(self, QStringLiteral("--child-app")));
        }
    }
    const auto median = [](std::vector<double> &v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double a = median(ours);
    const double e = median(eager);
    const double b = median(plain);
    std::printf("exec to first paint (median of %d interleaved launches, platform %s)\n", rounds,
                qgetenv("QT_QPA_PLATFORM").constData());
    printTime(QStringLiteral("Quillstone main window"), a);
    printTime(QStringLiteral("  the same, reachability started before the paint"), e);
    printTime(QStringLiteral("plain QMainWindow, same fonts"), b);
    printRatio(QStringLiteral("Quillstone vs plain window"), a, b, QStringLiteral("<= 1.5"));
    return 0;
}
