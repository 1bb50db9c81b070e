// KVT.Edge.EventArgs.h: the argument objects the browser control hands to its event handlers. The
// control, its page and its downloads fill one immediately before the event and read back what the
// handler set; it lives only for that call and handlers must not keep it. GUI thread.
#pragma once
#include <QByteArray>
#include <QHash>
#include <QRect>
#include <QString>
#include <QUrl>

#include "browser/KVT.Edge.Codes.h"

class QWebEngineDownloadRequest;
class TCustomEdgeBrowser;

class TNavigationStartingEventArgs {
public:
    QString Uri;
    bool IsUserInitiated = false;  // host calls count as user initiated, as the Windows runtime has it
    bool IsRedirected = false;
    quint64 NavigationId = 0;
    bool Cancel = false;  // set by the handler: the navigation does not happen
};

class TNewWindowRequestedEventArgs {
public:
    QString Uri;
    bool IsUserInitiated = false;
    QRect RequestedGeometry;  // empty when the page asked for none
    bool Handled = false;     // set by the handler: nothing opens (unless NewWindow is set)
    // Set by the handler to a created control: the new window's document opens there.
    TCustomEdgeBrowser* NewWindow = nullptr;
};

class TPermissionRequestedEventArgs {
public:
    QString Uri;  // the requesting origin
    int PermissionKind = TPermissionKind::UnknownPermission;
    bool IsUserInitiated = false;  // the engine does not tell; always false
    // Set by the handler to Allow or Deny; Default leaves the answer to the user (a question).
    int State = TPermissionState::Default;
};

class TScriptDialogOpeningEventArgs {
public:
    QString Uri;
    int Kind = TScriptDialogKind::Alert;
    QString Message;
    QString DefaultText;
    QString ResultText;  // the prompt's answer, preset with DefaultText
    // Accept() takes the OK button; without it the dialog counts as cancelled.
    void Accept() { FAccepted = true; }
    bool Accepted() const { return FAccepted; }

private:
    bool FAccepted = false;
};

class TDownloadStartingEventArgs {
public:
    QString Uri;
    QString MimeType;
    qint64 TotalBytesToReceive = -1;                         // -1 when the server named no size
    QString ResultFilePath;                                  // preset: a free name in the download folder
    bool Cancel = false;                                     // set by the handler: nothing is downloaded
    bool Handled = false;                                    // set by the handler: no notice is shown
    QWebEngineDownloadRequest* DownloadOperation = nullptr;  // progress and state, while it runs
};

class TWebMessageReceivedEventArgs {
public:
    QString Source;            // the URI of the page that posted
    QString WebMessageAsJson;  // the posted value as JSON text
    // The posted value when it was a string; false (and empty) otherwise.
    bool TryGetWebMessageAsString(QString& Value) const;
};

class TWebResourceRequestedEventArgs {
public:
    QString Uri;
    QString Method;
    int ResourceContext = TWebResourceContext::Other;
    bool Block = false;  // set by the handler: the request fails
    QUrl RedirectUri;    // set by the handler: the request goes there instead
    // Extra request headers set by the handler. A response body cannot be supplied by this engine.
    QHash<QByteArray, QByteArray> RequestHeaders;
};
