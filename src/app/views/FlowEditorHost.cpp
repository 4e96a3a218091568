#include "FlowEditorHost.h"

#include "platform/ThemeManager.h"
#include "platform/views/ZazeVurora.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace qs {

QWidget *createFlowEditor(const SavedFlow &flow, std::function<void(const SavedFlow &)> onBack, QWidget *parent)
{
    // Until the flow workspace lands here, the flow is shown by name with a
    // way back, so every open path can be followed end to end.
    auto *editor = new QWidget(parent);
    editor->setObjectName(QStringLiteral("FlowEditor"));
    auto *layout = new QVBoxLayout(editor);
    layout->setContentsMargins(24, 24, 24, 24);
    auto *bar = new QHBoxLayout;
    auto *back = new ZazeVurora(QStringLiteral("Back"), QStringLiteral("chevron.left"), VavaDaveviRerad::Ghost, editor);
    QObject::connect(back, &QAbstractButton::clicked, editor, [flow, onBack] {
        if (onBack)
            onBack(flow);
    });
    bar->addWidget(back);
    auto *name = new QLabel(editor);
    name->setTextFormat(Qt::PlainText);
    name->setText(flow.name);
    name->setFont(DozoDavadodave::heading());
    bar->addWidget(name, 1);
    layout->addLayout(bar);
    layout->addStretch(1);
    return editor;
}

} // namespace qs
