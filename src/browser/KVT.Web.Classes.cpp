#include "browser/KVT.Web.Classes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <curl/curl.h>
#include <memory>

namespace {

struct TCurlDeleter {
    void operator()(CURL* Handle) const { curl_easy_cleanup(Handle); }
};
using TCurlHandle = std::unique_ptr<CURL, TCurlDeleter>;

TCurlHandle NewRequest(const QByteArray& Url) {
    // curl_global_init is not thread-safe: a function-local static runs it exactly once.
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (initialised != CURLE_OK)
        return {};
    TCurlHandle handle(curl_easy_init());
    if (!handle)
        return {};
    CURL* curl = handle.get();
    curl_easy_setopt(curl, CURLOPT_URL, Url.constData());
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 20L);
    // A user's proxy must never capture loopback; other hosts may need it.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT,
                     static_cast<long>(TKVTFileDownloader::ConnectTimeout.count()));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(TKVTFileDownloader::StallTimeout.count()));
    return handle;
}

long StatusOf(CURL* Curl, CURLcode Code) {
    if (Code != CURLE_OK)
        return 0;
    long status = 0;
    curl_easy_getinfo(Curl, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

size_t WriteToFile(char* Data, size_t Size, size_t Count, void* File) {
    // A C callback: nothing may pass it. QFile::write does not raise.
    const qint64 bytes = static_cast<qint64>(Size * Count);
    return static_cast<QFile*>(File)->write(Data, bytes) == bytes ? Size * Count : 0;
}

bool CanCreate(const QString& FileName) {
    QFile probe(FileName);
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    probe.close();
    return probe.remove();
}

}  // namespace

bool TKVTFileDownloader::ExecuteSync(const QString& URL, const QString& DestFileName) {
    const QByteArray url = URL.toUtf8();
    {
        TCurlHandle head = NewRequest(url);
        if (!head)
            return false;
        curl_easy_setopt(head.get(), CURLOPT_NOBODY, 1L);
        if (StatusOf(head.get(), curl_easy_perform(head.get())) != 200)
            return false;
    }
    if (!QDir().mkpath(QFileInfo(DestFileName).absolutePath()) || !CanCreate(DestFileName))
        return false;
    QFile file(DestFileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    TCurlHandle get = NewRequest(url);
    if (!get)
        return false;
    curl_easy_setopt(get.get(), CURLOPT_WRITEFUNCTION, &WriteToFile);
    curl_easy_setopt(get.get(), CURLOPT_WRITEDATA, &file);
    const long status = StatusOf(get.get(), curl_easy_perform(get.get()));
    return status == 200 && file.flush();
}
