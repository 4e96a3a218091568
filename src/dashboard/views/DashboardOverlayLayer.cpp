#include "DashboardOverlayLayer.h"

#include "DashboardStyle.h"
#include "dashboard/DashboardModel.h"
#include "platform/DesignTokens.h"
#include "platform/ThemeManager.h"
#include "platform/views/CommandPalette.h"
#include "platform/views/Motion.h"
#include "platform/views/ZazeVurora.h"
#include "formats/CustomTemplateEditorState.h"
#include "formats/views/CustomTemplateEditorView.h"
#include "CoachInfoPopup.h"
#include "DialogBackdrop.h"
#include "JoinFlowDialog.h"
#include "WelcomeTourView.h"

#include <QEvent>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace qs {

using dashboard::Overlay;
using namespace qs::dashboardstyle;

namespace {

motion::Curve fastCurve()
{
    return motion::Curve::easeInOut(0.15);
}

// Shown while a new flow is created: the window dims and a dark card says so.
class BusyOverlay : public QWidget {
public:
    explicit BusyOverlay(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("DashboardBusyOverlay"));
        m_timer = startTimer(80);
    }

protected:
    void timerEvent(QTimerEvent *) override
    {
        m_phase = (m_phase + 1) % 12;
        update();
    }
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), DezoDuduvo::overlayLight());
        const QColor ink = DezoDuduvo::textInverse();
        const QFont heading = DozoDavadodave::heading();
        const QFont body = DozoDavadodave::body();
        const QFontMetrics hm(heading);
        const QFontMetrics bm(body);
        const int spinner = 30; // the progress indicator at 1.5 times
        const int w = std::max(hm.horizontalAdvance(dashboard::kBusyTitle), bm.horizontalAdvance(dashboard::kBusySubtitle))
                      + 64;
        const int h = 32 + spinner + 16 + hm.height() + 16 + bm.height() + 32;
        const QRectF card((width() - w) / 2.0, (height() - h) / 2.0, w, h);
        p.fillPath(rounded(card, 12), DezoDuduvo::overlay());
        // An indeterminate spinner: twelve spokes, the brightest one moving.
        p.save();
        p.translate(card.center().x(), card.top() + 32 + spinner / 2.0);
        for (int i = 0; i < 12; ++i) {
            QColor spoke = ink;
            spoke.setAlphaF(float(0.2 + 0.8 * (((i - m_phase + 12) % 12) / 11.0)));
            p.setPen(QPen(spoke, 2.5, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(0, -7), QPointF(0, -14));
            p.rotate(30);
        }
        p.restore();
        qreal y = card.top() + 32 + spinner + 16;
        p.setFont(heading);
        p.setPen(ink);
        p.drawText(QRectF(card.left(), y, card.width(), hm.height()), Qt::AlignCenter, dashboard::kBusyTitle);
        y += hm.height() + 16;
        p.setFont(body);
        p.setPen(withAlpha(ink, 0.8));
        p.drawText(QRectF(card.left(), y, card.width(), bm.height()), Qt::AlignCenter, dashboard::kBusySubtitle);
    }

private:
    int m_timer = 0;
    int m_phase = 0;
};

} // namespace

DashboardOverlayLayer::DashboardOverlayLayer(DashboardModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("DashboardOverlayLayer"));
    setAttribute(Qt::WA_NoSystemBackground);
    parent->installEventFilter(this);
    setGeometry(parent->rect());
    hide();
    connect(&model, &DashboardModel::newFlowStateChanged, this, &DashboardOverlayLayer::sync);
    connect(&model, &DashboardModel::overlaysChanged, this, &DashboardOverlayLayer::sync);
    // The coach popup's flag and post are the flow operations' state.
    connect(&model.flowOps(), &DashboardFlowOps::stateChanged, this, &DashboardOverlayLayer::sync);
    // The palette's list follows the flow list and the offline state while it shows.
    connect(&model, &DashboardModel::flowsChanged, this, [this] {
        if (auto *palette = qobject_cast<CommandPalette *>(overlayWidget(Overlay::commandPalette)))
            palette->setActions(m_model.commandPaletteActions());
    });
    sync();
}

bool DashboardOverlayLayer::event(QEvent *event)
{
    // Return belongs to the overlay that has the focus (palette, join code),
    // not to the dashboard's open-the-latest-flow key underneath.
    if (event->type() == QEvent::ShortcutOverride) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

bool DashboardOverlayLayer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        for (const QPointer<QWidget> &widget : std::as_const(m_widgets)) {
            if (widget)
                widget->setGeometry(rect());
        }
    }
    return QWidget::eventFilter(watched, event);
}

QList<Overlay> DashboardOverlayLayer::shownOverlays() const
{
    QList<Overlay> shown;
    for (int z = int(Overlay::busy); z <= int(Overlay::joinFlow); ++z) {
        if (m_widgets.value(z))
            shown << Overlay(z);
    }
    return shown;
}

void DashboardOverlayLayer::sync()
{
    dashboard::OverlayFlags flags;
    flags.isCreatingFlow = m_model.isCreatingFlow();
    flags.showCommandPalette = m_model.showCommandPalette();
    flags.showDashboardTemplateEditor = m_model.showDashboardTemplateEditor();
    flags.showWelcomeTour = m_model.showWelcomeTour();
    flags.showJoinFlowModal = m_model.showJoinFlowModal();
    flags.showCoachInfoPopup = m_model.flowOps().showCoachInfoPopup();
    flags.hasCoachInfoPost = m_model.flowOps().coachInfoPopupPost().has_value();
    const QList<Overlay> wanted = dashboard::presentOverlays(flags);
    for (int z = int(Overlay::busy); z <= int(Overlay::joinFlow); ++z) {
        const Overlay overlay = Overlay(z);
        const bool want = wanted.contains(overlay);
        if (want && !m_widgets.value(z))
            m_widgets.insert(z, create(overlay));
        else if (!want && m_widgets.value(z))
            remove(overlay);
    }
    // Higher z-indices above lower ones.
    for (int z = int(Overlay::busy); z <= int(Overlay::joinFlow); ++z) {
        if (QWidget *widget = m_widgets.value(z))
            widget->raise();
    }
    updateVisibility();
}

void DashboardOverlayLayer::updateVisibility()
{
    // Stays up while a removed overlay is still fading out.
    const bool any = !shownOverlays().isEmpty() || m_leaving > 0;
    setVisible(any);
    setAttribute(Qt::WA_TransparentForMouseEvents, shownOverlays().isEmpty());
    if (any)
        raise();
}

QWidget *DashboardOverlayLayer::create(Overlay overlay)
{
    QPointer<DashboardModel> model(&m_model);
    QWidget *widget = nullptr;
    switch (overlay) {
    case Overlay::busy:
        widget = new BusyOverlay(this);
        break;
    case Overlay::commandPalette:
        widget = new CommandPalette(
            m_model.commandPaletteActions(), [model] { return model && model->showCommandPalette(); },
            [model] {
                if (model)
                    model->setShowCommandPalette(false);
            },
            this);
        break;
    case Overlay::welcomeTour:
        widget = new WelcomeTourView(
            [model] {
                if (model)
                    model->setShowWelcomeTour(false);
            },
            [model] {
                if (model)
                    model->setActiveTab(QStringLiteral("Guide"));
            },
            this);
        break;
    case Overlay::joinFlow: {
        // Each presentation starts empty, in the mode fixed when it opened.
        JoinDialogModel::Callbacks callbacks;
        callbacks.onJoin = [model](const QString &code, JoinDialogModel::Completion done) {
            if (model)
                model->flowOps().performJoinFlow(code, std::move(done));
        };
        callbacks.onJoinOffline = [model](const QString &code, JoinDialogModel::Completion done) {
            if (model)
                model->flowOps().performOfflineJoinFlow(code, std::move(done));
        };
        callbacks.onClose = [model] {
            if (model)
                model->setShowJoinFlowModal(false);
        };
        auto *dialog = new JoinFlowDialog(new JoinDialogModel(m_model.joinConnectionMode(), std::move(callbacks)));
        widget = new DialogBackdrop(dialog, this);
        break;
    }
    case Overlay::coachInfo: {
        auto *popup = new CoachInfoPopup(*m_model.flowOps().coachInfoPopupPost(), this);
        connect(popup, &CoachInfoPopup::dismissRequested, this, [model] {
            if (model)
                model->flowOps().dismissCoachInfoPopup();
        });
        connect(popup, &CoachInfoPopup::viewRequested, this, [model] {
            if (model)
                model->flowOps().viewCoachInfo();
        });
        widget = popup;
        break;
    }
    case Overlay::templateEditor: {
        CustomTemplateEditorState::Inputs inputs;
        inputs.initial = m_model.dashboardEditingTemplate();
        inputs.onSave = [model](const CustomFlowTemplate &edited) {
            if (model)
                model->templateEditorSaved(edited);
        };
        inputs.onDelete = [model](const QUuid &id) {
            if (model)
                model->templateEditorDeleted(id);
        };
        inputs.onCancel = [model] {
            if (model)
                model->closeTemplateEditor();
        };
        widget = new CustomTemplateEditorView(std::make_unique<CustomTemplateEditorState>(std::move(inputs)), this);
        break;
    }
    case Overlay::debateSetup:
        return nullptr;
    }
    widget->setGeometry(rect());
    widget->show();
    switch (dashboard::transitionFor(overlay)) {
    case dashboard::OverlayTransition::fade:
        motion::fade(widget, 0, 1, overlay == Overlay::welcomeTour ? motion::Curve::easeInOut(0.2) : fastCurve());
        break;
    case dashboard::OverlayTransition::fadeAndScale: {
        // Grows from 98 % while it fades in.
        const motion::Curve curve = motion::Curve::easeInOut(0.16);
        motion::fade(widget, 0, 1, curve);
        QPointer<QWidget> target(widget);
        auto *grow = new motion::Tween(widget, curve, 0.98, [target](qreal scale) {
            if (target)
                motion::ControlEffect::of(target)->setFactor(motion::ControlEffect::Entrance, scale);
        });
        grow->animateTo(1.0);
        break;
    }
    case dashboard::OverlayTransition::none:
        break;
    }
    if (auto *backdrop = dynamic_cast<DialogBackdrop *>(widget)) {
        if (auto *field = backdrop->findChild<QLineEdit *>(QStringLiteral("joinFlow.code")))
            field->setFocus();
    } else if (auto *palette = qobject_cast<CommandPalette *>(widget))
        palette->searchField()->setFocus();
    return widget;
}

void DashboardOverlayLayer::remove(Overlay overlay)
{
    QPointer<QWidget> widget = m_widgets.take(int(overlay));
    if (!widget)
        return;
    // The overlay's own state goes with it; showing it again starts afresh.
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (dashboard::transitionFor(overlay) != dashboard::OverlayTransition::none) {
        motion::Curve curve = overlay == Overlay::welcomeTour ? motion::Curve::easeInOut(0.2) : fastCurve();
        if (overlay == Overlay::templateEditor)
            curve = motion::Curve::easeInOut(0.16);
        ++m_leaving;
        QPointer<DashboardOverlayLayer> self(this);
        motion::fade(widget, 1, 0, curve, [self, widget] {
            if (widget)
                widget->deleteLater();
            if (self) {
                --self->m_leaving;
                self->updateVisibility();
            }
        });
        return;
    }
    widget->hide();
    widget->deleteLater();
}

} // namespace qs
