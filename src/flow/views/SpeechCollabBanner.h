#pragma once

#include "flow/SpeechCollabBannerState.h"

#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace qs {

// The floating pill over the speech document that says who else is editing
// it: the first editor's avatar, the sentence and that editor's typing
// dots, outlined and shadowed in the first editor's colour. Takes no space
// while nobody else edits; fades in and out.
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

    SpeechCollabBannerState m_state;
    QHBoxLayout *m_row;
    QLabel *m_text = nullptr;
    // The featured editor the row was built for (name, colour).
    QString m_builtFor;
    bool m_leaving = false;
};

} // namespace qs
