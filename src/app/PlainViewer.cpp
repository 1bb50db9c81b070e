#include "app/PlainViewer.h"

#include <QTextStream>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineView>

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
    : TJettyStarterFormBase(AOwner, ReadyTimeLimit, ParamStr), FBrowser(new QWebEngineView(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FBrowser);
    resize(1100, 760);
    connect(FBrowser, &QWebEngineView::titleChanged, this, &TPlainViewer::OnTitleChanged);
}

bool TPlainViewer::DoNavigate() {
    const bool ready = TJettyStarterFormBase::DoNavigate();
    if (ready)
        NavigateBrowser();
    return ready;
}

void TPlainViewer::NavigateBrowser() {
    const QString url = GetStartURL();
    LogEvent(QStringLiteral("NavigateBrowser"), QStringLiteral("URL = ") + url, false, 0);
    FBrowser->load(QUrl(url));
}

QString TPlainViewer::GetBrowserWindowHandle() { return QString::number(FBrowser->winId()); }

void TPlainViewer::OnTitleChanged(const QString& Title) {
    ApplyDocumentTitle(Title);
    // The splash goes once the page shows its own title.
    if (!FLoading && Title != QStringLiteral("about:blank"))
        CloseIntro();
}
