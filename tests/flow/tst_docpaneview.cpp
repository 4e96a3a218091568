#include "flow/FlowDocPaneModel.h"
#include "flow/FlowTempFolderStore.h"
#include "flow/views/FlowDocLibraryPicker.h"
#include "flow/views/FlowDocPane.h"
#include "flow/views/FlowDocPaneTabStrip.h"
#include "platform/views/Motion.h"
#include "DocLibraryStandIn.h"
#include "support/TestHome.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

using namespace qs;

namespace {

using Library = test::StandInDocLibrary;

} // namespace

// The pane widget: its tabs, closing with and without unsaved changes,
// Ctrl+S and the on-screen count.
class DocPaneViewTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { motion::setOverride(false); }
    void init()
    {
        m_home = std::make_unique<test::TestHome>();
        QVERIFY(m_home->isValid());
        FlowTempFolderStore::shared().activateUser(QStringLiteral("alice"));
    }
    void cleanup()
    {
        FlowTempFolderStore::shared().waitForPendingWork();
        FlowTempFolderStore::shared().deactivate();
        m_home.reset();
    }

    void tabsFollowTheModel()
    {
        Library library(true);
        FlowDocPaneModel model(QUuid::createUuid(), QStringLiteral("alice"), library);
        FlowDocPane pane(model, FlowTempFolderStore::shared());
        auto *speech = new QWidget;
        pane.setSpeechEditor(speech);
        int built = 0;
        pane.setCaseDocumentViewFactory([&](std::shared_ptr<FlowDocSession>) {
            ++built;
            return new QWidget;
        });
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QCOMPARE(pane.currentContent(), speech);
        QVERIFY(pane.tabStrip()->documentTabs().isEmpty());
        QVERIFY(!pane.tabStrip()->libraryButton()->isEnabled()); // no picker installed
        QVERIFY(!pane.tabStrip()->tempFolderBadge());

        const auto a = library.add(QStringLiteral("Aff Case"), CaseDocProvider::LocalFile);
        const auto b = library.add(QStringLiteral("Neg Blocks"), CaseDocProvider::GoogleDocs);
        model.openDocument(a);
        model.openDocument(b);
        QCOMPARE(pane.tabStrip()->documentTabs().size(), 2);
        QVERIFY(pane.tabStrip()->documentTabs().at(1)->isActive());
        QCOMPARE(library.front, QSet<QUuid>{b.id});
        QCOMPARE(built, 2);

        pane.tabStrip()->speechTab()->click();
        QVERIFY(model.activeTab().isSpeech());
        QCOMPARE(pane.currentContent(), speech);
        QCOMPARE(library.front, QSet<QUuid>{});
        // Each document brought to the front gets a fresh view.
        model.setActiveTab(FlowDocTab::caseDoc(a.id));
        QCOMPARE(built, 3);

        pane.hide();
        QCOMPARE(model.visiblePaneCount(), 0);
    }

    void closingAsksOnlyForUnsavedWork()
    {
        Library library(true);
        FlowDocPaneModel model(QUuid::createUuid(), QStringLiteral("alice"), library);
        FlowDocPane pane(model, FlowTempFolderStore::shared());
        pane.show();
        const auto clean = library.add(QStringLiteral("Clean"), CaseDocProvider::Pdf);
        const auto dirty = library.add(QStringLiteral("Dirty"), CaseDocProvider::LocalFile);
        model.openDocument(clean);
        model.openDocument(dirty);
        library.sessions.value(dirty.id)->unsaved = true;

        pane.requestClose(clean.id);
        QCOMPARE(model.openDocIDs(), QList<QUuid>{dirty.id});
        QVERIFY(!pane.closeConfirmation());

        pane.requestClose(dirty.id);
        QVERIFY(pane.pendingCloseID() == dirty.id);
        QMessageBox *box = pane.closeConfirmation();
        QVERIFY(box);
        QVERIFY(box->informativeText().contains(QStringLiteral("“Dirty” has changes that haven’t finished saving to "
                                                               "the Word file on this Mac.")));
        box->findChild<QPushButton *>(QStringLiteral("cancelClose"))->click();
        QVERIFY(!pane.pendingCloseID());
        QCOMPARE(model.openDocIDs(), QList<QUuid>{dirty.id});

        // Save & Close whose flush fails keeps the tab and says so.
        pane.requestClose(dirty.id);
        pane.closeConfirmation()->findChild<QPushButton *>(QStringLiteral("saveAndClose"))->click();
        auto session = library.sessions.value(dirty.id);
        QVERIFY(session->pendingFlush);
        session->pendingFlush(false);
        QCOMPARE(model.openDocIDs(), QList<QUuid>{dirty.id});
        QVERIFY(pane.closeFailure());
        QVERIFY(pane.closeFailure()->startsWith(QStringLiteral("Quillstone couldn’t finish saving “Dirty”.")));
        pane.openAlert()->close();
        QVERIFY(!pane.closeFailure());

        // Save & Close that succeeds closes it.
        pane.requestClose(dirty.id);
        pane.closeConfirmation()->findChild<QPushButton *>(QStringLiteral("saveAndClose"))->click();
        session->pendingFlush(true);
        QVERIFY(model.openDocIDs().isEmpty());
    }

    void saveShortcut()
    {
        Library library(true);
        FlowDocPaneModel model(QUuid::createUuid(), QStringLiteral("alice"), library);
        FlowDocPane pane(model, FlowTempFolderStore::shared());
        int flowSaves = 0;
        pane.onSave = [&] { ++flowSaves; };
        pane.handleSaveShortcut();
        QCOMPARE(flowSaves, 1);
        const auto doc = library.add(QStringLiteral("Doc"), CaseDocProvider::OneDrive);
        model.openDocument(doc);
        pane.handleSaveShortcut();
        QCOMPARE(flowSaves, 2);
        QCOMPARE(library.sessions.value(doc.id)->flushes, 1);
        pane.setNearbyReadOnly(true);
        pane.handleSaveShortcut();
        QCOMPARE(flowSaves, 2);
        QCOMPARE(library.sessions.value(doc.id)->flushes, 1);
    }

    void releasedModelShowsThePlaceholder()
    {
        Library library(true);
        FlowDocPaneModel model(QUuid::createUuid(), QStringLiteral("alice"), library);
        FlowDocPane pane(model, FlowTempFolderStore::shared());
        const auto doc = library.add(QStringLiteral("Doc"), CaseDocProvider::TeamPrep);
        model.openDocument(doc);
        model.releaseAll();
        QCOMPARE(pane.currentContent()->objectName(), QStringLiteral("missingDocumentPlaceholder"));
        QVERIFY(pane.tabStrip()->documentTabs().isEmpty()); // no session, no tab
        model.reacquireIfNeeded();
        model.setActiveTab(FlowDocTab::caseDoc(doc.id));
        library.docs.clear();
        model.releaseAll();
        pane.currentContent()->findChild<QPushButton *>(QStringLiteral("placeholderCloseTab"))->click();
        QVERIFY(model.openDocIDs().isEmpty());
    }

    void pickerOpensThePickedDocument()
    {
        Library library(true);
        FlowDocPaneModel model(QUuid::createUuid(), QStringLiteral("alice"), library);
        const auto a = library.add(QStringLiteral("Aff Case"), CaseDocProvider::LocalFile);
        auto b = library.add(QStringLiteral("Neg Blocks"), CaseDocProvider::GoogleDocs);
        b.kind = CaseDocKind::Blocks;

        FlowDocLibraryPicker empty({}, {});
        QVERIFY(!empty.findChild<QWidget *>(QStringLiteral("pickerSearch"))->isVisibleTo(&empty));

        QList<FlowDocLinkedDocument> picked;
        FlowDocLibraryPicker picker({a, b}, [&](const FlowDocLinkedDocument &d) {
            picked << d;
            model.openDocument(d);
        });
        QCOMPARE(picker.rows().size(), 2);
        picker.findChild<QAbstractButton *>(QStringLiteral("kindChipBlocks"))->click();
        QCOMPARE(picker.rows().size(), 1);
        picker.setSearchText(QStringLiteral("aff"));
        QVERIFY(picker.rows().isEmpty()); // "No matches."
        picker.findChild<QAbstractButton *>(QStringLiteral("kindChipAll"))->click();
        QVERIFY(!picker.kindFilter());
        QCOMPARE(picker.rows().size(), 1);
        FlowDocPickerRow *row = picker.rows().first();
        QTest::mouseClick(row, Qt::LeftButton);
        QCOMPARE(picked.size(), 1);
        QCOMPARE(model.openDocIDs(), QList<QUuid>{a.id});
        // Picking it again brings its tab forward, no second tab.
        model.setActiveTab(FlowDocTab::speech());
        QTest::mouseClick(picker.rows().first(), Qt::LeftButton);
        QCOMPARE(model.openDocIDs(), QList<QUuid>{a.id});
        QCOMPARE(model.activeTab(), FlowDocTab::caseDoc(a.id));
    }

private:
    std::unique_ptr<test::TestHome> m_home;
};

QTEST_MAIN(DocPaneViewTest)
#include "tst_docpaneview.moc"
