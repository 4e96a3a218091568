#include "flow/views/FlowToolbarBinding.h"

#include "core/OfflineState.h"
#include "core/VeruRazaraz.h"
#include "flow/CollaborationSessionAccess.h"
#include "flow/FlowCloudServices.h"
#include "flow/FlowCollaborationManager.h"
#include "flow/FlowDisplayMetrics.h"
#include "flow/FlowEditorModel.h"
#include "flow/NearbyFlowSessionManager.h"
#include "flow/OfflineRovozEradLaunchCoordinator.h"
#include "flow/views/FlowCloudDocSheet.h"
#include "flow/views/FlowPrinting.h"
#include "flow/views/FlowShareDialog.h"
#include "flow/views/FlowToolbar.h"
#include "flow/views/PresenceStrip.h"
#include "platform/NotificationCenter.h"
#include "richtext/PasteOptionsTextEditor.h"

#include <QTimer>

namespace qs {

FlowToolbarBinding::FlowToolbarBinding(FlowToolbar &toolbar, FlowEditorModel &model,
                                       std::function<QStringList()> segments, QObject *parent)
    : QObject(parent), m_toolbar(toolbar), m_model(model), m_segments(std::move(segments))
{
    m_share = new FlowShareState(
        [](const QString &flowID, FlowShareState::Completion completion) {
            VeruRazaraz::shared().generateShareCode(flowID, std::move(completion));
        },
        this);
    m_share->setFlowID(model.editableFlow().id);

    connect(&toolbar, &FlowToolbar::flowNameEdited, this, [this](const QString &name) { m_model.setFlowName(name); });
    toolbar.setExportSources(
        [this] {
            PasteOptionsTextEditor::flushPendingEditors();
            m_model.flushPendingFlowEditorState();
        },
        [this] { return m_model.editableFlow(); });
    connect(&toolbar, &FlowToolbar::printRequested, this, [this] {
        FlowPrintCoordinator::print(m_model.editableFlow(), m_segments ? m_segments() : QStringList(), m_toolbar.window());
    });
    connect(&toolbar, &FlowToolbar::shareRequested, this, &FlowToolbarBinding::openShareDialog);
    connect(&toolbar, &FlowToolbar::cloudDocumentSheetRequested, this, &FlowToolbarBinding::openCloudDocumentSheet);

    connect(&model, &FlowEditorModel::changed, this, &FlowToolbarBinding::sync);
    connect(&OfflineState::shared(), &OfflineState::isOfflineChanged, this, &FlowToolbarBinding::sync);
    connect(&FlowCloudServices::shared(), &FlowCloudServices::accountsChanged, this, &FlowToolbarBinding::sync);
    FlowCollaborationManager &collaboration = sharedCollaborationManager();
    // A role chosen in the avatar strip goes to the session, which reports
    // a change it cannot make yet.
    toolbar.presenceStrip()->setOnSetRole([](const QString &userId, const QString &role) {
        sharedCollaborationManager().setRole(userId, role);
    });
    for (auto signal : {&FlowCollaborationManager::connectionStateChanged, &FlowCollaborationManager::roleChanged,
                        &FlowCollaborationManager::presenceChanged, &FlowCollaborationManager::cursorsChanged,
                        &FlowCollaborationManager::rolesChanged})
        connect(&collaboration, signal, this, &FlowToolbarBinding::sync);
    connect(&NearbyFlowSessionManager::shared(), &NearbyFlowSessionManager::stateChanged, this,
            &FlowToolbarBinding::sync);
    connect(&NearbyFlowSessionManager::shared(), &NearbyFlowSessionManager::roleChanged, this,
            &FlowToolbarBinding::sync);

    m_observer = NotificationCenter::defaultCenter().addObserver(
        openOfflineRovozErad, this,
        [this](const Notification &) {
            m_share->openOffline(NearbyFlowSessionManager::shared().isGuestSession(), std::nullopt);
            openShareDialog();
        },
        NotificationCenter::Delivery::MainThread);

    toolbar.setDisplayDiagonal(FlowDisplayMetrics::mainScreenDiagonalInches());
    sync();
    // Once the work area is up, so the dialog opens over its window.
    QTimer::singleShot(0, this, &FlowToolbarBinding::openPendingOfflineAction);
}

void FlowToolbarBinding::openPendingOfflineAction()
{
    // Taken once, whether or not the dialog is then used.
    const auto pending = OfflineRovozEradLaunchCoordinator::shared().consume(m_model.editableFlow().id);
    if (!pending)
        return;
    if (pending->kind == OfflineRovozEradLaunchCoordinator::Action::Kind::join) {
        m_share->openForPendingJoin(pending->code);
        m_model.beginNearbyGuestSession(pending->code);
    } else {
        m_share->openForPendingShare();
    }
    openShareDialog();
}

FlowToolbarBinding::~FlowToolbarBinding()
{
    NotificationCenter::defaultCenter().removeObserver(m_observer);
}

FlowShareDialog *FlowToolbarBinding::shareDialog() const
{
    return static_cast<FlowShareDialog *>(m_shareDialog.data());
}

FlowCloudDocSheet *FlowToolbarBinding::cloudDocumentSheet() const
{
    return static_cast<FlowCloudDocSheet *>(m_cloudSheet.data());
}

void FlowToolbarBinding::sync()
{
    const SavedFlow &flow = m_model.editableFlow();
    if (flow.id != m_flowID) {
        // Another flow in the same editor: its own document and share state.
        m_flowID = flow.id;
        m_share->setFlowID(flow.id);
        m_toolbar.setCloudBinding(FlowCloudPreferenceStore::binding(flow.id));
    }
    FlowCollaborationManager &collaboration = sharedCollaborationManager();
    m_toolbar.setCollaboration(isCollaborative(flow), collaboration.myRole(),
                               otherCollaborators(collaboration.activeUsers(),
                                                  VeruRazaraz::shared().getUserIdFromKeychain()),
                               collaboration.remoteCursors(), collaboration.roles());
    m_toolbar.setConnectionState(collaboration.connectionState());
    NearbyFlowSessionManager &nearby = NearbyFlowSessionManager::shared();
    const bool running = nearby.phase() != NearbyFlowPhase::Idle || nearby.role().has_value();
    const bool owned = m_model.ownsNearbySession();
    m_toolbar.setNearby(running && owned, running && !owned, owned && nearby.isGuestSession(),
                        nearby.phase() == NearbyFlowPhase::Connected, 0);
    m_toolbar.setOffline(OfflineState::shared().isOffline());
    const FlowCloudServices &cloud = FlowCloudServices::shared();
    m_toolbar.setCloudAccounts(cloud.googleConnected(), cloud.microsoftConnected());
    m_toolbar.setFlowName(flow.name);
    m_toolbar.setSaveStatus(m_model.saveStatus());
}

void FlowToolbarBinding::openShareDialog()
{
    if (m_shareDialog) {
        shareDialog()->raise();
        return;
    }
    FlowShareDialog::Actions actions;
    actions.generate = [this] {
        const bool nearbyActive = m_model.ownsNearbySession();
        m_share->generateShareCode(m_model.editableFlow(), nearbyActive, [this] {
            SavedFlow flow = m_model.editableFlow();
            FlowSharingFields::after(flow).applyTo(flow);
            m_model.replaceEditableFlow(flow);
        });
    };
    actions.startOfflineSharing = [this](const QString &code) { m_model.startNearbyOfflineSharing(code); };
    actions.startOfflineJoining = [this](const QString &code) { m_model.beginNearbyGuestSession(code); };
    actions.cancelOffline = [this] { m_model.disconnectNearbyFromPanel(); };
    m_share->showShareModal = true;
    auto *dialog = new FlowShareDialog(*m_share, m_share->dialogMode(OfflineState::shared().isOffline()),
                                       std::move(actions), m_toolbar.window());
    m_shareDialog = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::finished, this, [this] { m_share->showShareModal = false; });
    dialog->open();
}

void FlowToolbarBinding::openCloudDocumentSheet()
{
    if (m_cloudSheet)
        return;
    // Text still pending in the editors belongs in the new document.
    PasteOptionsTextEditor::flushPendingEditors();
    m_model.flushPendingFlowEditorState();
    const QUuid flowID = m_model.editableFlow().id;
    QPointer<FlowToolbar> toolbar(&m_toolbar);
    auto *sheet = new FlowCloudDocSheet(
        FlowCloudServices::shared(), m_model.editableFlow(),
        [toolbar, flowID](const FlowCloudBinding &binding) {
            FlowCloudPreferenceStore::save(binding, flowID);
            if (toolbar)
                toolbar->setCloudBinding(binding);
        },
        m_toolbar.window());
    m_cloudSheet = sheet;
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

} // namespace qs
