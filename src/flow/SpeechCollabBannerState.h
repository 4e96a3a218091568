#pragma once

#include "flow/CollabKit.h"

#include <QList>
#include <QString>

#include <optional>

namespace qs {

// What the speech document's collaboration banner shows: the first editor
// is featured (name, avatar, colour, typing dots); the others are counted.
// Which remote cursors count as editors is the caller's choice.
class SpeechCollabBannerState {
public:
    explicit SpeechCollabBannerState(QList<RemoteCursor> editors = {}) : m_editors(std::move(editors)) {}

    const QList<RemoteCursor> &editors() const { return m_editors; }
    bool isVisible() const { return !m_editors.isEmpty(); }
    std::optional<RemoteCursor> featured() const;
    // "Alex is editing this doc", "Alex and 2 other are editing this doc".
    QString bannerText() const;
    // The first word of a name, or the name as it is when it has none.
    static QString featuredName(const QString &name);

private:
    QList<RemoteCursor> m_editors;
};

} // namespace qs
