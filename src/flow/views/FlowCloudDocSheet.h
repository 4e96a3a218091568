#pragma once

#include "flow/FlowCloudDocumentModel.h"
#include "flow/FlowCloudFolderPickers.h"

#include <QDialog>
#include <QPointer>

class QLabel;
class QHBoxLayout;

namespace qs {

class SheetButton;

// The Google Drive folder sheet: the browser holds the Picker page; here are
// the hint (or the failure), a progress mark and "Use My Drive".
class FlowGoogleFolderPicker : public QDialog {
    Q_OBJECT
public:
    FlowGoogleFolderPicker(FlowCloudServices &services, FlowGoogleFolderPickerState::OnPick onPick,
                           QWidget *parent);
    FlowGoogleFolderPickerState &state() { return *m_state; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    FlowGoogleFolderPickerState *m_state = nullptr;
    QLabel *m_message = nullptr;
    bool m_launched = false;
};

// The OneDrive folder sheet: "My OneDrive" and the breadcrumb over the
// folders of the place shown; "Choose this folder" hands the place back.
class FlowOneDriveFolderPicker : public QDialog {
    Q_OBJECT
public:
    FlowOneDriveFolderPicker(FlowCloudServices &services, std::function<void(const FlowCloudLocation &)> onPick,
                             QWidget *parent);
    OneDriveBrowserModel &model() { return *m_model; }
    void choose();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    OneDriveBrowserModel *m_model = nullptr;
    std::function<void(const FlowCloudLocation &)> m_onPick;
    QWidget *m_crumbs = nullptr;
    QWidget *m_list = nullptr;
    QLabel *m_error = nullptr;
    QLabel *m_saveIn = nullptr;
    SheetButton *m_choose = nullptr;
    bool m_started = false;
};

// The sheet that makes the flow's speech document a Google Doc or a Word
// file on OneDrive: provider cards, the folder, Create, and the failure.
class FlowCloudDocSheet : public QDialog {
    Q_OBJECT
public:
    FlowCloudDocSheet(FlowCloudServices &services, const SavedFlow &flow, FlowCloudDocumentModel::OnCreated onCreated,
                      QWidget *parent);
    FlowCloudDocumentModel &model() { return *m_model; }
    void openFolderPicker();
    QDialog *folderPicker() const { return m_picker; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    FlowCloudServices &m_services;
    FlowCloudDocumentModel *m_model = nullptr;
    QHBoxLayout *m_cards = nullptr;
    QLabel *m_folderName = nullptr;
    QWidget *m_errorRow = nullptr;
    QLabel *m_error = nullptr;
    SheetButton *m_create = nullptr;
    QPointer<QDialog> m_picker;
};

} // namespace qs
