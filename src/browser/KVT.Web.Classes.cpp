/*
 * Turns the text URL into a QUrl and hands it to the platform's HTTP download, answering its
 * outcome as a bool.
 */
#include "browser/KVT.Web.Classes.h"

#include <QUrl>

#include "platform/Http.h"

bool TKVTFileDownloader::ExecuteSync(const QString& URL, const QString& DestFileName) {
    return static_cast<bool>(Platform::HttpDownload(QUrl(URL), DestFileName));
}
