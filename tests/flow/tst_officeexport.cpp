#include "flow/FlowOfficeExporter.h"
#include "flow/OfficeArchive.h"
#include "support/TestFiles.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QXmlStreamReader>

#include <csignal>
#include <sys/resource.h>

using namespace qs;

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList leftovers(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".quillstone-office-*")}, QDir::Hidden | QDir::Files);
}

bool hasUnzip()
{
    return !QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty();
}

// Runs the system's unzip; its exit code and output.
std::pair<int, QByteArray> unzip(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("unzip"), arguments);
    if (!process.waitForFinished(60000))
        return {-1, {}};
    return {process.exitCode(), process.readAllStandardOutput()};
}

QString wellFormedError(const QByteArray &xml)
{
    QXmlStreamReader reader(xml);
    while (!reader.atEnd())
        reader.readNext();
    return reader.hasError() ? reader.errorString() : QString();
}

// Every part of a written package: unzip tests the archive, extracts each
// part byte for byte as the builder made it, and every part parses as XML.
void verifyPackage(const QString &path, const QList<OfficeArchive::Entry> &entries)
{
    for (const OfficeArchive::Entry &entry : entries)
        QVERIFY2(wellFormedError(entry.data).isEmpty(), qPrintable(entry.path + ": " + wellFormedError(entry.data)));
    if (!hasUnzip())
        QSKIP("unzip is not installed");
    const auto [testCode, testOutput] = unzip({QStringLiteral("-t"), path});
    QVERIFY2(testCode == 0, testOutput.constData());
    for (const OfficeArchive::Entry &entry : entries) {
        // unzip reads its name arguments as wildcards; [ needs escaping.
        QString pattern = entry.path;
        pattern.replace(QLatin1Char('['), QLatin1String("[[]"));
        const auto [code, bytes] = unzip({QStringLiteral("-p"), path, pattern});
        QCOMPARE(code, 0);
        QCOMPARE(bytes, entry.data);
    }
}

SavedFlow sampleFlow()
{
    SavedFlow flow;
    flow.name = QStringLiteral("  Round 3 <Finals> & \"more\"  ");
    flow.format = QStringLiteral("Policy");
    flow.customSegments = QStringList{QStringLiteral("1AC"), QStringLiteral(" "), QStringLiteral("1NC")};
    flow.flowData = {
        {QStringLiteral("=1+1"), QStringLiteral("a\r\nb\rc"), QStringLiteral("bad\u0001 \uFFFE") + QChar(0xD800) + "x"},
        {QString(), QStringLiteral("  "), QString()},
    };
    flow.lastModified = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
    return flow;
}

} // namespace

class OfficeExportTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_home = std::make_unique<test::TestHome>();
        QVERIFY(m_home->isValid());
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }
    void cleanup()
    {
        m_dir.reset();
        m_home.reset();
    }

    void crc32KnownVectors_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<quint32>("crc");
        QTest::newRow("empty") << QByteArray() << 0u;
        QTest::newRow("a") << QByteArray("a") << 0xE8B7BE43u;
        QTest::newRow("check value") << QByteArray("123456789") << 0xCBF43926u;
        QTest::newRow("fox") << QByteArray("The quick brown fox jumps over the lazy dog") << 0x414FA339u;
    }
    void crc32KnownVectors()
    {
        QFETCH(QByteArray, data);
        QTEST(OfficeArchive::crc32(data), "crc");
    }

    void dosTimestamps_data()
    {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("day");
        QTest::addColumn<int>("hour");
        QTest::addColumn<int>("minute");
        QTest::addColumn<int>("secondField");
        QTest::newRow("1975 stores 1980") << QDateTime(QDate(1975, 6, 15), QTime(10, 20, 30)) << 1980 << 6 << 15 << 10 << 20 << 15;
        QTest::newRow("2150 stores 2107") << QDateTime(QDate(2150, 2, 3), QTime(1, 2, 3)) << 2107 << 2 << 3 << 1 << 2 << 1;
        QTest::newRow("last second of a day") << QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59)) << 2024 << 12 << 31 << 23 << 59 << 29;
        QTest::newRow("invalid date") << QDateTime() << 1980 << 1 << 1 << 0 << 0 << 0;
    }
    void dosTimestamps()
    {
        QFETCH(QDateTime, date);
        const OfficeArchive::DosTimestamp stamp = OfficeArchive::dosTimestamp(date);
        QTEST(1980 + (stamp.date >> 9), "year");
        QTEST((stamp.date >> 5) & 0xF, "month");
        QTEST(stamp.date & 0x1F, "day");
        QTEST(stamp.time >> 11, "hour");
        QTEST((stamp.time >> 5) & 0x3F, "minute");
        QTEST(stamp.time & 0x1F, "secondField");
    }

    void refusedBeforeAnyFile_data()
    {
        QTest::addColumn<QList<OfficeArchive::Entry>>("entries");
        QTest::addColumn<int>("code");
        const QByteArray x("x");
        QTest::newRow("1,025 entries") << QList<OfficeArchive::Entry>(1025, {QStringLiteral("p"), x})
                                       << int(OfficeExportError::TooManyArchiveEntries);
        QTest::newRow("name of 1,025 bytes") << QList<OfficeArchive::Entry>{{QString(1025, u'n'), x}}
                                             << int(OfficeExportError::InvalidArchiveEntry);
        QTest::newRow("empty name") << QList<OfficeArchive::Entry>{{QString(), x}} << int(OfficeExportError::InvalidArchiveEntry);
        QTest::newRow("dot-dot component") << QList<OfficeArchive::Entry>{{QStringLiteral("a/../b"), x}}
                                           << int(OfficeExportError::InvalidArchiveEntry);
        QTest::newRow("absolute") << QList<OfficeArchive::Entry>{{QStringLiteral("/a"), x}} << int(OfficeExportError::InvalidArchiveEntry);
        QTest::newRow("NUL") << QList<OfficeArchive::Entry>{{QStringLiteral("a") + QChar(0) + "b", x}}
                             << int(OfficeExportError::InvalidArchiveEntry);
        QTest::newRow("repeated") << QList<OfficeArchive::Entry>{{QStringLiteral("a"), x}, {QStringLiteral("a"), x}}
                                  << int(OfficeExportError::InvalidArchiveEntry);
        QTest::newRow("canonically equal") << QList<OfficeArchive::Entry>{{QStringLiteral("\u00e9"), x}, {QStringLiteral("e\u0301"), x}}
                                           << int(OfficeExportError::InvalidArchiveEntry);
        QTest::newRow("entry over 64 MiB") << QList<OfficeArchive::Entry>{{QStringLiteral("big"), QByteArray(67'108'865, 'b')}}
                                           << int(OfficeExportError::ArchiveTooLarge);
    }
    void refusedBeforeAnyFile()
    {
        QFETCH(QList<OfficeArchive::Entry>, entries);
        const QString path = m_dir->filePath(QStringLiteral("out.zip"));
        const Status written = OfficeArchive::write(entries, path);
        QVERIFY(!written);
        QCOMPARE(written.error().domain, OfficeExportError::Domain);
        QTEST(written.error().code, "code");
        QVERIFY(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    }

    void emptyArchiveIsOnlyTheEndRecord()
    {
        const QString path = m_dir->filePath(QStringLiteral("empty.zip"));
        QVERIFY(OfficeArchive::write({}, path));
        QByteArray expected;
        OfficeArchive::appendUInt32LE(expected, 0x06054B50);
        expected.append(QByteArray(18, '\0'));
        QCOMPARE(readAll(path), expected);
    }

    void acceptedNamesReadBackByUnzip()
    {
        QList<OfficeArchive::Entry> entries{
            {QStringLiteral("a//b"), "one"},
            {QStringLiteral("a/..b"), QByteArray()},
            {QStringLiteral("dir/part.xml"), QByteArray(70'000, 'z')},
            {QStringLiteral("caf\u00e9.xml"), "utf-8 name"},
            {QString(1024, u'n'), "long name"},
        };
        const QString path = m_dir->filePath(QStringLiteral("names.zip"));
        QVERIFY(OfficeArchive::write(entries, path));
        QVERIFY(leftovers(m_dir->path()).isEmpty());
        if (!hasUnzip())
            QSKIP("unzip is not installed");
        QCOMPARE(unzip({QStringLiteral("-t"), path}).first, 0);
        const auto [code, bytes] = unzip({QStringLiteral("-p"), path, QStringLiteral("dir/part.xml")});
        QCOMPARE(code, 0);
        QCOMPARE(bytes, entries.at(2).data);
    }

    // The limits are exact: 64 MiB per entry and 128 MiB in all are written.
    void sizeLimitsAreExact()
    {
        const qint64 firstSize = OfficeArchive::kMaxEntryBytes;
        const qint64 secondSize = OfficeArchive::kMaxArchiveBytes - 22 - (78 + firstSize) - 78;
        QList<OfficeArchive::Entry> entries{{QStringLiteral("a"), QByteArray(firstSize, 'a')},
                                            {QStringLiteral("b"), QByteArray(secondSize, 'b')}};
        const QString path = m_dir->filePath(QStringLiteral("full.zip"));
        QVERIFY(OfficeArchive::write(entries, path));
        QCOMPARE(QFileInfo(path).size(), OfficeArchive::kMaxArchiveBytes);
        QVERIFY(QFile::remove(path));

        entries[1].data.append('!');
        const Status over = OfficeArchive::write(entries, path);
        QVERIFY(!over);
        QCOMPARE(over.error().code, int(OfficeExportError::ArchiveTooLarge));
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(leftovers(m_dir->path()).isEmpty());
    }

    void replacesWholeOrNotAtAll()
    {
        const QString path = m_dir->filePath(QStringLiteral("flow.docx"));
        QVERIFY(test::writeTestFile(path, QByteArray(5000, 'o')));
        QVERIFY(OfficeArchive::write({{QStringLiteral("p"), "new"}}, path));
        QVERIFY(readAll(path).startsWith("PK\x03\x04"));
        const QByteArray current = readAll(path);

        // A write that fails midway (the file size limit stops the data)
        // leaves the destination as it was and no temporary file beside it.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        rlimit small = saved;
        small.rlim_cur = 4096;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        const Status failed = OfficeArchive::write({{QStringLiteral("p"), QByteArray(100'000, 'n')}}, path);
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &saved), 0);
        QVERIFY(!failed);
        QCOMPARE(readAll(path), current);
        QVERIFY(leftovers(m_dir->path()).isEmpty());
    }

    void escaping_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("markup") << QStringLiteral("a<b>&\"c'") << QStringLiteral("a&lt;b&gt;&amp;&quot;c&apos;");
        QTest::newRow("controls dropped, tab kept") << (QStringLiteral("x") + QChar(0) + QChar(1) + "\ty\r\n")
                                                    << QStringLiteral("x\ty\r\n");
        QTest::newRow("noncharacters dropped") << QStringLiteral("a\uFFFEb\uFFFFc\uFFFD") << QStringLiteral("abc\uFFFD");
        QTest::newRow("lone surrogates dropped") << (QString(QChar(0xD800)) + "a" + QChar(0xDC00)) << QStringLiteral("a");
        QTest::newRow("pairs kept") << QStringLiteral("\U0001F600") << QStringLiteral("\U0001F600");
    }
    void escaping()
    {
        QFETCH(QString, text);
        QTEST(OfficeXML::escape(text), "escaped");
    }

    void columnLetters_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("letters");
        QTest::newRow("1") << 1 << "A";
        QTest::newRow("26") << 26 << "Z";
        QTest::newRow("27") << 27 << "AA";
        QTest::newRow("52") << 52 << "AZ";
        QTest::newRow("53") << 53 << "BA";
        QTest::newRow("16384") << 16384 << "XFD";
        QTest::newRow("0") << 0 << "A";
        QTest::newRow("16385") << 16385 << "A";
    }
    void columnLetters()
    {
        QFETCH(int, number);
        QTEST(OfficeXML::excelColumn(number), "letters");
    }

    void excelCellLimit()
    {
        const QString notice = QStringLiteral("\n[Content truncated at Excel's 32,767-character cell limit]");
        const QString whole(32767, u'x');
        QCOMPARE(OfficeXML::excelSafeText(whole), whole);
        const QString cut = OfficeXML::excelSafeText(QString(32768, u'x'));
        QCOMPARE(cut.size(), 32767);
        QCOMPARE(cut, QString(32708, u'x') + notice);
        // The 32,708th unit opens a surrogate pair: the pair goes.
        const QString emoji = QString(32707, u'x') + QStringLiteral("\U0001F600") + QString(100, u'y');
        const QString cutAtPair = OfficeXML::excelSafeText(emoji);
        QCOMPARE(cutAtPair.size(), 32766);
        QCOMPARE(cutAtPair, QString(32707, u'x') + notice);
    }

    void snapshotRules()
    {
        SavedFlow flow = sampleFlow();
        Result<FlowExportSnapshot> snapshot = FlowExportSnapshot::make(flow);
        QVERIFY(snapshot.ok());
        QCOMPARE(snapshot->title, QStringLiteral("Round 3 <Finals> & \"more\""));
        QCOMPARE(snapshot->headers, (QStringList{"1AC", "Column 2", "1NC"}));
        QCOMPARE(snapshot->rows.size(), 2);
        QCOMPARE(snapshot->rows.at(1), (QStringList{QString(), QStringLiteral("  "), QString()}));

        flow.name = QStringLiteral(" \n ");
        flow.lastModified = QDateTime::fromSecsSinceEpoch(100'000'000'000LL);
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        snapshot = FlowExportSnapshot::make(flow);
        QVERIFY(snapshot.ok());
        QCOMPARE(snapshot->title, QStringLiteral("Untitled Ziri"));
        QVERIFY(snapshot->modified >= before);

        SavedFlow big;
        big.customSegments = QStringList{QStringLiteral("A")};
        big.flowData = FlowGrid(5000, QStringList{QStringLiteral("c")});
        QVERIFY(FlowExportSnapshot::make(big).ok());
        big.flowData.append(QStringList{QStringLiteral("c")});
        QCOMPARE(FlowExportSnapshot::make(big).error().code, int(OfficeExportError::WorksheetTooLarge));
        big.flowData = {QStringList(16, QStringLiteral("c"))};
        QVERIFY(FlowExportSnapshot::make(big).ok());
        big.flowData = {QStringList(17, QStringLiteral("c"))};
        QCOMPARE(FlowExportSnapshot::make(big).error().code, int(OfficeExportError::WorksheetTooLarge));
        big.flowData = {QStringList{QString(1'048'577, u'c')}};
        QCOMPARE(FlowExportSnapshot::make(big).error().code, int(OfficeExportError::ArchiveTooLarge));
    }

    void wordRuns()
    {
        QCOMPARE(DocxBuilder::wordRuns(QStringLiteral("a\r\nb\r\nc")).count(QLatin1String("<w:br/>")), 2);
        QCOMPARE(DocxBuilder::wordRuns(QStringLiteral("\n")),
                 QStringLiteral("<w:r><w:t xml:space=\"preserve\"></w:t></w:r><w:r><w:br/></w:r>"
                                "<w:r><w:t xml:space=\"preserve\"></w:t></w:r>"));
    }

    void docxExport()
    {
        const SavedFlow flow = sampleFlow();
        const QString path = m_dir->filePath(QStringLiteral("flow.docx"));
        QVERIFY(FlowOfficeExporter::exportFlow(flow, FlowOfficeExportFormat::Docx, path));
        const QList<OfficeArchive::Entry> entries = DocxBuilder(*FlowExportSnapshot::make(flow)).entries();
        QCOMPARE(entries.size(), 7);
        const QString document = QString::fromUtf8(entries.at(4).data);
        QVERIFY(document.contains(QLatin1String("Round 3 &lt;Finals&gt; &amp; &quot;more&quot;")));
        QVERIFY(document.contains(QLatin1String("Ziri Row 2")));
        QVERIFY(document.contains(QLatin1String("No content")));
        QVERIFY(document.contains(QLatin1String(">bad x<")));
        QVERIFY(!document.contains(QChar(0xFFFE)));
        QVERIFY(QString::fromUtf8(entries.at(2).data).contains(QLatin1String("<dc:title>Round 3 &lt;Finals&gt;")));
        verifyPackage(path, entries);
    }

    void xlsxExport()
    {
        const SavedFlow flow = sampleFlow();
        const QString path = m_dir->filePath(QStringLiteral("flow.xlsx"));
        QVERIFY(FlowOfficeExporter::exportFlow(flow, FlowOfficeExportFormat::Xlsx, path));
        Result<QList<OfficeArchive::Entry>> entries = XlsxBuilder(*FlowExportSnapshot::make(flow)).entries();
        QVERIFY(entries.ok());
        QCOMPARE(entries->size(), 8);
        const QString sheet = QString::fromUtf8(entries->at(7).data);
        QVERIFY(sheet.contains(QLatin1String("<dimension ref=\"A1:D6\"/>")));
        QVERIFY(sheet.contains(QLatin1String("<mergeCell ref=\"A1:D1\"/><mergeCell ref=\"A2:D2\"/>")));
        // A leading equals sign stays text: an inline string, never a formula.
        QVERIFY(sheet.contains(QLatin1String(
            "<c r=\"B5\" s=\"5\" t=\"inlineStr\"><is><t xml:space=\"preserve\">=1+1</t></is></c>")));
        QVERIFY(!sheet.contains(QLatin1String("<f>")));
        QVERIFY(sheet.contains(QLatin1String("<c r=\"A6\" s=\"4\" t=\"inlineStr\"><is><t xml:space=\"preserve\">2</t></is></c>")));
        verifyPackage(path, *entries);

        SavedFlow empty;
        empty.format = QStringLiteral("Unknown format");
        const QString emptySheet = XlsxBuilder(*FlowExportSnapshot::make(empty)).worksheet();
        QVERIFY(emptySheet.contains(QLatin1String("<dimension ref=\"A1:B4\"/>")));
        QVERIFY(emptySheet.contains(QLatin1String("<autoFilter ref=\"A4:B4\"/>")));
    }

    void failedExportLeavesDestination()
    {
        const QString path = m_dir->filePath(QStringLiteral("keep.xlsx"));
        QVERIFY(test::writeTestFile(path, "previous export"));
        SavedFlow flow;
        flow.flowData = {QStringList(17, QStringLiteral("c"))};
        const Status refused = FlowOfficeExporter::exportFlow(flow, FlowOfficeExportFormat::Xlsx, path);
        QVERIFY(!refused);
        QCOMPARE(refused.error().description, QStringLiteral("This flow is larger than Excel's worksheet limits."));
        QCOMPARE(readAll(path), QByteArray("previous export"));
        QVERIFY(leftovers(m_dir->path()).isEmpty());
    }

private:
    std::unique_ptr<test::TestHome> m_home;
    std::unique_ptr<QTemporaryDir> m_dir;
};

QTEST_GUILESS_MAIN(OfficeExportTest)
#include "tst_officeexport.moc"
