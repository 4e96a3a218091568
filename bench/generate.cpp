// Writes the benchmark inputs into a folder, for runs by hand:
//   near-limit.flow        the ~10.4 MB .flow file (5,000 x 12 grid, 5 MB RTF)
//   speech.rtf             its speech document alone
//   home/                  a home whose data folder holds a cache of N flows
//                          for the account "bench-account"
// Usage: qs_bench_generate <folder> [flows = 10000]

#include "BenchSupport.h"

#include "platform/Files.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

using namespace qs;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder> [flows]\n", argv[0]);
        return 2;
    }
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const int flows = argc > 2 ? std::max(1, atoi(argv[2])) : 10000;
    QDir().mkpath(folder);
    const QByteArray flow = bench::nearLimitFlowFile();
    if (!files::writeAtomically(folder + QStringLiteral("/near-limit.flow"), flow))
        return 1;
    if (!files::writeAtomically(folder + QStringLiteral("/speech.rtf"), bench::speechRtf(5'000'000)))
        return 1;
    const QString data = folder + QStringLiteral("/home/data");
    QDir().mkpath(data);
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    bench::writeCache(QStringLiteral("bench-account"), flows);
    std::printf("wrote %s (near-limit.flow: %lld bytes; %d cached flows under home/data)\n", qPrintable(folder),
                qint64(flow.size()), flows);
    return 0;
}
