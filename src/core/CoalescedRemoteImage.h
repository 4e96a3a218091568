#pragma once

#include <QImage>
#include <QObject>
#include <QUrl>

#include <optional>

namespace qs {

// One remote picture as a view shows it: loading (empty), loaded, or
// failed. Each new address starts a new load; a result for an address that
// is no longer current is dropped. Views own one and repaint on `changed`.
class CoalescedRemoteImage : public QObject {
    Q_OBJECT
public:
    enum class Phase { empty, success, failure };

    explicit CoalescedRemoteImage(QObject *parent = nullptr);

    // No address fails at once. The same address again changes nothing.
    void setUrl(const std::optional<QUrl> &url);
    std::optional<QUrl> url() const { return m_url; }
    Phase phase() const;
    const QImage &image() const { return m_image; }

signals:
    void changed();

private:
    std::optional<QUrl> m_url;
    QImage m_image;
    bool m_failed = false;
    bool m_started = false;
    quint64 m_load = 0;
};

} // namespace qs
