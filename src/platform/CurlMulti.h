#pragma once

#include <QHash>
#include <QObject>
#include <QTimer>

#include <curl/curl.h>

class QSocketNotifier;

namespace qs {

// One transfer driven by a CurlMulti. Both calls come from the event loop,
// after curl has returned, never from inside a curl callback, so the
// transfer may remove its handle, start another or end from them.
class CurlTransfer {
public:
    virtual ~CurlTransfer() = default;
    // After each round of socket work: whatever the handle's callbacks
    // recorded in that round can be acted on now.
    virtual void curlProgress() = 0;
    // The handle's transfer is over with this code. The handle is still in
    // the multi; the transfer removes it.
    virtual void curlDone(CURLcode code) = 0;
};

// A curl multi handle driven by the Qt event loop of the thread it lives on:
// a socket notifier for each socket curl watches and one timer for curl's
// own time-outs. Connections are pooled per multi.
class CurlMulti : public QObject {
public:
    explicit CurlMulti(QObject *parent = nullptr);
    ~CurlMulti() override;

    // Starts the handle. Never call these from inside a curl callback.
    bool add(CURL *easy, CurlTransfer *transfer);
    void remove(CURL *easy);

private:
    struct Watch {
        QSocketNotifier *read = nullptr;
        QSocketNotifier *write = nullptr;
    };

    static int onSocket(CURL *easy, curl_socket_t socket, int what, void *self, void *);
    static int onTimer(CURLM *multi, long timeoutMs, void *self);
    void watch(curl_socket_t socket, int what);
    void retire(QSocketNotifier *&notifier);
    void act(curl_socket_t socket, int events);
    void afterAction();

    CURLM *m_multi = nullptr;
    QTimer m_timer;
    QHash<curl_socket_t, Watch> m_sockets;
    QHash<CURL *, CurlTransfer *> m_transfers;
};

} // namespace qs
