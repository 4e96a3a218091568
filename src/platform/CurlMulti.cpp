#include "CurlMulti.h"

#include <QPointer>
#include <QSocketNotifier>

#include <mutex>

namespace qs {

CurlMulti::CurlMulti(QObject *parent) : QObject(parent)
{
    static std::once_flag initialized;
    std::call_once(initialized, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    m_multi = curl_multi_init();
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &CurlMulti::onSocket);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &CurlMulti::onTimer);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
}

CurlMulti::~CurlMulti()
{
    m_timer.stop();
    for (CURL *easy : m_transfers.keys())
        curl_multi_remove_handle(m_multi, easy);
    m_transfers.clear();
    curl_multi_cleanup(m_multi);
    for (Watch &w : m_sockets) {
        delete w.read;
        delete w.write;
    }
    m_sockets.clear();
}

bool CurlMulti::add(CURL *easy, CurlTransfer *transfer)
{
    if (curl_multi_add_handle(m_multi, easy) != CURLM_OK)
        return false;
    m_transfers.insert(easy, transfer);
    return true;
}

void CurlMulti::remove(CURL *easy)
{
    if (m_transfers.remove(easy))
        curl_multi_remove_handle(m_multi, easy);
}

int CurlMulti::onSocket(CURL *, curl_socket_t socket, int what, void *self, void *)
{
    static_cast<CurlMulti *>(self)->watch(socket, what);
    return 0;
}

int CurlMulti::onTimer(CURLM *, long timeoutMs, void *self)
{
    auto *multi = static_cast<CurlMulti *>(self);
    // Only the timer is touched here: curl may not be re-entered from its callbacks.
    if (timeoutMs < 0)
        multi->m_timer.stop();
    else
        multi->m_timer.start(int(std::min<long>(timeoutMs, 24L * 3600 * 1000)));
    return 0;
}

void CurlMulti::watch(curl_socket_t socket, int what)
{
    if (what == CURL_POLL_REMOVE) {
        auto it = m_sockets.find(socket);
        if (it != m_sockets.end()) {
            retire(it->read);
            retire(it->write);
            m_sockets.erase(it);
        }
        return;
    }
    Watch &w = m_sockets[socket];
    const auto ensure = [&](QSocketNotifier *&notifier, QSocketNotifier::Type type, int event) {
        if (!notifier) {
            notifier = new QSocketNotifier(qintptr(socket), type, this);
            connect(notifier, &QSocketNotifier::activated, this, [this, socket, event] { act(socket, event); });
        }
    };
    const bool wantRead = what & CURL_POLL_IN;
    const bool wantWrite = what & CURL_POLL_OUT;
    if (wantRead)
        ensure(w.read, QSocketNotifier::Read, CURL_CSELECT_IN);
    if (wantWrite)
        ensure(w.write, QSocketNotifier::Write, CURL_CSELECT_OUT);
    if (w.read)
        w.read->setEnabled(wantRead);
    if (w.write)
        w.write->setEnabled(wantWrite);
}

// A notifier may be the sender of the signal being handled, and its socket
// number may be reused at once: it is switched off now and deleted later.
void CurlMulti::retire(QSocketNotifier *&notifier)
{
    if (!notifier)
        return;
    notifier->setEnabled(false);
    notifier->disconnect(this);
    notifier->deleteLater();
    notifier = nullptr;
}

void CurlMulti::act(curl_socket_t socket, int events)
{
    QPointer<CurlMulti> guard(this);
    int running = 0;
    curl_multi_socket_action(m_multi, socket, events, &running);
    if (guard)
        afterAction();
}

void CurlMulti::afterAction()
{
    QPointer<CurlMulti> guard(this);
    // A transfer told of its news may end others or start new ones; each is
    // looked up again before it is told.
    const QList<CURL *> handles = m_transfers.keys();
    for (CURL *easy : handles) {
        if (!guard)
            return;
        if (CurlTransfer *transfer = m_transfers.value(easy))
            transfer->curlProgress();
    }
    int left = 0;
    while (guard) {
        CURLMsg *message = curl_multi_info_read(m_multi, &left);
        if (!message)
            break;
        if (message->msg != CURLMSG_DONE)
            continue;
        CURL *easy = message->easy_handle;
        const CURLcode code = message->data.result;
        if (CurlTransfer *transfer = m_transfers.value(easy))
            transfer->curlDone(code);
    }
}

} // namespace qs
