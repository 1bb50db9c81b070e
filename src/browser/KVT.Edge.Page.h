// KVT.Edge.Page.h: the engine page of the browser control and of its popup windows, with the policy
// the engine leaves to its host: links of schemes the control does not show are refused (and offered
// to the desktop after a question), every permission request is answered (by the host or by the
// user), script dialogs go through the presenter unless the host answers them, and the control's own
// page reports finished subframes and posted messages through a small script bridge. Also the
// request interceptor that shows the host the requests matching its filters. The control creates
// and owns both (pages live in their views); they report through signals. GUI thread; nothing raised.
#pragma once
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineUrlRequestInterceptor>
#include <functional>
#include <vector>

#include "browser/KVT.Edge.EventArgs.h"

class QWebEngineNavigationRequest;
class QWebEngineProfile;

// The schemes the control shows; every other one is refused in the page.
bool IsShownScheme(const QString& Scheme);

class TEdgePage : public QWebEnginePage {
    Q_OBJECT
public:
    // Host is the control: questions the page leaves to the event loop die with it, not with the
    // page, so a popup that closes itself right after a mailto: link still gets it asked. Without
    // Host the page refuses navigations, permissions and dialogs. A popup's page reports no frames
    // and no messages.
    TEdgePage(QWebEngineProfile* Profile, QObject* Host, bool IsPopup, QObject* AOwner);

    // Inserts the scripts that report finished subframes and chrome.webview.postMessage calls.
    void InstallBridge();

signals:
    // A navigation to a shown scheme; a handler stops it with Request.reject().
    void NavigationStarting(QWebEngineNavigationRequest& Request);
    // The host sets Args.State to answer; left at Default the user is asked.
    void PermissionRequested(TPermissionRequestedEventArgs& Args);
    // The host sets Handled when it answered the dialog itself (through Args).
    void ScriptDialogOpening(TScriptDialogOpeningEventArgs& Args, bool& Handled);
    void FrameLoaded(bool IsSuccess);
    void WebMessagePosted(const QString& Json);

protected:
    void javaScriptAlert(const QUrl& SecurityOrigin, const QString& Message) override;
    bool javaScriptConfirm(const QUrl& SecurityOrigin, const QString& Message) override;
    bool javaScriptPrompt(const QUrl& SecurityOrigin, const QString& Message, const QString& DefaultValue,
                          QString* Result) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel Level, const QString& Message, int LineNumber,
                                  const QString& SourceID) override;

private:
    void HandleNavigationRequest(QWebEngineNavigationRequest& Request);
    void HandlePermissionRequest(const QUrl& Origin, QWebEnginePage::Feature Feature);
    bool ScriptDialog(TScriptDialogOpeningEventArgs& Args);

    QPointer<QObject> FHost;
    bool FIsPopup = false;
};

// Requests of the control's page that match a filter go to the handler, which may block, redirect
// or add headers. The engine calls it on the GUI thread.
class TEdgeRequestInterceptor : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT
public:
    using TRequestHandler = std::function<void(TWebResourceRequestedEventArgs& Args)>;

    explicit TEdgeRequestInterceptor(QObject* AOwner);

    // Pattern: "*" matches any text, also across "/"; everything else literally.
    void AddFilter(const QString& Pattern, int ResourceContext);
    // False when no such filter was there.
    bool RemoveFilter(const QString& Pattern, int ResourceContext);
    // One handler, replaceable; without one requests are not looked at.
    void SetOnRequest(TRequestHandler Value) { FOnRequest = std::move(Value); }

    void interceptRequest(QWebEngineUrlRequestInfo& Info) override;

private:
    bool FilterMatches(const QUrl& Url, int ResourceContext) const;

    struct TResourceFilter {
        QString Pattern;
        int ResourceContext = TWebResourceContext::All;
    };
    std::vector<TResourceFilter> FResourceFilters;
    TRequestHandler FOnRequest;
};
