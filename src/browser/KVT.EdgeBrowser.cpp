#include "browser/KVT.EdgeBrowser.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QLabel>
#include <QLocale>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QShortcut>
#include <QWebEngineCookieStore>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineHistory>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNavigationRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>
#include <chrono>
#include <cmath>

#include "browser/KVT.Edge.Download.h"
#include "browser/KVT.Edge.FindBar.h"
#include "browser/KVT.Edge.Helper.h"
#include "browser/KVT.Edge.Page.h"
#include "browser/KVT.Edge.Popup.h"
#include "browser/KVT.Edge.Print.h"
#include "browser/KVT.Edge.Zoom.h"
#include "errors/BLExceptions.h"
#include "errors/BLTranslateWidgets.h"
#include "errors/_LanguageDLL.h"
#include "platform/ProcessHandle.h"

namespace {

using namespace std::chrono_literals;

// The Windows build's floor (117.0.2045.28) counts the versions of another runtime; this build runs
// on the engine of Debian 12's Qt (Chromium 102), so the floor is that engine's major version.
const char* const DefaultTargetCompatibleBrowserVersion = "102.0.0.0";
constexpr auto BrowserProcessExitWait = 2000ms;

// "$NAME" and "${NAME}" replaced by the environment's value (empty when unset).
QString ExpandEnvironmentStrings(const QString& Text) {
    static const QRegularExpression variable(
        QStringLiteral("\\$\\{([A-Za-z_][A-Za-z0-9_]*)\\}|\\$([A-Za-z_][A-Za-z0-9_]*)"));
    QString result;
    qsizetype last = 0;
    for (auto it = variable.globalMatch(Text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        result += Text.mid(last, match.capturedStart() - last);
        const QString name = match.captured(1).isEmpty() ? match.captured(2) : match.captured(1);
        result += qEnvironmentVariable(name.toLocal8Bit().constData());
        last = match.capturedEnd();
    }
    return result + Text.mid(last);
}

// A value as JSON text, as the Windows runtime hands script results over ("null" for nothing).
QString JsonOf(const QVariant& Value) {
    const QJsonValue json = QJsonValue::fromVariant(Value);
    if (json.isUndefined() || json.isNull())
        return QStringLiteral("null");
    if (json.isObject())
        return QString::fromUtf8(QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact));
    if (json.isArray())
        return QString::fromUtf8(QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact));
    const QByteArray wrapped = QJsonDocument(QJsonArray{json}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

// Calls a handler; an exception it raises is reported here, since the engine's callbacks cannot
// carry one.
template <typename THandler, typename... TArgs>
void Raise(const THandler& Handler, TArgs&&... Args) {
    if (!Handler)
        return;
    try {
        Handler(std::forward<TArgs>(Args)...);
    } catch (...) {
        ReportCurrentException(true);
    }
}

}  // namespace

TCustomEdgeBrowser::TCustomEdgeBrowser(QWidget* AOwner)
    : QWidget(AOwner), FTargetCompatibleBrowserVersion(QString::fromLatin1(DefaultTargetCompatibleBrowserVersion)) {
    setFocusPolicy(Qt::StrongFocus);
    FInterceptor = new TEdgeRequestInterceptor(this);
    FDownloads = new TEdgeDownloads(this);
    connect(FDownloads, &TEdgeDownloads::DownloadStarting, this,
            [this](TDownloadStartingEventArgs& Args) { Raise(FOnDownloadStarting, this, Args); });
    // The engine leaves a page whose process died grey and wordless, with no way back in sight.
    FPageGoneNotice = new QLabel(this);
    FPageGoneNotice->setObjectName(QStringLiteral("PageGoneNotice"));
    FPageGoneNotice->setAlignment(Qt::AlignCenter);
    FPageGoneNotice->setWordWrap(true);
    FPageGoneNotice->setMargin(24);
    FPageGoneNotice->setAutoFillBackground(true);
    QPalette notice = FPageGoneNotice->palette();
    notice.setColor(QPalette::Window, Qt::white);
    notice.setColor(QPalette::WindowText, QColor(0x30, 0x30, 0x30));
    FPageGoneNotice->setPalette(notice);
    QFont noticeFont = FPageGoneNotice->font();
    noticeFont.setPointSizeF(noticeFont.pointSizeF() * 1.25);
    FPageGoneNotice->setFont(noticeFont);
    FPageGoneNotice->hide();
    FFindBar = new TFindBar(this);
    FWheelZoom = new TWheelZoom(this);
    connect(FWheelZoom, &TWheelZoom::Step, this, &TCustomEdgeBrowser::ZoomStep);
    InstallBrowserKeys();
    connect(qApp, &QApplication::focusChanged, this, &TCustomEdgeBrowser::HandleFocusChanged);
}

TCustomEdgeBrowser::~TCustomEdgeBrowser() {
    // Deleting the view moves the focus: no notification may reach this half-destroyed control.
    disconnect(qApp, nullptr, this, nullptr);
    CloseWebView();
    // The profile would die with the other children; pages and popups are gone by now, as it needs.
    delete FProfile;
    FProfile = nullptr;
}

void TCustomEdgeBrowser::CreateWebView() {
    if (FView != nullptr || FBrowserControlState == TBrowserControlState::Creating)
        return;
    FBrowserControlState = TBrowserControlState::Creating;
    StartWebViewCreation();
}

void TCustomEdgeBrowser::StartWebViewCreation() {
    FInternalClose = true;
    CloseWebView();
    FInternalClose = false;
    FSizeRatio = 1.0;
    // The engine starts synchronously; the two steps run as queued calls so that creation completes
    // later on the GUI thread, as callers expect.
    const quint64 cycle = ++FCreationCycle;
    QMetaObject::invokeMethod(
        this,
        [this, cycle] {
            if (cycle == FCreationCycle)
                CreateCoreWebView2EnvironmentCompleted();
        },
        Qt::QueuedConnection);
}

HRESULT TCustomEdgeBrowser::EnvironmentCheck() const {
    // Each of these would abort the whole process inside the engine instead of failing.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr)
        return TEdgeHResult::E_UNEXPECTED;
    const QString folder = ExpandEnvironmentStrings(FBrowserExecutableFolder);
    if (!folder.isEmpty() && !QFileInfo(QDir(folder).filePath(QStringLiteral("QtWebEngineProcess"))).isExecutable())
        return TEdgeHResult::E_FILENOTFOUND;
    const QString engineVersion = QString::fromLatin1(qWebEngineChromiumVersion());
    if (TEdgeHelper::CompareVersions(engineVersion, FTargetCompatibleBrowserVersion) < 0)
        return TEdgeHResult::E_FILENOTFOUND;
    // A debugging port would be open to every local process for the life of the engine; nothing of
    // ours asks for one, so an engine configured with one is not used.
    const QString flags = qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS") + QLatin1Char(' ') +
                          QCoreApplication::arguments().join(QLatin1Char(' ')) + QLatin1Char(' ') +
                          FAdditionalBrowserArguments;
    if (qEnvironmentVariableIsSet("QTWEBENGINE_REMOTE_DEBUGGING") ||
        flags.contains(QLatin1String("--remote-debugging")))
        return TEdgeHResult::E_ACCESSDENIED;
    return TEdgeHResult::S_OK;
}

void TCustomEdgeBrowser::FailCreation(HRESULT Result) {
    ProcessHResult(Result);
    if (!FOnCreateWebViewCompleted)
        return;
    FBrowserControlState = TBrowserControlState::Failed;
    Raise(FOnCreateWebViewCompleted, this, Result);
}

void TCustomEdgeBrowser::CreateCoreWebView2EnvironmentCompleted() {
    const HRESULT check = EnvironmentCheck();
    if (!TEdgeHResult::Succeeded(check)) {
        FailCreation(check);
        return;
    }
    // Pages of the old profile are gone (closed when this cycle began), so it may go.
    delete FProfile;
    FProfile = nullptr;
    UseLanguageInEngine();
    const QString dataFolder = ExpandEnvironmentStrings(FUserDataFolder);
    if (dataFolder.isEmpty()) {
        FProfile = new QWebEngineProfile(this);  // off the record: nothing reaches the disk
    } else {
        if (!QDir().mkpath(dataFolder)) {
            FailCreation(TEdgeHResult::E_PATHNOTFOUND);
            return;
        }
        QFile::setPermissions(dataFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        FProfile = new QWebEngineProfile(QStringLiteral("KVTEdge-") + QFileInfo(dataFolder).fileName(), this);
        // Qt 6.4 opens a named profile in its default place (the program's data folder) and writes
        // there before the path below takes effect: every start left a folder behind.
        const QString defaultPlace = FProfile->persistentStoragePath();
        FProfile->setPersistentStoragePath(dataFolder);
        if (QFileInfo(defaultPlace) != QFileInfo(dataFolder)) {
            QDir(defaultPlace).removeRecursively();
            QDir().rmdir(QFileInfo(defaultPlace).absolutePath());  // only when no other run uses it
        }
        FProfile->setCachePath(QDir(dataFolder).filePath(QStringLiteral("Cache")));
    }
    if (!FLanguage.isEmpty())
        FProfile->setHttpAcceptLanguage(FLanguage);
    FCookies.clear();
    connect(FProfile->cookieStore(), &QWebEngineCookieStore::cookieAdded, this, [this](const QNetworkCookie& Cookie) {
        FCookies.removeIf([&](const QNetworkCookie& Known) { return Known.hasSameIdentifier(Cookie); });
        FCookies.append(Cookie);
    });
    connect(FProfile->cookieStore(), &QWebEngineCookieStore::cookieRemoved, this, [this](const QNetworkCookie& Cookie) {
        FCookies.removeIf([&](const QNetworkCookie& Known) { return Known.hasSameIdentifier(Cookie); });
    });
    connect(FProfile, &QWebEngineProfile::downloadRequested, FDownloads, &TEdgeDownloads::HandleDownload);
    const quint64 cycle = FCreationCycle;
    QMetaObject::invokeMethod(
        this,
        [this, cycle] {
            if (cycle == FCreationCycle)
                CreateCoreWebView2ControllerCompleted();
        },
        Qt::QueuedConnection);
}

void TCustomEdgeBrowser::CreateCoreWebView2ControllerCompleted() {
    FView = new QWebEngineView(this);
    FPage = new TEdgePage(FProfile, this, false, FView);
    FPage->setUrlRequestInterceptor(FInterceptor);
    FView->setPage(FPage);
    ConnectPage();
    FFindBar->SetView(FView);
    FNavigationId = 0;
    FLoading = false;
    FLastNavigationErrorText.clear();
    FContainsFullScreenElement = false;
    FZoomFactor = 1.0;
    FBrowserControlState = TBrowserControlState::Created;
    ProcessHResult(TEdgeHResult::S_OK);
    // Handlers switch settings here, before any page event can arrive.
    Raise(FOnCreateWebViewCompleted, this, TEdgeHResult::S_OK);
    if (FView == nullptr)
        return;  // the handler closed the view again
    RegisterEventHandlers();
    Resize();
    FView->show();
    FDownloads->Notice()->raise();
    if (!FLastURI.isEmpty())
        Navigate(FLastURI);
}

// What the page asks of its host from its creation on: the navigation, permission and dialog
// requests, new windows and window.print().
void TCustomEdgeBrowser::ConnectPage() {
    connect(FPage, &TEdgePage::NavigationStarting, this, &TCustomEdgeBrowser::HandleNavigationRequest);
    connect(FPage, &TEdgePage::PermissionRequested, this,
            [this](TPermissionRequestedEventArgs& Args) { Raise(FOnPermissionRequested, this, Args); });
    connect(FPage, &TEdgePage::ScriptDialogOpening, this, &TCustomEdgeBrowser::HandleScriptDialog);
    connect(FPage, &QWebEnginePage::newWindowRequested, this, &TCustomEdgeBrowser::HandleNewWindowRequest);
    connect(FPage, &TEdgePage::FrameLoaded, this, &TCustomEdgeBrowser::HandleFrameLoaded);
    connect(FPage, &TEdgePage::WebMessagePosted, this, &TCustomEdgeBrowser::HandleWebMessage);
    // The engine only signals window.print(); the user expects the print preview.
    connect(FPage, &QWebEnginePage::printRequested, this, [this] { ShowPrintUI(TPrintUIDialogKind::Browser); });
}

void TCustomEdgeBrowser::RegisterEventHandlers() {
    QWebEnginePage* page = FPage;
    connect(page, &QWebEnginePage::urlChanged, this, &TCustomEdgeBrowser::HandleUrlChanged);
    connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& Info) {
        HandleLoadingChanged(Info.status(), Info.errorDomain(), Info.errorCode(), Info.errorString());
    });
    connect(page, &QWebEnginePage::titleChanged, this,
            [this] { Raise(FOnDocumentTitleChanged, this, DocumentTitle()); });
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus Status) { HandleRenderProcessTerminated(Status); });
    connect(page, &QWebEnginePage::windowCloseRequested, this, [this] { Raise(FOnWindowCloseRequested, this); });
    connect(page, &QWebEnginePage::fullScreenRequested, this, [this](QWebEngineFullScreenRequest Request) {
        Request.accept();
        FContainsFullScreenElement = Request.toggleOn();
        Raise(FOnContainsFullScreenElementChanged, this, FContainsFullScreenElement);
    });
    connect(page, &QWebEnginePage::pdfPrintingFinished, this, [this](const QString&, bool Success) {
        Raise(FOnPrintToPDFCompleted, this, Success ? TEdgeHResult::S_OK : TEdgeHResult::E_FAIL, Success);
    });
    connect(FView, &QWebEngineView::printFinished, this, [this](bool Success) {
        Raise(FOnPrintCompleted, this, Success ? TEdgeHResult::S_OK : TEdgeHResult::E_FAIL,
              Success ? TPrintStatus::Succeeded : TPrintStatus::OtherError);
    });

    FPage->InstallBridge();
    FWheelZoom->Watch(FView);

    // Leaving a full-screen element: the engine has no key for it.
    auto* leaveFullScreen = new QShortcut(QKeySequence(Qt::Key_Escape), FView);
    leaveFullScreen->setContext(Qt::WidgetWithChildrenShortcut);
    leaveFullScreen->setEnabled(false);
    connect(
        page, &QWebEnginePage::fullScreenRequested, leaveFullScreen,
        [leaveFullScreen](QWebEngineFullScreenRequest Request) { leaveFullScreen->setEnabled(Request.toggleOn()); });
    connect(leaveFullScreen, &QShortcut::activated, this, [this] {
        if (FPage)
            FPage->triggerAction(QWebEnginePage::ExitFullScreen);
    });
}

void TCustomEdgeBrowser::InstallBrowserKeys() {
    // Keys browsers have and the engine leaves to its host; they work in the page and in the find bar.
    const auto addKey = [this](const QKeySequence& Key, std::function<void()> Handler) {
        auto* shortcut = new QShortcut(Key, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, std::move(Handler));
    };
    addKey(QKeySequence(Qt::CTRL | Qt::Key_F), [this] { ShowFindBar(); });
    addKey(QKeySequence(Qt::Key_F3), [this] { FindAgain(false); });
    addKey(QKeySequence(Qt::SHIFT | Qt::Key_F3), [this] { FindAgain(true); });
    addKey(QKeySequence(Qt::CTRL | Qt::Key_P), [this] {
        if (FView != nullptr)
            ShowPrintUI(TPrintUIDialogKind::Browser);
    });
    addKey(QKeySequence(Qt::CTRL | Qt::Key_R), [this] { Refresh(); });
    addKey(QKeySequence(Qt::CTRL | Qt::Key_Plus), [this] { ZoomStep(1); });
    addKey(QKeySequence(Qt::CTRL | Qt::Key_Equal), [this] { ZoomStep(1); });
    addKey(QKeySequence(Qt::CTRL | Qt::Key_Minus), [this] { ZoomStep(-1); });
    addKey(QKeySequence(Qt::CTRL | Qt::Key_0), [this] { ZoomStep(0); });
}

// Direction 1 and -1: the next zoom step up or down; 0: back to 100 %.
void TCustomEdgeBrowser::ZoomStep(int Direction) {
    if (!FZoomControlEnabled || FPage == nullptr)
        return;
    SetZoomFactor(ZoomStepFrom(FPage->zoomFactor(), Direction));
}

void TCustomEdgeBrowser::ShowFindBar() { FFindBar->Open(); }

void TCustomEdgeBrowser::FindAgain(bool Backward) { FFindBar->FindAgain(Backward); }

void TCustomEdgeBrowser::CloseFindBar() { FFindBar->Close(); }

void TCustomEdgeBrowser::UseLanguageInEngine() {
    // The page's actions (its context menu) take Qt's texts when they are made, with the page.
    FollowDisplayLanguageInQtTexts();
    // The engine reads its locale (its PDF viewer, error pages, the page's Intl default) once, from
    // the program's default locale, when the first profile of the process is made; the program's own
    // numbers and dates follow the same language from then on.
    static bool engineStarted = false;
    if (!engineStarted && !FLanguage.isEmpty())
        QLocale::setDefault(QLocale(FLanguage));
    engineStarted = true;
}

void TCustomEdgeBrowser::CloseWebView() {
    // Completions still queued belong to the cycle that ends here.
    ++FCreationCycle;
    for (const QPointer<QWidget>& popup : std::as_const(FPopups))
        delete popup.data();
    FPopups.clear();
    if (FView != nullptr) {
        FPage->disconnect(this);
        FView->disconnect(this);
        // The page is a child of the view: both go now, before any profile is replaced.
        delete FView;
        FView = nullptr;
        FPage = nullptr;
    }
    FPageGoneNotice->hide();
    FFindBar->hide();
    FLoading = false;
    FContainsFullScreenElement = false;
    FHasFocus = false;
    if (!FInternalClose)
        FBrowserControlState = TBrowserControlState::None;
}

void TCustomEdgeBrowser::CloseBrowserProcess() {
    const qint64 pid = BrowserProcessID();
    // Opened while the view still holds the renderer, so the handle cannot reach a later process that
    // got the same pid.
    Platform::TProcessHandle process;
    const bool opened = pid != 0 && process.Open(pid);
    CloseWebView();
    if (!opened)
        return;
    // The renderer ends once the engine has handled the closed page: keep events flowing meanwhile.
    QElapsedTimer clock;
    clock.start();
    while (!process.WaitForExit(20ms)) {
        if (clock.elapsed() >= BrowserProcessExitWait.count()) {
            (void)process.Kill();
            return;
        }
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

void TCustomEdgeBrowser::ReinitializeWebView() {
    if (FView != nullptr)
        FLastURI = LocationURL();
    StartWebViewCreation();
}

void TCustomEdgeBrowser::ReinitializeWebViewWithNewBrowser() {
    CloseBrowserProcess();
    ReinitializeWebView();
}

bool TCustomEdgeBrowser::ProcessHResult(HRESULT Value) {
    FLastErrorCode = Value;
    return TEdgeHResult::Succeeded(Value);
}

bool TCustomEdgeBrowser::Navigate(const QString& URI) {
    if (FPage != nullptr) {
        const QUrl url(URI);
        if (!url.isValid() || url.scheme().isEmpty())
            return ProcessHResult(TEdgeHResult::E_INVALIDARG);
        if (!IsShownScheme(url.scheme().toLower()))
            return ProcessHResult(TEdgeHResult::E_ACCESSDENIED);
        FPage->load(url);
        return ProcessHResult(TEdgeHResult::S_OK);
    }
    if (FBrowserControlState == TBrowserControlState::None)
        CreateWebView();
    if (!URI.trimmed().isEmpty())
        FLastURI = URI;
    return false;
}

bool TCustomEdgeBrowser::NavigateToString(const QString& HTMLText) {
    if (FPage == nullptr)
        return false;
    FPage->setHtml(HTMLText);
    return ProcessHResult(TEdgeHResult::S_OK);
}

bool TCustomEdgeBrowser::NavigateWithWebResourceRequest(const QWebEngineHttpRequest& Request) {
    if (FPage == nullptr)
        return false;
    if (!IsShownScheme(Request.url().scheme().toLower()))
        return ProcessHResult(TEdgeHResult::E_ACCESSDENIED);
    FPage->load(Request);
    return ProcessHResult(TEdgeHResult::S_OK);
}

bool TCustomEdgeBrowser::GoBack() {
    if (FPage == nullptr)
        return false;
    FPage->triggerAction(QWebEnginePage::Back);
    return ProcessHResult(TEdgeHResult::S_OK);
}

bool TCustomEdgeBrowser::GoForward() {
    if (FPage == nullptr)
        return false;
    FPage->triggerAction(QWebEnginePage::Forward);
    return ProcessHResult(TEdgeHResult::S_OK);
}

bool TCustomEdgeBrowser::Refresh() {
    if (FPage == nullptr)
        return false;
    FPage->triggerAction(QWebEnginePage::Reload);
    return ProcessHResult(TEdgeHResult::S_OK);
}

bool TCustomEdgeBrowser::Stop() {
    if (FPage == nullptr)
        return false;
    FPage->triggerAction(QWebEnginePage::Stop);
    return ProcessHResult(TEdgeHResult::S_OK);
}

void TCustomEdgeBrowser::SetFocus() {
    QWidget::setFocus(Qt::OtherFocusReason);
    if (FView != nullptr)
        FView->setFocus(Qt::OtherFocusReason);
}

void TCustomEdgeBrowser::ExecuteScript(const QString& Script) {
    if (FPage == nullptr)
        return;
    // A render process that dies meanwhile drops the callback: then no event comes.
    FPage->runJavaScript(Script, [self = QPointer<TCustomEdgeBrowser>(this)](const QVariant& Result) {
        if (self)
            Raise(self->FOnExecuteScript, self.data(), TEdgeHResult::S_OK, JsonOf(Result));
    });
}

HRESULT TCustomEdgeBrowser::GetCookies() {
    if (FProfile == nullptr || FPage == nullptr)
        return TEdgeHResult::S_FALSE;
    // The engine does not list the cookies it already holds; the mirror kept since the profile was
    // made is complete, because every profile starts empty.
    QMetaObject::invokeMethod(
        this, [this] { Raise(FOnCookiesCompleted, this, FCookies); }, Qt::QueuedConnection);
    ProcessHResult(TEdgeHResult::S_OK);
    return TEdgeHResult::S_OK;
}

void TCustomEdgeBrowser::CapturePreview(const QString& FileName, TPreviewFormat Format) {
    if (FView == nullptr)
        return;
    auto file = std::make_shared<QFile>(FileName);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ProcessHResult(QFileInfo(FileName).dir().exists() ? TEdgeHResult::E_ACCESSDENIED
                                                          : TEdgeHResult::E_PATHNOTFOUND);
        return;
    }
    ProcessHResult(TEdgeHResult::S_OK);
    const QImage image = FView->grab().toImage();
    const bool saved = image.save(file.get(), Format == TPreviewFormat::PNG ? "PNG" : "JPEG");
    file->close();
    QMetaObject::invokeMethod(
        this,
        [this, saved] { Raise(FOnCapturePreviewCompleted, this, saved ? TEdgeHResult::S_OK : TEdgeHResult::E_FAIL); },
        Qt::QueuedConnection);
}

void TCustomEdgeBrowser::CapturePreview(QIODevice* Stream, TPreviewFormat Format) {
    if (FView == nullptr || Stream == nullptr)
        return;
    if (!Stream->seek(0)) {
        ProcessHResult(TEdgeHResult::E_FAIL);
        return;
    }
    ProcessHResult(TEdgeHResult::S_OK);
    const bool saved = FView->grab().toImage().save(Stream, Format == TPreviewFormat::PNG ? "PNG" : "JPEG");
    QMetaObject::invokeMethod(
        this,
        [this, saved] { Raise(FOnCapturePreviewCompleted, this, saved ? TEdgeHResult::S_OK : TEdgeHResult::E_FAIL); },
        Qt::QueuedConnection);
}

QPageLayout TCustomEdgeBrowser::CreatePrintSettings() { return DefaultPrintLayout(); }

bool TCustomEdgeBrowser::Print(const QPageLayout& PrintSettings) {
    if (FView == nullptr)
        return false;
    if (!PrintOnDefaultPrinter(FView, PrintSettings))
        QMetaObject::invokeMethod(
            this, [this] { Raise(FOnPrintCompleted, this, TEdgeHResult::S_OK, TPrintStatus::PrinterUnavailable); },
            Qt::QueuedConnection);
    return ProcessHResult(TEdgeHResult::S_OK);
}

bool TCustomEdgeBrowser::PrintToPDF(const QString& ResultFilePath, const QPageLayout& PrintSettings) {
    if (FPage == nullptr)
        return false;
    FPage->printToPdf(ResultFilePath, PrintSettings);
    return ProcessHResult(TEdgeHResult::S_OK);
}

bool TCustomEdgeBrowser::ShowPrintUI(TPrintUIDialogKind Kind) {
    if (FView == nullptr)
        return false;
    if (Kind == TPrintUIDialogKind::Browser)
        OpenPrintPreview(FView);
    else
        OpenSystemPrintDialog(FView);
    return ProcessHResult(TEdgeHResult::S_OK);
}

void TCustomEdgeBrowser::AddWebResourceRequestedFilter(const QString& URI, int ResourceContext) {
    if (FPage == nullptr)
        return;
    FInterceptor->AddFilter(URI, ResourceContext);
    ProcessHResult(TEdgeHResult::S_OK);
}

void TCustomEdgeBrowser::RemoveWebResourceRequestedFilter(const QString& URI, int ResourceContext) {
    if (FPage == nullptr)
        return;
    ProcessHResult(FInterceptor->RemoveFilter(URI, ResourceContext) ? TEdgeHResult::S_OK : TEdgeHResult::E_INVALIDARG);
}

void TCustomEdgeBrowser::SetOnWebResourceRequested(TWebResourceRequestedEvent Value) {
    FOnWebResourceRequested = std::move(Value);
    if (FOnWebResourceRequested)
        FInterceptor->SetOnRequest(
            [this](TWebResourceRequestedEventArgs& Args) { Raise(FOnWebResourceRequested, this, Args); });
    else
        FInterceptor->SetOnRequest({});
}

void TCustomEdgeBrowser::SubscribeToCDPEvent(const QString& EventName) {
    Q_UNUSED(EventName);
    if (FPage == nullptr)
        return;
    // Served as by a runtime without the DevTools-protocol receiver: this engine speaks the protocol
    // only through a debugging port opened at its start for the life of the process and to every
    // local user, which the control does not open. No OnDevToolsProtocolEventReceived follows.
    ProcessHResult(TEdgeHResult::E_NOINTERFACE);
}

QString TCustomEdgeBrowser::BrowserVersionInfo() const { return QString::fromLatin1(qWebEngineChromiumVersion()); }

qint64 TCustomEdgeBrowser::BrowserProcessID() const { return FPage != nullptr ? FPage->renderProcessPid() : 0; }

QWebEnginePage* TCustomEdgeBrowser::DefaultInterface() const { return FPage; }

QString TCustomEdgeBrowser::DownloadFolder() const { return FDownloads->Folder(); }

void TCustomEdgeBrowser::SetDownloadFolder(const QString& Value) { FDownloads->SetFolder(Value); }

QString TCustomEdgeBrowser::DownloadNoticeText() const { return FDownloads->NoticeText(); }

bool TCustomEdgeBrowser::CanGoBack() const { return FPage != nullptr && FPage->history()->canGoBack(); }

bool TCustomEdgeBrowser::CanGoForward() const { return FPage != nullptr && FPage->history()->canGoForward(); }

QString TCustomEdgeBrowser::DocumentTitle() const { return FPage != nullptr ? FPage->title() : QString(); }

QString TCustomEdgeBrowser::LocationURL() const {
    if (FPage == nullptr)
        return {};
    const QString url = FPage->url().toString();
    return url.compare(QLatin1String("about:blank"), Qt::CaseInsensitive) == 0 ? QString() : url;
}

void TCustomEdgeBrowser::SetSizeRatio(double Value) {
    FSizeRatio = Value;
    Resize();
}

double TCustomEdgeBrowser::ZoomFactor() const { return FPage != nullptr ? FPage->zoomFactor() : 0.0; }

void TCustomEdgeBrowser::SetZoomFactor(double Value) {
    if (FPage == nullptr)
        return;
    FPage->setZoomFactor(Value);
    // The engine has no change signal: report what it took (it clamps to 0.25 .. 5).
    const double taken = FPage->zoomFactor();
    if (!qFuzzyCompare(taken, FZoomFactor)) {
        FZoomFactor = taken;
        Raise(FOnZoomFactorChanged, this, taken);
    }
}

QWebEngineSettings* TCustomEdgeBrowser::Settings() const {
    if (FPage == nullptr)
        throw EEdgeError(QStringLiteral("The underlying browser control is not initialized"), TEdgeHResult::E_FAIL);
    return FPage->settings();
}

bool TCustomEdgeBrowser::BuiltInErrorPageEnabled() const {
    return Settings()->testAttribute(QWebEngineSettings::ErrorPageEnabled);
}
void TCustomEdgeBrowser::SetBuiltInErrorPageEnabled(bool Value) {
    Settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, Value);
}
bool TCustomEdgeBrowser::DefaultContextMenusEnabled() const {
    Settings();
    return FDefaultContextMenusEnabled;
}
void TCustomEdgeBrowser::SetDefaultContextMenusEnabled(bool Value) {
    Settings();
    FDefaultContextMenusEnabled = Value;
    FView->setContextMenuPolicy(Value ? Qt::DefaultContextMenu : Qt::NoContextMenu);
}
bool TCustomEdgeBrowser::DefaultScriptDialogsEnabled() const {
    Settings();
    return FDefaultScriptDialogsEnabled;
}
void TCustomEdgeBrowser::SetDefaultScriptDialogsEnabled(bool Value) {
    Settings();
    FDefaultScriptDialogsEnabled = Value;
}
// The engine has no developer tools of its own inside a page: they are always off, as on a runtime
// where they were switched off by policy; writing is accepted and changes nothing.
bool TCustomEdgeBrowser::DevToolsEnabled() const {
    Settings();
    return false;
}
void TCustomEdgeBrowser::SetDevToolsEnabled(bool) { Settings(); }
bool TCustomEdgeBrowser::ScriptEnabled() const {
    return Settings()->testAttribute(QWebEngineSettings::JavascriptEnabled);
}
void TCustomEdgeBrowser::SetScriptEnabled(bool Value) {
    Settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, Value);
}
// The engine shows no status bar of its own; the value is kept for the host.
bool TCustomEdgeBrowser::StatusBarEnabled() const {
    Settings();
    return FStatusBarEnabled;
}
void TCustomEdgeBrowser::SetStatusBarEnabled(bool Value) {
    Settings();
    FStatusBarEnabled = Value;
}
bool TCustomEdgeBrowser::WebMessageEnabled() const {
    Settings();
    return FWebMessageEnabled;
}
void TCustomEdgeBrowser::SetWebMessageEnabled(bool Value) {
    Settings();
    FWebMessageEnabled = Value;
}
bool TCustomEdgeBrowser::ZoomControlEnabled() const {
    Settings();
    return FZoomControlEnabled;
}
void TCustomEdgeBrowser::SetZoomControlEnabled(bool Value) {
    Settings();
    FZoomControlEnabled = Value;
}

void TCustomEdgeBrowser::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    Resize();
}

// Minimising the window needs nothing of ours: the view hides its page itself (checked).
void TCustomEdgeBrowser::Resize() {
    const QRect client = rect();
    if (FView != nullptr)
        FView->setGeometry(client.left(), client.top(), static_cast<int>(std::lround(client.width() * FSizeRatio)),
                           static_cast<int>(std::lround(client.height() * FSizeRatio)));
    FPageGoneNotice->setGeometry(client);
    FFindBar->Place(client);
    FDownloads->PlaceNotice(client);
}

void TCustomEdgeBrowser::DoEnter() { Raise(FOnEnter, this); }

void TCustomEdgeBrowser::DoExit() { Raise(FOnExit, this); }

void TCustomEdgeBrowser::HandleFocusChanged(QWidget* Old, QWidget* Now) {
    Q_UNUSED(Old);
    const bool inside = Now != nullptr && (Now == this || isAncestorOf(Now));
    if (inside == FHasFocus)
        return;
    FHasFocus = inside;
    // Qt moves the focus into the page itself, so entering needs no echo back to the engine.
    if (inside) {
        DoEnter();
    } else {
        DoExit();
    }
}

void TCustomEdgeBrowser::HandleNavigationRequest(QWebEngineNavigationRequest& Request) {
    const bool redirected = Request.navigationType() == QWebEngineNavigationRequest::RedirectNavigation;
    TNavigationStartingEventArgs args;
    args.Uri = Request.url().toString();
    args.IsRedirected = redirected;
    args.IsUserInitiated = Request.navigationType() != QWebEngineNavigationRequest::OtherNavigation;
    if (!Request.isMainFrame()) {
        args.NavigationId = FNavigationId;
        Raise(FOnFrameNavigationStarting, this, args);
    } else {
        // A redirect continues the navigation it belongs to.
        if (!redirected)
            ++FNavigationId;
        args.NavigationId = FNavigationId;
        Raise(FOnNavigationStarting, this, args);
    }
    if (args.Cancel)
        Request.reject();
}

void TCustomEdgeBrowser::HandleUrlChanged() {
    // A change while loading is the commit of a new document; otherwise the same document moved
    // (fragment, history API).
    const bool newDocument = FLoading;
    Raise(FOnSourceChanged, this, newDocument);
    if (newDocument)
        Raise(FOnContentLoading, this, false, FNavigationId);
    Raise(FOnHistoryChanged, this);
}

void TCustomEdgeBrowser::HandleLoadingChanged(int Status, int ErrorDomain, int ErrorCode, const QString& ErrorString) {
    if (Status == QWebEngineLoadingInfo::LoadStartedStatus) {
        FLoading = true;
        FPageGoneNotice->hide();  // a reload or navigation brings a new page process
        FFindBar->ClearHits();    // the engine forgets the hits of the old page
        return;
    }
    FLoading = false;
    const bool success = Status == QWebEngineLoadingInfo::LoadSucceededStatus;
    FLastNavigationErrorText = success ? QString() : NavigationErrorText(ErrorDomain, ErrorCode, ErrorString);
    Raise(FOnNavigationCompleted, this, success,
          success ? TWebErrorStatus::Unknown : WebErrorStatusOf(ErrorDomain, ErrorCode));
}

void TCustomEdgeBrowser::HandleFrameLoaded(bool IsSuccess) {
    Raise(FOnFrameNavigationCompleted, this, IsSuccess,
          IsSuccess ? TWebErrorStatus::Unknown : TWebErrorStatus::UnexpectedError);
}

void TCustomEdgeBrowser::HandleWebMessage(const QString& Json) {
    if (!FWebMessageEnabled || !FOnWebMessageReceived)
        return;
    TWebMessageReceivedEventArgs args;
    args.Source = FPage != nullptr ? FPage->url().toString() : QString();
    args.WebMessageAsJson = Json;
    Raise(FOnWebMessageReceived, this, args);
}

void TCustomEdgeBrowser::HandleRenderProcessTerminated(int Status) {
    Q_UNUSED(Status);
    // A pending navigation never completes after this; the page stays grey until it is reloaded.
    FLoading = false;
    FPageGoneNotice->setText(Translate(QStringLiteral("!!Die Seite wurde unerwartet beendet. F5 lädt sie neu.")));
    FPageGoneNotice->show();
    FPageGoneNotice->raise();
    Raise(FOnProcessFailed, this, TProcessFailedKind::RenderProcessExited);
}

void TCustomEdgeBrowser::HandleScriptDialog(TScriptDialogOpeningEventArgs& Args, bool& Handled) {
    if (FDefaultScriptDialogsEnabled || !FOnScriptDialogOpening)
        return;
    Raise(FOnScriptDialogOpening, this, Args);
    Handled = true;
}

void TCustomEdgeBrowser::HandleNewWindowRequest(QWebEngineNewWindowRequest& Request) {
    if (FOnNewWindowRequested) {
        TNewWindowRequestedEventArgs args;
        args.Uri = Request.requestedUrl().toString();
        args.IsUserInitiated = Request.isUserInitiated();
        args.RequestedGeometry = Request.requestedGeometry();
        Raise(FOnNewWindowRequested, this, args);
        if (args.NewWindow != nullptr && args.NewWindow->FPage != nullptr) {
            Request.openIn(args.NewWindow->FPage);
            return;
        }
        if (args.Handled)
            return;
    }
    OpenPopup(Request);
}

void TCustomEdgeBrowser::OpenPopup(QWebEngineNewWindowRequest& Request) {
    if (FProfile == nullptr)
        return;
    auto* popup = new TEdgePopup(FProfile, this, Request.requestedGeometry());
    connect(popup->Page(), &QWebEnginePage::newWindowRequested, this, &TCustomEdgeBrowser::OpenPopup);
    connect(popup->Page(), &TEdgePage::ScriptDialogOpening, this, &TCustomEdgeBrowser::HandleScriptDialog);
    FPopups.removeAll(nullptr);
    FPopups.append(popup);
    Request.openIn(popup->Page());
    popup->show();
}
