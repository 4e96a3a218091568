#pragma once

#include "account/ProfileEditorState.h"

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qs {

class ZazeVurora;

// The signed-in user's small round avatar: a circle in the accent with the
// name's initial ("U" without a name). This build draws no remote photo.
class ProfileAvatar : public QWidget {
    Q_OBJECT
public:
    ProfileAvatar(std::optional<QString> displayName, std::optional<QString> photoURL, int size,
                  QWidget *parent = nullptr);
    QString letter() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QString> m_displayName;
    std::optional<QString> m_photoURL;
};

// The sheet in which a signed-in user changes the display name and photo.
class ProfileEditorView : public QWidget {
    Q_OBJECT
public:
    ProfileEditorView(AuthManager &authManager, std::function<void()> dismiss, QWidget *parent = nullptr);
    ProfileEditorState &state() { return *m_state; }

private:
    void render();
    void pickProfileImage();

    ProfileEditorState *m_state;
    std::function<void()> m_dismiss;
    class AvatarPreview *m_preview;
    QLabel *m_name;
    QLabel *m_email;
    QLineEdit *m_field;
    ZazeVurora *m_choose;
    ZazeVurora *m_discard;
    ZazeVurora *m_undo;
    ZazeVurora *m_remove;
    QLabel *m_sessionNote;
    QPushButton *m_save;
    QPushButton *m_cancel;
    bool m_alertOpen = false;
};

} // namespace qs
