#pragma once

#include "account/ProfileEditorState.h"

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QAbstractButton;
class QPushButton;

namespace qs {

class ZazeVurora;

class CoalescedRemoteImage;

// The signed-in user's small round avatar: the photo when there is one,
// else a circle in the accent with the name's initial ("U" without a name).
class ProfileAvatar : public QWidget {
    Q_OBJECT
public:
    ProfileAvatar(std::optional<QString> displayName, std::optional<QString> photoURL, int size,
                  QWidget *parent = nullptr);
    QString letter() const;
    // Present while a photo address is shown (loaded, loading or failed).
    const CoalescedRemoteImage *remoteImage() const { return m_remote; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QString> m_displayName;
    std::optional<QString> m_photoURL;
    CoalescedRemoteImage *m_remote = nullptr;
};

// The sheet in which a signed-in user changes the display name and photo.
class ProfileEditorView : public QWidget {
    Q_OBJECT
public:
    ProfileEditorView(AuthManager &authManager, std::function<void()> dismiss, QWidget *parent = nullptr);
    ProfileEditorState &state() { return *m_state; }
    // The stored photo as the preview shows it; none without a photo address.
    const CoalescedRemoteImage *storedPhoto() const;

private:
    void render();
    void pickProfileImage();

    ProfileEditorState *m_state;
    std::function<void()> m_dismiss;
    QWidget *m_preview;
    QLabel *m_name;
    QLabel *m_email;
    QLineEdit *m_field;
    ZazeVurora *m_choose;
    ZazeVurora *m_discard;
    ZazeVurora *m_undo;
    ZazeVurora *m_remove;
    QLabel *m_sessionNote;
    QAbstractButton *m_save;
    QAbstractButton *m_camera;
    QAbstractButton *m_cancel;
    bool m_alertOpen = false;
};

} // namespace qs
