// Text work at scale: the offline merge of a flow whose long speech document
// changed on one side, the HTML writer against Qt's own, and the RTF reader.

#include "BenchSupport.h"

#include "core/FlowMerge.h"
#include "core/SyncedFlowBaseline.h"
#include "platform/AttributedString.h"
#include "platform/HtmlCodec.h"
#include "platform/RtfCodec.h"

#include <QColor>
#include <QGuiApplication>
#include <QTextDocument>

#include <cstdio>

using namespace qs;
using namespace qs::bench;

namespace {

// A merge of a flow whose speech document (about `characters` long) was
// edited in one place on this device while the server kept the baseline.
void benchMerge(const QString &label, const QString &speech, int rounds)
{
    SavedFlow remote = smallFlow(3, QStringLiteral("bench"));
    remote.speechDocContent = speech;
    const SyncedFlowBaseline base = SyncedFlowBaseline::fromFlow(remote);
    SavedFlow local = remote;
    // The same length, so that a plain comparison has to read up to the edit.
    QString edited = speech;
    edited.replace(edited.size() / 2, 17, QStringLiteral(" extend the link "));
    local.speechDocContent = edited;
    // The copies share nothing with each other, as after decoding.
    remote.speechDocContent = QString(speech.constData(), speech.size());
    const std::optional<SyncedFlowBaseline> baseline = base;

    const auto m = interleavedMedians(
        {{QStringLiteral("FlowMerge::mergeEditableDocument"),
          [&] {
              const SavedFlow merged = FlowMerge::mergeEditableDocument(baseline, std::nullopt, local, remote);
              keep(&merged);
          }},
         {QStringLiteral("plain comparisons of the same texts"),
          [&] {
              // What the three-way choice needs at least: local against remote,
              // then local against base.
              const bool same = *local.speechDocContent == *remote.speechDocContent
                  || *local.speechDocContent == *base.speechDocContent;
              keep(&same);
          }}},
        rounds);
    std::printf("merge, %s (%lld characters)\n", qPrintable(label), qint64(speech.size()));
    printTime(QStringLiteral("FlowMerge::mergeEditableDocument"), m[0]);
    printTime(QStringLiteral("plain comparisons of the same texts"), m[1]);
    printRatio(QStringLiteral("merge vs plain comparison"), m[0], m[1], QStringLiteral("proportional to the change"));
}

AttributedString megabyteDocument()
{
    Words words(11);
    QString text;
    while (text.size() < 1'000'000) {
        text += words.words(words.between(20, 80));
        text += u'\n';
    }
    AttributedString doc(text);
    qsizetype at = 0;
    int k = 0;
    while (at + 400 < text.size()) {
        const qsizetype length = words.between(5, 60);
        Attributes attributes;
        switch (k++ % 4) {
        case 0: attributes.insert(attr::Bold, true); break;
        case 1: attributes.insert(attr::Italic, true); break;
        case 2: attributes.insert(attr::ForegroundColor, QColor(200, 30, 30)); break;
        default: attributes.insert(attr::FontFamily, QStringLiteral("Carlito")); attributes.insert(attr::FontSize, 14.0); break;
        }
        doc.addAttributes(attributes, TextRange{at, length});
        at += length + words.between(100, 400);
    }
    return doc;
}

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(3, atoi(argv[1])) : 9;

    Words words(5);
    QString ascii;
    while (ascii.size() < 2'500'000)
        ascii += words.words(12) + QStringLiteral(". ");
    benchMerge(QStringLiteral("plain-ASCII speech document"), ascii, rounds);
    QString accented = ascii;
    for (qsizetype i = 0; i < accented.size(); i += 97)
        if (accented[i] == u'e')
            accented[i] = QChar(0x00E9);
    accented += QStringLiteral(" cafe\u0301"); // one decomposed letter at the end
    benchMerge(QStringLiteral("accented speech document"), accented, rounds);

    const AttributedString doc = megabyteDocument();
    const std::unique_ptr<QTextDocument> qtDocument = doc.toTextDocument();
    const auto h = interleavedMedians({{QStringLiteral("html::writeFragment"),
                                        [&] {
                                            const QByteArray html = html::writeFragment(doc);
                                            keep(html.constData());
                                        }},
                                       {QStringLiteral("QTextDocument::toHtml"),
                                        [&] {
                                            const QString html = qtDocument->toHtml();
                                            keep(html.constData());
                                        }}},
                                      rounds);
    std::printf("HTML of a %lld-character document with %lld runs\n", qint64(doc.length()), qint64(doc.runCount()));
    printTime(QStringLiteral("html::writeFragment"), h[0]);
    printTime(QStringLiteral("QTextDocument::toHtml"), h[1]);
    printRatio(QStringLiteral("writeFragment vs toHtml"), h[0], h[1], QStringLiteral("<= 1.5"));

    // The speech document's form, as large as the reader's default limits
    // (5 MB, 4,000,000 characters of text) allow.
    const QByteArray rtf = speechRtf(4'000'000);
    if (!rtf::read(rtf))
        qFatal("the generated RTF does not read: %s", qPrintable(rtf::read(rtf).error().description));
    const auto r = interleavedMedians({{QStringLiteral("rtf::read"),
                                        [&] {
                                            auto text = rtf::read(rtf);
                                            keep(&text);
                                        }},
                                       {QStringLiteral("QString::fromLatin1 of the same bytes"),
                                        [&] {
                                            const QString text = QString::fromLatin1(rtf);
                                            keep(text.constData());
                                        }}},
                                      rounds);
    std::printf("RTF read of a %lld-byte speech document\n", qint64(rtf.size()));
    printRate(QStringLiteral("rtf::read"), rtf.size(), r[0]);
    printRate(QStringLiteral("QString::fromLatin1 of the same bytes"), rtf.size(), r[1]);
    std::printf("  %-58s %10.1f MB/s   (target >= 60)\n", "rtf::read", double(rtf.size()) / 1e6 / r[0]);
    return 0;
}
