#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

namespace qs {

// Registry of the live paste-aware text editors' pending-text flushes. Editors
// coalesce typing before writing it to their binding; an account switch or a
// sign-out needs that text written at once. The editor widget registers
// itself here; this part has no widget dependency so stores can call it.
class PasteOptionsTextEditor {
public:
    // `editor` scopes the registration: it ends when the editor is destroyed.
    // The flush returns true when it wrote pending text.
    static void registerPendingFlush(QObject *editor, std::function<bool()> flush);
    static void unregisterPendingFlush(QObject *editor);

    // Main thread. True when any editor wrote pending text.
    static bool flushPendingEditors();
};

} // namespace qs
