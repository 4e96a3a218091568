#pragma once

#include "core/SavedFlow.h"

#include <QWidget>

#include <functional>

namespace qs {

class AuthManager;

// The signed-in main screen. Opening a flow, choosing a template and
// creating a flow are handed to the root view.
class DashboardView : public QWidget {
    Q_OBJECT
public:
    using FlowAction = std::function<void(const SavedFlow &)>;
    using TemplateAction = std::function<void(const QString &key)>;

    DashboardView(FlowAction onFileSelect, TemplateAction onTemplateSelect, FlowAction onNewFlowCreated,
                  AuthManager &authManager, QWidget *parent = nullptr);

    // Forgets the last page per user, so the next sign-in starts on the
    // start page again.
    static void forgetSessionTabState();

private:
    FlowAction m_onFileSelect;
    TemplateAction m_onTemplateSelect;
    FlowAction m_onNewFlowCreated;
    AuthManager &m_authManager;
};

} // namespace qs
