#include "platform/Http.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <curl/curl.h>

#include <memory>

namespace Platform {

namespace {

constexpr long MaxRedirects = 20;
// In curl's no-proxy syntax (address ranges since curl 7.86).
constexpr char LoopbackHosts[] = "localhost,127.0.0.0/8,::1";

// curl_global_init is not thread-safe: a function-local static runs it exactly once, on whichever
// thread comes first.
CURLcode GlobalInit() {
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    return initialised;
}

// The hosts that bypass the proxy: loopback and what the user's no_proxy names. CURLOPT_NOPROXY
// replaces curl's own reading of no_proxy, so the user's list is added here; curl honours "*" only
// as the whole list.
QByteArray NoProxyHosts() {
    QByteArray user = qgetenv("no_proxy");
    if (user.isEmpty())
        user = qgetenv("NO_PROXY");
    user = user.trimmed();
    if (user == "*")
        return user;
    return user.isEmpty() ? QByteArray(LoopbackHosts) : QByteArray(LoopbackHosts) + ',' + user;
}

size_t DiscardBody(char*, size_t Size, size_t Count, void*) { return Size * Count; }

// Keeps the status of each answer of a redirect chain as its status line arrives, before any of its
// other header lines (one of which may be too long for curl).
size_t RecordStatus(char* Data, size_t Size, size_t Count, void* LastStatus) {
    const QByteArray line = QByteArray::fromRawData(Data, static_cast<qsizetype>(Size * Count));
    if (line.startsWith("HTTP/")) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() >= 2)
            *static_cast<int*>(LastStatus) = parts.at(1).toInt();
    }
    return Size * Count;
}

size_t WriteToFile(char* Data, size_t Size, size_t Count, void* File) {
    // A C callback: nothing may pass it. QFile::write does not raise.
    const qint64 bytes = static_cast<qint64>(Size * Count);
    return static_cast<QFile*>(File)->write(Data, bytes) == bytes ? Size * Count : 0;
}

THttpResult Failure(int ErrorCode, const QString& ErrorText, int Status = 0) { return {Status, ErrorCode, ErrorText}; }

THttpResult WriteFailure(const QString& What, const QFileDevice& File) {
    return Failure(CURLE_WRITE_ERROR, What + QStringLiteral(" ") + File.fileName() + QStringLiteral(": ") + File.errorString());
}

// One transfer: the handle with what every request of ours sets, and what curl reports into.
class TRequest {
public:
    explicit TRequest(const QUrl& Url) {
        FInit = GlobalInit();
        if (FInit != CURLE_OK)
            return;
        FHandle.reset(curl_easy_init());
        if (!FHandle) {
            FInit = CURLE_FAILED_INIT;
            return;
        }
        Set(CURLOPT_URL, Url.toEncoded().constData());
        Set(CURLOPT_FOLLOWLOCATION, 1L);
        Set(CURLOPT_MAXREDIRS, MaxRedirects);
        Set(CURLOPT_NOPROXY, NoProxyHosts().constData());
        Set(CURLOPT_NOSIGNAL, 1L);
        Set(CURLOPT_ERRORBUFFER, FErrorText);
        Set(CURLOPT_HEADERFUNCTION, &RecordStatus);
        Set(CURLOPT_HEADERDATA, &FLastStatus);
    }

    // curl copies string options: the values need not outlive the call.
    template <typename T>
    void Set(CURLoption Option, T Value) {
        if (FHandle)
            curl_easy_setopt(FHandle.get(), Option, Value);
    }

    THttpResult Perform() {
        if (!FHandle)
            return Failure(FInit, QString::fromUtf8(curl_easy_strerror(FInit)));
        const CURLcode code = curl_easy_perform(FHandle.get());
        if (code == CURLE_OK) {
            long status = 0;
            curl_easy_getinfo(FHandle.get(), CURLINFO_RESPONSE_CODE, &status);
            return {static_cast<int>(status), 0, {}};
        }
        const bool onRedirect = FLastStatus >= 300 && FLastStatus < 400;
        return Failure(code, FErrorText[0] ? QString::fromUtf8(FErrorText) : QString::fromUtf8(curl_easy_strerror(code)),
                       onRedirect ? FLastStatus : 0);
    }

    // A transfer that stalls is given up, not its duration: downloads may be large.
    void SetDownloadLimits() {
        Set(CURLOPT_CONNECTTIMEOUT, static_cast<long>(HttpConnectTimeout.count()));
        Set(CURLOPT_LOW_SPEED_LIMIT, 1L);
        Set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(HttpStallTimeout.count()));
    }

private:
    struct TCurlDeleter {
        void operator()(CURL* Handle) const { curl_easy_cleanup(Handle); }
    };
    std::unique_ptr<CURL, TCurlDeleter> FHandle;
    CURLcode FInit = CURLE_OK;
    char FErrorText[CURL_ERROR_SIZE] = {};
    int FLastStatus = 0;  // of the last status line received
};

}  // namespace

THttpResult HttpProbe(const QUrl& Url, std::chrono::milliseconds Timeout) {
    TRequest request(Url);
    request.Set(CURLOPT_TIMEOUT_MS, static_cast<long>(Timeout.count()));
    request.Set(CURLOPT_WRITEFUNCTION, &DiscardBody);
    return request.Perform();
}

THttpResult HttpDownload(const QUrl& Url, const QString& FileName) {
    {
        TRequest head(Url);
        head.SetDownloadLimits();
        head.Set(CURLOPT_NOBODY, 1L);
        if (THttpResult checked = head.Perform(); !checked)
            return checked;
    }
    if (!QDir().mkpath(QFileInfo(FileName).absolutePath()))
        return Failure(CURLE_WRITE_ERROR, QStringLiteral("cannot create the folder of ") + FileName);
    // The destination is tried before the transfer: a file that cannot be written would cost a whole
    // download first.
    QFile file(FileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return WriteFailure(QStringLiteral("cannot create"), file);
    file.close();
    if (!file.remove())
        return WriteFailure(QStringLiteral("cannot replace"), file);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return WriteFailure(QStringLiteral("cannot create"), file);
    TRequest get(Url);
    get.SetDownloadLimits();
    get.Set(CURLOPT_WRITEFUNCTION, &WriteToFile);
    get.Set(CURLOPT_WRITEDATA, &file);
    THttpResult result = get.Perform();
    if (result.ErrorCode == 0 && !file.flush())
        return WriteFailure(QStringLiteral("cannot write"), file);
    return result;
}

}  // namespace Platform
