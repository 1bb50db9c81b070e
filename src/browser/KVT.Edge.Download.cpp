/*
 * Handles download requests from the engine: HandleDownload presets a free file name in Folder(),
 * emits DownloadStarting so a handler can change the path, cancel, or suppress notices, then
 * creates the target folder, points the request there and accepts it. Unless suppressed, a
 * word-wrapped label, a child of the control, reports that the download runs and then how it
 * ended. ShowNotice lays that label along the control's bottom and hides it after
 * DownloadNoticeTime unless a newer text has replaced it.
 */
#include "browser/KVT.Edge.Download.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QStandardPaths>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <chrono>

#include "errors/_LanguageDLL.h"

namespace {

using namespace std::chrono_literals;

constexpr auto DownloadNoticeTime = 10s;

// A free file name in Folder for Name: "name.ext", else "name (1).ext", "name (2).ext", ...
QString FreeFileName(const QString& Folder, const QString& Name) {
    const QDir dir(Folder);
    // Example: "report.tar.gz" gives base "report.tar" and suffix ".gz", so the second try is
    // "report.tar (1).gz"; a name without suffix such as "README" gets no trailing dot, "README
    // (1)"; an empty name becomes "download".
    const QFileInfo info(Name.isEmpty() ? QStringLiteral("download") : Name);
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    QString candidate = dir.filePath(info.fileName());
    for (int i = 1; QFileInfo::exists(candidate); ++i)
        candidate = dir.filePath(QStringLiteral("%1 (%2)%3").arg(base, QString::number(i), suffix));
    return candidate;
}

}  // namespace

TEdgeDownloads::TEdgeDownloads(QWidget* Control) : QObject(Control) {
    FNotice = new QLabel(Control);
    FNotice->setObjectName(QStringLiteral("DownloadNotice"));
    FNotice->setWordWrap(true);
    FNotice->setMargin(6);
    FNotice->setStyleSheet(QStringLiteral("QLabel { background: #fff8d0; color: black; border: 1px solid #b0a060; }"));
    FNotice->hide();
}

QString TEdgeDownloads::Folder() const {
    // An empty folder, by default or after SetFolder with an empty string, falls back to the
    // system download location.
    return FFolder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DownloadLocation) : FFolder;
}

QString TEdgeDownloads::NoticeText() const { return FNotice->text(); }

void TEdgeDownloads::PlaceNotice(const QRect& Client) {
    const int noticeHeight = FNotice->heightForWidth(Client.width());
    // Bottom-aligned: in an 800 by 600 client a text needing 40 pixels gives the geometry 0, 560,
    // 800, 40.
    FNotice->setGeometry(0, Client.height() - noticeHeight, Client.width(), noticeHeight);
}

void TEdgeDownloads::HandleDownload(QWebEngineDownloadRequest* Download) {
    // Requests past the requested state are already accepted or cancelled and are left alone.
    if (Download->state() != QWebEngineDownloadRequest::DownloadRequested)
        return;
    TDownloadStartingEventArgs args;
    args.Uri = Download->url().toString();
    args.MimeType = Download->mimeType();
    args.TotalBytesToReceive = Download->totalBytes();
    args.ResultFilePath = FreeFileName(Folder(), Download->downloadFileName());
    args.DownloadOperation = Download;
    emit DownloadStarting(args);
    if (args.Cancel) {
        Download->cancel();
        return;
    }
    // The engine saves nothing unless accepted; the user expects the file in the download folder.
    const QFileInfo target(args.ResultFilePath);
    // The handler may have chosen a folder that does not exist; mkpath creates it with its
    // parents.
    QDir().mkpath(target.absolutePath());
    Download->setDownloadDirectory(target.absolutePath());
    Download->setDownloadFileName(target.fileName());
    if (!args.Handled) {
        const QString fileName = target.absoluteFilePath();
        // With this as context the connection ends with this object; fileName is captured by value
        // because target is local.
        connect(Download, &QWebEngineDownloadRequest::isFinishedChanged, this, [this, Download, fileName] {
            if (!Download->isFinished())
                return;
            // Only DownloadCompleted reads as saved; any other finished state, such as cancelled
            // or interrupted, reads as failed.
            ShowNotice(Translate(Download->state() == QWebEngineDownloadRequest::DownloadCompleted
                                     ? QStringLiteral("!!Download gespeichert: %s")
                                     : QStringLiteral("!!Download fehlgeschlagen: %s"))
                           .replace(QLatin1String("%s"), fileName));
        });
        ShowNotice(Translate(QStringLiteral("!!Download läuft: %s")).replace(QLatin1String("%s"), fileName));
    }
    Download->accept();
}

void TEdgeDownloads::ShowNotice(const QString& Text) {
    FNotice->setText(Text);
    // Placed again for each text: the height depends on the text, and the parent may have been
    // resized.
    PlaceNotice(FNotice->parentWidget()->rect());
    FNotice->show();
    FNotice->raise();
    // Each notice stays its full time; an older timer that fires finds a newer text and leaves it.
    QTimer::singleShot(DownloadNoticeTime, FNotice, [notice = FNotice, Text] {
        if (notice->text() == Text)
            notice->hide();
    });
}
