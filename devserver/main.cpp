// quillstone-devserver: the development backend. It speaks the backend
// protocol the application uses, on 127.0.0.1, with its data in one folder,
// so Quillstone can be run and tested end to end on one machine.

#include "Server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

QString defaultDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Quillstone-devserver");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quillstone-devserver"));
    qSetMessagePattern(QStringLiteral("%{time yyyy-MM-ddThh:mm:ss.zzz} %{if-warning}warning: %{endif}%{message}"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Quillstone development backend"));
    parser.addHelpOption();
    const QCommandLineOption dataOption(QStringList{QStringLiteral("d"), QStringLiteral("data")},
                                        QStringLiteral("Folder for the database (default: %1).").arg(defaultDataFolder()),
                                        QStringLiteral("folder"), defaultDataFolder());
    const QCommandLineOption portOption(QStringList{QStringLiteral("p"), QStringLiteral("port")},
                                        QStringLiteral("Port to listen on; 0 picks a free one (default)."),
                                        QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption hostOption(QStringLiteral("host"),
                                        QStringLiteral("Address to listen on (default 127.0.0.1)."),
                                        QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption portFileOption(QStringLiteral("port-file"),
                                            QStringLiteral("Write the port chosen to this file once listening."),
                                            QStringLiteral("file"));
    parser.addOptions({dataOption, portOption, hostOption, portFileOption});
    parser.process(app);

    qsdev::DevServer::Options options;
    options.dataFolder = QDir(parser.value(dataOption)).absolutePath();
    bool portOk = false;
    options.port = quint16(parser.value(portOption).toUInt(&portOk));
    if (!portOk || !options.address.setAddress(parser.value(hostOption))) {
        std::fprintf(stderr, "quillstone-devserver: bad --port or --host\n");
        return 2;
    }

    qsdev::DevServer server;
    QString error;
    if (!server.start(options, &error)) {
        std::fprintf(stderr, "quillstone-devserver: %s\n", qPrintable(error));
        return 1;
    }
    const QString origin = QStringLiteral("http://%1:%2").arg(options.address.toString()).arg(server.port());
    if (parser.isSet(portFileOption)) {
        QSaveFile file(parser.value(portFileOption));
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::number(server.port()) + '\n') < 0
            || !file.commit()) {
            std::fprintf(stderr, "quillstone-devserver: cannot write the port file\n");
            return 1;
        }
    }
    std::printf("Quillstone development backend listening on %s (data in %s)\n", qPrintable(origin),
                qPrintable(options.dataFolder));
    std::fflush(stdout);

    // SIGTERM and SIGINT end the event loop, so the database closes cleanly.
    if (::pipe(g_signalPipe) == 0) {
        auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
        std::signal(SIGTERM, onSignal);
        std::signal(SIGINT, onSignal);
    }
    return app.exec();
}
