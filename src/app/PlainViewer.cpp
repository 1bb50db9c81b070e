/*
 * Implements the plain viewer window and the log object it writes through. Each log method passes
 * the entry to the base logging object first and then echoes it to standard error under the
 * window's class name. The window starts as an empty layout. DoNavigate navigates only when the
 * host reports ready. The first navigation creates the browser view and connects its title
 * changes, so the host receives the page title and closes the intro once a real page shows.
 */
#include "app/PlainViewer.h"

#include <QTextStream>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineView>

// Echo prints the class name of this type, so stderr lines name the window class rather than the
// log class.
const std::type_info& TPlainViewerLog::GetLogOwner() const { return typeid(TPlainViewer); }

void TPlainViewerLog::LogWarning(const QString& ProcName, const QString& MessageStr) {
    TBLBaseLoggingObject::LogWarning(ProcName, MessageStr);
    Echo(ProcName, MessageStr);
}

void TPlainViewerLog::LogWorkflow(const QString& ProcName, const QString& MessageStr) {
    TBLBaseLoggingObject::LogWorkflow(ProcName, MessageStr);
    Echo(ProcName, MessageStr);
}

void TPlainViewerLog::LogError(const QString& ProcName, const QString& MessageStr, bool WithStacktrace) {
    TBLBaseLoggingObject::LogError(ProcName, MessageStr, WithStacktrace);
    Echo(ProcName, MessageStr);
}

void TPlainViewerLog::Echo(const QString& ProcName, const QString& MessageStr) {
    QTextStream(stderr) << "RQCatalog: " << LogClassName(GetLogOwner()) << '.' << ProcName << ": " << MessageStr
                        << Qt::endl;
}

TPlainViewer::TPlainViewer(QWidget* AOwner, int ReadyTimeLimit, const QStringList& ParamStr)
    : TJettyStarterFormBase(AOwner, ReadyTimeLimit, ParamStr) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    resize(1100, 760);
}

// The host's answer is returned unchanged; the browser is touched only when it is true.
bool TPlainViewer::DoNavigate() {
    const bool ready = TJettyStarterFormBase::DoNavigate();
    if (ready)
        NavigateBrowser();
    return ready;
}

void TPlainViewer::NavigateBrowser() {
    const QString url = GetStartURL();
    LogEvent(QStringLiteral("NavigateBrowser"), QStringLiteral("URL = ") + url, false, 0);
    // The engine starts with the first page, so it does not delay the start of Java.
    if (!FBrowser) {
        FBrowser = new QWebEngineView(this);
        layout()->addWidget(FBrowser);
        connect(FBrowser, &QWebEngineView::titleChanged, this, &TPlainViewer::OnTitleChanged);
    }
    // Each call loads the URL again; later calls reuse the view made by the first.
    FBrowser->load(QUrl(url));
}

// Empty until the first navigation has created the view.
QString TPlainViewer::GetBrowserWindowHandle() { return FBrowser ? QString::number(FBrowser->winId()) : QString(); }

void TPlainViewer::OnTitleChanged(const QString& Title) {
    ApplyDocumentTitle(Title);
    // The splash goes once the page shows its own title.
    if (!FLoading && Title != QStringLiteral("about:blank"))
        CloseIntro();
}
