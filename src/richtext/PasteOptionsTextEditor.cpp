#include "richtext/PasteOptionsTextEditor.h"

#include <QList>

#include <utility>

namespace qs {

namespace {
struct Registration {
    QPointer<QObject> editor;
    std::function<bool()> flush;
};

QList<Registration> &registrations()
{
    static QList<Registration> list;
    return list;
}
} // namespace

void PasteOptionsTextEditor::registerPendingFlush(QObject *editor, std::function<bool()> flush)
{
    unregisterPendingFlush(editor);
    registrations().append({QPointer<QObject>(editor), std::move(flush)});
}

void PasteOptionsTextEditor::unregisterPendingFlush(QObject *editor)
{
    registrations().removeIf([editor](const Registration &r) { return r.editor.isNull() || r.editor == editor; });
}

bool PasteOptionsTextEditor::flushPendingEditors()
{
    registrations().removeIf([](const Registration &r) { return r.editor.isNull(); });
    // A copy: a flush may register or unregister editors.
    const QList<Registration> current = registrations();
    bool wrote = false;
    for (const Registration &r : current) {
        if (!r.editor.isNull() && r.flush && r.flush())
            wrote = true;
    }
    return wrote;
}

} // namespace qs
