#include "flow/FlowCloudServices.h"

#include "platform/Safety.h"

namespace qs {

namespace {
std::unique_ptr<FlowCloudServices> &slot()
{
    static std::unique_ptr<FlowCloudServices> services;
    return services;
}
} // namespace

FlowCloudServices &FlowCloudServices::shared()
{
    auto &s = slot();
    if (!s)
        s = std::make_unique<FlowCloudServices>();
    return *s;
}

void FlowCloudServices::install(std::unique_ptr<FlowCloudServices> services)
{
    slot() = std::move(services);
}

Error FlowCloudServices::notSignedInGoogle()
{
    return Error(QStringLiteral("GoogleDocsAPIError"), 2, QStringLiteral("Connect Google Docs to continue."));
}

Error FlowCloudServices::notSignedInOneDrive()
{
    return Error(QStringLiteral("OneDriveAPIError"), 2, QStringLiteral("Connect Microsoft OneDrive to continue."));
}

Error FlowCloudServices::oneDriveMalformedResponse()
{
    return Error(QStringLiteral("OneDriveAPIError"), 4, QStringLiteral("Unexpected response from OneDrive."));
}

QCoro::Task<Result<FlowCloudServices::CreatedGoogleDoc>> FlowCloudServices::createGoogleDocument(QString, std::optional<QString>,
                                                                                                 AttributedString)
{
    co_return notSignedInGoogle();
}

QCoro::Task<Result<FlowCloudServices::Drive>> FlowCloudServices::oneDriveMyDrive()
{
    co_return notSignedInOneDrive();
}

QCoro::Task<Result<FlowCloudServices::DriveItem>> FlowCloudServices::createWordDocument(QString, QString, QString,
                                                                                         QByteArray)
{
    co_return notSignedInOneDrive();
}

QCoro::Task<Result<QList<FlowCloudServices::DriveItem>>> FlowCloudServices::oneDriveChildren(QString, QString)
{
    co_return notSignedInOneDrive();
}

QCoro::Task<Result<FlowCloudServices::StartedPicker>> FlowCloudServices::startGoogleFolderPicker(PickerOutcome)
{
    co_return notSignedInGoogle();
}

void FlowCloudServices::openInBrowser(const QUrl &url)
{
    safety::openExternalUrl(url, safety::HttpLinks::Allow);
}

} // namespace qs
