#pragma once

#include "flow/FlowDocPaneModel.h"

#include <QPointer>
#include <QWidget>

#include <functional>

#include <QMessageBox>
class QStackedWidget;

namespace qs {

class FlowDocPaneTabStrip;
class FlowTempFolderStore;

// The document pane of an open flow: the tab strip, a divider, and the front
// tab's view — the flow's speech document editor, or the view of a library
// document opened beside the flow. It asks before closing a document whose
// changes have not finished saving, turns Ctrl+S into a save of the front
// document and of the flow, shows the model's warnings, and counts itself
// on screen for the model.
//
// The host (the flow workspace) gives it:
//   setSpeechEditor(widget)          the speech document editor; the pane owns it
//   setCaseDocumentViewFactory(f)    builds the view of one open document;
//                                    called afresh each time a document comes
//                                    to the front, so every document gets its
//                                    own view state
//   setLibraryPicker(f)              the library popover's content
//   onSave                           the flow's own save
//   setCompact / setNearbyReadOnly   the pane's flags (read-only disables Ctrl+S)
// The model belongs to the host and should outlive the pane; a pane that
// outlives it only stops counting itself on screen.
class FlowDocPane : public QWidget {
    Q_OBJECT
public:
    FlowDocPane(FlowDocPaneModel &model, FlowTempFolderStore &tempStore, QWidget *parent = nullptr);
    ~FlowDocPane() override;

    using CaseDocumentViewFactory = std::function<QWidget *(std::shared_ptr<FlowDocSession> session)>;
    using PickerFactory = std::function<QWidget *(std::function<void(const FlowDocLinkedDocument &)> onPick)>;

    void setSpeechEditor(QWidget *editor);
    void setCaseDocumentViewFactory(CaseDocumentViewFactory factory);
    void setLibraryPicker(PickerFactory factory);
    void setCompact(bool compact);
    void setNearbyReadOnly(bool readOnly) { m_nearbyReadOnly = readOnly; }
    std::function<void()> onSave;

    FlowDocPaneTabStrip *tabStrip() const { return m_strip; }
    // The view in front (the speech editor, a document view or the
    // placeholder of a document no longer in the library).
    QWidget *currentContent() const;

    // A close asked for by the tab strip: at once, or after asking when the
    // document has changes that have not finished saving.
    void requestClose(const QUuid &documentID);
    std::optional<QUuid> pendingCloseID() const { return m_pendingCloseID; }
    QMessageBox *closeConfirmation() const { return m_confirmation; }
    std::optional<QString> closeFailure() const { return m_closeFailure; }
    QMessageBox *openAlert() const { return m_alert; }
    void handleSaveShortcut();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void refreshContent();
    void closeAnimated(const QUuid &documentID);
    void showCloseConfirmation(const std::shared_ptr<FlowDocSession> &session);
    void showCloseFailure(const QString &message);
    void showResourceWarning();
    QWidget *makePlaceholder(const QUuid &documentID);

    FlowDocPaneModel &m_model;
    QPointer<FlowDocPaneModel> m_modelGuard;
    FlowDocPaneTabStrip *m_strip = nullptr;
    QStackedWidget *m_stack = nullptr;
    QPointer<QWidget> m_speechEditor;
    QPointer<QWidget> m_caseView; // the front document's view, rebuilt per document
    std::optional<QUuid> m_caseViewID;
    CaseDocumentViewFactory m_caseViewFactory;
    bool m_nearbyReadOnly = false;
    bool m_onScreen = false;
    std::optional<QUuid> m_pendingCloseID;
    std::optional<QString> m_closeFailure;
    QPointer<QMessageBox> m_confirmation;
    QPointer<QMessageBox> m_alert;
};

} // namespace qs
