#pragma once

#include "richtext/views/PasteAwareTextView.h"

#include <QRectF>

namespace qs {

// The text view of one speech-document page: the paste-aware view with the
// page limits, typed lists that continue on Return (and end on an empty
// item), Card text after a Verbatim heading, and a frame around every
// Pocket paragraph.
class SpeechDocListTextView : public PasteAwareTextView {
    Q_OBJECT
public:
    explicit SpeechDocListTextView(QWidget *parent = nullptr);

    // The Pocket frames in viewport coordinates (document order).
    QList<QRectF> pocketBoxes() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void insertNewline(QKeyEvent *event);
};

} // namespace qs
