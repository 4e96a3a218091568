#pragma once

#include "flow/FlowCloudPreferenceStore.h"
#include "platform/AttributedString.h"
#include "platform/Result.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace qs {

// What a flow's cloud document needs of the cloud accounts and clients. The
// accounts and clients live in the library area, which this area does not
// include; the application installs the bridge at start-up. Without one
// nothing is connected and every call fails with the clients' own
// "not signed in" messages. Main thread.
class FlowCloudServices : public QObject {
    Q_OBJECT
public:
    struct CreatedGoogleDoc {
        QString documentID;
        QString editURL;
    };
    struct Drive {
        QString id;
        QString name;
    };
    struct DriveItem {
        QString driveId;
        QString itemId;
        QString name;
        bool isFolder = false;
        std::optional<QString> webUrl;
        QString id() const { return driveId + QLatin1Char('|') + itemId; }
    };
    struct PickedFolder {
        QString id;
        QString name;
    };
    // A running loopback page for choosing a Google Drive folder.
    class GooglePicker {
    public:
        virtual ~GooglePicker() = default;
        virtual QString nonce() const = 0;
        virtual void stop() = 0;
    };
    // Called at most once, on the main thread: the first folder picked, or
    // none when the page reported a cancellation.
    using PickerOutcome = std::function<void(std::optional<QList<PickedFolder>>)>;

    explicit FlowCloudServices(QObject *parent = nullptr) : QObject(parent) {}

    static FlowCloudServices &shared();
    // Replaces the shared bridge (owned from then on); nullptr restores the
    // stand-in without accounts.
    static void install(std::unique_ptr<FlowCloudServices> services);

    virtual bool googleConnected() const { return false; }
    virtual bool microsoftConnected() const { return false; }
    virtual std::optional<QString> googleEmail() const { return std::nullopt; }
    virtual std::optional<QString> microsoftEmail() const { return std::nullopt; }

    virtual QCoro::Task<Result<CreatedGoogleDoc>> createGoogleDocument(QString title, std::optional<QString> folderID,
                                                                       AttributedString content);
    virtual QCoro::Task<Result<Drive>> oneDriveMyDrive();
    virtual QCoro::Task<Result<DriveItem>> createWordDocument(QString driveID, QString parentItemID, QString fileName,
                                                              QByteArray data);
    virtual QCoro::Task<Result<QList<DriveItem>>> oneDriveChildren(QString driveID, QString itemID);
    // Starts the folder page and returns its address, or the error of the
    // token request or of the listener.
    struct StartedPicker {
        std::shared_ptr<GooglePicker> picker;
        QUrl url;
    };
    virtual QCoro::Task<Result<StartedPicker>> startGoogleFolderPicker(PickerOutcome outcome);
    // Opens an address in the user's browser.
    virtual void openInBrowser(const QUrl &url);

    // The web Word page a created Word document opens with when the drive
    // gives it no address of its own.
    virtual QString wordWebLaunchURL() const { return QStringLiteral("https://www.office.com/launch/word"); }

    static Error notSignedInGoogle();
    static Error notSignedInOneDrive();
    static Error oneDriveMalformedResponse();

signals:
    // A connection or an account e-mail changed.
    void accountsChanged();
};

} // namespace qs
