#include "flow/FlowDocPaneModel.h"
#include "platform/UserDefaults.h"
#include "support/TestHome.h"

#include <QTest>

using namespace qs;

namespace {

class FakeSession : public FlowDocSession {
public:
    explicit FakeSession(FlowDocLinkedDocument doc) : m_doc(std::move(doc)) {}
    QUuid id() const override { return m_doc.id; }
    CaseDocProvider provider() const override { return m_doc.provider; }
    FlowDocLinkedDocument document() const override { return m_doc; }
    bool hasUnsavedWork() const override { return unsaved; }
    bool hasDirtyTabs() const override { return unsaved; }
    void flushAndWait(std::function<void(bool)> done) override { done(flushSucceeds); }
    void flushNow() override { ++flushes; }

    bool unsaved = false;
    bool flushSucceeds = true;
    int flushes = 0;

private:
    FlowDocLinkedDocument m_doc;
};

// The library as the pane sees it: an index of documents, holds counted per
// document, documents whose earlier session is still closing, and the
// front-pane set.
class FakeLibrary : public FlowDocLibraryAccess {
public:
    FlowDocLinkedDocument add(const QString &title = QStringLiteral("Doc"),
                              CaseDocProvider provider = CaseDocProvider::LocalFile)
    {
        FlowDocLinkedDocument doc{QUuid::createUuid(), title, provider, {}, {}};
        docs.insert(doc.id, doc);
        return doc;
    }
    std::optional<FlowDocLinkedDocument> document(const QUuid &id) const override
    {
        if (!docs.contains(id))
            return std::nullopt;
        return docs.value(id);
    }
    std::shared_ptr<FlowDocSession> acquireSession(const FlowDocLinkedDocument &doc) override
    {
        ++acquires;
        if (closing.contains(doc.id))
            return nullptr;
        holds[doc.id] += 1;
        return std::make_shared<FakeSession>(doc);
    }
    void releasePaneSession(const QUuid &id) override
    {
        ++releases;
        holds[id] -= 1;
    }
    QSet<QUuid> frontPaneSessionIDs() const override { return front; }
    void setFrontPaneSessionIDs(const QSet<QUuid> &ids) override
    {
        ++frontWrites;
        front = ids;
    }

    QHash<QUuid, FlowDocLinkedDocument> docs;
    QSet<QUuid> closing;
    QHash<QUuid, int> holds;
    QSet<QUuid> front;
    int acquires = 0;
    int releases = 0;
    int frontWrites = 0;
};

QString upper(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

const QString kAlice = QStringLiteral("alice");
const QString kBob = QStringLiteral("bob");

} // namespace

class DocPaneTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_home = std::make_unique<test::TestHome>();
        QVERIFY(m_home->isValid());
        m_flow = QUuid::createUuid();
    }
    void cleanup() { m_home.reset(); }

    void restoreWithNothingStoredWritesTheEmptyState()
    {
        FakeLibrary library;
        FlowDocPaneModel model(m_flow, kAlice, library);
        QVERIFY(model.openDocIDs().isEmpty());
        QVERIFY(model.activeTab().isSpeech());
        auto &defaults = UserDefaults::standard();
        QCOMPARE(defaults.stringList(FlowDocPaneSettings::tabsKey(kAlice, m_flow)).value_or(QStringList{"missing"}), QStringList());
        QCOMPARE(defaults.string(FlowDocPaneSettings::activeTabKey(kAlice, m_flow)).value_or(QString()), QStringLiteral("speech"));
    }

    // Damaged stored lists are cleaned: every one of the first 32 entries
    // counts, long, malformed, duplicate and vanished entries are dropped, and
    // the cleaned list is written back.
    void restoreCleansTheStoredList()
    {
        FakeLibrary library;
        QStringList stored;
        stored << QStringLiteral("not-a-uuid");
        QList<QUuid> valid;
        for (int i = 0; i < 40; ++i) {
            valid << library.add().id;
            stored << upper(valid.last());
        }
        stored[2] = upper(valid.at(0));                        // a duplicate
        stored[3] = QString(65, u'A');                          // over 64 bytes, never parsed
        library.docs.remove(valid.at(4));                       // left the library
        stored[5] = upper(valid.at(4));
        UserDefaults::standard().set(FlowDocPaneSettings::tabsKey(kAlice, m_flow), stored);
        UserDefaults::standard().set(FlowDocPaneSettings::activeTabKey(kAlice, m_flow), upper(valid.at(35)));

        FlowDocPaneModel model(m_flow, kAlice, library);
        // 32 entries read: 4 skipped (malformed, duplicate, long, vanished).
        QCOMPARE(model.openDocIDs().size(), 28);
        QCOMPARE(model.openDocIDs().first(), valid.at(0));
        QVERIFY(!model.openDocIDs().contains(valid.at(35)));
        // The front id is not among the restored tabs: speech stays in front.
        QVERIFY(model.activeTab().isSpeech());
        QCOMPARE(UserDefaults::standard().string(FlowDocPaneSettings::activeTabKey(kAlice, m_flow)).value_or(QString()), QStringLiteral("speech"));
        QCOMPARE(UserDefaults::standard().stringList(FlowDocPaneSettings::tabsKey(kAlice, m_flow))->size(), 28);
    }

    void restoreReportsASessionStillClosing()
    {
        FakeLibrary library;
        const auto a = library.add(), b = library.add();
        library.closing.insert(a.id);
        UserDefaults::standard().set(FlowDocPaneSettings::tabsKey(kAlice, m_flow),
                                     QStringList{upper(a.id), upper(b.id)});
        UserDefaults::standard().set(FlowDocPaneSettings::activeTabKey(kAlice, m_flow), upper(b.id));
        FlowDocPaneModel model(m_flow, kAlice, library);
        QCOMPARE(model.openDocIDs(), QList<QUuid>{b.id});
        QCOMPARE(model.activeTab(), FlowDocTab::caseDoc(b.id));
        QCOMPARE(model.resourceWarning().value_or(QString()), FlowDocPaneModel::kFinishingSaveWarning);
    }

    void openingBringsToFrontAndKeepsTheLimit()
    {
        FakeLibrary library;
        FlowDocPaneModel model(m_flow, kAlice, library);
        const auto first = library.add();
        model.openDocument(first);
        QCOMPARE(model.activeTab(), FlowDocTab::caseDoc(first.id));
        model.setActiveTab(FlowDocTab::speech());
        model.openDocument(first);
        QCOMPARE(model.activeTab(), FlowDocTab::caseDoc(first.id));
        QCOMPARE(library.acquires, 1);

        for (int i = 1; i < FlowDocPaneModel::kMaxOpenDocuments; ++i)
            model.openDocument(library.add());
        const QList<QUuid> before = model.openDocIDs();
        const FlowDocTab frontBefore = model.activeTab();
        model.openDocument(library.add());
        QCOMPARE(model.openDocIDs(), before);
        QCOMPARE(model.activeTab(), frontBefore);
        QCOMPARE(model.resourceWarning().value_or(QString()), FlowDocPaneModel::limitWarning());
        QVERIFY(model.resourceWarning()->endsWith(QStringLiteral("at most 32 live document sessions in a flow.")));

        FakeLibrary other;
        FlowDocPaneModel refused(QUuid::createUuid(), kAlice, other);
        const auto busy = other.add();
        other.closing.insert(busy.id);
        refused.openDocument(busy);
        QVERIFY(refused.openDocIDs().isEmpty());
        QCOMPARE(refused.resourceWarning().value_or(QString()), FlowDocPaneModel::kFinishingSaveOnOpenWarning);
    }

    void closingChoosesTheNextFrontTab()
    {
        FakeLibrary library;
        FlowDocPaneModel model(m_flow, kAlice, library);
        QList<QUuid> ids;
        for (int i = 0; i < 4; ++i) {
            const auto doc = library.add();
            ids << doc.id;
            model.openDocument(doc);
        }
        // Front at position 2 of 4: its right-hand neighbour comes forward.
        model.setActiveTab(FlowDocTab::caseDoc(ids.at(1)));
        model.closeTab(ids.at(1));
        QCOMPARE(model.activeTab(), FlowDocTab::caseDoc(ids.at(2)));
        QCOMPARE(library.holds.value(ids.at(1)), 0);
        // Front is the last of 3: the new last tab.
        model.setActiveTab(FlowDocTab::caseDoc(ids.at(3)));
        model.closeTab(ids.at(3));
        QCOMPARE(model.activeTab(), FlowDocTab::caseDoc(ids.at(2)));
        // A tab not in front keeps the front.
        model.closeTab(ids.at(0));
        QCOMPARE(model.activeTab(), FlowDocTab::caseDoc(ids.at(2)));
        // The only document: speech comes forward.
        model.closeTab(ids.at(2));
        QVERIFY(model.activeTab().isSpeech());
        QCOMPARE(UserDefaults::standard().stringList(FlowDocPaneSettings::tabsKey(kAlice, m_flow)).value_or(QStringList{"missing"}), QStringList());
        model.closeTab(QUuid::createUuid()); // unknown: nothing
        QCOMPARE(library.releases, 4);
    }

    void releaseAndReacquire()
    {
        FakeLibrary library;
        FlowDocPaneModel model(m_flow, kAlice, library);
        const auto a = library.add(), b = library.add(), c = library.add();
        model.openDocument(a);
        model.openDocument(b);
        model.openDocument(c);
        model.paneDidAppear();
        QCOMPARE(library.front, QSet<QUuid>{c.id});
        const QUuid otherPane = QUuid::createUuid();
        library.front.insert(otherPane);

        model.reacquireIfNeeded(); // not released: nothing
        QCOMPARE(library.acquires, 3);

        model.releaseAll();
        model.releaseAll();
        QCOMPARE(library.releases, 3);
        QCOMPARE(library.front, QSet<QUuid>{otherPane}); // though still counted visible
        QVERIFY(!model.session(a.id));
        QCOMPARE(model.openDocIDs().size(), 3);

        library.docs.remove(b.id);
        library.closing.insert(c.id);
        model.reacquireIfNeeded();
        QCOMPARE(model.openDocIDs(), QList<QUuid>{a.id});
        QVERIFY(model.activeTab().isSpeech()); // c was dropped
        QCOMPARE(model.resourceWarning().value_or(QString()), FlowDocPaneModel::kFinishingSaveWarning);
        QVERIFY(model.session(a.id));

        // Two panes on screen count twice.
        model.setActiveTab(FlowDocTab::caseDoc(a.id));
        model.paneDidAppear();
        model.paneDidDisappear();
        QVERIFY(library.front.contains(a.id));
        model.paneDidDisappear();
        model.paneDidDisappear(); // never below zero
        QVERIFY(!library.front.contains(a.id));
        QCOMPARE(model.visiblePaneCount(), 0);
    }

    // The stored tabs belong to the account that wrote them and go away with
    // the flow and with the account.
    void storedTabsAreScopedToTheAccountAndRemovedWithTheFlow()
    {
        FakeLibrary library;
        const auto doc = library.add();
        {
            FlowDocPaneModel alice(m_flow, kAlice, library);
            alice.openDocument(doc);
        }
        {
            FlowDocPaneModel bob(m_flow, kBob, library);
            QVERIFY(bob.openDocIDs().isEmpty()); // alice's tab does not open for bob
        }
        {
            FlowDocPaneModel alice(m_flow, kAlice, library);
            QCOMPARE(alice.openDocIDs(), QList<QUuid>{doc.id});
            QCOMPARE(alice.activeTab(), FlowDocTab::caseDoc(doc.id));
        }
        // Nobody signed in: nothing read or written.
        {
            FlowDocPaneModel nobody(m_flow, std::nullopt, library);
            QVERIFY(nobody.openDocIDs().isEmpty());
        }
        auto &defaults = UserDefaults::standard();
        const QUuid otherFlow = QUuid::createUuid();
        { FlowDocPaneModel keep(otherFlow, kAlice, library); }
        QCOMPARE(defaults.keys(QStringLiteral("flowWorkspace.")).size(), 6);

        FlowDocPaneSettings::removeForFlow(m_flow);
        QVERIFY(!defaults.contains(FlowDocPaneSettings::tabsKey(kAlice, m_flow)));
        QVERIFY(!defaults.contains(FlowDocPaneSettings::activeTabKey(kBob, m_flow)));
        QVERIFY(defaults.contains(FlowDocPaneSettings::tabsKey(kAlice, otherFlow)));

        { FlowDocPaneModel bob(otherFlow, kBob, library); }
        FlowDocPaneSettings::wipeLocalData(kAlice);
        QVERIFY(!defaults.contains(FlowDocPaneSettings::tabsKey(kAlice, otherFlow)));
        QVERIFY(!defaults.contains(FlowDocPaneSettings::activeTabKey(kAlice, otherFlow)));
        QVERIFY(defaults.contains(FlowDocPaneSettings::tabsKey(kBob, otherFlow)));
    }

    // An account id whose scope is another's prefix still keeps apart.
    void accountScopesDoNotOverlap()
    {
        QVERIFY(FlowDocPaneSettings::tabsKey(QStringLiteral("a"), m_flow)
                != FlowDocPaneSettings::tabsKey(QStringLiteral("a."), m_flow));
        FakeLibrary library;
        { FlowDocPaneModel a(m_flow, QStringLiteral("ab"), library); }
        { FlowDocPaneModel b(m_flow, QStringLiteral("abc"), library); }
        FlowDocPaneSettings::wipeLocalData(QStringLiteral("ab"));
        QVERIFY(UserDefaults::standard().contains(FlowDocPaneSettings::tabsKey(QStringLiteral("abc"), m_flow)));
        QVERIFY(!UserDefaults::standard().contains(FlowDocPaneSettings::tabsKey(QStringLiteral("ab"), m_flow)));
    }

    void tempFolderBadge()
    {
        QVERIFY(!FlowDocTabStripRules::tempFolderBadge(0));
        QCOMPARE(FlowDocTabStripRules::tempFolderBadge(1).value_or(QString()), QStringLiteral("1"));
        QCOMPARE(FlowDocTabStripRules::tempFolderBadge(99).value_or(QString()), QStringLiteral("99"));
        QCOMPARE(FlowDocTabStripRules::tempFolderBadge(150).value_or(QString()), QStringLiteral("99"));
    }

    // Web addresses from documents are offered only as https links.
    void tabMenus_data()
    {
        QTest::addColumn<int>("provider");
        QTest::addColumn<QString>("webURL");
        QTest::addColumn<QString>("remoteID");
        QTest::addColumn<QStringList>("titles");
        const QString close = QStringLiteral("Close Tab");
        const QString finder = QStringLiteral("Show in Finder");
        QTest::newRow("google docs https") << int(CaseDocProvider::GoogleDocs)
                                           << "https://docs.google.com/document/d/x" << ""
                                           << QStringList{"Open in Google Docs", close};
        QTest::newRow("google docs http refused") << int(CaseDocProvider::GoogleDocs) << "http://docs.google.com/x" << ""
                                                  << QStringList{close};
        QTest::newRow("google docs file refused") << int(CaseDocProvider::GoogleDocs) << "file:///etc/passwd" << ""
                                                  << QStringList{close};
        QTest::newRow("google docs custom scheme") << int(CaseDocProvider::GoogleDocs) << "ridororazu://x" << ""
                                                   << QStringList{close};
        QTest::newRow("google docs no url") << int(CaseDocProvider::GoogleDocs) << "" << "" << QStringList{close};
        QTest::newRow("google docs no host") << int(CaseDocProvider::GoogleDocs) << "https:" << "" << QStringList{close};
        QTest::newRow("opencaselist without url") << int(CaseDocProvider::OpenCaselist) << "" << "/home/u/a.docx"
                                                  << QStringList{finder, close};
        QTest::newRow("opencaselist with url") << int(CaseDocProvider::OpenCaselist) << "https://opencaselist.com/x"
                                               << "/home/u/a.docx"
                                               << QStringList{"Open on OpenCaselist", finder, close};
        QTest::newRow("onedrive") << int(CaseDocProvider::OneDrive) << "https://onedrive.live.com/x" << ""
                                  << QStringList{close};
        QTest::newRow("local file") << int(CaseDocProvider::LocalFile) << "" << "/home/u/b.docx"
                                    << QStringList{finder, close};
    }
    void tabMenus()
    {
        QFETCH(int, provider);
        QFETCH(QString, webURL);
        QFETCH(QString, remoteID);
        QFETCH(QStringList, titles);
        const FlowDocLinkedDocument doc{QUuid::createUuid(), "T", CaseDocProvider(provider), webURL, remoteID};
        QStringList got;
        for (const auto &item : FlowDocTabStripRules::tabMenu(doc))
            got << item.title;
        QCOMPARE(got, titles);
    }

    void pickerResults()
    {
        auto doc = [](const QString &title, CaseDocKind kind, bool pinned, std::optional<QDateTime> opened) {
            FlowDocLinkedDocument d{QUuid::createUuid(), title, CaseDocProvider::LocalFile, {}, {}};
            d.kind = kind;
            d.pinned = pinned;
            d.lastOpenedAt = opened;
            return d;
        };
        const QDateTime base(QDate(2026, 3, 1), QTime(10, 0), Qt::UTC);
        const QList<FlowDocLinkedDocument> library{
            doc("Never opened A", CaseDocKind::CaseDoc, false, std::nullopt),
            doc("Old unpinned", CaseDocKind::Blocks, false, base),
            doc("Pinned older", CaseDocKind::CaseDoc, true, base),
            doc("Never opened B", CaseDocKind::Other, false, std::nullopt),
            doc("Pinned newer", CaseDocKind::Blocks, true, base.addDays(2)),
            doc("New unpinned", CaseDocKind::CaseDoc, false, base.addDays(1)),
        };
        auto titles = [](const QList<FlowDocLinkedDocument> &docs) {
            QStringList out;
            for (const auto &d : docs)
                out << d.title;
            return out;
        };
        QCOMPARE(titles(FlowDocPickerRules::results(library, QString(), std::nullopt)),
                 (QStringList{"Pinned newer", "Pinned older", "New unpinned", "Old unpinned", "Never opened A",
                              "Never opened B"}));
        // Only spaces and tabs: everything of the kind.
        QCOMPARE(titles(FlowDocPickerRules::results(library, QStringLiteral(" \t\u00A0"), CaseDocKind::CaseDoc)),
                 (QStringList{"Pinned older", "New unpinned", "Never opened A"}));
        // Capitals match inside a word; only the title is searched.
        QCOMPARE(titles(FlowDocPickerRules::results(library, QStringLiteral("  NNED "), std::nullopt)),
                 (QStringList{"Pinned newer", "Pinned older", "New unpinned", "Old unpinned"}));
        QVERIFY(FlowDocPickerRules::results(library, QStringLiteral("LocalFile"), std::nullopt).isEmpty());
        QVERIFY(FlowDocPickerRules::results(library, QStringLiteral("newer"), CaseDocKind::Other).isEmpty());
    }

    void closeConfirmationNamesTheDestination()
    {
        QCOMPARE(unsavedChangesDestination(CaseDocProvider::LocalFile), QStringLiteral("the Word file on this Mac"));
        QCOMPARE(unsavedChangesDestination(CaseDocProvider::GoogleDocs), QStringLiteral("Google Docs"));
        QCOMPARE(unsavedChangesDestination(CaseDocProvider::Pdf), QStringLiteral("PDF · This Mac"));
        QCOMPARE(closeConfirmationMessage(QStringLiteral("Aff"), CaseDocProvider::Pages),
                 QStringLiteral("“Aff” has changes that haven’t finished saving to your imported copy on this Mac. "
                                "Close Anyway keeps them in Quillstone and saves them the next time you open the "
                                "document."));
    }

private:
    std::unique_ptr<test::TestHome> m_home;
    QUuid m_flow;
};

QTEST_MAIN(DocPaneTest)
#include "tst_docpane.moc"
