#include "account/views/ProfileEditorView.h"

#include "platform/RideVod.h"
#include "platform/ThemeManager.h"
#include "platform/views/ZazeVurora.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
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

ProfileAvatar::ProfileAvatar(std::optional<QString> displayName, std::optional<QString> photoURL, int size,
                             QWidget *parent)
    : QWidget(parent)
    , m_displayName(std::move(displayName))
    , m_photoURL(std::move(photoURL))
{
    setFixedSize(size, size);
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
    drawInitial(p, rect(), ThemeManager::userAccent().accent, letter(), ThemeManager::shared().palette.textInverse,
                std::max(11.0, width() * 0.42));
}

// ---- editor ----

class AvatarPreview : public QWidget {
public:
    AvatarPreview(ProfileEditorState &state, QWidget *parent)
        : QWidget(parent)
        , m_state(state)
    {
        setFixedSize(112, 112);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(4, 4, 104, 104);
        p.setPen(QPen(RideVod::background(), 4));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(circle.adjusted(-2, -2, 2, 2));
        QImage image;
        if (m_state.pendingJPEG)
            image = QImage::fromData(*m_state.pendingJPEG, "JPEG");
        if (!image.isNull()) {
            QPainterPath clip;
            clip.addEllipse(circle);
            p.setClipPath(clip);
            const QImage filled = image.scaled(104, 104, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            p.drawImage(circle.topLeft() - QPointF((filled.width() - 104) / 2.0, (filled.height() - 104) / 2.0),
                        filled);
            return;
        }
        // The stored photo is not fetched here; the initial stands for it.
        drawInitial(p, circle, RideVod::heroGradient(circle), m_state.initial(), Qt::white, 104 * 0.36);
    }

private:
    ProfileEditorState &m_state;
};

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
    layout->setContentsMargins(28, 16, 28, 24);
    layout->setSpacing(16);

    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    layout->addWidget(m_cancel, 0, Qt::AlignLeft);
    auto *title = new QLabel(QStringLiteral("Profile"), this);
    QFont titleFont = title->font();
    titleFont.setPixelSize(25);
    titleFont.setBold(true);
    title->setFont(titleFont);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    m_preview = new AvatarPreview(*m_state, this);
    layout->addWidget(m_preview, 0, Qt::AlignHCenter);
    m_name = new QLabel(this);
    m_name->setTextFormat(Qt::PlainText);
    m_name->setStyleSheet(QStringLiteral("color: %1; font-size: 20px; font-weight: 600;").arg(RideVod::primary().name()));
    layout->addWidget(m_name, 0, Qt::AlignHCenter);
    m_email = new QLabel(this);
    m_email->setTextFormat(Qt::PlainText);
    m_email->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(RideVod::tertiary().name()));
    layout->addWidget(m_email, 0, Qt::AlignHCenter);

    auto *photoRow = new QHBoxLayout;
    photoRow->setSpacing(12);
    m_choose = new ZazeVurora(QStringLiteral("Choose photo..."), QStringLiteral("photo"), VavaDaveviRerad::Secondary, this);
    m_discard = new ZazeVurora(QStringLiteral("Discard"), {}, VavaDaveviRerad::Ghost, this);
    m_undo = new ZazeVurora(QStringLiteral("Undo remove"), {}, VavaDaveviRerad::Ghost, this);
    m_remove = new ZazeVurora(QStringLiteral("Remove"), {}, VavaDaveviRerad::Ghost, this);
    for (ZazeVurora *button : {m_choose, m_discard, m_undo, m_remove})
        photoRow->addWidget(button);
    photoRow->addStretch(1);
    layout->addLayout(photoRow);

    auto *nameCard = new QFrame(this);
    nameCard->setObjectName(QStringLiteral("NameCard"));
    nameCard->setStyleSheet(QStringLiteral("#NameCard { background: %1; border: 1px solid %2; border-radius: 14px; }")
                                .arg(RideVod::panel().name(), RideVod::lineSoft().name()));
    auto *cardLayout = new QVBoxLayout(nameCard);
    cardLayout->setContentsMargins(16, 16, 16, 16);
    cardLayout->setSpacing(8);
    auto *label = new QLabel(QStringLiteral("DISPLAY NAME"), nameCard);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 10px; font-weight: bold; letter-spacing: 1.6px;")
                             .arg(RideVod::tertiary().name()));
    cardLayout->addWidget(label);
    m_field = new QLineEdit(nameCard);
    m_field->setPlaceholderText(QStringLiteral("Your name"));
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: 1px solid %2; border-radius: 9px;"
                                          " padding: 9px 12px; font-size: 14px; }")
                               .arg(RideVod::background().name(), RideVod::line().name()));
    cardLayout->addWidget(m_field);
    layout->addWidget(nameCard);
    m_sessionNote = new QLabel(QStringLiteral("You need a valid signed-in session to change your photo or sync your "
                                              "name. Sign out and sign in again if this persists."),
                               this);
    m_sessionNote->setWordWrap(true);
    m_sessionNote->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(RideVod::secondary().name()));
    layout->addWidget(m_sessionNote);
    m_save = new QPushButton(QStringLiteral("Save changes"), this);
    m_save->setMinimumHeight(42);
    m_save->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 11px;"
                                         " font-size: 14px; font-weight: 600; }"
                                         "QPushButton:disabled { background: %2; }")
                              .arg(RideVod::primary().name(), RideVod::tertiary().name()));
    layout->addWidget(m_save);

    connect(m_field, &QLineEdit::textEdited, this, [this](const QString &t) {
        m_state->displayName = t;
        render();
    });
    connect(m_choose, &QAbstractButton::clicked, this, &ProfileEditorView::pickProfileImage);
    connect(m_discard, &QAbstractButton::clicked, m_state, &ProfileEditorState::discardPending);
    connect(m_undo, &QAbstractButton::clicked, m_state, &ProfileEditorState::undoRemove);
    connect(m_remove, &QAbstractButton::clicked, m_state, &ProfileEditorState::requestRemove);
    connect(m_save, &QPushButton::clicked, m_state, &ProfileEditorState::save);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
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
    m_discard->setVisible(m_state->pendingJPEG.has_value());
    m_discard->setEnabled(!saving);
    m_undo->setVisible(!m_state->pendingJPEG && m_state->removeRequested);
    m_undo->setEnabled(!saving);
    m_remove->setVisible(!m_state->pendingJPEG && !m_state->removeRequested && m_state->hasRemotePhoto());
    m_remove->setEnabled(!saving && session);
    m_sessionNote->setVisible(!session);
    m_save->setText(saving ? QStringLiteral("Saving...") : QStringLiteral("Save changes"));
    m_save->setEnabled(!saving && !preparing && session);
    m_cancel->setEnabled(!saving && !preparing);
    m_preview->update();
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
