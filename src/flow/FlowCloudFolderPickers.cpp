#include "flow/FlowCloudFolderPickers.h"

#include <QPointer>

namespace qs {

FlowGoogleFolderPickerState::FlowGoogleFolderPickerState(FlowCloudServices &services, OnPick onPick,
                                                         std::function<void()> dismiss, QObject *parent)
    : QObject(parent), m_services(services), m_onPick(std::move(onPick)), m_dismiss(std::move(dismiss))
{
}

FlowGoogleFolderPickerState::~FlowGoogleFolderPickerState()
{
    disappeared();
}

FlowCloudLocation FlowGoogleFolderPickerState::myDrive()
{
    return {FlowCloudProvider::GoogleDocs, std::nullopt, std::nullopt, QStringLiteral("My Drive")};
}

QCoro::Task<void> FlowGoogleFolderPickerState::launch()
{
    if (m_launched || m_gone)
        co_return;
    m_launched = true;
    QPointer<FlowGoogleFolderPickerState> self(this);
    FlowCloudServices &services = m_services;
    auto starting = services.startGoogleFolderPicker([self](std::optional<QList<FlowCloudServices::PickedFolder>> folders) {
        // A cancellation in the browser leaves the sheet as it is.
        if (self && folders)
            self->picked(*folders);
    });
    Result<FlowCloudServices::StartedPicker> started = co_await starting;
    if (!self || self->m_gone) {
        // The sheet went away while the server started: no browser, no server.
        if (started)
            started->picker->stop();
        co_return;
    }
    if (!started) {
        m_errorText = started.error().description;
        emit changed();
        co_return;
    }
    m_picker = started->picker;
    emit changed();
    services.openInBrowser(started->url);
}

void FlowGoogleFolderPickerState::picked(const QList<FlowCloudServices::PickedFolder> &folders)
{
    if (m_gone || folders.isEmpty())
        return;
    const FlowCloudServices::PickedFolder &first = folders.first();
    const FlowCloudLocation location{FlowCloudProvider::GoogleDocs, std::nullopt, first.id, first.name};
    if (m_onPick)
        m_onPick(location);
    if (m_dismiss)
        m_dismiss();
}

void FlowGoogleFolderPickerState::useMyDrive()
{
    if (m_gone)
        return;
    if (m_onPick)
        m_onPick(myDrive());
    if (m_dismiss)
        m_dismiss();
}

void FlowGoogleFolderPickerState::disappeared()
{
    m_gone = true;
    if (m_picker) {
        m_picker->stop();
        m_picker.reset();
    }
}

OneDriveBrowserModel::OneDriveBrowserModel(FlowCloudServices &services, QObject *parent)
    : QObject(parent), m_services(services)
{
}

std::optional<OneDriveBrowserModel::Folder> OneDriveBrowserModel::currentFolder() const
{
    if (!m_path.isEmpty())
        return Folder{m_path.last().driveId, m_path.last().itemId, m_path.last().name};
    if (m_personalDriveID)
        return Folder{*m_personalDriveID, QStringLiteral("root"), QStringLiteral("My OneDrive")};
    return std::nullopt;
}

QList<FlowCloudServices::DriveItem> OneDriveBrowserModel::folders() const
{
    QList<FlowCloudServices::DriveItem> out;
    for (const auto &item : m_items) {
        if (item.isFolder)
            out.append(item);
    }
    return out;
}

std::optional<FlowCloudLocation> OneDriveBrowserModel::chosenLocation() const
{
    const std::optional<Folder> folder = currentFolder();
    if (!folder)
        return std::nullopt;
    return FlowCloudLocation{FlowCloudProvider::MicrosoftWord, folder->driveID, folder->itemID, folder->name};
}

void OneDriveBrowserModel::start()
{
    const quint64 generation = ++m_generation;
    m_errorText.reset();
    emit changed();
    load(generation);
}

void OneDriveBrowserModel::goHome()
{
    m_path.clear();
    start();
}

void OneDriveBrowserModel::goToCrumb(int index)
{
    if (index < 0 || index >= m_path.size() - 1)
        return; // the folder shown, or no such crumb
    m_path.resize(index + 1);
    start();
}

void OneDriveBrowserModel::enterFolder(const FlowCloudServices::DriveItem &item)
{
    m_path.append({QUuid::createUuid(), item.driveId, item.itemId, item.name});
    start();
}

QCoro::Task<void> OneDriveBrowserModel::load(quint64 generation)
{
    QPointer<OneDriveBrowserModel> self(this);
    FlowCloudServices &services = m_services;
    QString driveID;
    QString itemID;
    if (m_path.isEmpty()) {
        auto pending = services.oneDriveMyDrive();
        Result<FlowCloudServices::Drive> drive = co_await pending;
        if (!self || generation != self->m_generation)
            co_return;
        if (!drive) {
            self->m_errorText = drive.error().description;
            emit self->changed();
            co_return;
        }
        self->m_personalDriveID = drive->id;
        driveID = drive->id;
        itemID = QStringLiteral("root");
        emit self->changed();
    } else {
        driveID = m_path.last().driveId;
        itemID = m_path.last().itemId;
    }
    auto listing = services.oneDriveChildren(driveID, itemID);
    Result<QList<FlowCloudServices::DriveItem>> children = co_await listing;
    if (!self || generation != self->m_generation)
        co_return;
    if (!children) {
        self->m_errorText = children.error().description;
    } else {
        self->m_items = *children;
    }
    emit self->changed();
}

} // namespace qs
