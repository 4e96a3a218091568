#include "account/views/ProfileEditorView.h"

#include "core/CoalescedRemoteImage.h"
#include "platform/DesignTokens.h"
#include "platform/Fonts.h"
#include "platform/Icons.h"
#include "platform/RideVod.h"
#include "platform/ThemeManager.h"
#include "platform/views/Motion.h"
#include "platform/views/RideVodPaperMotif.h"
#include "platform/views/ZazeVurora.h"

#include <QDateTime>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace qs {

namespace {

void drawInitial(QPainter &p, const QRectF &r, const QBrush &fill, const QString &letter, const QColor &ink,
                 double fontSize)
{
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(r);
    QFont font = p.font();
    font.setPixelSize(int(fontSize));
    font.setWeight(QFont::DemiBold);
    p.setFont(font);
    p.setPen(ink);
    p.drawText(r, Qt::AlignCenter, letter);
}

} // namespace

// ---- avatar ----

namespace {

// A spinner's arc for the loading state, drawn in the current phase.
void drawSpinner(QPainter &p, const QRectF &r, const QColor &colour)
{
    const qreal side = std::min(r.width(), r.height());
    const QRectF box(r.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    p.setPen(QPen(colour, std::max(1.5, side / 9), Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const int start = int((QDateTime::currentMSecsSinceEpoch() / 4) % 360) * 16;
    p.drawArc(box.adjusted(side * 0.1, side * 0.1, -side * 0.1, -side * 0.1), start, 270 * 16);
}

void drawFilled(QPainter &p, const QRectF &circle, const QImage &image)
{
    QPainterPath clip;
    clip.addEllipse(circle);
    p.save();
    p.setClipPath(clip);
    const QImage filled = image.scaled(circle.size().toSize(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    p.drawImage(QPointF(circle.center().x() - filled.width() / 2.0, circle.center().y() - filled.height() / 2.0),
                filled);
    p.restore();
}

std::optional<QUrl> photoAddress(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    const QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return url;
}

} // namespace

ProfileAvatar::ProfileAvatar(std::optional<QString> displayName, std::optional<QString> photoURL, int size,
                             QWidget *parent)
    : QWidget(parent)
    , m_displayName(std::move(displayName))
    , m_photoURL(std::move(photoURL))
{
    setFixedSize(size, size);
    if (const auto url = photoAddress(m_photoURL)) {
        m_remote = new CoalescedRemoteImage(this);
        connect(m_remote, &CoalescedRemoteImage::changed, this, qOverload<>(&QWidget::update));
        m_remote->setUrl(url);
    }
}

QString ProfileAvatar::letter() const
{
    if (!m_displayName || m_displayName->isEmpty())
        return QStringLiteral("U");
    const QList<uint> chars = m_displayName->left(2).toUcs4();
    char32_t c = char32_t(chars.first());
    return QString::fromUcs4(&c, 1).toUpper();
}

void ProfileAvatar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = rect();
    if (m_remote && m_remote->phase() == CoalescedRemoteImage::Phase::success) {
        drawFilled(p, circle, m_remote->image());
        return;
    }
    if (m_remote && m_remote->phase() == CoalescedRemoteImage::Phase::empty) {
        p.setPen(Qt::NoPen);
        p.setBrush(ThemeManager::shared().palette.surfaceHover);
        p.drawEllipse(circle);
        const qreal side = width() * 0.45;
        drawSpinner(p, QRectF(circle.center() - QPointF(side / 2, side / 2), QSizeF(side, side)),
                    ThemeManager::shared().palette.textSecondary);
        return;
    }
    drawInitial(p, circle, ThemeManager::userAccent().accent, letter(), ThemeManager::shared().palette.textInverse,
                std::max(11.0, width() * 0.42));
}

// ---- editor ----

namespace {

constexpr int kAvatarSize = 104;
constexpr int kRing = 4;
constexpr int kBandHeight = 144;

// The band over the sheet: the hero gradient under the paper texture, the
// two titles, and the avatar preview hanging half below its bottom edge.
class HeroHeader : public QWidget {
public:
    explicit HeroHeader(QWidget *parent)
        : QWidget(parent)
    {
        setFixedHeight(kBandHeight + kAvatarSize / 2);
        auto *motif = new RideVodPaperMotif(Qt::white, 7, 0.06, this);
        motif->setGeometry(0, 0, 480, kBandHeight);
        motif->setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        for (auto *motif : findChildren<RideVodPaperMotif *>(Qt::FindDirectChildrenOnly))
            motif->setGeometry(0, 0, width(), kBandHeight);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF band(0, 0, width(), kBandHeight);
        p.fillRect(band, RideVod::heroGradient(band));
        // Two centred lines 3 points apart, lifted 38 points off the bottom.
        QFont brand = Font::luxeDisplay(10, QFont::Bold);
        brand.setLetterSpacing(QFont::AbsoluteSpacing, 3.2);
        const QFont title = Font::luxeDisplay(25, QFont::Bold);
        const QFontMetricsF brandMetrics(brand);
        const QFontMetricsF titleMetrics(title);
        // The block is centred in the band above its 38-point bottom padding.
        const qreal block = brandMetrics.height() + 3 + titleMetrics.height();
        const qreal brandTop = (kBandHeight - 38 - block) / 2;
        const qreal titleTop = brandTop + brandMetrics.height() + 3;
        p.setFont(brand);
        QColor faded(Qt::white);
        faded.setAlphaF(0.55);
        p.setPen(faded);
        p.drawText(QRectF(0, brandTop, width(), brandMetrics.height()), Qt::AlignHCenter | Qt::AlignVCenter,
                   QStringLiteral("QUILLSTONE"));
        p.setFont(title);
        p.setPen(Qt::white);
        p.drawText(QRectF(0, titleTop, width(), titleMetrics.height()), Qt::AlignHCenter | Qt::AlignVCenter,
                   QStringLiteral("Profile"));
    }
};

// The preview circle with its background-coloured ring.
class AvatarPreview : public QWidget {
public:
    AvatarPreview(ProfileEditorState &state, QWidget *parent)
        : QWidget(parent)
        , m_state(state)
        , m_remote(new CoalescedRemoteImage(this))
    {
        setObjectName(QStringLiteral("ProfileEditorView.preview"));
        setFixedSize(kAvatarSize + 2 * kRing, kAvatarSize + 2 * kRing);
        connect(m_remote, &CoalescedRemoteImage::changed, this, qOverload<>(&QWidget::update));
        connect(&m_spin, &QTimer::timeout, this, qOverload<>(&QWidget::update));
        m_spin.setInterval(40);
        refresh();
    }

    const CoalescedRemoteImage *remote() const { return m_remote->url() ? m_remote : nullptr; }

    void refresh()
    {
        // A new address starts a new load; the same one keeps what it has.
        const auto url = photoAddress(m_state.storedPhotoUrl());
        if (url)
            m_remote->setUrl(url);
        else if (m_remote->url())
            m_remote->setUrl(std::nullopt);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(kRing, kRing, kAvatarSize, kAvatarSize);
        p.setPen(Qt::NoPen);
        p.setBrush(RideVod::background());
        p.drawEllipse(QRectF(rect()));
        bool spinning = false;
        QImage pending;
        if (m_state.pendingJPEG)
            pending = QImage::fromData(*m_state.pendingJPEG, "JPEG");
        if (!pending.isNull()) {
            drawFilled(p, circle, pending);
        } else if (!m_state.removeRequested && m_remote->url()
                   && m_remote->phase() != CoalescedRemoteImage::Phase::failure) {
            if (m_remote->phase() == CoalescedRemoteImage::Phase::success) {
                drawFilled(p, circle, m_remote->image());
            } else {
                p.setBrush(RideVod::hoverFill());
                p.drawEllipse(circle);
                drawSpinner(p, QRectF(circle.center() - QPointF(10, 10), QSizeF(20, 20)), RideVod::secondary());
                spinning = true;
            }
        } else {
            drawInitial(p, circle, RideVod::heroGradient(circle), m_state.initial(), Qt::white,
                        kAvatarSize * 0.36);
        }
        if (spinning && !m_spin.isActive())
            m_spin.start();
        else if (!spinning)
            m_spin.stop();
    }

private:
    ProfileEditorState &m_state;
    CoalescedRemoteImage *m_remote;
    QTimer m_spin;
};

// The round camera button on the preview's bottom-trailing corner.
class CameraBadge : public QAbstractButton {
public:
    explicit CameraBadge(QWidget *parent)
        : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("ProfileEditorView.camera"));
        setFixedSize(30, 30);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("Choose a new photo"));
        new motion::ShadowLayer(this, {QColor(0, 0, 0, int(0.15 * 255)), 4, QPointF(0, 1), 15});
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled())
            p.setOpacity(0.55);
        p.setPen(QPen(RideVod::line(), 1));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        const QPixmap symbol = Icons::pixmap(QStringLiteral("camera.fill"), 11, ThemeManager::userAccent().accent,
                                             devicePixelRatioF());
        p.drawPixmap(QPointF((width() - 11) / 2.0, (height() - 11) / 2.0), symbol);
    }
};

// The full-width save button on the hero gradient.
class SaveButton : public QAbstractButton {
public:
    explicit SaveButton(QWidget *parent)
        : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("ProfileEditorView.save"));
        setCursor(Qt::PointingHandCursor);
        new motion::PressScale(this, 0.96, motion::Curve::spring(0.25, 0.75));
        connect(&m_spin, &QTimer::timeout, this, qOverload<>(&QWidget::update));
        m_spin.setInterval(40);
    }

    void setSaving(bool saving)
    {
        m_saving = saving;
        if (saving)
            m_spin.start();
        else
            m_spin.stop();
        update();
    }

    QSize sizeHint() const override
    {
        return QSize(200, QFontMetrics(Font::luxeDisplay(14, QFont::DemiBold)).height() + 24);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled())
            p.setOpacity(0.55);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 11, 11);
        p.fillPath(shape, RideVod::heroGradient(QRectF(rect())));
        const QFont font = Font::luxeDisplay(14, QFont::DemiBold);
        p.setFont(font);
        p.setPen(Qt::white);
        const QString label = text();
        if (!m_saving) {
            p.drawText(rect(), Qt::AlignCenter, label);
            return;
        }
        const qreal spinner = 20 * 0.65;
        const qreal textWidth = QFontMetricsF(font).horizontalAdvance(label);
        const qreal left = (width() - (spinner + 8 + textWidth)) / 2;
        drawSpinner(p, QRectF(left, (height() - spinner) / 2, spinner, spinner), Qt::white);
        p.drawText(QRectF(left + spinner + 8, 0, textWidth + 2, height()), Qt::AlignLeft | Qt::AlignVCenter, label);
    }

private:
    bool m_saving = false;
    QTimer m_spin;
};

} // namespace

ProfileEditorView::ProfileEditorView(AuthManager &authManager, std::function<void()> dismiss, QWidget *parent)
    : QWidget(parent)
    , m_state(new ProfileEditorState(authManager, this))
    , m_dismiss(std::move(dismiss))
{
    setObjectName(QStringLiteral("ProfileEditorView"));
    setFixedWidth(480);
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, RideVod::background());
    setPalette(colours);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The sheet's toolbar: "Cancel" in the cancellation position.
    auto *toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(12, 8, 12, 8);
    m_cancel = new ZazeVurora(QStringLiteral("Cancel"), {}, VavaDaveviRerad::Ghost, this);
    m_cancel->setObjectName(QStringLiteral("ProfileEditorView.cancel"));
    toolbar->addWidget(m_cancel);
    toolbar->addStretch(1);
    layout->addLayout(toolbar);

    auto *hero = new HeroHeader(this);
    m_preview = new AvatarPreview(*m_state, hero);
    m_preview->move((480 - m_preview->width()) / 2, kBandHeight - m_preview->height() / 2);
    new motion::ShadowLayer(m_preview, {QColor(0, 0, 0, int(0.16 * 255)), 10, QPointF(0, 4),
                                        qreal(m_preview->width()) / 2});
    m_camera = new CameraBadge(hero);
    // On the circle's bottom-trailing edge, at 45 degrees.
    const QPointF centre = QRectF(m_preview->geometry()).center();
    const qreal reach = (kAvatarSize / 2.0 + kRing) * 0.7071;
    m_camera->move(int(centre.x() + reach - 15), int(centre.y() + reach - 15));
    m_camera->raise();
    layout->addWidget(hero);

    auto *identity = new QVBoxLayout;
    identity->setContentsMargins(28, 14, 28, 0);
    identity->setSpacing(5);
    m_name = new QLabel(this);
    m_name->setTextFormat(Qt::PlainText);
    m_name->setFont(Font::luxeDisplay(20, QFont::DemiBold));
    QPalette nameColours = m_name->palette();
    nameColours.setColor(QPalette::WindowText, RideVod::primary());
    m_name->setPalette(nameColours);
    identity->addWidget(m_name, 0, Qt::AlignHCenter);
    m_email = new QLabel(this);
    m_email->setTextFormat(Qt::PlainText);
    m_email->setFont(Fonts::system(12));
    QPalette emailColours = m_email->palette();
    emailColours.setColor(QPalette::WindowText, RideVod::tertiary());
    m_email->setPalette(emailColours);
    identity->addWidget(m_email, 0, Qt::AlignHCenter);
    layout->addLayout(identity);

    auto *content = new QVBoxLayout;
    content->setContentsMargins(28, 16, 28, 24);
    content->setSpacing(16);
    auto *photoRow = new QHBoxLayout;
    photoRow->setSpacing(12);
    m_choose = new ZazeVurora(QStringLiteral("Choose photo..."), QStringLiteral("photo"), VavaDaveviRerad::Secondary, this);
    m_discard = new ZazeVurora(QStringLiteral("Discard"), {}, VavaDaveviRerad::Ghost, this);
    m_undo = new ZazeVurora(QStringLiteral("Undo remove"), {}, VavaDaveviRerad::Ghost, this);
    m_remove = new ZazeVurora(QStringLiteral("Remove"), {}, VavaDaveviRerad::Ghost, this);
    for (ZazeVurora *button : {m_choose, m_discard, m_undo, m_remove})
        photoRow->addWidget(button);
    photoRow->addStretch(1);
    content->addLayout(photoRow);

    auto *nameCard = new QFrame(this);
    nameCard->setObjectName(QStringLiteral("NameCard"));
    nameCard->setStyleSheet(QStringLiteral("#NameCard { background: %1; border: 1px solid %2; border-radius: 14px; }")
                                .arg(RideVod::panel().name(), RideVod::lineSoft().name()));
    auto *cardLayout = new QVBoxLayout(nameCard);
    cardLayout->setContentsMargins(16, 16, 16, 16);
    cardLayout->setSpacing(8);
    auto *label = new QLabel(QStringLiteral("DISPLAY NAME"), nameCard);
    QFont labelFont = Font::luxeDisplay(10, QFont::Bold);
    labelFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.6);
    label->setFont(labelFont);
    QPalette labelColours = label->palette();
    labelColours.setColor(QPalette::WindowText, RideVod::tertiary());
    label->setPalette(labelColours);
    cardLayout->addWidget(label);
    m_field = new QLineEdit(nameCard);
    m_field->setPlaceholderText(QStringLiteral("Your name"));
    m_field->setFont(Fonts::system(14));
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 9px;"
                                          " padding: 9px 12px; }")
                               .arg(RideVod::background().name(), RideVod::line().name()));
    m_field->setFixedHeight(QFontMetrics(m_field->font()).height() + 2 * 9 + 2);
    cardLayout->addWidget(m_field);
    content->addWidget(nameCard);
    m_sessionNote = new QLabel(QStringLiteral("You need a valid signed-in session to change your photo or sync your "
                                              "name. Sign out and sign in again if this persists."),
                               this);
    m_sessionNote->setWordWrap(true);
    m_sessionNote->setFont(DozoDavadodave::caption());
    m_sessionNote->setContentsMargins(8, 0, 8, 0);
    QPalette noteColours = m_sessionNote->palette();
    noteColours.setColor(QPalette::WindowText, RideVod::secondary());
    m_sessionNote->setPalette(noteColours);
    content->addWidget(m_sessionNote);
    m_save = new SaveButton(this);
    m_save->setText(QStringLiteral("Save changes"));
    content->addWidget(m_save);
    layout->addLayout(content);

    connect(m_field, &QLineEdit::textEdited, this, [this](const QString &t) {
        m_state->displayName = t;
        render();
    });
    connect(m_choose, &QAbstractButton::clicked, this, &ProfileEditorView::pickProfileImage);
    connect(m_camera, &QAbstractButton::clicked, this, &ProfileEditorView::pickProfileImage);
    connect(m_discard, &QAbstractButton::clicked, m_state, &ProfileEditorState::discardPending);
    connect(m_undo, &QAbstractButton::clicked, m_state, &ProfileEditorState::undoRemove);
    connect(m_remove, &QAbstractButton::clicked, m_state, &ProfileEditorState::requestRemove);
    connect(m_save, &QAbstractButton::clicked, m_state, &ProfileEditorState::save);
    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        if (m_dismiss)
            m_dismiss();
    });
    connect(m_state, &ProfileEditorState::dismissRequested, this, [this] {
        if (m_dismiss)
            m_dismiss();
    });
    connect(m_state, &ProfileEditorState::changed, this, &ProfileEditorView::render);
    m_field->setText(m_state->displayName);
    render();
}

const CoalescedRemoteImage *ProfileEditorView::storedPhoto() const
{
    return static_cast<AvatarPreview *>(m_preview)->remote();
}

void ProfileEditorView::pickProfileImage()
{
    if (m_state->isPreparingPhoto)
        return;
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("Choose a photo"), QString(),
        QStringLiteral("Images (*.jpg *.jpeg *.png *.heic *.webp *.gif *.bmp *.tif *.tiff)"));
    if (!path.isEmpty())
        m_state->pickFile(path);
}

void ProfileEditorView::render()
{
    const bool session = ProfileEditorState::sessionAvailable();
    const bool saving = m_state->isSaving;
    const bool preparing = m_state->isPreparingPhoto;
    m_name->setText(m_state->liveName());
    m_email->setText(m_state->storedEmail());
    m_email->setVisible(!m_state->storedEmail().isEmpty());
    m_choose->setText(preparing ? QStringLiteral("Preparing...") : QStringLiteral("Choose photo..."));
    m_choose->setEnabled(!saving && !preparing && session);
    m_camera->setEnabled(!saving && !preparing && session);
    m_discard->setVisible(m_state->pendingJPEG.has_value());
    m_discard->setEnabled(!saving);
    m_undo->setVisible(!m_state->pendingJPEG && m_state->removeRequested);
    m_undo->setEnabled(!saving);
    m_remove->setVisible(!m_state->pendingJPEG && !m_state->removeRequested && m_state->hasRemotePhoto());
    m_remove->setEnabled(!saving && session);
    m_sessionNote->setVisible(!session);
    m_save->setText(saving ? QStringLiteral("Saving...") : QStringLiteral("Save changes"));
    static_cast<SaveButton *>(m_save)->setSaving(saving);
    m_save->setEnabled(!saving && !preparing && session);
    m_cancel->setEnabled(!saving && !preparing);
    static_cast<AvatarPreview *>(m_preview)->refresh();
    if (m_state->saveError && !m_alertOpen) {
        m_alertOpen = true;
        auto *alert = new QMessageBox(QMessageBox::Warning, QStringLiteral("Couldn't save"), *m_state->saveError,
                                      QMessageBox::Ok, this);
        alert->setAttribute(Qt::WA_DeleteOnClose);
        connect(alert, &QMessageBox::finished, this, [this] {
            m_alertOpen = false;
            m_state->clearError();
        });
        alert->open();
    }
}

} // namespace qs
