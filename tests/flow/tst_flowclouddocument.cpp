#include "flow/FlowCloudDocumentModel.h"
#include "flow/FlowCloudFolderPickers.h"
#include "flow/SpeechDocumentSafety.h"
#include "flow/SpeechDocx.h"
#include "platform/UserDefaults.h"
#include "support/RunTask.h"
#include "support/TestHome.h"
#include "support/Wait.h"

#include <QTest>

#include <qcoro/qcorosignal.h>

using namespace qs;
using namespace qs::test;

namespace {

// Stand-in accounts and clients: records every call, answers as told. A held
// picker start waits for release().
class StandInCloud : public FlowCloudServices {
    Q_OBJECT
public:
    bool google = false;
    bool microsoft = false;
    std::optional<QString> gEmail;
    std::optional<QString> mEmail;
    std::optional<Error> failGoogle;
    std::optional<Error> failDrive;
    std::optional<QString> itemWebURL = QStringLiteral("https://onedrive.live.com/edit?id=ITEM");
    QStringList calls;
    QString lastTitle;
    std::optional<QString> lastFolder;
    AttributedString lastContent;
    QString lastFileName;
    QString lastDrive;
    QString lastParent;
    QByteArray lastData;
    bool holdPicker = false;
    int pickerStops = 0;
    QList<QUrl> opened;
    PickerOutcome outcome;
    QHash<QString, QList<DriveItem>> children;

    bool googleConnected() const override { return google; }
    bool microsoftConnected() const override { return microsoft; }
    std::optional<QString> googleEmail() const override { return gEmail; }
    std::optional<QString> microsoftEmail() const override { return mEmail; }

    QCoro::Task<Result<CreatedGoogleDoc>> createGoogleDocument(QString title, std::optional<QString> folderID,
                                                               AttributedString content) override
    {
        calls << QStringLiteral("google");
        lastTitle = title;
        lastFolder = folderID;
        lastContent = content;
        if (failGoogle)
            co_return *failGoogle;
        co_return CreatedGoogleDoc{QStringLiteral("DOC1"), QStringLiteral("https://docs.google.com/document/d/DOC1/edit")};
    }
    QCoro::Task<Result<Drive>> oneDriveMyDrive() override
    {
        calls << QStringLiteral("myDrive");
        if (!microsoft)
            co_return notSignedInOneDrive();
        if (failDrive)
            co_return *failDrive;
        co_return Drive{QStringLiteral("DRIVE-ME"), QStringLiteral("OneDrive")};
    }
    QCoro::Task<Result<DriveItem>> createWordDocument(QString driveID, QString parentItemID, QString fileName,
                                                      QByteArray data) override
    {
        calls << QStringLiteral("upload");
        lastDrive = driveID;
        lastParent = parentItemID;
        lastFileName = fileName;
        lastData = data;
        co_return DriveItem{driveID, QStringLiteral("ITEM"), fileName, false, itemWebURL};
    }
    QCoro::Task<Result<QList<DriveItem>>> oneDriveChildren(QString driveID, QString itemID) override
    {
        calls << QStringLiteral("children:") + itemID;
        co_return children.value(driveID + QLatin1Char('/') + itemID);
    }

    class Picker : public GooglePicker {
    public:
        explicit Picker(StandInCloud *owner) : m_owner(owner) {}
        QString nonce() const override { return QStringLiteral("nonce"); }
        void stop() override { ++m_owner->pickerStops; }

    private:
        StandInCloud *m_owner;
    };

    QCoro::Task<Result<StartedPicker>> startGoogleFolderPicker(PickerOutcome onOutcome) override
    {
        calls << QStringLiteral("picker");
        outcome = onOutcome;
        if (holdPicker) {
            auto released = qCoro(this, &StandInCloud::release);
            co_await released;
        }
        if (!google)
            co_return notSignedInGoogle();
        co_return StartedPicker{std::make_shared<Picker>(this), QUrl(QStringLiteral("http://127.0.0.1:1/pick/nonce"))};
    }
    void openInBrowser(const QUrl &url) override { opened.append(url); }

signals:
    void release();
};

bool finish(QCoro::Task<void> task)
{
    auto wrapped = [](QCoro::Task<void> inner) -> QCoro::Task<int> {
        co_await inner;
        co_return 1;
    };
    return runTask(wrapped(std::move(task))).has_value();
}

QString rtf(const QString &text)
{
    return QStringLiteral("{\\rtf1\\ansi{\\fonttbl\\f0 Helvetica;}\\f0 ") + text + QStringLiteral("}");
}

} // namespace

// The cloud-document sheet's state over stand-in accounts: the provider and
// folder it starts with, the document it creates and the binding it hands
// back, and the two folder pickers.
class FlowCloudDocumentTest : public QObject {
    Q_OBJECT

private slots:
    void startingProvider_data()
    {
        QTest::addColumn<QString>("remembered");
        QTest::addColumn<bool>("google");
        QTest::addColumn<bool>("microsoft");
        QTest::addColumn<int>("expected");
        const int g = int(FlowCloudProvider::GoogleDocs);
        const int m = int(FlowCloudProvider::MicrosoftWord);
        QTest::newRow("word remembered, connected") << "microsoftWord" << true << true << m;
        QTest::newRow("word remembered, only google") << "microsoftWord" << true << false << g;
        QTest::newRow("google remembered, only word") << "googleDocs" << false << true << m;
        QTest::newRow("nothing, both") << "" << true << true << g;
        QTest::newRow("unknown text, none") << "dropbox" << false << false << m;
    }
    void startingProvider()
    {
        QFETCH(QString, remembered);
        QFETCH(bool, google);
        QFETCH(bool, microsoft);
        QFETCH(int, expected);
        const std::optional<QString> value = remembered.isEmpty() ? std::nullopt : std::optional(remembered);
        QCOMPARE(int(FlowCloudDocumentModel::startingProvider(value, google, microsoft)), expected);
    }

    void startsWithTheRememberedFolderAndReloadsOnProviderChange()
    {
        TestHome home;
        StandInCloud cloud;
        cloud.google = true;
        cloud.microsoft = true;
        cloud.gEmail = QStringLiteral("g@example.com");
        FlowCloudBinding remembered;
        remembered.provider = FlowCloudProvider::GoogleDocs;
        remembered.webURL = QStringLiteral("https://docs.google.com/document/d/x/edit");
        remembered.location = {FlowCloudProvider::GoogleDocs, std::nullopt, QStringLiteral("F1"), QStringLiteral("Debate")};
        remembered.accountEmail = cloud.gEmail;
        remembered.createdAt = QDateTime::currentDateTimeUtc();
        FlowCloudPreferenceStore::save(remembered, QUuid::createUuid());

        FlowCloudDocumentModel model(cloud, SavedFlow(), {});
        QCOMPARE(model.provider(), FlowCloudProvider::GoogleDocs);
        QCOMPARE(model.folderName(), QStringLiteral("Debate"));
        QCOMPARE(model.providerCards(),
                 QList<FlowCloudProvider>({FlowCloudProvider::GoogleDocs, FlowCloudProvider::MicrosoftWord}));
        model.setProvider(FlowCloudProvider::MicrosoftWord);
        QVERIFY(!model.location());
        QCOMPARE(model.folderName(), QStringLiteral("My OneDrive"));
        model.setProvider(FlowCloudProvider::GoogleDocs);
        QCOMPARE(model.folderName(), QStringLiteral("Debate"));
    }

    void googleCreation()
    {
        TestHome home;
        StandInCloud cloud;
        cloud.google = true;
        cloud.gEmail = QStringLiteral("g@example.com");
        SavedFlow flow;
        flow.name = QStringLiteral(" Semis/Finals ");
        flow.speechDocContent = rtf(QStringLiteral("\\b Aff\\b0  case"));
        QList<FlowCloudBinding> created;
        int dismissed = 0;
        FlowCloudDocumentModel model(cloud, flow, [&](const FlowCloudBinding &b) { created.append(b); });
        connect(&model, &FlowCloudDocumentModel::dismissRequested, this, [&] { ++dismissed; });
        QVERIFY(finish(model.createDocument()));
        QCOMPARE(created.size(), 1);
        QCOMPARE(dismissed, 1);
        QVERIFY(!model.isCreating());
        // The title keeps the slash and the outer spaces.
        QCOMPARE(cloud.lastTitle, QStringLiteral(" Semis/Finals "));
        QVERIFY(!cloud.lastFolder);
        QCOMPARE(cloud.lastContent.string(), QStringLiteral("Aff case"));
        QCOMPARE(created[0].remoteID, QStringLiteral("DOC1"));
        QCOMPARE(created[0].location,
                 (FlowCloudLocation{FlowCloudProvider::GoogleDocs, std::nullopt, std::nullopt, QStringLiteral("My Drive")}));
        QCOMPARE(created[0].accountEmail, QStringLiteral("g@example.com"));

        // A picked folder is used; a name of spaces only becomes the default title.
        flow.name = QStringLiteral("   ");
        model.setFlow(flow);
        model.pickLocation({FlowCloudProvider::GoogleDocs, std::nullopt, QStringLiteral("F9"), QStringLiteral("Camp")});
        QVERIFY(finish(model.createDocument()));
        QCOMPARE(cloud.lastTitle, QStringLiteral("Untitled Ziri"));
        QCOMPARE(cloud.lastFolder, QStringLiteral("F9"));
        QCOMPARE(created[1].location.name, QStringLiteral("Camp"));
    }

    void oneDriveCreation()
    {
        TestHome home;
        StandInCloud cloud;
        cloud.microsoft = true;
        SavedFlow flow;
        flow.name = QStringLiteral("Semis/Finals: R2");
        QList<FlowCloudBinding> created;
        FlowCloudDocumentModel model(cloud, flow, [&](const FlowCloudBinding &b) { created.append(b); });
        QCOMPARE(model.provider(), FlowCloudProvider::MicrosoftWord);
        QVERIFY(finish(model.createDocument()));
        QCOMPARE(created.size(), 1);
        QCOMPARE(cloud.calls, QStringList({"myDrive", "upload"}));
        // One safe file name; the client sends it as one encoded segment.
        QCOMPARE(cloud.lastFileName, QStringLiteral("Semis-Finals- R2.docx"));
        QCOMPARE(cloud.lastParent, QStringLiteral("root"));
        QVERIFY(cloud.lastData.startsWith("PK"));
        QCOMPARE(created[0].remoteID, QStringLiteral("DRIVE-ME|ITEM"));
        QCOMPARE(created[0].location, (FlowCloudLocation{FlowCloudProvider::MicrosoftWord, QStringLiteral("DRIVE-ME"),
                                                         QStringLiteral("root"), QStringLiteral("My OneDrive")}));

        // A chosen folder needs no drive lookup; an item without an address
        // gets the web Word page.
        cloud.calls.clear();
        cloud.itemWebURL.reset();
        model.pickLocation({FlowCloudProvider::MicrosoftWord, QStringLiteral("D2"), QStringLiteral("FOLDER"),
                            QStringLiteral("Debate")});
        QVERIFY(finish(model.createDocument()));
        QCOMPARE(cloud.calls, QStringList({"upload"}));
        QCOMPARE(cloud.lastDrive, QStringLiteral("D2"));
        QCOMPARE(cloud.lastParent, QStringLiteral("FOLDER"));
        QCOMPARE(created[1].webURL, cloud.wordWebLaunchURL());
    }

    void failuresKeepTheSheetOpen()
    {
        TestHome home;
        StandInCloud cloud; // neither account connected
        int created = 0;
        int dismissed = 0;
        FlowCloudDocumentModel model(cloud, SavedFlow(), [&](const FlowCloudBinding &) { ++created; });
        connect(&model, &FlowCloudDocumentModel::dismissRequested, this, [&] { ++dismissed; });
        QCOMPARE(model.provider(), FlowCloudProvider::MicrosoftWord);
        QVERIFY(model.providerCards().isEmpty());
        QVERIFY(finish(model.createDocument()));
        QCOMPARE(model.errorMessage(), QStringLiteral("Connect Microsoft OneDrive to continue."));
        QVERIFY(!model.isCreating());
        QCOMPARE(created, 0);
        QCOMPARE(dismissed, 0);

        // The next attempt clears the message first.
        cloud.microsoft = true;
        QVERIFY(finish(model.createDocument()));
        QVERIFY(!model.errorMessage());
        QCOMPARE(created, 1);
    }

    void speechDocumentThatExistsIsNeverReplacedByAnEmptyOne_data()
    {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<bool>("creates");
        QTest::newRow("absent") << std::optional<QString>() << true;
        QTest::newRow("empty") << std::optional<QString>(QString()) << true;
        QTest::newRow("plain text") << std::optional<QString>(QStringLiteral("Hello")) << true;
        QTest::newRow("over 5 MiB") << std::optional<QString>(QString(5'242'881, QLatin1Char('x'))) << false;
        QTest::newRow("broken rtf") << std::optional<QString>(QStringLiteral("{\\rtf1 {{{{")) << false;
    }
    void speechDocumentThatExistsIsNeverReplacedByAnEmptyOne()
    {
        QFETCH(std::optional<QString>, stored);
        QFETCH(bool, creates);
        TestHome home;
        StandInCloud cloud;
        cloud.google = true;
        SavedFlow flow;
        flow.speechDocContent = stored;
        int created = 0;
        FlowCloudDocumentModel model(cloud, flow, [&](const FlowCloudBinding &) { ++created; });
        QVERIFY(finish(model.createDocument()));
        QCOMPARE(created, creates ? 1 : 0);
        QCOMPARE(cloud.calls.contains(QStringLiteral("google")), creates);
        QCOMPARE(model.errorMessage().has_value(), !creates);
    }

    void creationOutlivesTheSheet()
    {
        TestHome home;
        StandInCloud cloud;
        cloud.google = true;
        int created = 0;
        auto *model = new FlowCloudDocumentModel(cloud, SavedFlow(), [&](const FlowCloudBinding &) { ++created; });
        auto task = model->createDocument();
        delete model; // the sheet closed while the creation ran
        auto wrapped = [](QCoro::Task<void> inner) -> QCoro::Task<int> {
            co_await inner;
            co_return 1;
        };
        QVERIFY(runTask(wrapped(std::move(task))).has_value());
        QCOMPARE(created, 1);
    }

    void docxHasLetterPagesAndRuns()
    {
        AttributedString text(QStringLiteral("Tag\nBody\fNext"));
        text.addAttribute(attr::Bold, true, {0, 3});
        const QString xml = SpeechDocx::documentXml(text);
        QVERIFY(xml.contains(QStringLiteral("<w:pgSz w:w=\"12240\" w:h=\"15840\"/>")));
        QVERIFY(xml.contains(QStringLiteral("<w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">Tag</w:t></w:r>")));
        QVERIFY(xml.contains(QStringLiteral("<w:br w:type=\"page\"/>")));
        QCOMPARE(xml.count(QStringLiteral("<w:p>")), 2);
        const auto bytes = SpeechDocx::encode(text);
        QVERIFY(bytes && bytes->startsWith("PK\x03\x04"));
    }

    void googlePickerHandsBackTheFirstFolder()
    {
        StandInCloud cloud;
        cloud.google = true;
        QList<FlowCloudLocation> picks;
        int dismissed = 0;
        FlowGoogleFolderPickerState picker(cloud, [&](const FlowCloudLocation &l) { picks.append(l); },
                                           [&] { ++dismissed; });
        QVERIFY(finish(picker.launch()));
        QVERIFY(picker.hasServer());
        QCOMPARE(cloud.opened.size(), 1);
        // A cancellation leaves the sheet as it is.
        cloud.outcome(std::nullopt);
        QCOMPARE(dismissed, 0);
        cloud.outcome(QList<FlowCloudServices::PickedFolder>{{QStringLiteral("A"), QStringLiteral("Alpha")},
                                                           {QStringLiteral("B"), QStringLiteral("Beta")}});
        QCOMPARE(picks.size(), 1);
        QCOMPARE(picks[0], (FlowCloudLocation{FlowCloudProvider::GoogleDocs, std::nullopt, QStringLiteral("A"),
                                              QStringLiteral("Alpha")}));
        QCOMPARE(dismissed, 1);
    }

    void googlePickerAfterDismissal()
    {
        // The sheet closes while the server is still starting: once the start
        // finishes the server is stopped and no browser opens.
        StandInCloud cloud;
        cloud.google = true;
        cloud.holdPicker = true;
        QList<FlowCloudLocation> picks;
        FlowGoogleFolderPickerState picker(cloud, [&](const FlowCloudLocation &l) { picks.append(l); }, [] {});
        auto launching = picker.launch();
        QCOMPARE(cloud.calls, QStringList({"picker"}));
        picker.disappeared();
        emit cloud.release();
        auto wrapped = [](QCoro::Task<void> inner) -> QCoro::Task<int> {
            co_await inner;
            co_return 1;
        };
        QVERIFY(runTask(wrapped(std::move(launching))).has_value());
        QCOMPARE(cloud.pickerStops, 1);
        QVERIFY(cloud.opened.isEmpty());
        QVERIFY(!picker.hasServer());

        // A result that arrives after the sheet has gone reaches nobody.
        cloud.outcome(QList<FlowCloudServices::PickedFolder>{{QStringLiteral("A"), QStringLiteral("Alpha")}});
        QVERIFY(picks.isEmpty());
        picker.useMyDrive();
        QVERIFY(picks.isEmpty());
    }

    void googlePickerFailureAndMyDrive()
    {
        StandInCloud cloud; // Google not connected: the token request fails
        QList<FlowCloudLocation> picks;
        int dismissed = 0;
        FlowGoogleFolderPickerState picker(cloud, [&](const FlowCloudLocation &l) { picks.append(l); },
                                           [&] { ++dismissed; });
        QVERIFY(finish(picker.launch()));
        QCOMPARE(picker.errorText(), QStringLiteral("Connect Google Docs to continue."));
        QVERIFY(cloud.opened.isEmpty());
        picker.useMyDrive();
        QCOMPARE(picks, QList<FlowCloudLocation>({FlowGoogleFolderPickerState::myDrive()}));
        QCOMPARE(dismissed, 1);
    }

    void oneDriveBrowsing()
    {
        StandInCloud cloud;
        cloud.microsoft = true;
        using Item = FlowCloudServices::DriveItem;
        cloud.children[QStringLiteral("DRIVE-ME/root")] = {
            Item{QStringLiteral("DRIVE-ME"), QStringLiteral("F1"), QStringLiteral("Debate"), true, std::nullopt},
            Item{QStringLiteral("DRIVE-ME"), QStringLiteral("X1"), QStringLiteral("notes.docx"), false, std::nullopt}};
        cloud.children[QStringLiteral("DRIVE-ME/F1")] = {
            Item{QStringLiteral("DRIVE-ME"), QStringLiteral("F2"), QStringLiteral("Camp"), true, std::nullopt}};
        OneDriveBrowserModel model(cloud);
        QVERIFY(!model.currentFolder()); // the drive is not known yet
        model.start();
        QVERIFY(waitUntil([&] { return model.items().size() == 2; }));
        QCOMPARE(model.folders().size(), 1);
        QCOMPARE(model.chosenLocation(), (std::optional<FlowCloudLocation>(FlowCloudLocation{
                                             FlowCloudProvider::MicrosoftWord, QStringLiteral("DRIVE-ME"),
                                             QStringLiteral("root"), QStringLiteral("My OneDrive")})));
        model.enterFolder(model.folders().first());
        // The folder entered is current at once, before its children arrive.
        QCOMPARE(model.currentFolder()->itemID, QStringLiteral("F1"));
        QVERIFY(waitUntil([&] { return model.items().size() == 1; }));
        model.enterFolder(model.folders().first());
        QVERIFY(waitUntil([&] { return model.items().isEmpty(); }));
        QCOMPARE(model.path().size(), 2);
        const int loads = cloud.calls.size();
        model.goToCrumb(1); // the folder shown: nothing
        QCOMPARE(cloud.calls.size(), loads);
        model.goToCrumb(0);
        QCOMPARE(model.path().size(), 1);
        QVERIFY(waitUntil([&] { return model.items().size() == 1; }));
        model.goHome();
        QVERIFY(model.path().isEmpty());
        QVERIFY(waitUntil([&] { return model.items().size() == 2; }));
    }
};

QTEST_MAIN(FlowCloudDocumentTest)
#include "tst_flowclouddocument.moc"
