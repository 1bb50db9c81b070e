// Http.h: the program's one HTTP client (libcurl underneath): the readiness probe of the catalogue's
// local server and file downloads. Loopback (localhost, 127.0.0.0/8, ::1) never goes through a proxy;
// every other host uses the proxy of the user's environment (http_proxy, https_proxy, all_proxy and
// no_proxy, read as curl reads them). Blocking calls for any thread: each call has its own handle and
// the library is initialised once, on first use. Nothing throws: the outcome is a THttpResult.
#pragma once
#include <QString>
#include <chrono>

class QUrl;

namespace Platform {

struct [[nodiscard]] THttpResult {
    int Status = 0;     // HTTP status of the last answer; 0 when none came
    int ErrorCode = 0;  // curl's code of a failed transfer (its write error also for a file that
                        // cannot be written); 0 when the transfer completed
    QString ErrorText;  // curl's text for ErrorCode; empty when the transfer completed

    explicit operator bool() const { return ErrorCode == 0 && Status == 200; }
};

// GETs Url and discards the body; redirects are followed and the whole request takes at most Timeout.
// When the transfer fails on a redirect answer (curl refuses a header line beyond 100 KB, which a
// Location with long arguments reaches), Status is that redirect's status beside the error: the server
// did answer.
THttpResult HttpProbe(const QUrl& Url, std::chrono::milliseconds Timeout);

// A download that moves less than one byte per second for this long is given up; a connection that is
// not made within HttpConnectTimeout as well.
constexpr auto HttpStallTimeout = std::chrono::seconds(60);
constexpr auto HttpConnectTimeout = std::chrono::seconds(30);

// Asks for Url with HEAD (status 200 required), makes sure FileName can be created (missing folders
// are made, an existing file is replaced), then GETs Url into it; redirects are followed. Success needs
// status 200 and the whole body written. A partly written file stays.
THttpResult HttpDownload(const QUrl& Url, const QString& FileName);

}  // namespace Platform
