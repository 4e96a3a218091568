#pragma once

#include "flow/FlowTempFile.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

namespace qs {

class FlowTempFolderStore;

// What a tray row decides by itself from the file's extension.
namespace FlowTempFolderRowModel {
// The symbol shown at the start of the row ("doc.text", "photo", ...).
QString symbolName(const FlowTempFile &file);
// Document kinds the library takes: docx, docm, pdf, rtf, txt, md.
bool canPromote(const FlowTempFile &file);
// "<size> · <origin caption>".
QString detailLine(const FlowTempFile &file);
} // namespace FlowTempFolderRowModel

// File kinds a chat file may open in its default application; any other
// chat file is revealed in the file manager instead.
bool isOpenableAttachmentExtension(const QString &lowerCaseExtension);

// The state of one flow's temp folder tray: what it lists, the notice at its
// bottom and what each action does. The widget draws this and forwards input;
// the platform actions come from the host so tests drive it headless.
class FlowTempFolderTrayState : public QObject {
    Q_OBJECT

public:
    struct Host {
        std::function<void(const QString &path)> openFile;   // default application
        std::function<void(const QString &path)> revealFile; // file manager, selected
        // Puts a copy in the library; the new entry's title, or none when refused.
        std::function<std::optional<QString>(const QByteArray &data, const QString &filename)> addToLibrary;
    };

    FlowTempFolderTrayState(const QUuid &flowID, Host host, FlowTempFolderStore &store, QObject *parent = nullptr);

    QUuid flowID() const { return m_flowID; }
    QList<FlowTempFile> items() const;
    // "2 files · 1.2 MB"
    QString summaryText() const;
    std::optional<QString> notice() const { return m_notice; }
    bool confirmingClear() const { return m_confirmingClear; }

    // The tray came on screen: start reading the flow's folder.
    void appear();
    // Files chosen in the open panel; `confirmed` false when it was cancelled.
    void addFiles(const QStringList &paths, bool confirmed);
    // Dropped URLs: the first 50 file URLs are imported. True when the drop
    // held anything.
    bool importDropped(const QList<QUrl> &urls);
    void open(const FlowTempFile &file);
    // Copies the parked file to `destination` (empty: the panel was
    // cancelled). The copy goes to a temporary file beside the destination and
    // is renamed over it, so an existing file there is replaced only by a
    // complete copy; the parked file's own path is refused.
    void saveAs(const FlowTempFile &file, const QString &destination);
    void promote(const FlowTempFile &file);
    void remove(const FlowTempFile &file);
    void requestClear();
    void cancelClear();
    void confirmClear();

    static constexpr int kMaxDroppedItems = 50;

signals:
    void changed();

private:
    void setNotice(std::optional<QString> notice);
    std::optional<QString> existingLocation(const FlowTempFile &file) const;

    QUuid m_flowID;
    Host m_host;
    QPointer<FlowTempFolderStore> m_store;
    std::optional<QString> m_notice;
    bool m_confirmingClear = false;
};

} // namespace qs
