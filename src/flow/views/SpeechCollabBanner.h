#pragma once

#include "flow/SpeechCollabBannerState.h"

#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace qs {

namespace motion {
class Tween;
}
class BannerSlideEffect;

// The floating pill over the speech document that says who else is editing
// it: the first editor's avatar, the sentence and that editor's typing
// dots, outlined and shadowed in the first editor's colour. Takes no space
// while nobody else edits; comes in from the top edge, fading in, and goes
// back the same way.
class SpeechCollabBanner : public QWidget {
    Q_OBJECT
public:
    explicit SpeechCollabBanner(QWidget *parent = nullptr);

    void setEditors(const QList<RemoteCursor> &editors);
    const SpeechCollabBannerState &state() const { return m_state; }
    QString bannerText() const { return m_state.bannerText(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    void applyPresence(qreal presence);

    SpeechCollabBannerState m_state;
    QHBoxLayout *m_row;
    QLabel *m_text = nullptr;
    // The featured editor the row was built for (name, colour).
    QString m_builtFor;
    BannerSlideEffect *m_effect = nullptr;
    motion::Tween *m_presence = nullptr;
};

} // namespace qs
