#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

namespace qs {

// Header fields in the order they were set; names compare case-insensitively.
using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

namespace http {
// All values of a header joined with ", "; empty if absent.
QByteArray headerValue(const HttpHeaders &headers, QByteArrayView name);
bool hasHeader(const HttpHeaders &headers, QByteArrayView name);
} // namespace http

// One HTTP request as callers build it.
struct UrlRequest {
    QUrl url;
    QByteArray method = "GET";
    HttpHeaders headers;
    QByteArray body;
    // Seconds without any progress before the transfer fails with -1001.
    double timeoutSeconds = 60;

    UrlRequest() = default;
    explicit UrlRequest(QUrl u) : url(std::move(u)) {}

    // Replaces every field of that name.
    void setHeader(const QByteArray &name, const QByteArray &value);
    void removeHeader(QByteArrayView name);
    QByteArray header(QByteArrayView name) const { return http::headerValue(headers, name); }
    bool hasHeader(QByteArrayView name) const { return http::hasHeader(headers, name); }
};

// The head of an HTTP response.
struct UrlResponse {
    int statusCode = 0;
    QUrl url;
    HttpHeaders headers;
    // The declared Content-Length, or -1 when the server did not declare one.
    qint64 expectedContentLength = -1;

    QByteArray header(QByteArrayView name) const { return http::headerValue(headers, name); }
    bool hasHeader(QByteArrayView name) const { return http::hasHeader(headers, name); }
    bool isSuccess() const { return statusCode >= 200 && statusCode <= 299; }
};

} // namespace qs
