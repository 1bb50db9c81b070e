#include "browser/DlgMainEdge.h"

#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QQuickWidget>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <chrono>

#include "browser/KVT.Edge.Helper.h"
#include "browser/KVT.Edge.OutsideLinks.h"
#include "errors/EtkDialogs.h"
#include "errors/_LanguageDLL.h"
#include "logging/BLLogging.h"
#include "splash/ETKStartBild.h"
#include "util/_4all.h"

namespace {

constexpr int TitleBarHeight = 31;
constexpr int HistoryButtonWidth = 32;
// How long the splash waits, once the start page has completed, for a final title to close it.
constexpr auto IntroGraceTime = std::chrono::seconds(2);

// Image list indexes: enabled pictures first, their disabled forms two places further.
QStringList HistoryPictureNames() {
    return {QStringLiteral("imgBackBlack"), QStringLiteral("imgForwardBlack"), QStringLiteral("imgBackLightGray"),
            QStringLiteral("imgForwardLightGray")};
}

// Booleans in log texts read as the numbers of the original log format.
QString BoolText(bool Value) { return Value ? QStringLiteral("-1") : QStringLiteral("0"); }

void LogInformation(const QString& Text) { AddToLog(Text); }

// A title-band button that leaves its face to its owner's painter.
class THistoryButton : public QToolButton {
    Q_OBJECT
public:
    THistoryButton(QWidget* Parent, std::function<void(QToolButton&)> Painter)
        : QToolButton(Parent), FPainter(std::move(Painter)) {}

protected:
    void paintEvent(QPaintEvent* Event) override {
        QToolButton::paintEvent(Event);
        FPainter(*this);
    }

private:
    std::function<void(QToolButton&)> FPainter;
};

}  // namespace

TOfflineViewerEdge::TOfflineViewerEdge(QWidget* AOwner, int ReadyTimeLimit, const QStringList& ParamStr)
    : TJettyStarterFormBase(AOwner, ReadyTimeLimit, ParamStr) {
    setWindowTitle(QStringLiteral("Orvanta Arvelo Ruridad Offline"));
    resize(1006, 618);

    TitleBarPanel = new QWidget(this);
    TitleBarPanel->setObjectName(QStringLiteral("TitleBarPanel"));
    TitleBarPanel->setFixedHeight(TitleBarHeight);
    TitleBarPanel->setAutoFillBackground(true);
    QPalette titlePalette = TitleBarPanel->palette();
    titlePalette.setColor(QPalette::Window, Qt::white);
    TitleBarPanel->setPalette(titlePalette);
    auto* titleLayout = new QHBoxLayout(TitleBarPanel);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->setSpacing(0);
    const auto makeButton = [this, titleLayout](const QString& Name, int Index, void (TOfflineViewerEdge::*Click)()) {
        auto* button = new THistoryButton(TitleBarPanel, [this, Index](QToolButton& B) { DrawHistoryButton(B, Index); });
        button->setObjectName(Name);
        button->setAutoRaise(true);
        button->setFixedSize(HistoryButtonWidth, TitleBarHeight - 1);
        connect(button, &QToolButton::clicked, this, Click);
        titleLayout->addWidget(button);
        return button;
    };
    FBackButton = makeButton(QStringLiteral("HistoryBack"), 0, &TOfflineViewerEdge::HistoryBackClick);
    FForwardButton = makeButton(QStringLiteral("HistoryForward"), 1, &TOfflineViewerEdge::HistoryForwardClick);
    titleLayout->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The browser joins below the title band when it is created and takes all the height.
    layout->addWidget(TitleBarPanel, 0, Qt::AlignTop);
    // The browser's view draws through an OpenGL surface of the window, and Qt recreates a shown window
    // that gets its first such child: it flickers and loses its place on the screen. A hidden child
    // of that kind from the start has the window created with that surface.
    (new QQuickWidget(this))->hide();

    InstallKeys();
    FormCreate();
}

TOfflineViewerEdge::~TOfflineViewerEdge() = default;

void TOfflineViewerEdge::FormCreate() {
    LoadPngImageList(Imagelist, HistoryPictureNames());
    UpdateHistoryButtons();
    InitDesign();
    FForwardButton->setToolTip(Translate(QStringLiteral("!!Klicken, um weiterzugehen (ALT + Pfeil rechts)")));
    FBackButton->setToolTip(Translate(QStringLiteral("!!Klicken, um zurückzugehen (ALT + Pfeil links)")));
    FForwardButton->setAccessibleName(Translate(QStringLiteral("!!Vorwärts")));
    FBackButton->setAccessibleName(Translate(QStringLiteral("!!Zurück")));
    FForwardButton->setAccessibleDescription(FForwardButton->toolTip());
    FBackButton->setAccessibleDescription(FBackButton->toolTip());
}

QToolButton* TOfflineViewerEdge::HistoryButton(int Index) const {
    return Index == 0 ? FBackButton : Index == 1 ? FForwardButton : nullptr;
}

void TOfflineViewerEdge::CreateBrowser(bool ReinitializeWebView) {
    LogInformation(QStringLiteral("TOfflineViewerEdge.CreateBrowser: enter, ReinitializeWebView = ") +
                   (ReinitializeWebView ? QStringLiteral("True") : QStringLiteral("False")));
    if (!FEdgeBrowser) {
        LogInformation(QStringLiteral("TOfflineViewerEdge.CreateBrowser: erzeuge neue Browserinstanz"));
        FEdgeBrowser = new TKEdgeBrowser(this);
        FEdgeBrowser->resize(1, FEdgeBrowser->height());
        FEdgeBrowser->SetUserDataFolder(TEdgeHelper::GetCacheDir());
        FEdgeBrowser->SetBrowserExecutableFolder(TEdgeHelper::EdgeRuntimePath());
        // The engine speaks the viewer language, and tells the catalogue's application through
        // Accept-Language; a code that names no language leaves the engine's defaults.
        const QString language = FViewerLang.toLower();
        FEdgeBrowser->SetLanguage(QLocale(language).language() == QLocale::C ? QString() : language);
        ConnectBrowserEvents();
        const QString runtime = TEdgeHelper::EdgeRuntimePath();
        if (runtime.isEmpty())
            LogEvent(QStringLiteral("CreateBrowser"), QStringLiteral("WebView2 runtime nicht gefunden!"), false, TLogEventKind::lkWarning);
        else
            LogEvent(QStringLiteral("CreateBrowser"),
                     QStringLiteral("WebView2 runtime gefunden: \"%1\"").arg(runtime), false, TLogEventKind::lkWorkflow);
        if (ReinitializeWebView)
            FEdgeBrowser->ReinitializeWebView();
    }
    LogInformation(QStringLiteral("TOfflineViewerEdge.CreateBrowser: done"));
}

void TOfflineViewerEdge::ConnectBrowserEvents() {
    TKEdgeBrowser& browser = *FEdgeBrowser;
    browser.SetOnCreateWebViewCompleted([this](TCustomEdgeBrowser* Sender, HRESULT AResult) {
        const QString code = DollarHex8(static_cast<quint32>(AResult));
        LogBrowserEvent(QStringLiteral("CreateWebViewCompleted"), code);
        if (Sender->WebViewCreated()) {
            Sender->SetBuiltInErrorPageEnabled(false);
            return;
        }
        // Without a browser the splash stayed for good over an empty window: the start ends, naming
        // the folder the browser could not use (a home folder that cannot be written, for one).
        const QString text = TranslateText(QStringLiteral("!!Der Browser konnte nicht gestartet werden:")) + QStringLiteral("\r\n") +
                             Sender->UserDataFolder() + QStringLiteral(" (") + code + QLatin1Char(')');
        QMetaObject::invokeMethod(
            this,
            [this, text] {
                CloseIntro();
                ShowError(text);
                FailStart();
            },
            Qt::QueuedConnection);
    });
    const auto startingText = [](const TNavigationStartingEventArgs& Args) {
        return QStringLiteral("uri = \"%1\", isUserInitiated = %2, isRedirected = %3, navigationId = %4")
            .arg(Args.Uri, QString::number(Args.IsUserInitiated ? 1 : 0), QString::number(Args.IsRedirected ? 1 : 0),
                 QString::number(Args.NavigationId));
    };
    const auto completedText = [](TCustomEdgeBrowser* Sender, bool IsSuccess, int WebErrorStatus) {
        return QStringLiteral("URL = %1, IsSuccess = %2, WebErrorStatus = %3")
            .arg(Sender->LocationURL(), BoolText(IsSuccess), QString::number(WebErrorStatus));
    };
    browser.SetOnNavigationStarting([this, startingText](TCustomEdgeBrowser*, TNavigationStartingEventArgs& Args) {
        LogBrowserEvent(QStringLiteral("NavigationStarting"), startingText(Args));
        FIsRedirected = Args.IsRedirected;
        FNavigationUri = Args.Uri;
    });
    browser.SetOnNavigationCompleted([this, completedText](TCustomEdgeBrowser* Sender, bool IsSuccess, int Status) {
        if (!FLoading && FIsRedirected)
            CloseIntro();
        LogBrowserEvent(QStringLiteral("NavigationCompleted"), completedText(Sender, IsSuccess, Status));
        if (!FStartPageCompleted) {
            FStartPageCompleted = true;
            StartPageCompleted(Sender, IsSuccess, Status);
        }
    });
    browser.SetOnFrameNavigationStarting([this, startingText](TCustomEdgeBrowser*, TNavigationStartingEventArgs& Args) {
        LogBrowserEvent(QStringLiteral("FrameNavigationStarting"), startingText(Args));
    });
    browser.SetOnFrameNavigationCompleted([this, completedText](TCustomEdgeBrowser* Sender, bool IsSuccess, int Status) {
        LogBrowserEvent(QStringLiteral("FrameNavigationCompleted"), completedText(Sender, IsSuccess, Status));
    });
    browser.SetOnSourceChanged([this](TCustomEdgeBrowser* Sender, bool IsNewDocument) {
        LogBrowserEvent(QStringLiteral("SourceChanged"), QStringLiteral("LocationURL = %1, IsNewDocument = %2")
                                                             .arg(Sender->LocationURL(), BoolText(IsNewDocument)));
    });
    browser.SetOnContentLoading([this](TCustomEdgeBrowser*, bool IsErrorPage, quint64 NavigationID) {
        LogBrowserEvent(QStringLiteral("ContentLoading"), BoolText(IsErrorPage) + QStringLiteral(", ") +
                                                              QString::number(NavigationID));
    });
    browser.SetOnDocumentTitleChanged([this](TCustomEdgeBrowser*, const QString& Title) {
        LogBrowserEvent(QStringLiteral("DocumentTitleChanged"), Title);
        ApplyDocumentTitle(Title);
        WaitForStartTasks();
    });
    browser.SetOnHistoryChanged([this](TCustomEdgeBrowser*) {
        UpdateHistoryButtons();
        LogBrowserEvent(QStringLiteral("HistoryChanged"), {});
    });
    browser.SetOnNewWindowRequested([this](TCustomEdgeBrowser*, TNewWindowRequestedEventArgs& Args) {
        LogBrowserEvent(QStringLiteral("NewWindowRequested"), {});
        OpenExternalLink(Args);
    });
    browser.SetOnContainsFullScreenElementChanged([this](TCustomEdgeBrowser*, bool Contains) {
        LogBrowserEvent(QStringLiteral("ContainsFullScreenElementChanged"), BoolText(Contains));
    });
    browser.SetOnProcessFailed([this](TCustomEdgeBrowser*, int Kind) {
        LogBrowserEvent(QStringLiteral("ProcessFailed"), QStringLiteral("ProcessFailedKind = %1").arg(Kind));
    });
    // A script's window.close() must not close the catalogue.
    browser.SetOnWindowCloseRequested([this](TCustomEdgeBrowser*) {
        LogBrowserEvent(QStringLiteral("WindowCloseRequested"), {});
    });
    browser.SetOnZoomFactorChanged([this](TCustomEdgeBrowser*, double Factor) {
        LogBrowserEvent(QStringLiteral("ZoomFactorChanged"), QString::number(Factor));
    });
    browser.SetOnWebMessageReceived([this](TCustomEdgeBrowser*, TWebMessageReceivedEventArgs& Args) {
        LogBrowserEvent(QStringLiteral("WebMessageReceived"), Args.WebMessageAsJson);
    });
    browser.SetOnPermissionRequested([this](TCustomEdgeBrowser*, TPermissionRequestedEventArgs&) {
        LogBrowserEvent(QStringLiteral("PermissionRequested"), {});
    });
    browser.SetOnScriptDialogOpening([this](TCustomEdgeBrowser*, TScriptDialogOpeningEventArgs&) {
        LogBrowserEvent(QStringLiteral("ScriptDialogOpening"), {});
    });
    browser.SetOnWebResourceRequested([this](TCustomEdgeBrowser*, TWebResourceRequestedEventArgs&) {
        LogBrowserEvent(QStringLiteral("WebResourceRequested"), {});
    });
    browser.SetOnCapturePreviewCompleted([this](TCustomEdgeBrowser*, HRESULT AResult) {
        LogBrowserEvent(QStringLiteral("CapturePreviewCompleted"), QString::number(AResult));
    });
    browser.SetOnExecuteScript([this](TCustomEdgeBrowser* Sender, HRESULT AResult, const QString& Json) {
        LogBrowserEvent(QStringLiteral("ExecuteScript"), QStringLiteral("URL = %1, AResult = %2, AResultObjectAsJson = %3")
                                                             .arg(Sender->LocationURL(), QString::number(AResult), Json));
    });
    browser.SetOnDevToolsProtocolEventReceived(
        [this](TCustomEdgeBrowser* Sender, const QString& EventName, const QString& Json) {
            LogBrowserEvent(QStringLiteral("DevToolsProtocolEventReceived"),
                            QStringLiteral("URL = %1, CDPEventName = %2, AParameterObjectAsJson = %3")
                                .arg(Sender->LocationURL(), EventName, Json));
        });
}

void TOfflineViewerEdge::LogBrowserEvent(const QString& Label, const QString& Text) {
    LogEvent(Label, Text, false, TLogEventKind::lkWorkflow);
}

// The title rule alone left the splash over the window for good when no final title came in time: a
// PDF (its viewer sets the title later), a page without a title, a failed page.
void TOfflineViewerEdge::StartPageCompleted(TCustomEdgeBrowser* Sender, bool IsSuccess, int WebErrorStatus) {
    // A start page that turned into a download or was stopped did not fail.
    if (!IsSuccess && WebErrorStatus != TWebErrorStatus::OperationCanceled) {
        const QString text = Translate(QStringLiteral("!!Die Startseite konnte nicht geladen werden:")) + QLatin1Char('\n') +
                             FNavigationUri + QLatin1Char('\n') + Sender->LastNavigationErrorText();
        LogEvent(QStringLiteral("NavigationCompleted"), text, false, TLogEventKind::lkError);
        // The splash stays on top: it must not hide the message.
        CloseIntro();
        EndWaitingCaption();
        // After the engine's signal has returned: the message waits for the user.
        QMetaObject::invokeMethod(this, [text] { ShowError(text); }, Qt::QueuedConnection);
        return;
    }
    QTimer::singleShot(IntroGraceTime, this, [this] {
        EndWaitingCaption();
        if (!FIntro)
            return;
        LogEvent(QStringLiteral("CloseIntro"), QStringLiteral("start page completed without a final title"), false, TLogEventKind::lkWorkflow);
        CloseIntro();
    });
}

// The probe waits for Java from its spawn on. Meanwhile, as soon as the engine's check has passed, the
// engine, its profile and the hidden view are made ready, so that the server's first answer is
// followed by the navigation at once.
bool TOfflineViewerEdge::DoNavigate() {
    QFutureWatcher<bool> engineCheck;
    connect(&engineCheck, &QFutureWatcher<bool>::finished, this, [this, &engineCheck] { EngineChecked(engineCheck.result()); });
    if (FEngineCheck.isValid())
        engineCheck.setFuture(FEngineCheck);
    else
        EngineChecked(true);
    if (!TJettyStarterFormBase::DoNavigate())
        return false;
    // The server answered before the engine's check did.
    while (!FEdgeBrowser)
        if (!WaitProcessingEvents(std::chrono::milliseconds(10)))
            return false;
    NavigateBrowser();
    return true;
}

void TOfflineViewerEdge::EngineChecked(bool Passed) {
    if (!Passed) {
        // Closing ends Java and the probe; the controller says why once the window has gone.
        close();
        return;
    }
    CreateBrowser(false);
    static_cast<QVBoxLayout*>(layout())->addWidget(FEdgeBrowser, 1);
    FEdgeBrowser->CreateWebView();
}

void TOfflineViewerEdge::NavigateBrowser() {
    if (!FEdgeBrowser)
        return;
    const QString url = GetStartURL();
    LogEvent(QStringLiteral("NavigateBrowser"), QStringLiteral("URL = ") + url, false, TLogEventKind::lkWorkflow);
    FEdgeBrowser->Navigate(url);
}

QString TOfflineViewerEdge::GetBrowserWindowHandle() {
    if (!FEdgeBrowser)
        return {};
    return QString::number(static_cast<quint64>(FEdgeBrowser->winId()));
}

void TOfflineViewerEdge::UpdateHistoryButtons() {
    FForwardButton->setEnabled(FEdgeBrowser && FEdgeBrowser->CanGoForward());
    FBackButton->setEnabled(FEdgeBrowser && FEdgeBrowser->CanGoBack());
}

void TOfflineViewerEdge::HistoryBackClick() {
    if (FEdgeBrowser)
        FEdgeBrowser->GoBack();
}

void TOfflineViewerEdge::HistoryForwardClick() {
    if (FEdgeBrowser)
        FEdgeBrowser->GoForward();
}

void TOfflineViewerEdge::DrawHistoryButton(QToolButton& Button, int Index) {
    if (Index != 0 && Index != 1)
        return;
    const int imageIndex = Button.isEnabled() ? Index : Index + 2;
    const QSize size(Imagelist.Width(), Imagelist.Height());
    const QPixmap picture = Imagelist.Icon(imageIndex).pixmap(size, Button.devicePixelRatioF());
    QPainter painter(&Button);
    painter.drawPixmap((Button.width() - size.width()) / 2, (Button.height() - size.height()) / 2, picture);
}

void TOfflineViewerEdge::InstallKeys() {
    // Window shortcuts: the browser control hands keys pressed inside the page to them first, so the
    // page never sees F5.
    const auto addKey = [this](const QKeySequence& Key, std::function<void()> Handler) {
        auto* shortcut = new QShortcut(Key, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, std::move(Handler));
    };
    addKey(QKeySequence(Qt::Key_F5), [this] { RefreshKey(); });
    addKey(QKeySequence(Qt::ALT | Qt::Key_Left), [this] { HistoryKey(false); });
    addKey(QKeySequence(Qt::ALT | Qt::Key_Right), [this] { HistoryKey(true); });
}

void TOfflineViewerEdge::RefreshKey() {
    if (FEdgeBrowser)
        FEdgeBrowser->Refresh();
}

void TOfflineViewerEdge::HistoryKey(bool Forward) {
    if (!FEdgeBrowser)
        return;
    if (Forward && FEdgeBrowser->CanGoForward())
        FEdgeBrowser->GoForward();
    else if (!Forward && FEdgeBrowser->CanGoBack())
        FEdgeBrowser->GoBack();
    UpdateHistoryButtons();
}

void TOfflineViewerEdge::OpenExternalLink(TNewWindowRequestedEventArgs& Args) {
    if (!FExtLinksWithStandard || Args.Uri.startsWith(GetBaseURL()))
        return;
    Args.Handled = true;
    // Any scheme went to the desktop without a word, and the window waited up to 2 s for it.
    OpenLinkOutside(Args.Uri, TOutsideLinkQuestion::olqUnlessWebOrMail, this, [this](const QString& ErrorText) {
        LogEvent(QStringLiteral("NewWindowRequested"), ErrorText, false, TLogEventKind::lkWarning);
    });
}

#include "DlgMainEdge.moc"
