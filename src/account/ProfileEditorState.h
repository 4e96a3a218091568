#pragma once

#include "core/AuthManager.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace qs {

// The profile editor without pixels: the name field, the photo choice
// (a prepared JPEG, or removing the stored photo) and the save, which
// uploads a chosen photo first and then updates the profile through
// AuthManager. The stored profile is only ever read from AuthManager.
class ProfileEditorState : public QObject {
    Q_OBJECT
public:
    explicit ProfileEditorState(AuthManager &authManager, QObject *parent = nullptr);

    QString displayName;
    std::optional<QByteArray> pendingJPEG;
    bool removeRequested = false;
    bool isPreparingPhoto = false;
    bool isSaving = false;
    std::optional<QString> saveError;

    // A session token and a user id are both present; read on every call.
    static bool sessionAvailable();
    bool hasRemotePhoto() const;
    std::optional<QString> storedPhotoUrl() const;
    QString storedEmail() const;
    // The name under the avatar.
    QString liveName() const;
    // The letter of the placeholder avatar.
    QString initial() const;

    // Starts from the stored profile.
    void appear();
    void pickFile(const QString &path);
    void discardPending();
    void requestRemove();
    void undoRemove();
    void save();
    void clearError();

signals:
    void changed();
    // A save went through: the sheet closes.
    void dismissRequested();

private:
    static QCoro::Task<void> runPrepare(QPointer<ProfileEditorState> self, QString path);
    void apply(std::optional<QString> name, ProfilePhotoUpdate update);

    QPointer<AuthManager> m_auth;
};

} // namespace qs
