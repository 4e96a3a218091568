#pragma once

#include "flow/FlowCloudServices.h"

#include <QObject>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace qs {

// The Google Drive folder sheet: starts the loopback Picker page, opens it in
// the browser and hands back the first folder picked. Once the sheet is gone
// a launch that finishes late stops its server and opens nothing, and a
// result that arrives late reaches nobody. Main thread.
class FlowGoogleFolderPickerState : public QObject {
    Q_OBJECT
public:
    using OnPick = std::function<void(const FlowCloudLocation &)>;

    FlowGoogleFolderPickerState(FlowCloudServices &services, OnPick onPick, std::function<void()> dismiss,
                                QObject *parent = nullptr);
    ~FlowGoogleFolderPickerState() override;

    const std::optional<QString> &errorText() const { return m_errorText; }
    bool hasServer() const { return m_picker != nullptr; }

    // Runs once when the sheet shows.
    QCoro::Task<void> launch();
    // "Use My Drive": works in every state.
    void useMyDrive();
    // The sheet left the screen, for whatever reason.
    void disappeared();

    static FlowCloudLocation myDrive();

signals:
    void changed();

private:
    void picked(const QList<FlowCloudServices::PickedFolder> &folders);

    FlowCloudServices &m_services;
    OnPick m_onPick;
    std::function<void()> m_dismiss;
    std::shared_ptr<FlowCloudServices::GooglePicker> m_picker;
    std::optional<QString> m_errorText;
    bool m_gone = false;
    bool m_launched = false;
};

// Browsing the user's own OneDrive for a folder: the breadcrumb below the
// drive's root and the children of the place shown. Every navigation starts
// a new load; an older load's result is dropped. Main thread.
class OneDriveBrowserModel : public QObject {
    Q_OBJECT
public:
    struct Crumb {
        QUuid id;
        QString driveId;
        QString itemId;
        QString name;
    };
    struct Folder {
        QString driveID;
        QString itemID;
        QString name;
        bool operator==(const Folder &) const = default;
    };

    explicit OneDriveBrowserModel(FlowCloudServices &services, QObject *parent = nullptr);

    const QList<FlowCloudServices::DriveItem> &items() const { return m_items; }
    const QList<Crumb> &path() const { return m_path; }
    const std::optional<QString> &errorText() const { return m_errorText; }
    std::optional<Folder> currentFolder() const;
    QList<FlowCloudServices::DriveItem> folders() const;

    void start();
    void goHome();
    void goToCrumb(int index);
    void enterFolder(const FlowCloudServices::DriveItem &item);

    // What "Choose this folder" hands back, when a folder is current.
    std::optional<FlowCloudLocation> chosenLocation() const;

signals:
    void changed();

private:
    QCoro::Task<void> load(quint64 generation);

    FlowCloudServices &m_services;
    QList<FlowCloudServices::DriveItem> m_items;
    QList<Crumb> m_path;
    std::optional<QString> m_errorText;
    std::optional<QString> m_personalDriveID;
    quint64 m_generation = 0;
};

} // namespace qs
