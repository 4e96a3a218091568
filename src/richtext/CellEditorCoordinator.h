#pragma once

#include "platform/AttributedString.h"
#include "platform/RtfCodec.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace qs {

// The clock and main-queue scheduling a cell editor uses, injectable so tests
// drive time themselves. A scheduled call is dropped once `context` is gone.
struct EditorScheduler {
    std::function<qint64()> nowMs;
    std::function<void(QObject *context, int delayMs, std::function<void()> call)> schedule;

    // The process clock and QTimer::singleShot on the main thread.
    static EditorScheduler system();
};

// What a bound cell string shows in the editor. Over the cell limit it is cut
// to whole scalars as plain text; RTF that reads is rich; anything else plain.
struct DecodedCellString {
    AttributedString text;
    qint64 utf8Bytes = 0;
    bool rich = false;
};
DecodedCellString decodeCellString(const QString &stored);
// The longest prefix of whole scalars whose UTF-8 form fits in maxBytes.
QString utf8Prefix(const QString &text, qint64 maxBytes);

// Keeps one cell editor's text in step with the cell string the grid owns:
// typed text is written at most once per 0.1 s and never later than 0.1 s
// after the previous write; text arriving from elsewhere while the user types
// waits until the user has paused for 3 s. No widget code: the view feeds it
// events and applies what it hands back.
class CellEditorCoordinator : public QObject {
public:
    static constexpr int kBindingWriteDelayMs = 100;
    static constexpr int kTypingPauseMs = 3000;
    static constexpr int kRecheckMs = 1000;

    struct Binding {
        std::function<QString()> read;
        std::function<void(const QString &)> write;
    };

    CellEditorCoordinator(Binding binding, EditorScheduler scheduler = EditorScheduler::system(),
                          QObject *parent = nullptr);
    ~CellEditorCoordinator() override;

    // Applying a string to the view (a load, never a user edit).
    std::function<void(const QString &)> applyToView;
    // Whether the view has keyboard focus in its window.
    std::function<bool()> viewHasFocus;

    // The user changed the text; `encoded` is its stored form.
    void userEdited(const QString &encoded);
    // The screen updated the bound string; applied at once unless the user is
    // typing in this cell.
    void bindingUpdated();
    // Writes pending text now; false when nothing waited.
    bool flushPendingTextChange();
    // Drops pending text without writing it.
    void cancelPendingTextChange();
    bool isActivelyTyping() const;
    bool hasPendingText() const { return m_pendingText.has_value(); }
    QString lastSyncedBindingText() const { return m_lastSynced; }
    // The view left the screen: pending text is written now, so it can never
    // land later in a cell that has moved or gone; nothing else runs after.
    void dismantle();
    bool isDismantled() const { return m_dismantled; }

private:
    void scheduleBindingWrite(const QString &encoded);
    void scheduleDeferredRemoteApply(int delayMs);
    void applyBindingNow();

    Binding m_binding;
    EditorScheduler m_scheduler;
    QString m_lastSynced;
    std::optional<QString> m_pendingText;
    quint64 m_writeTicket = 0;      // a scheduled write runs only with the current ticket
    quint64 m_remoteTicket = 0;
    bool m_writeScheduled = false;
    std::optional<qint64> m_lastFlushMs;
    std::optional<qint64> m_lastLocalEditMs;
    bool m_dismantled = false;
};

} // namespace qs
