#include "app/FlowCloudBridge.h"

#include "flow/FlowCloudServices.h"
#include "library/CloudDocAccount.h"
#include "library/CloudDriveClients.h"
#include "library/GooglePickerLocalServer.h"
#include "platform/Dispatch.h"

#include <QPointer>

namespace qs {

namespace {

FlowCloudServices::DriveItem toFlow(const GraphDriveItem &item)
{
    return {item.driveId, item.itemId, item.name, item.isFolder, item.webUrl};
}

class PickerHandle : public FlowCloudServices::GooglePicker {
public:
    explicit PickerHandle(std::unique_ptr<GooglePickerLocalServer> server) : m_server(std::move(server)) {}
    QString nonce() const override { return m_server->nonce(); }
    void stop() override { m_server->stop(); }

private:
    std::unique_ptr<GooglePickerLocalServer> m_server;
};

class Bridge : public FlowCloudServices {
public:
    Bridge()
    {
        connect(&CloudDocAccount::google(), &CloudDocAccount::connectionChanged, this,
                &FlowCloudServices::accountsChanged);
        connect(&CloudDocAccount::microsoft(), &CloudDocAccount::connectionChanged, this,
                &FlowCloudServices::accountsChanged);
    }

    bool googleConnected() const override { return CloudDocAccount::google().isConnected(); }
    bool microsoftConnected() const override { return CloudDocAccount::microsoft().isConnected(); }
    std::optional<QString> googleEmail() const override { return CloudDocAccount::google().accountEmail(); }
    std::optional<QString> microsoftEmail() const override { return CloudDocAccount::microsoft().accountEmail(); }

    QCoro::Task<Result<CreatedGoogleDoc>> createGoogleDocument(QString title, std::optional<QString> folderID,
                                                               AttributedString content) override
    {
        Result<QString> token = CloudDocAccount::google().validAccessToken();
        if (!token)
            co_return token.error();
        auto pending = GoogleDocsAPI::shared().createDocument(*token, title, folderID, content);
        Result<GoogleDocsAPI::CreatedDocument> created = co_await pending;
        if (!created)
            co_return created.error();
        co_return CreatedGoogleDoc{created->documentID, created->editURL};
    }

    QCoro::Task<Result<Drive>> oneDriveMyDrive() override
    {
        Result<QString> token = CloudDocAccount::microsoft().validAccessToken();
        if (!token)
            co_return token.error();
        auto pending = OneDriveAPI::shared().myDrive(*token);
        Result<GraphDrive> drive = co_await pending;
        if (!drive)
            co_return drive.error();
        co_return Drive{drive->id, drive->name};
    }

    QCoro::Task<Result<DriveItem>> createWordDocument(QString driveID, QString parentItemID, QString fileName,
                                                      QByteArray data) override
    {
        Result<QString> token = CloudDocAccount::microsoft().validAccessToken();
        if (!token)
            co_return token.error();
        auto pending = OneDriveAPI::shared().createWordDocument(*token, driveID, parentItemID, fileName, data);
        Result<GraphDriveItem> item = co_await pending;
        if (!item)
            co_return item.error();
        co_return toFlow(*item);
    }

    QCoro::Task<Result<QList<DriveItem>>> oneDriveChildren(QString driveID, QString itemID) override
    {
        Result<QString> token = CloudDocAccount::microsoft().validAccessToken();
        if (!token)
            co_return token.error();
        auto pending = OneDriveAPI::shared().children(*token, driveID, itemID);
        Result<QList<GraphDriveItem>> items = co_await pending;
        if (!items)
            co_return items.error();
        QList<DriveItem> out;
        for (const GraphDriveItem &item : *items)
            out.append(toFlow(item));
        co_return out;
    }

    QCoro::Task<Result<StartedPicker>> startGoogleFolderPicker(PickerOutcome outcome) override
    {
        CloudDocAccount &account = CloudDocAccount::google();
        Result<QString> token = account.validAccessToken();
        if (!token)
            co_return token.error();
        auto server = std::make_unique<GooglePickerLocalServer>();
        // No Picker key or project number is configured on this platform;
        // the page goes without them.
        const QString page = GooglePickerPage::html(*token, QString(), std::nullopt, account.accountEmail(),
                                                    server->resultPath(), true);
        QString error;
        const std::optional<QUrl> url = server->start(
            page,
            [outcome](const GooglePickerLocalServer::Outcome &result) {
                if (result.cancelled) {
                    outcome(std::nullopt);
                    return;
                }
                QList<PickedFolder> folders;
                for (const GooglePickedDoc &doc : result.picked)
                    folders.append({doc.id, doc.name});
                outcome(folders);
            },
            &error);
        if (!url)
            co_return Error(QStringLiteral("GooglePickerLocalServer"), 1, error);
        co_return StartedPicker{std::make_shared<PickerHandle>(std::move(server)), *url};
    }
};

} // namespace

void installFlowCloudBridge()
{
    FlowCloudServices::install(std::make_unique<Bridge>());
}

} // namespace qs
