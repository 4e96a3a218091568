#include "account/ProfileEditorState.h"

#include "account/ProfilePhotoUploader.h"
#include "account/RegistrationStates.h"
#include "core/ProfilePhotoUpdate.h"
#include "core/VeruRazaraz.h"

#include <QUrl>

namespace qs {

ProfileEditorState::ProfileEditorState(AuthManager &authManager, QObject *parent)
    : QObject(parent)
    , m_auth(&authManager)
{
    appear();
}

bool ProfileEditorState::sessionAvailable()
{
    VeruRazaraz &client = VeruRazaraz::shared();
    return client.currentSessionToken().has_value() && client.getUserIdFromKeychain().has_value();
}

std::optional<QString> ProfileEditorState::storedPhotoUrl() const
{
    if (!m_auth || !m_auth->userProfile())
        return std::nullopt;
    return m_auth->userProfile()->photoUrl;
}

bool ProfileEditorState::hasRemotePhoto() const
{
    const std::optional<QString> url = storedPhotoUrl();
    return url && !url->isEmpty();
}

QString ProfileEditorState::storedEmail() const
{
    if (!m_auth || !m_auth->userProfile())
        return {};
    return m_auth->userProfile()->email.value_or(QString());
}

QString ProfileEditorState::liveName() const
{
    const QString typed = displayName.trimmed();
    if (!typed.isEmpty())
        return typed;
    if (m_auth && m_auth->userProfile() && m_auth->userProfile()->displayName
        && !m_auth->userProfile()->displayName->isEmpty())
        return *m_auth->userProfile()->displayName;
    return QStringLiteral("Your name");
}

QString ProfileEditorState::initial() const
{
    QString source = displayName;
    if (source.isEmpty() && m_auth && m_auth->userProfile())
        source = m_auth->userProfile()->displayName.value_or(QString());
    if (source.isEmpty())
        return QStringLiteral("?");
    const QList<uint> first = source.left(2).toUcs4();
    char32_t c = first.isEmpty() ? U'?' : char32_t(first.first());
    return QString::fromUcs4(&c, 1).toUpper();
}

void ProfileEditorState::appear()
{
    displayName = m_auth && m_auth->userProfile() ? m_auth->userProfile()->displayName.value_or(QString()) : QString();
    pendingJPEG.reset();
    removeRequested = false;
    saveError.reset();
    emit changed();
}

void ProfileEditorState::pickFile(const QString &path)
{
    if (isPreparingPhoto)
        return;
    isPreparingPhoto = true;
    emit changed();
    runPrepare(QPointer<ProfileEditorState>(this), path);
}

QCoro::Task<void> ProfileEditorState::runPrepare(QPointer<ProfileEditorState> self, QString path)
{
    auto preparing = ProfilePhotoUploader::jpegData(path);
    Result<QByteArray> jpeg = co_await preparing;
    if (!self)
        co_return;
    if (jpeg) {
        self->pendingJPEG = *jpeg;
        self->removeRequested = false;
    } else {
        self->saveError = jpeg.error().description;
    }
    self->isPreparingPhoto = false;
    emit self->changed();
}

void ProfileEditorState::discardPending()
{
    pendingJPEG.reset();
    emit changed();
}

void ProfileEditorState::requestRemove()
{
    removeRequested = true;
    emit changed();
}

void ProfileEditorState::undoRemove()
{
    removeRequested = false;
    emit changed();
}

void ProfileEditorState::clearError()
{
    saveError.reset();
    emit changed();
}

void ProfileEditorState::save()
{
    if (isSaving || isPreparingPhoto)
        return;
    if (!sessionAvailable()) {
        saveError = QStringLiteral("No valid session for profile sync. Sign out and sign in again.");
        emit changed();
        return;
    }
    // A name of only blanks leaves the stored name alone.
    const QString cleaned = ProfileSetupState::cleanDisplayName(displayName);
    const std::optional<QString> name = cleaned.isEmpty() ? std::nullopt : std::optional<QString>(cleaned);
    isSaving = true;
    saveError.reset();
    emit changed();
    if (pendingJPEG) {
        QPointer<ProfileEditorState> self(this);
        ProfilePhotoUploader::uploadProfileJPEG(*pendingJPEG, [self, name](Result<QString> url) {
            if (!self)
                return;
            if (!url) {
                self->isSaving = false;
                self->saveError = url.error().description;
                emit self->changed();
                return;
            }
            self->apply(name, ProfilePhotoUpdate::set(*url));
        });
        return;
    }
    apply(name, removeRequested ? ProfilePhotoUpdate::remove() : ProfilePhotoUpdate::unchanged());
}

void ProfileEditorState::apply(std::optional<QString> name, ProfilePhotoUpdate update)
{
    if (!m_auth) {
        isSaving = false;
        emit changed();
        return;
    }
    QPointer<ProfileEditorState> self(this);
    m_auth->updateUserProfile(name, update, [self](bool success, std::optional<QString> message) {
        if (!self)
            return;
        self->isSaving = false;
        if (success) {
            emit self->changed();
            emit self->dismissRequested();
            return;
        }
        self->saveError = message.value_or(QStringLiteral("Unknown error"));
        emit self->changed();
    });
}

} // namespace qs
