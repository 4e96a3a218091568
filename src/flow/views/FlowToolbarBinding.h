#pragma once

#include "flow/FlowShareState.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUuid>

#include <functional>

namespace qs {

class FlowCloudDocSheet;
class FlowEditorModel;
class FlowShareDialog;
class FlowToolbar;

// Connects the toolbar to the open flow: the name it edits, the flow it
// downloads, exports and prints, the share sheet with its share-code state,
// the cloud-document sheet and the remembered cloud document, and the
// collaboration, nearby, offline and cloud-account state it shows.
class FlowToolbarBinding : public QObject {
    Q_OBJECT
public:
    FlowToolbarBinding(FlowToolbar &toolbar, FlowEditorModel &model, std::function<QStringList()> segments,
                       QObject *parent);
    ~FlowToolbarBinding() override;

    FlowShareState &shareState() { return *m_share; }
    void openShareDialog();
    void openCloudDocumentSheet();
    FlowShareDialog *shareDialog() const;
    FlowCloudDocSheet *cloudDocumentSheet() const;

private:
    void sync();
    void openPendingOfflineAction();

    FlowToolbar &m_toolbar;
    FlowEditorModel &m_model;
    std::function<QStringList()> m_segments;
    FlowShareState *m_share = nullptr;
    QPointer<QObject> m_shareDialog;
    QPointer<QObject> m_cloudSheet;
    quint64 m_observer = 0;
    QUuid m_flowID;
};

} // namespace qs
