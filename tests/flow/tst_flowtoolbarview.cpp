#include "flow/FlowFileTransfer.h"
#include "flow/views/FlowCloudDocSheet.h"
#include "flow/views/FlowShareDialog.h"
#include "flow/views/FlowToolbar.h"
#include "support/TestHome.h"
#include "support/Wait.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace qs;
using namespace qs::test;

namespace {

struct Chooser {
    QString answer;
    QStringList titles;
    QStringList suggested;
    FlowToolbar::SavePathChooser function()
    {
        return [this](const QString &title, const QString &name, const QString &, std::function<void(QString)> reply) {
            titles << title;
            suggested << name;
            reply(answer);
        };
    }
};

SavedFlow sampleFlow()
{
    SavedFlow flow;
    flow.name = QStringLiteral("Semis: Aff");
    flow.format = CanonicalFlowFormat(QStringLiteral("Policy"));
    return flow;
}

// Writes the widget to $QS_RENDER_DIR/<name>.png when that folder is given.
void render(QWidget &widget, const QString &name)
{
    const QString folder = qEnvironmentVariable("QS_RENDER_DIR");
    if (folder.isEmpty())
        return;
    widget.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

} // namespace

// The toolbar widget: the name field's bound, Download and Export through a
// chosen path, the More menu's operations and the cloud button; the sheets
// drawn from their state.
class FlowToolbarViewTest : public QObject {
    Q_OBJECT

private slots:
    void pastedNameIsCutAtAWholeCharacter()
    {
        FlowToolbar toolbar;
        QSignalSpy edited(&toolbar, &FlowToolbar::flowNameEdited);
        auto *field = toolbar.findChild<QLineEdit *>();
        QVERIFY(field);
        // 499 bytes of ASCII, then a two-code-point character and more: 600+ bytes.
        const QString pasted = QString(499, QLatin1Char('a')) + QStringLiteral("e\u0301") + QString(100, QLatin1Char('b'));
        QApplication::clipboard()->setText(pasted);
        field->paste();
        QCOMPARE(field->text(), QString(499, QLatin1Char('a')));
        QCOMPARE(edited.size(), 1);
        QCOMPARE(edited.first().first().toString(), QString(499, QLatin1Char('a')));
        // A short name passes unchanged; Return changes nothing further.
        field->clear();
        QTest::keyClicks(field, QStringLiteral("R2"));
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(edited.last().first().toString(), QStringLiteral("R2"));
    }

    void downloadWritesTheFlushedFlow()
    {
        TestHome home;
        QTemporaryDir dir;
        FlowToolbar toolbar;
        SavedFlow flow = sampleFlow();
        int prepared = 0;
        toolbar.setExportSources(
            [&] {
                ++prepared;
                flow.flowData = {{QStringLiteral("pending cell")}}; // what the editors still held
            },
            [&] { return flow; });
        Chooser chooser;
        chooser.answer = dir.filePath(QStringLiteral("out.flow"));
        toolbar.setSavePathChooser(chooser.function());
        toolbar.downloadFlow();
        QCOMPARE(prepared, 1);
        QCOMPARE(chooser.titles, QStringList({"Save Ziri"}));
        QCOMPARE(chooser.suggested, QStringList({"Semis: Aff.flow"}));
        QFile file(chooser.answer);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().contains("pending cell"));
        QVERIFY(!toolbar.isShowingExportError());

        // A list summary without its grid: the alert, and nothing written.
        flow.contentOmitted = true;
        chooser.answer = dir.filePath(QStringLiteral("summary.flow"));
        toolbar.downloadFlow();
        QVERIFY(waitUntil([&] { return toolbar.isShowingExportError(); }));
        QCOMPARE(toolbar.exportErrorMessage(), QStringLiteral("Invalid flow data"));
        QVERIFY(!QFile::exists(chooser.answer));

        // Cancelling the panel shows nothing.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->inherits("QMessageBox"))
                w->close();
        QVERIFY(waitUntil([&] { return !toolbar.isShowingExportError(); }));
        chooser.answer.clear();
        toolbar.downloadFlow();
        QCoreApplication::processEvents();
        QVERIFY(!toolbar.isShowingExportError());
    }

    void exportSuggestsASafeNameAndReportsFailures()
    {
        TestHome home;
        QTemporaryDir dir;
        FlowToolbar toolbar;
        SavedFlow flow = sampleFlow();
        flow.flowData = {{QStringLiteral("a"), QStringLiteral("b")}};
        toolbar.setExportSources([] {}, [&] { return flow; });
        Chooser chooser;
        chooser.answer = dir.filePath(QStringLiteral("out.docx"));
        toolbar.setSavePathChooser(chooser.function());
        toolbar.exportFlow(FlowOfficeExportFormat::Docx);
        QCOMPARE(chooser.titles, QStringList({"Export Ziri"}));
        QCOMPARE(chooser.suggested, QStringList({"Semis- Aff.docx"}));
        QVERIFY(waitUntil([&] { return QFile::exists(chooser.answer); }));

        // A folder that does not exist: the file error comes back as the alert.
        chooser.answer = dir.filePath(QStringLiteral("missing/out.xlsx"));
        toolbar.exportFlow(FlowOfficeExportFormat::Xlsx);
        QCOMPARE(chooser.suggested.last(), QStringLiteral("Semis- Aff.xlsx"));
        QVERIFY(waitUntil([&] { return toolbar.isShowingExportError(); }));
        QVERIFY(!toolbar.exportErrorMessage().isEmpty());
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->inherits("QMessageBox"))
                w->close();
    }

    void moreMenuRowsRunTheirOperations()
    {
        FlowToolbar toolbar;
        QSignalSpy save(&toolbar, &FlowToolbar::saveRequested);
        QSignalSpy share(&toolbar, &FlowToolbar::shareRequested);
        QSignalSpy print(&toolbar, &FlowToolbar::printRequested);
        QStringList order;
        toolbar.setExportSources([&] { order << QStringLiteral("prepare"); }, [] { return SavedFlow(); });
        connect(&toolbar, &FlowToolbar::printRequested, this, [&] { order << QStringLiteral("print"); });
        toolbar.show();
        toolbar.setMoreMenuOpen(true);
        toolbar.activateMoreMenuRow(QStringLiteral("save"));
        QCOMPARE(save.size(), 1);
        QVERIFY(!toolbar.moreMenu().showMoreMenu);
        toolbar.setMoreMenuOpen(true);
        toolbar.activateMoreMenuRow(QStringLiteral("print"));
        QCOMPARE(order, QStringList({"prepare", "print"}));
        toolbar.setNearby(true, false, false, true, 0);
        toolbar.setMoreMenuOpen(true);
        toolbar.activateMoreMenuRow(QStringLiteral("share"));
        QCOMPARE(share.size(), 0);
        QVERIFY(toolbar.moreMenu().showMoreMenu);
        toolbar.setNearby(false, false, false, false, 0);
        toolbar.activateMoreMenuRow(QStringLiteral("share"));
        QCOMPARE(share.size(), 1);
        QCOMPARE(print.size(), 1);
    }

    void cloudButtonOpensTheSheetOnlyWithoutAnHttpsDocument()
    {
        FlowToolbar toolbar;
        QSignalSpy sheet(&toolbar, &FlowToolbar::cloudDocumentSheetRequested);
        toolbar.pressCloudButton();
        QCOMPARE(sheet.size(), 1);
        FlowCloudBinding binding;
        binding.webURL = QStringLiteral("file:///home/user/.ssh/id_rsa");
        toolbar.setCloudBinding(binding);
        toolbar.pressCloudButton();
        QCOMPARE(sheet.size(), 2); // not an address we open: as if none existed
        toolbar.setNearby(true, false, false, false, 0);
        toolbar.pressCloudButton();
        QCOMPARE(sheet.size(), 2);
    }

    void cloudSheetOpensThePickerOfItsProvider()
    {
        TestHome home;
        struct Both : FlowCloudServices {
            bool googleConnected() const override { return true; }
            bool microsoftConnected() const override { return true; }
            std::optional<QString> googleEmail() const override { return QStringLiteral("debater@example.com"); }
            QCoro::Task<Result<Drive>> oneDriveMyDrive() override { co_return Drive{QStringLiteral("D"), QStringLiteral("OneDrive")}; }
            QCoro::Task<Result<QList<DriveItem>>> oneDriveChildren(QString driveID, QString itemID) override
            {
                if (itemID != QLatin1String("root"))
                    co_return QList<DriveItem>{};
                QList<DriveItem> items;
                for (const char *name : {"Camp 2026", "Debate", "Evidence", "Nationals"})
                    items.append({driveID, QString::fromLatin1(name).toUpper(), QString::fromLatin1(name), true, std::nullopt});
                items.append({driveID, QStringLiteral("F"), QStringLiteral("notes.docx"), false, std::nullopt});
                co_return items;
            }
        } cloud;
        QWidget window;
        window.resize(1100, 700);
        FlowCloudDocSheet sheet(cloud, sampleFlow(), {}, &window);
        sheet.show();
        render(sheet, QStringLiteral("cloud-sheet"));
        sheet.openFolderPicker();
        QVERIFY(qobject_cast<FlowGoogleFolderPicker *>(sheet.folderPicker()));
        QVERIFY(waitUntil([&] { return !qobject_cast<FlowGoogleFolderPicker *>(sheet.folderPicker())->state().errorText()->isEmpty(); }));
        render(*sheet.folderPicker(), QStringLiteral("google-picker"));
        sheet.folderPicker()->close();
        QVERIFY(waitUntil([&] { return sheet.folderPicker() == nullptr; }));
        sheet.model().setProvider(FlowCloudProvider::MicrosoftWord);
        sheet.openFolderPicker();
        auto *oneDrive = qobject_cast<FlowOneDriveFolderPicker *>(sheet.folderPicker());
        QVERIFY(oneDrive);
        QVERIFY(waitUntil([&] { return oneDrive->model().folders().size() == 4; }));
        render(*oneDrive, QStringLiteral("onedrive-picker"));
        oneDrive->model().enterFolder(oneDrive->model().folders().at(1));
        oneDrive->choose();
        QCOMPARE(sheet.model().location()->folderID, QStringLiteral("DEBATE"));
        QCOMPARE(sheet.model().folderName(), QStringLiteral("Debate"));
        QVERIFY(waitUntil([&] { return sheet.folderPicker() == nullptr; }));
    }

    void renders()
    {
        if (qEnvironmentVariable("QS_RENDER_DIR").isEmpty())
            QSKIP("set QS_RENDER_DIR to write the toolbar's images");
        for (auto [width, density, name] :
             {std::tuple{1100, FlowToolbarDensity::Compact, "toolbar-1100-compact"},
              std::tuple{1100, FlowToolbarDensity::Minimal, "toolbar-1100-minimal"},
              std::tuple{1800, FlowToolbarDensity::Regular, "toolbar-1800-regular"}}) {
            FlowToolbar toolbar;
            toolbar.resize(width, 100);
            toolbar.setDensity(density);
            toolbar.setFlowName(QStringLiteral("Semis vs. Lincoln East"));
            toolbar.setSaveStatus(SaveStatus::Unsaved);
            toolbar.setActiveTab(QStringLiteral("Docs"));
            toolbar.setCloudAccounts(true, true);
            toolbar.setCollaboration(true, CollabRole::Owner,
                                     {{QStringLiteral("u1"), QStringLiteral("Maya Chen"), 1},
                                      {QStringLiteral("u2"), QStringLiteral("Sam Ortiz"), 2}});
            toolbar.setConnectionState(CollaborationConnectionState::Connected);
            toolbar.setNearby(width > 1500, false, false, true, 3);
            toolbar.setToggles(false, true, width > 1500, false);
            toolbar.show();
            QCoreApplication::processEvents();
            render(toolbar, QString::fromLatin1(name));
            toolbar.setMoreMenuOpen(true);
            toolbar.activateMoreMenuRow(QStringLiteral("export"));
            QTest::qWait(300); // the format rows fade in
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->inherits("qs::Popover") && w->isVisible())
                    render(*w, QString::fromLatin1(name) + QStringLiteral("-menu"));
        }
        FlowShareState state([](const QString &, FlowShareState::Completion) {});
        state.shareCode = QStringLiteral("K7Q2XM");
        FlowShareDialog dialog(state, FlowShareConnectionMode::Online, {}, nullptr);
        dialog.show();
        QCoreApplication::processEvents();
        render(dialog, QStringLiteral("share-dialog"));
    }
};

QTEST_MAIN(FlowToolbarViewTest)
#include "tst_flowtoolbarview.moc"
