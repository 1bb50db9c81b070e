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
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QShortcut>
#include <QStandardPaths>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineCookieStore>
#include <QWebEngineDownloadRequest>
#include <QWebEngineFindTextResult>
#include <QWebEngineFullScreenRequest>
#include <QWebEngineHistory>
#include <QWebEngineHttpRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNavigationRequest>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <QWheelEvent>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>
#include <chrono>
#include <cmath>
#include <memory>

#include "browser/KVT.Edge.Helper.h"
#include "browser/KVT.Edge.OutsideLinks.h"
#include "errors/BLExceptions.h"
#include "errors/BLTranslateWidgets.h"
#include "errors/EtkDialogs.h"
#include "errors/_LanguageDLL.h"
#include "platform/ProcessHandle.h"
#include "util/Presenter.h"

namespace {

using namespace std::chrono_literals;

// The Windows build's floor (117.0.2045.28) counts the versions of another runtime; this build runs
// on the engine of Debian 12's Qt (Chromium 102), so the floor is that engine's major version.
const char* const DefaultTargetCompatibleBrowserVersion = "102.0.0.0";
constexpr auto BrowserProcessExitWait = 2000ms;
constexpr auto DownloadNoticeTime = 10s;
constexpr auto PrintPreviewLimit = 60s;
// The zoom steps of browsers' zoom keys.
constexpr double ZoomLevels[] = {0.25, 0.33, 0.5,  0.67, 0.75, 0.8, 0.9, 1.0, 1.1,
                                 1.25, 1.5,  1.75, 2.0,  2.5,  3.0, 4.0, 5.0};

// Pages report what the engine has no signal for through console messages with these prefixes.
const QLatin1StringView FrameLoadedPrefix("\x01kvt-frame-loaded:");
const QLatin1StringView WebMessagePrefix("\x01kvt-web-message:");

bool IsShownScheme(const QString& Scheme) {
    return Scheme == QLatin1String("http") || Scheme == QLatin1String("https") || Scheme == QLatin1String("about") ||
           Scheme == QLatin1String("data");
}

// Schemes the engine itself serves: they are refused without asking, since no desktop program
// should receive them either.
bool IsEngineScheme(const QString& Scheme) {
    static const QStringList schemes = {"file",     "qrc",         "chrome", "chrome-error", "chrome-untrusted",
                                        "devtools", "view-source", "blob",   "filesystem",   "javascript",
                                        "ws",       "wss",         "ftp"};
    return schemes.contains(Scheme);
}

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

int PermissionKindOf(QWebEnginePage::Feature Feature) {
    switch (Feature) {
    case QWebEnginePage::Notifications:
        return TPermissionKind::Notifications;
    case QWebEnginePage::Geolocation:
        return TPermissionKind::Geolocation;
    case QWebEnginePage::MediaAudioCapture:
        return TPermissionKind::Microphone;
    case QWebEnginePage::MediaVideoCapture:
    case QWebEnginePage::MediaAudioVideoCapture:
        return TPermissionKind::Camera;
    default:
        return TPermissionKind::UnknownPermission;
    }
}

QString PermissionText(QWebEnginePage::Feature Feature) {
    switch (Feature) {
    case QWebEnginePage::Notifications:
        return Translate(QStringLiteral("!!Benachrichtigungen anzeigen"));
    case QWebEnginePage::Geolocation:
        return Translate(QStringLiteral("!!Standort abfragen"));
    case QWebEnginePage::MediaAudioCapture:
        return Translate(QStringLiteral("!!Mikrofon verwenden"));
    case QWebEnginePage::MediaVideoCapture:
        return Translate(QStringLiteral("!!Kamera verwenden"));
    case QWebEnginePage::MediaAudioVideoCapture:
        return Translate(QStringLiteral("!!Kamera und Mikrofon verwenden"));
    case QWebEnginePage::DesktopVideoCapture:
    case QWebEnginePage::DesktopAudioVideoCapture:
        return Translate(QStringLiteral("!!Bildschirm aufnehmen"));
    case QWebEnginePage::MouseLock:
        return Translate(QStringLiteral("!!Mauszeiger festhalten"));
    }
    return {};
}

int ResourceContextOf(QWebEngineUrlRequestInfo::ResourceType Type) {
    using R = QWebEngineUrlRequestInfo;
    switch (Type) {
    case R::ResourceTypeMainFrame:
    case R::ResourceTypeSubFrame:
        return TWebResourceContext::Document;
    case R::ResourceTypeStylesheet:
        return TWebResourceContext::Stylesheet;
    case R::ResourceTypeImage:
    case R::ResourceTypeFavicon:
        return TWebResourceContext::Image;
    case R::ResourceTypeMedia:
        return TWebResourceContext::Media;
    case R::ResourceTypeFontResource:
        return TWebResourceContext::Font;
    case R::ResourceTypeScript:
    case R::ResourceTypeWorker:
    case R::ResourceTypeSharedWorker:
    case R::ResourceTypeServiceWorker:
        return TWebResourceContext::Script;
    case R::ResourceTypeXhr:
        return TWebResourceContext::XmlHttpRequest;
    case R::ResourceTypePing:
        return TWebResourceContext::Ping;
    case R::ResourceTypeCspReport:
        return TWebResourceContext::CspViolationReport;
    default:
        return TWebResourceContext::Other;
    }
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

// A free file name in Folder for Name: "name.ext", else "name (1).ext", "name (2).ext", ...
QString FreeFileName(const QString& Folder, const QString& Name) {
    const QDir dir(Folder);
    const QFileInfo info(Name.isEmpty() ? QStringLiteral("download") : Name);
    const QString base = info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    QString candidate = dir.filePath(info.fileName());
    for (int i = 1; QFileInfo::exists(candidate); ++i)
        candidate = dir.filePath(QStringLiteral("%1 (%2)%3").arg(base, QString::number(i), suffix));
    return candidate;
}

QWebEngineScript MakeScript(const QString& Name, const QString& Source, QWebEngineScript::InjectionPoint Point,
                            quint32 World, bool SubFrames) {
    QWebEngineScript script;
    script.setName(Name);
    script.setSourceCode(Source);
    script.setInjectionPoint(Point);
    script.setWorldId(World);
    script.setRunsOnSubFrames(SubFrames);
    return script;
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

// What one notch of a mouse wheel turns (touchpads send fractions of it).
constexpr int WheelNotch = 120;

}  // namespace

// The find bar: search text, "3 of 12", previous and next hit, close. Laid over the top right corner
// of the page, as browsers do.
class TFindBar : public QFrame {
public:
    explicit TFindBar(QWidget* Parent) : QFrame(Parent) {
        setObjectName(QStringLiteral("FindBar"));
        // Hangs from the top edge of the page like a tab, apart from the page's own colours.
        setStyleSheet(QStringLiteral("#FindBar { background: #f3f3f3; border: 1px solid #a8a8a8; border-top: none;"
                                     " border-bottom-left-radius: 5px; border-bottom-right-radius: 5px; }"));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(6, 4, 4, 4);
        layout->setSpacing(4);
        Edit = new QLineEdit(this);
        Edit->setObjectName(QStringLiteral("FindText"));
        Edit->setMinimumWidth(180);
        Edit->setClearButtonEnabled(true);
        Hits = new QLabel(this);
        Hits->setObjectName(QStringLiteral("FindHits"));
        Hits->setMinimumWidth(Hits->fontMetrics().horizontalAdvance(QStringLiteral("888 / 888 ")));
        Hits->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        const auto button = [this](const QString& Name, QStyle::StandardPixmap Fallback, const QString& Icon) {
            auto* b = new QToolButton(this);
            b->setObjectName(Name);
            b->setAutoRaise(true);
            b->setIcon(QIcon::fromTheme(Icon, style()->standardIcon(Fallback)));
            return b;
        };
        Previous = button(QStringLiteral("FindPrevious"), QStyle::SP_ArrowUp, QStringLiteral("go-up"));
        Next = button(QStringLiteral("FindNext"), QStyle::SP_ArrowDown, QStringLiteral("go-down"));
        Close = button(QStringLiteral("FindClose"), QStyle::SP_TitleBarCloseButton, QStringLiteral("window-close"));
        layout->addWidget(Edit, 1);
        layout->addWidget(Hits);
        layout->addWidget(Previous);
        layout->addWidget(Next);
        layout->addWidget(Close);
        TranslateTexts();
        hide();
    }

    // Texts in the current display language; called whenever the bar opens.
    void TranslateTexts() {
        Edit->setPlaceholderText(Translate(QStringLiteral("!!Auf der Seite suchen")));
        Edit->setAccessibleName(Edit->placeholderText());
        Hits->setAccessibleName(Translate(QStringLiteral("!!Treffer")));
        Previous->setToolTip(Translate(QStringLiteral("!!Vorheriger Treffer (Umschalt+F3)")));
        Next->setToolTip(Translate(QStringLiteral("!!Nächster Treffer (F3)")));
        Close->setToolTip(Translate(QStringLiteral("!!Suche schließen (Esc)")));
        for (QToolButton* b : {Previous, Next, Close})
            b->setAccessibleName(b->toolTip());
    }

    // No search result to show (nothing searched yet, or a new page).
    void ClearHits() {
        Hits->clear();
        Edit->setStyleSheet(QString());
    }

    // Active is 1-based; 0 hits of a text that is not empty reads "no hits" in a reddish field.
    void ShowHits(int Active, int Count) {
        const bool none = Count == 0 && !Edit->text().isEmpty();
        if (Count > 0) {
            QString text = Translate(QStringLiteral("!!%d von %d"));
            text.replace(text.indexOf(QLatin1String("%d")), 2, QString::number(Active));
            text.replace(text.indexOf(QLatin1String("%d")), 2, QString::number(Count));
            Hits->setText(text);
        } else {
            Hits->setText(none ? Translate(QStringLiteral("!!Keine Treffer")) : QString());
        }
        Edit->setStyleSheet(none ? QStringLiteral("QLineEdit { background: #fde0e0; }") : QString());
    }

    QLineEdit* Edit = nullptr;
    QLabel* Hits = nullptr;
    QToolButton* Previous = nullptr;
    QToolButton* Next = nullptr;
    QToolButton* Close = nullptr;
};

// The page of the control and of its popup windows. Navigation, permission and dialog requests of
// every page go through the control; the control's own page also reports frame loads and messages.
class TEdgePage : public QWebEnginePage {
public:
    TEdgePage(QWebEngineProfile* Profile, TCustomEdgeBrowser* Control, bool IsPopup, QObject* AOwner)
        : QWebEnginePage(Profile, AOwner), FControl(Control), FIsPopup(IsPopup) {
        // Under this policy every link of an unknown scheme comes to navigationRequested, where the
        // control refuses it and asks the user; the engine would otherwise hand it to the desktop
        // itself (or, with the stricter policies, drop it without a word).
        settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowAllUnknownUrlSchemes);
        settings()->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
        settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
        // The engine shows PDFs in its own viewer only with plug-ins on; without them every PDF,
        // link or start page, was saved as a download. A server that sends one as an attachment
        // still gets it downloaded.
        settings()->setAttribute(QWebEngineSettings::PluginsEnabled, true);
        settings()->setAttribute(QWebEngineSettings::PdfViewerEnabled, true);
        connect(this, &QWebEnginePage::navigationRequested, this, [this](QWebEngineNavigationRequest& Request) {
            if (!FControl || !FControl->HandleNavigationRequest(Request, this))
                Request.reject();
        });
        connect(this, &QWebEnginePage::featurePermissionRequested, this,
                [this](const QUrl& Origin, QWebEnginePage::Feature Feature) {
                    if (FControl)
                        FControl->HandlePermissionRequest(this, Origin, Feature);
                    else
                        setFeaturePermission(Origin, Feature, PermissionDeniedByUser);
                });
        connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& Request) {
            if (!FControl)
                return;
            if (FIsPopup)
                FControl->OpenPopup(Request);
            else
                FControl->HandleNewWindowRequest(Request);
        });
        // The engine only signals window.print(); the user expects the print preview.
        connect(this, &QWebEnginePage::printRequested, this, [this] {
            if (FControl && !FIsPopup)
                FControl->ShowPrintUI(TPrintUIDialogKind::Browser);
        });
    }

protected:
    void javaScriptAlert(const QUrl& SecurityOrigin, const QString& Message) override {
        TScriptDialogOpeningEventArgs args;
        args.Uri = SecurityOrigin.toString();
        args.Kind = TScriptDialogKind::Alert;
        args.Message = Message;
        if (FControl)
            FControl->HandleScriptDialog(args);
    }
    bool javaScriptConfirm(const QUrl& SecurityOrigin, const QString& Message) override {
        TScriptDialogOpeningEventArgs args;
        args.Uri = SecurityOrigin.toString();
        args.Kind = TScriptDialogKind::Confirm;
        args.Message = Message;
        return FControl && FControl->HandleScriptDialog(args);
    }
    bool javaScriptPrompt(const QUrl& SecurityOrigin, const QString& Message, const QString& DefaultValue,
                          QString* Result) override {
        TScriptDialogOpeningEventArgs args;
        args.Uri = SecurityOrigin.toString();
        args.Kind = TScriptDialogKind::Prompt;
        args.Message = Message;
        args.DefaultText = DefaultValue;
        args.ResultText = DefaultValue;
        const bool accepted = FControl && FControl->HandleScriptDialog(args);
        if (accepted && Result)
            *Result = args.ResultText;
        return accepted;
    }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel Level, const QString& Message, int LineNumber,
                                  const QString& SourceID) override {
        if (FControl && !FIsPopup && Message.startsWith(FrameLoadedPrefix)) {
            FControl->HandleFrameLoaded(Message.mid(FrameLoadedPrefix.size()) == QLatin1String("1"));
            return;
        }
        if (FControl && !FIsPopup && Message.startsWith(WebMessagePrefix)) {
            FControl->HandleWebMessage(Message.mid(WebMessagePrefix.size()));
            return;
        }
        QWebEnginePage::javaScriptConsoleMessage(Level, Message, LineNumber, SourceID);
    }

private:
    QPointer<TCustomEdgeBrowser> FControl;
    bool FIsPopup = false;
};

// Requests of the control's page that match a filter raise OnWebResourceRequested. The engine calls
// it on the GUI thread.
class TEdgeRequestInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    explicit TEdgeRequestInterceptor(TCustomEdgeBrowser* Control)
        : QWebEngineUrlRequestInterceptor(Control), FControl(Control) {}

    void interceptRequest(QWebEngineUrlRequestInfo& Info) override {
        if (!FControl->FOnWebResourceRequested)
            return;
        const int context = ResourceContextOf(Info.resourceType());
        if (!FControl->ResourceFilterMatches(Info.requestUrl(), context))
            return;
        TWebResourceRequestedEventArgs args;
        args.Uri = Info.requestUrl().toString();
        args.Method = QString::fromLatin1(Info.requestMethod());
        args.ResourceContext = context;
        Raise(FControl->FOnWebResourceRequested, FControl, args);
        for (auto it = args.RequestHeaders.cbegin(); it != args.RequestHeaders.cend(); ++it)
            Info.setHttpHeader(it.key(), it.value());
        if (args.Block)
            Info.block(true);
        else if (args.RedirectUri.isValid())
            Info.redirect(args.RedirectUri);
    }

private:
    TCustomEdgeBrowser* FControl;  // our parent
};

TCustomEdgeBrowser::TCustomEdgeBrowser(QWidget* AOwner)
    : QWidget(AOwner), FTargetCompatibleBrowserVersion(QString::fromLatin1(DefaultTargetCompatibleBrowserVersion)) {
    setFocusPolicy(Qt::StrongFocus);
    FInterceptor = new TEdgeRequestInterceptor(this);
    FDownloadNotice = new QLabel(this);
    FDownloadNotice->setObjectName(QStringLiteral("DownloadNotice"));
    FDownloadNotice->setWordWrap(true);
    FDownloadNotice->setMargin(6);
    FDownloadNotice->setStyleSheet(
        QStringLiteral("QLabel { background: #fff8d0; color: black; border: 1px solid #b0a060; }"));
    FDownloadNotice->hide();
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
    connect(FFindBar->Edit, &QLineEdit::textEdited, this, [this](const QString& Text) { Find(Text, false); });
    connect(FFindBar->Edit, &QLineEdit::returnPressed, this, [this] { FindAgain(false); });
    connect(FFindBar->Next, &QToolButton::clicked, this, [this] { FindAgain(false); });
    connect(FFindBar->Previous, &QToolButton::clicked, this, [this] { FindAgain(true); });
    connect(FFindBar->Close, &QToolButton::clicked, this, &TCustomEdgeBrowser::CloseFindBar);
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
    connect(FProfile, &QWebEngineProfile::downloadRequested, this, &TCustomEdgeBrowser::HandleDownload);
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
    FDownloadNotice->raise();
    if (!FLastURI.isEmpty())
        Navigate(FLastURI);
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
    connect(page, &QWebEnginePage::findTextFinished, this, [this](const QWebEngineFindTextResult& Result) {
        FFindBar->ShowHits(Result.activeMatch(), Result.numberOfMatches());
    });
    connect(FView, &QWebEngineView::printFinished, this, [this](bool Success) {
        Raise(FOnPrintCompleted, this, Success ? TEdgeHResult::S_OK : TEdgeHResult::E_FAIL,
              Success ? TPrintStatus::Succeeded : TPrintStatus::OtherError);
    });

    // No engine signal reports a finished subframe, and pages have no message channel to the host:
    // small scripts report both through console messages.
    page->scripts().insert(MakeScript(
        QStringLiteral("kvt-frame-loaded"),
        QStringLiteral("(function(){if(window===window.top)return;"
                       "var ok=location.protocol!=='chrome-error:';"
                       "var report=function(){console.log('%1'+(ok?'1':'0'));};"
                       "if(document.readyState==='complete')report();else window.addEventListener('load',report);})();")
            .arg(QString(FrameLoadedPrefix).replace(QLatin1String("\x01"), QLatin1String("\\x01"))),
        QWebEngineScript::DocumentReady, QWebEngineScript::ApplicationWorld, true));
    page->scripts().insert(MakeScript(
        QStringLiteral("kvt-web-message"),
        QStringLiteral("(function(){window.chrome=window.chrome||{};window.chrome.webview=window.chrome.webview||{};"
                       "window.chrome.webview.postMessage=function(m){console.log('%1'+JSON.stringify(m));};})();")
            .arg(QString(WebMessagePrefix).replace(QLatin1String("\x01"), QLatin1String("\\x01"))),
        QWebEngineScript::DocumentCreation, QWebEngineScript::MainWorld, false));

    // Leaving a full-screen element: the engine has no key for it. Ctrl+wheel is watched on the
    // view's children, since the engine replaces the widget that gets the input.
    FView->installEventFilter(this);
    for (QObject* child : FView->children())
        child->installEventFilter(this);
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
    // Escape belongs to the page unless the find bar has the focus.
    auto* closeFind = new QShortcut(QKeySequence(Qt::Key_Escape), FFindBar);
    closeFind->setContext(Qt::WidgetWithChildrenShortcut);
    connect(closeFind, &QShortcut::activated, this, &TCustomEdgeBrowser::CloseFindBar);
}

// Direction 1 and -1: the next zoom step up or down; 0: back to 100 %.
void TCustomEdgeBrowser::ZoomStep(int Direction) {
    if (!FZoomControlEnabled || FPage == nullptr)
        return;
    const double current = FPage->zoomFactor();
    double next = current;
    if (Direction == 0) {
        next = 1.0;
    } else if (Direction > 0) {
        for (double level : ZoomLevels)
            if (level > current + 0.001) {
                next = level;
                break;
            }
    } else {
        for (double level : ZoomLevels)
            if (level < current - 0.001)
                next = level;
    }
    SetZoomFactor(next);
}

bool TCustomEdgeBrowser::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == FView && Event->type() == QEvent::ChildAdded)
        static_cast<QChildEvent*>(Event)->child()->installEventFilter(this);
    if (Event->type() != QEvent::Wheel || Watched->parent() != FView || FView == nullptr)
        return QWidget::eventFilter(Watched, Event);
    const auto* wheel = static_cast<QWheelEvent*>(Event);
    if (!wheel->modifiers().testFlag(Qt::ControlModifier))
        return false;
    // The engine would zoom by itself, unannounced and whatever ZoomControlEnabled says.
    FWheelZoomDelta += wheel->angleDelta().y();
    while (qAbs(FWheelZoomDelta) >= WheelNotch) {
        const int direction = FWheelZoomDelta > 0 ? 1 : -1;
        FWheelZoomDelta -= direction * WheelNotch;
        ZoomStep(direction);
    }
    return true;
}

void TCustomEdgeBrowser::ShowFindBar() {
    if (FPage == nullptr)
        return;
    const bool opening = FFindBar->isHidden();
    FFindBar->TranslateTexts();
    FFindBar->show();
    Resize();
    FFindBar->raise();
    FFindBar->Edit->setFocus(Qt::ShortcutFocusReason);
    FFindBar->Edit->selectAll();
    // Reopened: the last search is highlighted again.
    if (opening && !FFindBar->Edit->text().isEmpty())
        Find(FFindBar->Edit->text(), false);
}

void TCustomEdgeBrowser::FindAgain(bool Backward) {
    if (FPage == nullptr)
        return;
    if (FFindBar->isHidden() || FFindBar->Edit->text().isEmpty()) {
        ShowFindBar();
        return;
    }
    Find(FFindBar->Edit->text(), Backward);
}

void TCustomEdgeBrowser::CloseFindBar() {
    if (FFindBar->isHidden())
        return;
    const bool hadFocus = FFindBar->isAncestorOf(QApplication::focusWidget());
    FFindBar->hide();
    FFindBar->ClearHits();
    if (FPage != nullptr)
        FPage->findText(QString());  // clears the highlight
    if (hadFocus && FView != nullptr)
        FView->setFocus(Qt::OtherFocusReason);
}

void TCustomEdgeBrowser::Find(const QString& Text, bool Backward) {
    if (FPage == nullptr)
        return;
    if (Text.isEmpty())
        FFindBar->ClearHits();
    FPage->findText(Text, Backward ? QWebEnginePage::FindBackward : QWebEnginePage::FindFlags());
}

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

QPageLayout TCustomEdgeBrowser::CreatePrintSettings() {
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                       QPageLayout::Millimeter);
}

bool TCustomEdgeBrowser::Print(const QPageLayout& PrintSettings) {
    if (FView == nullptr)
        return false;
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        QMetaObject::invokeMethod(
            this, [this] { Raise(FOnPrintCompleted, this, TEdgeHResult::S_OK, TPrintStatus::PrinterUnavailable); },
            Qt::QueuedConnection);
        return ProcessHResult(TEdgeHResult::S_OK);
    }
    // The printer must live until the engine has finished with it.
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setPageLayout(PrintSettings);
    connect(
        FView, &QWebEngineView::printFinished, this, [printer](bool) {}, Qt::SingleShotConnection);
    FView->print(printer.get());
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
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    QDialog* dialog = nullptr;
    if (Kind == TPrintUIDialogKind::Browser) {
        auto* preview = new QPrintPreviewDialog(printer.get(), FView);
        QPointer<QWebEngineView> view = FView;
        // The preview paints synchronously while the engine prints asynchronously: wait for it here,
        // with a limit, since a render process that dies never reports the end.
        connect(preview, &QPrintPreviewDialog::paintRequested, preview, [view](QPrinter* Target) {
            if (!view)
                return;
            QEventLoop loop;
            connect(view, &QWebEngineView::printFinished, &loop, &QEventLoop::quit);
            QTimer::singleShot(PrintPreviewLimit, &loop, &QEventLoop::quit);
            view->print(Target);
            loop.exec();
        });
        dialog = preview;
    } else {
        auto* system = new QPrintDialog(printer.get(), FView);
        connect(system, &QDialog::accepted, this, [this, printer] {
            if (FView)
                FView->print(printer.get());
        });
        dialog = system;
    }
    dialog->setObjectName(QStringLiteral("PrintUI"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The printer lives as long as the dialog (held by a connection that dies with it) and, since
    // the system dialog's printing may outlive the dialog, until the engine has finished printing.
    connect(dialog, &QObject::destroyed, dialog, [printer] {});
    connect(
        FView, &QWebEngineView::printFinished, this, [printer](bool) {}, Qt::SingleShotConnection);
    dialog->open();
    return ProcessHResult(TEdgeHResult::S_OK);
}

void TCustomEdgeBrowser::AddWebResourceRequestedFilter(const QString& URI, int ResourceContext) {
    if (FPage == nullptr)
        return;
    FResourceFilters.push_back({URI, ResourceContext});
    ProcessHResult(TEdgeHResult::S_OK);
}

void TCustomEdgeBrowser::RemoveWebResourceRequestedFilter(const QString& URI, int ResourceContext) {
    if (FPage == nullptr)
        return;
    const auto removed = std::erase_if(FResourceFilters, [&](const TResourceFilter& Filter) {
        return Filter.Pattern == URI && Filter.ResourceContext == ResourceContext;
    });
    ProcessHResult(removed > 0 ? TEdgeHResult::S_OK : TEdgeHResult::E_INVALIDARG);
}

bool TCustomEdgeBrowser::ResourceFilterMatches(const QUrl& Url, int ResourceContext) const {
    const QString text = Url.toString();
    for (const TResourceFilter& filter : FResourceFilters) {
        if (filter.ResourceContext != TWebResourceContext::All && filter.ResourceContext != ResourceContext)
            continue;
        // "*" matches any text, also across "/"; everything else literally.
        const QRegularExpression pattern(QRegularExpression::anchoredPattern(
            QRegularExpression::escape(filter.Pattern).replace(QLatin1String("\\*"), QLatin1String(".*"))));
        if (pattern.match(text).hasMatch())
            return true;
    }
    return false;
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

QString TCustomEdgeBrowser::DownloadFolder() const {
    return FDownloadFolder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)
                                     : FDownloadFolder;
}

QString TCustomEdgeBrowser::DownloadNoticeText() const { return FDownloadNotice->text(); }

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
    const QSize find = FFindBar->sizeHint();
    const int findWidth = qMin(qMax(find.width(), 420), client.width());
    FFindBar->setGeometry(qMax(0, client.width() - findWidth - 16), 0, findWidth, find.height());
    const int noticeHeight = FDownloadNotice->heightForWidth(client.width());
    FDownloadNotice->setGeometry(0, client.height() - noticeHeight, client.width(), noticeHeight);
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

bool TCustomEdgeBrowser::HandleNavigationRequest(QWebEngineNavigationRequest& Request, QWebEnginePage* Page) {
    const QUrl url = Request.url();
    const QString scheme = url.scheme().toLower();
    if (!IsShownScheme(scheme)) {
        // Links of schemes the desktop may know (mail, telephone, other programs) leave only when the
        // user agrees; the engine would hand them over without asking.
        if (!IsEngineScheme(scheme) && Request.isMainFrame())
            OpenLinkOutside(url.toString(), TOutsideLinkQuestion::olqAlways, this, [](const QString& ErrorText) {
                ShowError(Translate(QStringLiteral("!!Der Link konnte nicht geöffnet werden:")) + QLatin1Char('\n') +
                          ErrorText);
            });
        return false;
    }
    if (Page != FPage)
        return true;
    const bool redirected = Request.navigationType() == QWebEngineNavigationRequest::RedirectNavigation;
    TNavigationStartingEventArgs args;
    args.Uri = url.toString();
    args.IsRedirected = redirected;
    args.IsUserInitiated = Request.navigationType() != QWebEngineNavigationRequest::OtherNavigation;
    if (!Request.isMainFrame()) {
        args.NavigationId = FNavigationId;
        Raise(FOnFrameNavigationStarting, this, args);
        return !args.Cancel;
    }
    // A redirect continues the navigation it belongs to.
    if (!redirected)
        ++FNavigationId;
    args.NavigationId = FNavigationId;
    Raise(FOnNavigationStarting, this, args);
    return !args.Cancel;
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

void TCustomEdgeBrowser::HandlePermissionRequest(QWebEnginePage* Page, const QUrl& Origin, int Feature) {
    const auto feature = static_cast<QWebEnginePage::Feature>(Feature);
    TPermissionRequestedEventArgs args;
    args.Uri = Origin.toString();
    args.PermissionKind = PermissionKindOf(feature);
    if (Page == FPage)
        Raise(FOnPermissionRequested, this, args);
    if (args.State != TPermissionState::Default) {
        Page->setFeaturePermission(Origin, feature,
                                   args.State == TPermissionState::Allow ? QWebEnginePage::PermissionGrantedByUser
                                                                         : QWebEnginePage::PermissionDeniedByUser);
        return;
    }
    // The engine leaves an unanswered request pending for ever: ask the user, after the signal.
    QPointer<QWebEnginePage> page = Page;
    QMetaObject::invokeMethod(
        this,
        [page, Origin, feature] {
            TPresenterMessage message;
            message.Kind = TPresenterKind::pkQuestion;
            message.Text = Translate(QStringLiteral("!!Die Seite %s möchte: %s. Erlauben?"));
            message.Text.replace(message.Text.indexOf(QLatin1String("%s")), 2, Origin.toDisplayString());
            message.Text.replace(message.Text.indexOf(QLatin1String("%s")), 2, PermissionText(feature));
            message.DefaultAnswer = TPresenterAnswer::No;
            const bool allowed = CurrentPresenter().Present(message) == TPresenterAnswer::Yes;
            if (page)
                page->setFeaturePermission(
                    Origin, feature,
                    allowed ? QWebEnginePage::PermissionGrantedByUser : QWebEnginePage::PermissionDeniedByUser);
        },
        Qt::QueuedConnection);
}

bool TCustomEdgeBrowser::HandleScriptDialog(TScriptDialogOpeningEventArgs& Args) {
    if (!FDefaultScriptDialogsEnabled && FOnScriptDialogOpening) {
        Raise(FOnScriptDialogOpening, this, Args);
        return Args.Accepted();
    }
    // The default dialogs go through the presenter, so an unattended run answers them and never hangs.
    TPresenterMessage message;
    message.Text = Args.Message;
    message.Title = Args.Uri;
    if (Args.Kind == TScriptDialogKind::Alert) {
        message.Kind = TPresenterKind::pkInformation;
        CurrentPresenter().Present(message);
        return true;
    }
    message.Kind = TPresenterKind::pkQuestion;
    message.Buttons = {{TPresenterAnswer::Ok, Translate(QStringLiteral("!!OK")), true},
                       {TPresenterAnswer::Cancel, Translate(QStringLiteral("!!Abbrechen")), true}};
    message.DefaultAnswer = TPresenterAnswer::Ok;
    return CurrentPresenter().Present(message) == TPresenterAnswer::Ok;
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
    // What the engine leaves to its host: a plain window showing the new document. It shares the
    // profile, so it closes with the view, before the profile goes.
    auto* popup = new QWidget(nullptr, Qt::Window);
    popup->setObjectName(QStringLiteral("EdgePopup"));
    popup->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new QWebEngineView(popup);
    auto* page = new TEdgePage(FProfile, this, true, view);
    view->setPage(page);
    layout->addWidget(view);
    connect(page, &QWebEnginePage::titleChanged, popup, &QWidget::setWindowTitle);
    connect(page, &QWebEnginePage::windowCloseRequested, popup, &QWidget::close);
    const QRect geometry = Request.requestedGeometry();
    popup->resize(geometry.width() > 0 && geometry.height() > 0 ? geometry.size() : QSize(900, 650));
    FPopups.removeAll(nullptr);
    FPopups.append(popup);
    Request.openIn(page);
    popup->show();
}

void TCustomEdgeBrowser::HandleDownload(QWebEngineDownloadRequest* Download) {
    if (Download->state() != QWebEngineDownloadRequest::DownloadRequested)
        return;
    TDownloadStartingEventArgs args;
    args.Uri = Download->url().toString();
    args.MimeType = Download->mimeType();
    args.TotalBytesToReceive = Download->totalBytes();
    args.ResultFilePath = FreeFileName(DownloadFolder(), Download->downloadFileName());
    args.DownloadOperation = Download;
    Raise(FOnDownloadStarting, this, args);
    if (args.Cancel) {
        Download->cancel();
        return;
    }
    // The engine saves nothing unless accepted; the user expects the file in the download folder.
    const QFileInfo target(args.ResultFilePath);
    QDir().mkpath(target.absolutePath());
    Download->setDownloadDirectory(target.absolutePath());
    Download->setDownloadFileName(target.fileName());
    if (!args.Handled) {
        const QString fileName = target.absoluteFilePath();
        connect(Download, &QWebEngineDownloadRequest::isFinishedChanged, this, [this, Download, fileName] {
            if (!Download->isFinished())
                return;
            ShowDownloadNotice(Translate(Download->state() == QWebEngineDownloadRequest::DownloadCompleted
                                             ? QStringLiteral("!!Download gespeichert: %s")
                                             : QStringLiteral("!!Download fehlgeschlagen: %s"))
                                   .replace(QLatin1String("%s"), fileName));
        });
        ShowDownloadNotice(Translate(QStringLiteral("!!Download läuft: %s")).replace(QLatin1String("%s"), fileName));
    }
    Download->accept();
}

void TCustomEdgeBrowser::ShowDownloadNotice(const QString& Text) {
    FDownloadNotice->setText(Text);
    Resize();
    FDownloadNotice->show();
    FDownloadNotice->raise();
    // Each notice stays its full time; an older timer that fires finds a newer text and leaves it.
    QTimer::singleShot(DownloadNoticeTime, FDownloadNotice, [notice = FDownloadNotice, Text] {
        if (notice->text() == Text)
            notice->hide();
    });
}
