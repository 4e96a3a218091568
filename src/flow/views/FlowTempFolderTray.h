#pragma once

#include "flow/FlowTempFolderTrayState.h"

#include <QColor>
#include <QWidget>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace qs {

class FlowTempFolderStore;

// The panel of one flow's temp folder, shown in a popover from the document
// pane's tab strip: the parked files, Add Files and drops, the footer with
// Remove All and the notice. All decisions live in FlowTempFolderTrayState.
class FlowTempFolderTray : public QWidget {
    Q_OBJECT

public:
    // `addToLibrary` puts a copy in the library and answers the new entry's
    // title (the host also opens it); none when the library refused it.
    FlowTempFolderTray(const QUuid &flowID, FlowTempFolderStore &store,
                       std::function<std::optional<QString>(const QByteArray &, const QString &)> addToLibrary,
                       const QColor &accent, QWidget *parent = nullptr);

    FlowTempFolderTrayState &state() { return *m_state; }
    // Views rebuild on the next turn of the event loop, so a row whose action
    // removed it is never deleted while it is still handling that action.
    void rebuildNow();

protected:
    void showEvent(QShowEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void scheduleRebuild();
    void addFiles();
    void saveAs(const FlowTempFile &file);
    void confirmClear();

    FlowTempFolderTrayState *m_state = nullptr;
    QColor m_accent;
    bool m_dropTargeted = false;
    bool m_rebuildQueued = false;
    QStackedWidget *m_body = nullptr;
    QWidget *m_emptyState = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    QLabel *m_summary = nullptr;
    QWidget *m_footer = nullptr;
    QLabel *m_notice = nullptr;
};

} // namespace qs
