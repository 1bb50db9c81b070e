// KVT.EdgeBrowser.h: the browser host control. TCustomEdgeBrowser hosts one Qt WebEngine view in its
// client area, creates it asynchronously (completion is a queued call on the GUI thread), reports the
// engine's activity through 25 replaceable events whose argument objects (KVT.Edge.EventArgs) the
// handler may change while it runs, and offers the operations of a browser. What the engine leaves
// to its host is built by the modules beside it: the page's policy for links, permissions and
// script dialogs (KVT.Edge.Page), popup windows (KVT.Edge.Popup), downloads with their notice
// (KVT.Edge.Download), printing (KVT.Edge.Print), zoom steps (KVT.Edge.Zoom) and the find bar
// (KVT.Edge.FindBar); the control adds full-screen elements, the keys a browser has, a notice in
// place of a page whose process died, and the engine's locale in the control's Language. GUI thread
// only. Engine failures are never raised: they are recorded as HRESULT-like codes (TEdgeHResult,
// KVT.Edge.Codes) in LastErrorCode; only reading or writing a setting without a view raises
// EEdgeError. The control owns its engine profile, page and view; pages die before the profile.
#pragma once
#include <QList>
#include <QNetworkCookie>
#include <QPageLayout>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "browser/KVT.Edge.Codes.h"
#include "browser/KVT.Edge.EventArgs.h"
#include "util/Exception.h"

class QIODevice;
class QLabel;
class QWebEngineHttpRequest;
class QWebEngineNavigationRequest;
class QWebEngineNewWindowRequest;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineSettings;
class QWebEngineView;
class TEdgeDownloads;
class TEdgePage;
class TEdgeRequestInterceptor;
class TFindBar;
class TWheelZoom;

enum class TBrowserControlState : int { None = 0, Creating = 1, Created = 2, Failed = 3 };
enum class TPrintUIDialogKind : int { Browser = 0, System = 1 };
enum class TPreviewFormat : int { PNG = 0, JPEG = 1 };

class EEdgeError : public Exception {
public:
    EEdgeError(const QString& Message, HRESULT ErrorCode) : Exception(Message), FErrorCode(ErrorCode) {}
    HRESULT ErrorCode() const { return FErrorCode; }
    const char* ClassName() const noexcept override { return "EEdgeError"; }

private:
    HRESULT FErrorCode = 0;
};

class TCustomEdgeBrowser;
using TEdgeNotifyEvent = std::function<void(TCustomEdgeBrowser* Sender)>;
using TWebViewStatusEvent = std::function<void(TCustomEdgeBrowser* Sender, HRESULT AResult)>;
using TContainsFullScreenElementChangedEvent =
    std::function<void(TCustomEdgeBrowser* Sender, bool ContainsFullScreenElement)>;
using TContentLoadingEvent = std::function<void(TCustomEdgeBrowser* Sender, bool IsErrorPage, quint64 NavigationID)>;
using TDevToolsProtocolEventReceivedEvent =
    std::function<void(TCustomEdgeBrowser* Sender, const QString& CDPEventName, const QString& AParameterObjectAsJson)>;
using TDocumentTitleChangedEvent = std::function<void(TCustomEdgeBrowser* Sender, const QString& ADocumentTitle)>;
using TDownloadStartingEvent = std::function<void(TCustomEdgeBrowser* Sender, TDownloadStartingEventArgs& Args)>;
using TExecuteScriptEvent =
    std::function<void(TCustomEdgeBrowser* Sender, HRESULT AResult, const QString& AResultObjectAsJson)>;
using TNavigationStartingEvent = std::function<void(TCustomEdgeBrowser* Sender, TNavigationStartingEventArgs& Args)>;
using TNavigationCompletedEvent = std::function<void(TCustomEdgeBrowser* Sender, bool IsSuccess, int WebErrorStatus)>;
using THistoryChangedEvent = TEdgeNotifyEvent;
using TNewWindowRequestedEvent = std::function<void(TCustomEdgeBrowser* Sender, TNewWindowRequestedEventArgs& Args)>;
using TPermissionRequestedEvent = std::function<void(TCustomEdgeBrowser* Sender, TPermissionRequestedEventArgs& Args)>;
using TPrintCompletedEvent = std::function<void(TCustomEdgeBrowser* Sender, HRESULT ErrorCode, int PrintStatus)>;
using TPrintToPDFCompletedEvent = std::function<void(TCustomEdgeBrowser* Sender, HRESULT ErrorCode, bool IsSuccessful)>;
using TProcessFailedEvent = std::function<void(TCustomEdgeBrowser* Sender, int ProcessFailedKind)>;
using TScriptDialogOpeningEvent = std::function<void(TCustomEdgeBrowser* Sender, TScriptDialogOpeningEventArgs& Args)>;
using TSourceChangedEvent = std::function<void(TCustomEdgeBrowser* Sender, bool IsNewDocument)>;
using TWebMessageReceivedEvent = std::function<void(TCustomEdgeBrowser* Sender, TWebMessageReceivedEventArgs& Args)>;
using TWebResourceRequestedEvent =
    std::function<void(TCustomEdgeBrowser* Sender, TWebResourceRequestedEventArgs& Args)>;
using TZoomFactorChangedEvent = std::function<void(TCustomEdgeBrowser* Sender, double AZoomFactor)>;
using TOnCookiesCompletedEvent = std::function<void(TCustomEdgeBrowser* Sender, const QList<QNetworkCookie>& Cookies)>;

class TCustomEdgeBrowser : public QWidget {
    Q_OBJECT
public:
    explicit TCustomEdgeBrowser(QWidget* AOwner = nullptr);
    ~TCustomEdgeBrowser() override;

    void CreateWebView();
    void CloseWebView();
    // Closes the view and ends its render process (the browser process is our own process here).
    void CloseBrowserProcess();
    void ReinitializeWebView();
    void ReinitializeWebViewWithNewBrowser();

    // False until the view exists (then the URI is shown once it does) or when the engine refuses.
    bool Navigate(const QString& URI);
    bool NavigateToString(const QString& HTMLText);
    bool NavigateWithWebResourceRequest(const QWebEngineHttpRequest& Request);
    bool GoBack();
    bool GoForward();
    bool Refresh();
    bool Stop();
    void SetFocus();

    void ExecuteScript(const QString& Script);
    HRESULT GetCookies();
    void CapturePreview(const QString& FileName, TPreviewFormat Format);
    void CapturePreview(QIODevice* Stream, TPreviewFormat Format);
    // Print settings are a page layout (paper, orientation, margins).
    QPageLayout CreatePrintSettings();
    bool Print(const QPageLayout& PrintSettings);
    bool PrintToPDF(const QString& ResultFilePath, const QPageLayout& PrintSettings);
    bool ShowPrintUI(TPrintUIDialogKind Kind);
    void AddWebResourceRequestedFilter(const QString& URI, int ResourceContext);
    void RemoveWebResourceRequestedFilter(const QString& URI, int ResourceContext);
    // Not served: see the source.
    void SubscribeToCDPEvent(const QString& EventName);

    // Stores Value in LastErrorCode; true when it is a success code.
    bool ProcessHResult(HRESULT Value);

    TBrowserControlState BrowserControlState() const { return FBrowserControlState; }
    QString BrowserVersionInfo() const;
    qint64 BrowserProcessID() const;
    QWebEnginePage* DefaultInterface() const;
    QWebEngineView* ControllerInterface() const { return FView; }
    QWebEngineProfile* EnvironmentInterface() const { return FProfile; }
    bool WebViewCreated() const { return FView != nullptr; }
    QString BrowserExecutableFolder() const { return FBrowserExecutableFolder; }
    void SetBrowserExecutableFolder(const QString& Value) { FBrowserExecutableFolder = Value; }
    // Empty: an off-the-record profile that writes nothing to disk.
    QString UserDataFolder() const { return FUserDataFolder; }
    void SetUserDataFolder(const QString& Value) { FUserDataFolder = Value; }
    QString AdditionalBrowserArguments() const { return FAdditionalBrowserArguments; }
    void SetAdditionalBrowserArguments(const QString& Value) { FAdditionalBrowserArguments = Value; }
    // A BCP 47 tag ("de", "fr-FR"): the engine's Accept-Language and, for the first view of the
    // process, its locale (its own texts, the pages' default locale). Empty: the engine's defaults.
    // Qt's texts of the engine (the context menu) follow the display language.
    QString Language() const { return FLanguage; }
    void SetLanguage(const QString& Value) { FLanguage = Value; }
    QString TargetCompatibleBrowserVersion() const { return FTargetCompatibleBrowserVersion; }
    void SetTargetCompatibleBrowserVersion(const QString& Value) { FTargetCompatibleBrowserVersion = Value; }
    bool AllowSingleSignOnUsingOSPrimaryAccount() const { return FAllowSingleSignOnUsingOSPrimaryAccount; }
    void SetAllowSingleSignOnUsingOSPrimaryAccount(bool Value) { FAllowSingleSignOnUsingOSPrimaryAccount = Value; }
    // Where downloads go; the user's download folder unless set.
    QString DownloadFolder() const;
    void SetDownloadFolder(const QString& Value);
    // The last download notice (empty before the first); shown at the foot of the control.
    QString DownloadNoticeText() const;
    bool CanGoBack() const;
    bool CanGoForward() const;
    bool ContainsFullScreenElement() const { return FView != nullptr && FContainsFullScreenElement; }
    QString DocumentTitle() const;
    QString LocationURL() const;
    // Why the last completed top-level navigation failed, as the engine names it
    // ("net::ERR_CONNECTION_REFUSED", "HTTP 500"); empty after a success.
    QString LastNavigationErrorText() const { return FLastNavigationErrorText; }
    HRESULT LastErrorCode() const { return FLastErrorCode; }
    double SizeRatio() const { return FSizeRatio; }
    void SetSizeRatio(double Value);
    double ZoomFactor() const;
    void SetZoomFactor(double Value);
    // Settings; reading or writing one without a view raises EEdgeError.
    bool BuiltInErrorPageEnabled() const;
    void SetBuiltInErrorPageEnabled(bool Value);
    bool DefaultContextMenusEnabled() const;
    void SetDefaultContextMenusEnabled(bool Value);
    bool DefaultScriptDialogsEnabled() const;
    void SetDefaultScriptDialogsEnabled(bool Value);
    bool DevToolsEnabled() const;
    void SetDevToolsEnabled(bool Value);
    bool ScriptEnabled() const;
    void SetScriptEnabled(bool Value);
    bool StatusBarEnabled() const;
    void SetStatusBarEnabled(bool Value);
    bool WebMessageEnabled() const;
    void SetWebMessageEnabled(bool Value);
    bool ZoomControlEnabled() const;
    void SetZoomControlEnabled(bool Value);

    // Events. One handler each; an empty one means the engine's (or the control's) default.
    void SetOnCapturePreviewCompleted(TWebViewStatusEvent Value) { FOnCapturePreviewCompleted = std::move(Value); }
    void SetOnContainsFullScreenElementChanged(TContainsFullScreenElementChangedEvent Value) {
        FOnContainsFullScreenElementChanged = std::move(Value);
    }
    void SetOnContentLoading(TContentLoadingEvent Value) { FOnContentLoading = std::move(Value); }
    void SetOnCreateWebViewCompleted(TWebViewStatusEvent Value) { FOnCreateWebViewCompleted = std::move(Value); }
    void SetOnDevToolsProtocolEventReceived(TDevToolsProtocolEventReceivedEvent Value) {
        FOnDevToolsProtocolEventReceived = std::move(Value);
    }
    void SetOnDocumentTitleChanged(TDocumentTitleChangedEvent Value) { FOnDocumentTitleChanged = std::move(Value); }
    void SetOnDownloadStarting(TDownloadStartingEvent Value) { FOnDownloadStarting = std::move(Value); }
    void SetOnExecuteScript(TExecuteScriptEvent Value) { FOnExecuteScript = std::move(Value); }
    void SetOnFrameNavigationStarting(TNavigationStartingEvent Value) { FOnFrameNavigationStarting = std::move(Value); }
    void SetOnFrameNavigationCompleted(TNavigationCompletedEvent Value) {
        FOnFrameNavigationCompleted = std::move(Value);
    }
    void SetOnHistoryChanged(THistoryChangedEvent Value) { FOnHistoryChanged = std::move(Value); }
    void SetOnNavigationStarting(TNavigationStartingEvent Value) { FOnNavigationStarting = std::move(Value); }
    void SetOnNavigationCompleted(TNavigationCompletedEvent Value) { FOnNavigationCompleted = std::move(Value); }
    void SetOnNewWindowRequested(TNewWindowRequestedEvent Value) { FOnNewWindowRequested = std::move(Value); }
    void SetOnPermissionRequested(TPermissionRequestedEvent Value) { FOnPermissionRequested = std::move(Value); }
    void SetOnPrintCompleted(TPrintCompletedEvent Value) { FOnPrintCompleted = std::move(Value); }
    void SetOnPrintToPDFCompleted(TPrintToPDFCompletedEvent Value) { FOnPrintToPDFCompleted = std::move(Value); }
    void SetOnProcessFailed(TProcessFailedEvent Value) { FOnProcessFailed = std::move(Value); }
    void SetOnScriptDialogOpening(TScriptDialogOpeningEvent Value) { FOnScriptDialogOpening = std::move(Value); }
    void SetOnSourceChanged(TSourceChangedEvent Value) { FOnSourceChanged = std::move(Value); }
    void SetOnWebMessageReceived(TWebMessageReceivedEvent Value) { FOnWebMessageReceived = std::move(Value); }
    void SetOnWebResourceRequested(TWebResourceRequestedEvent Value);
    void SetOnWindowCloseRequested(TEdgeNotifyEvent Value) { FOnWindowCloseRequested = std::move(Value); }
    void SetOnZoomFactorChanged(TZoomFactorChangedEvent Value) { FOnZoomFactorChanged = std::move(Value); }
    void SetOnCookiesCompleted(TOnCookiesCompletedEvent Value) { FOnCookiesCompleted = std::move(Value); }
    void SetOnEnter(TEdgeNotifyEvent Value) { FOnEnter = std::move(Value); }
    void SetOnExit(TEdgeNotifyEvent Value) { FOnExit = std::move(Value); }

    // The find bar (Ctrl+F): opened on the page's current search, or a step to the next or previous hit.
    void ShowFindBar();
    void FindAgain(bool Backward);
    void CloseFindBar();

protected:
    void resizeEvent(QResizeEvent* Event) override;
    virtual void DoEnter();
    virtual void DoExit();

private:
    void StartWebViewCreation();
    void CreateCoreWebView2EnvironmentCompleted();
    void CreateCoreWebView2ControllerCompleted();
    void FailCreation(HRESULT Result);
    HRESULT EnvironmentCheck() const;
    void ConnectPage();
    void RegisterEventHandlers();
    void Resize();
    void ZoomStep(int Direction);
    void InstallBrowserKeys();
    void UseLanguageInEngine();
    QWebEngineSettings* Settings() const;

    // What the pages report.
    void HandleNavigationRequest(QWebEngineNavigationRequest& Request);
    void HandleNewWindowRequest(QWebEngineNewWindowRequest& Request);
    void HandleUrlChanged();
    void HandleLoadingChanged(int Status, int ErrorDomain, int ErrorCode, const QString& ErrorString);
    void HandleFrameLoaded(bool IsSuccess);
    void HandleWebMessage(const QString& Json);
    void HandleRenderProcessTerminated(int Status);
    void HandleScriptDialog(TScriptDialogOpeningEventArgs& Args, bool& Handled);
    void HandleFocusChanged(QWidget* Old, QWidget* Now);
    void OpenPopup(QWebEngineNewWindowRequest& Request);

    TBrowserControlState FBrowserControlState = TBrowserControlState::None;
    QWebEngineProfile* FProfile = nullptr;  // child; deleted after the page and the popups
    QWebEngineView* FView = nullptr;        // child widget
    TEdgePage* FPage = nullptr;             // owned by the view's lifetime: deleted with it, before the profile
    TEdgeRequestInterceptor* FInterceptor = nullptr;
    double FSizeRatio = 1.0;
    HRESULT FLastErrorCode = TEdgeHResult::S_OK;
    QString FLastURI;
    QString FBrowserExecutableFolder;
    QString FUserDataFolder;
    bool FInternalClose = false;
    QString FAdditionalBrowserArguments;
    QString FLanguage;
    QString FTargetCompatibleBrowserVersion;
    bool FAllowSingleSignOnUsingOSPrimaryAccount = false;
    // Which creation cycle a queued completion belongs to: a close or a new creation makes older
    // completions void.
    quint64 FCreationCycle = 0;
    quint64 FNavigationId = 0;
    bool FLoading = false;
    QString FLastNavigationErrorText;
    bool FContainsFullScreenElement = false;
    bool FDefaultScriptDialogsEnabled = true;
    bool FWebMessageEnabled = true;
    bool FZoomControlEnabled = true;
    bool FStatusBarEnabled = true;
    bool FDefaultContextMenusEnabled = true;
    bool FHasFocus = false;
    double FZoomFactor = 1.0;
    QList<QNetworkCookie> FCookies;  // mirror of the profile's cookie store since its creation
    QList<QPointer<QWidget>> FPopups;  // top-level windows of new-window requests; closed with the view
    TEdgeDownloads* FDownloads = nullptr;  // child; its notice is a child widget
    QLabel* FPageGoneNotice = nullptr;     // child: over the page while its process is gone
    TFindBar* FFindBar = nullptr;          // child: over the page's top right corner while open
    TWheelZoom* FWheelZoom = nullptr;      // child

    TWebViewStatusEvent FOnCapturePreviewCompleted;
    TContainsFullScreenElementChangedEvent FOnContainsFullScreenElementChanged;
    TContentLoadingEvent FOnContentLoading;
    TWebViewStatusEvent FOnCreateWebViewCompleted;
    TDevToolsProtocolEventReceivedEvent FOnDevToolsProtocolEventReceived;
    TDocumentTitleChangedEvent FOnDocumentTitleChanged;
    TDownloadStartingEvent FOnDownloadStarting;
    TExecuteScriptEvent FOnExecuteScript;
    TNavigationStartingEvent FOnFrameNavigationStarting;
    TNavigationCompletedEvent FOnFrameNavigationCompleted;
    THistoryChangedEvent FOnHistoryChanged;
    TNavigationStartingEvent FOnNavigationStarting;
    TNavigationCompletedEvent FOnNavigationCompleted;
    TNewWindowRequestedEvent FOnNewWindowRequested;
    TPermissionRequestedEvent FOnPermissionRequested;
    TPrintCompletedEvent FOnPrintCompleted;
    TPrintToPDFCompletedEvent FOnPrintToPDFCompleted;
    TProcessFailedEvent FOnProcessFailed;
    TScriptDialogOpeningEvent FOnScriptDialogOpening;
    TSourceChangedEvent FOnSourceChanged;
    TWebMessageReceivedEvent FOnWebMessageReceived;
    TWebResourceRequestedEvent FOnWebResourceRequested;
    TEdgeNotifyEvent FOnWindowCloseRequested;
    TZoomFactorChangedEvent FOnZoomFactorChanged;
    TOnCookiesCompletedEvent FOnCookiesCompleted;
    TEdgeNotifyEvent FOnEnter;
    TEdgeNotifyEvent FOnExit;
};

// The class the main window and the runtime test instantiate; it adds no behaviour.
class TKEdgeBrowser : public TCustomEdgeBrowser {
    Q_OBJECT
public:
    using TCustomEdgeBrowser::TCustomEdgeBrowser;
};
