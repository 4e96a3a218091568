#include "flow/FlowTempFolderStore.h"
#include "flow/FlowTempFolderTrayState.h"
#include "platform/Files.h"
#include "support/TestFiles.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>

using namespace qs;

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

FlowTempFile named(const QString &filename, FlowTempFileOrigin origin = FlowTempFileOrigin::Imported)
{
    FlowTempFile f;
    f.filename = filename;
    f.origin = origin;
    return f;
}

} // namespace

class FlowTempFolderTrayTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_home = std::make_unique<test::TestHome>();
        QVERIFY(m_home->isValid());
        store().activateUser(QStringLiteral("alice"));
        m_opened.clear();
        m_revealed.clear();
        m_libraryTitle = QStringLiteral("Brief");
        FlowTempFolderTrayState::Host host;
        host.openFile = [this](const QString &path) { m_opened << path; };
        host.revealFile = [this](const QString &path) { m_revealed << path; };
        host.addToLibrary = [this](const QByteArray &, const QString &) { return m_libraryTitle; };
        m_flow = QUuid::createUuid();
        m_tray = std::make_unique<FlowTempFolderTrayState>(m_flow, host, store());
    }
    void cleanup()
    {
        m_tray.reset();
        store().waitForPendingWork();
        store().deactivate();
        files::testing::setBeforeRenameHook(nullptr);
        m_home.reset();
    }

    void rowKinds_data()
    {
        QTest::addColumn<QString>("filename");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<bool>("promotable");
        QTest::newRow("upper-case DOCX") << "Brief.DOCX" << "doc.text" << true;
        QTest::newRow("doc") << "old.doc" << "doc.text" << false;
        QTest::newRow("docm") << "macro.docm" << "doc.text" << true;
        QTest::newRow("pdf") << "card.pdf" << "doc.richtext" << true;
        QTest::newRow("ppt") << "deck.ppt" << "doc" << false;
        QTest::newRow("xls") << "sheet.xls" << "doc" << false;
        QTest::newRow("xlsx") << "sheet.xlsx" << "tablecells" << false;
        QTest::newRow("key") << "talk.key" << "rectangle.on.rectangle" << false;
        QTest::newRow("tar.gz") << "archive.tar.gz" << "doc" << false;
        QTest::newRow("no extension") << "README" << "doc" << false;
        QTest::newRow("markdown") << "notes.md" << "text.alignleft" << true;
    }
    void rowKinds()
    {
        QFETCH(QString, filename);
        QTEST(FlowTempFolderRowModel::symbolName(named(filename)), "symbol");
        QTEST(FlowTempFolderRowModel::canPromote(named(filename)), "promotable");
    }

    void addFilesReportsTheLastFailure()
    {
        const QString a = seed("a.txt"), b = seed("b.txt");
        m_tray->addFiles({a, m_home->path(), b}, true);
        QCOMPARE(m_tray->items().size(), 2);
        QCOMPARE(m_tray->notice(), std::optional<QString>(QStringLiteral("Quillstone couldn't read that file.")));
        QCOMPARE(m_tray->summaryText(), QStringLiteral("2 files · 1 KB"));

        m_tray->addFiles({a}, true);
        QCOMPARE(m_tray->notice(), std::optional<QString>());
        QCOMPARE(m_tray->items().size(), 3);

        m_tray->addFiles({}, true);
        QCOMPARE(m_tray->notice(), std::optional<QString>(QStringLiteral("Nothing was added.")));
        m_tray->addFiles({a}, false);
        QCOMPARE(m_tray->notice(), std::optional<QString>(QStringLiteral("Nothing was added.")));
        QCOMPARE(m_tray->items().size(), 3);
    }

    void dropsAreCutTo50()
    {
        QList<QUrl> urls{QUrl(QStringLiteral("https://example.com/x.pdf"))};
        for (int i = 0; i < 59; ++i)
            urls << QUrl::fromLocalFile(seed(QStringLiteral("f%1.txt").arg(i)));
        QVERIFY(m_tray->importDropped(urls));
        QCOMPARE(m_tray->items().size(), 49);
        QCOMPARE(m_tray->notice(), std::optional<QString>());
        QVERIFY(!m_tray->importDropped({}));
    }

    void openDecidesByOrigin()
    {
        const FlowTempFile chatOdd = park("data.xyz", FlowTempFileOrigin::OnlineChat);
        const FlowTempFile chatPdf = park("Card.PDF", FlowTempFileOrigin::OfflineChat);
        const FlowTempFile mine = park("mine.xyz", FlowTempFileOrigin::Imported);
        m_tray->open(chatOdd);
        QCOMPARE(m_revealed.size(), 1);
        QCOMPARE(m_tray->notice(), std::optional<QString>(QStringLiteral(
                                       "\u201Cdata.xyz\u201D arrived over chat and isn\u2019t one of the formats Quillstone "
                                       "opens directly, so it\u2019s revealed in Finder instead.")));
        m_tray->open(chatPdf);
        m_tray->open(mine);
        QCOMPARE(m_opened.size(), 2);

        QVERIFY(QFile::remove(*store().fileURL(mine, m_flow)));
        m_tray->open(mine);
        QCOMPARE(m_tray->notice(), std::optional<QString>(QStringLiteral("That file is no longer on this Mac.")));
        m_tray->saveAs(mine, m_home->path() + QStringLiteral("/copy.xyz"));
        QCOMPARE(m_tray->notice(), std::optional<QString>(QStringLiteral("That file is no longer on this Mac.")));
        m_tray->promote(mine);
        QCOMPARE(m_tray->notice(), std::optional<QString>(QStringLiteral("That file is no longer on this Mac.")));
    }

    // Save a Copy replaces an existing target only with a whole copy, leaves
    // it as it was when the copy fails, and never writes over the parked file.
    void saveACopy()
    {
        const FlowTempFile file = park("brief.docx", FlowTempFileOrigin::Imported);
        const QString parked = *store().fileURL(file, m_flow);
        const QString target = m_home->path() + QStringLiteral("/out/brief.docx");
        QVERIFY(test::writeTestFile(target, "older copy"));

        files::testing::setBeforeRenameHook([] { return false; });
        m_tray->saveAs(file, target);
        files::testing::setBeforeRenameHook(nullptr);
        QVERIFY(m_tray->notice()->startsWith(QStringLiteral("Couldn't save that file: ")));
        QCOMPARE(readAll(target), QByteArray("older copy"));
        QCOMPARE(QDir(m_home->path() + QStringLiteral("/out")).entryList(QDir::Files | QDir::Hidden), QStringList{"brief.docx"});

        m_tray->saveAs(file, target);
        QCOMPARE(m_tray->notice(), std::optional<QString>(QStringLiteral("Saved brief.docx")));
        QCOMPARE(readAll(target), readAll(parked));

        m_tray->saveAs(file, parked);
        QVERIFY(m_tray->notice()->startsWith(QStringLiteral("Couldn't save that file: ")));
        QCOMPARE(readAll(parked), QByteArray("brief.docx"));

        const QString before = *m_tray->notice();
        m_tray->saveAs(file, QString()); // cancelled
        QCOMPARE(*m_tray->notice(), before);
    }

    void promoteAndClear()
    {
        const FlowTempFile file = park("card.pdf", FlowTempFileOrigin::Imported);
        m_tray->promote(file);
        QCOMPARE(m_tray->notice(), std::optional<QString>(QStringLiteral("Added \u201CBrief\u201D to your Zazo Doviduv")));
        m_libraryTitle.reset();
        m_tray->promote(file);
        QCOMPARE(m_tray->notice(), std::optional<QString>(QStringLiteral("That file couldn't be added to your Zazo Doviduv.")));
        QCOMPARE(m_tray->summaryText(), QStringLiteral("1 file · 1 KB"));

        m_tray->requestClear();
        QVERIFY(m_tray->confirmingClear());
        m_tray->cancelClear();
        QCOMPARE(m_tray->items().size(), 1);
        m_tray->requestClear();
        m_tray->confirmClear();
        QVERIFY(!m_tray->confirmingClear());
        QVERIFY(m_tray->items().isEmpty());
        QCOMPARE(m_tray->notice(), std::optional<QString>());
    }

private:
    static FlowTempFolderStore &store() { return FlowTempFolderStore::shared(); }

    QString seed(const QString &name)
    {
        const QString path = m_home->path() + QStringLiteral("/src/") + name;
        const bool ok = test::writeTestFile(path, name.toUtf8().left(5));
        return ok ? path : QString();
    }

    FlowTempFile park(const QString &name, FlowTempFileOrigin origin)
    {
        const FlowTempFolderAddResult result = store().add(name.toUtf8(), name, m_flow, origin);
        return std::get<FlowTempFile>(result);
    }

    std::unique_ptr<test::TestHome> m_home;
    std::unique_ptr<FlowTempFolderTrayState> m_tray;
    QUuid m_flow;
    QStringList m_opened;
    QStringList m_revealed;
    std::optional<QString> m_libraryTitle;
};

QTEST_GUILESS_MAIN(FlowTempFolderTrayTest)
#include "tst_flowtempfoldertray.moc"
