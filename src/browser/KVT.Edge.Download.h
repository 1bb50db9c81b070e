// KVT.Edge.Download.h: what the browser control does with a download the engine asks about (the
// engine saves nothing by itself). The host has its say first (DownloadStarting: another file name,
// cancel, or no notice); then the file is saved into the download folder under a free name, and a
// notice at the foot of the control tells that it runs and how it ended. PDFs shown in the engine's
// viewer never come here. The control owns one TEdgeDownloads; GUI thread; nothing raised.
#pragma once
#include <QObject>
#include <QRect>
#include <QString>

#include "browser/KVT.Edge.EventArgs.h"

class QLabel;
class QWebEngineDownloadRequest;
class QWidget;

class TEdgeDownloads : public QObject {
    Q_OBJECT
public:
    // The notice is a child widget of Control.
    explicit TEdgeDownloads(QWidget* Control);

    // The user's download folder unless set.
    QString Folder() const;
    void SetFolder(const QString& Value) { FFolder = Value; }
    // The last notice (empty before the first).
    QString NoticeText() const;
    QLabel* Notice() const { return FNotice; }
    // Lays the notice along the bottom of Client, as high as its text needs.
    void PlaceNotice(const QRect& Client);

    // For the profile's downloadRequested.
    void HandleDownload(QWebEngineDownloadRequest* Download);

signals:
    // Args are preset with a free name in Folder().
    void DownloadStarting(TDownloadStartingEventArgs& Args);

private:
    void ShowNotice(const QString& Text);

    QString FFolder;
    QLabel* FNotice = nullptr;  // child of the control
};
