/*
 * Starts a Java catalogue server as a child process, polls its start page over loopback until it
 * answers 200, then shows that page in a web view, and ends the event loop with whichever outcome
 * comes first. Start picks the port and context, builds Java's arguments, and starts both the 20
 * ms supervision of Java and the probe loop. Java ending (CheckJava), the user closing the view
 * (eventFilter) and the probe giving up all end through Finish. Finish acts only on its first
 * call, guarded by FFinishing, which the late probe replies also check.
 */
#include "app/InterimLauncher.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpServer>
#include <QTextStream>
#include <QUrl>
#include <QWebEngineView>

#include <chrono>

#include "util/Presenter.h"

namespace {

using namespace std::chrono_literals;

constexpr auto ProbeInterval = 100ms;
constexpr auto ProbeTimeLimit = 61s;          // as long as the real host waits
constexpr auto SupervisionInterval = 20ms;
constexpr int FirstPort = 1030;
constexpr int LastPort = 5000;
// Both codes are 1, so the caller cannot tell a user's close from a failed start by the exit code
// alone.
constexpr int ExitCodeClosedByUser = 1;
constexpr int ExitCodeNotStarted = 1;
// Java codes from 42 upward, when Java exited normally, are reported as an inconsistent viewer
// state before the launcher ends with that code.
constexpr int FirstInconsistentViewerCode = 42;
QString MainClass() { return QStringLiteral("com.brenlow.apps.etk.viewer.FrameworkMain"); }

// Returns the rest of the first argument that starts with Prefix, or empty if none does;
// "embeddedWebAppPort=1031" with that prefix gives "1031".
QString ValueOf(const QStringList& Args, const QString& Prefix) {
    for (const QString& a : Args)
        if (a.startsWith(Prefix))
            return a.mid(Prefix.size());
    return {};
}

// A port counts as free when a loopback listen succeeds. The server closes on return, so another
// process can still take the port before Java binds it.
bool IsPortFree(int Port) {
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost, static_cast<quint16>(Port));
}

// When every port from 1030 to 5000 is taken, Java is still started with 5001.
int FindFreePort() {
    for (int port = FirstPort; port <= LastPort; ++port)
        if (IsPortFree(port))
            return port;
    return LastPort + 1;
}

void Log(const QString& Text) {
    QTextStream(stderr) << "RQCatalog: " << Text << Qt::endl;
}

}  // namespace

TInterimLauncher::TInterimLauncher(const QStringList& Arguments, QObject* AOwner)
    : QObject(AOwner), FArguments(Arguments), FNetwork(new QNetworkAccessManager(this)) {
    // A proxy of the user's environment must never capture loopback requests.
    FNetwork->setProxy(QNetworkProxy::NoProxy);
    FSupervision.setInterval(SupervisionInterval);
    connect(&FSupervision, &QTimer::timeout, this, &TInterimLauncher::CheckJava);
}

TInterimLauncher::~TInterimLauncher() {
    // The browser window goes before the server it shows; Java never outlives us.
    FView.reset();
    FJava.Terminate(ExitCodeClosedByUser);
}

bool TInterimLauncher::Start() {
    FCatalogDir = QCoreApplication::applicationDirPath();
    const QString java = FCatalogDir + QStringLiteral("/jre/bin/java");
    const QString projectFile = FCatalogDir + QStringLiteral("/Etk.blk");

    const QString givenPort = ValueOf(FArguments, QStringLiteral("embeddedWebAppPort="));
    // A given port that is not a number becomes 0 through toInt, and StartUrl then returns an
    // empty address.
    FPort = givenPort.isEmpty() ? FindFreePort() : givenPort.toInt();
    FContext = ValueOf(FArguments, QStringLiteral("embeddedWebAppContext="));
    if (FContext.isEmpty())
        FContext = QStringLiteral("catalogOffline%1").arg(FPort);

    QStringList javaArgs = {QStringLiteral("-Djava.library.path=lib"), QStringLiteral("-classpath"),
                            QStringLiteral("lib/*"), MainClass(), QStringLiteral("-Dbl_forceWebApp=true"),
                            QStringLiteral("-DstartedWithChromium=true"), QStringLiteral("-args"),
                            QStringLiteral("embeddedWebAppBrowserMode=none"),
                            QStringLiteral("embeddedWebAppPort=%1").arg(FPort),
                            QStringLiteral("embeddedWebAppContext=") + FContext,
                            QStringLiteral("openconfig=") + projectFile};
    // Caller arguments are appended after the built ones, leaving out those starting with
    // embeddedWebApp, so port and context reach Java only as set here.
    for (const QString& a : FArguments)
        if (!a.startsWith(QStringLiteral("embeddedWebApp")))
            javaArgs.append(a);

    const Platform::TResult started = FJava.Start(java, javaArgs, FCatalogDir);
    if (!started) {
        PresentMessage(TPresenterKind::pkError, QStringLiteral("Fehler beim Start des Ruridades"),
                       {java, started.ErrorText});
        FExitCode = ExitCodeNotStarted;
        return false;
    }
    Log(QStringLiteral("Java started, pid %1, port %2, context %3").arg(FJava.Pid()).arg(FPort).arg(FContext));
    FSupervision.start();
    FProbeClock.start();
    Probe();
    return true;
}

QString TInterimLauncher::StartUrl() const {
    if (FPort == 0)
        return {};
    QString query;
    for (const QString& a : FArguments) {
        const int eq = a.indexOf(QLatin1Char('='));
        if (eq <= 0 || a.startsWith(QStringLiteral("embeddedWebApp")))
            continue;
        query += a.left(eq + 1) + QString::fromLatin1(QUrl::toPercentEncoding(a.mid(eq + 1), "!$'()*@")) +
                 QLatin1Char('&');
    }
    return QStringLiteral("http://localhost:%1/%2/app?%3forcerestart=true&j2ee_offline_app_id=%2")
        .arg(FPort)
        .arg(FContext, query);
}

void TInterimLauncher::Probe() {
    if (FFinishing)
        return;
    QNetworkRequest request{QUrl(StartUrl())};
    // A hung request is abandoned after 2 s, so finished still arrives and the loop goes on.
    request.setTransferTimeout(2000);
    QNetworkReply* reply = FNetwork->get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        if (FFinishing)
            return;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status == 200) {
            Log(QStringLiteral("server ready after %1 ms").arg(FProbeClock.elapsed()));
            ShowCatalogue();
        } else if (std::chrono::milliseconds(FProbeClock.elapsed()) > ProbeTimeLimit) {
            PresentMessage(TPresenterKind::pkError, QStringLiteral("Ruridad reagiert nicht"));
            FJava.Terminate(ExitCodeNotStarted);
            Finish(ExitCodeNotStarted);
        } else {
            QTimer::singleShot(ProbeInterval, this, &TInterimLauncher::Probe);
        }
    });
}

void TInterimLauncher::ShowCatalogue() {
    // The view has no parent. The destructor drops it before terminating Java.
    FView = std::make_unique<QWebEngineView>();
    FView->setWindowTitle(QStringLiteral("Bitte warten - Daten werden geladen!"));
    FView->resize(1100, 760);
    // Lets eventFilter see the view's close, which ends Java and the launcher.
    FView->installEventFilter(this);
    connect(FView.get(), &QWebEngineView::titleChanged, this, &TInterimLauncher::ApplyDocumentTitle);
    FView->load(QUrl(StartUrl()));
    FView->show();
}

void TInterimLauncher::ApplyDocumentTitle(const QString& Title) {
    // Interim titles of a loading page are its address ("localhost:port/..."): keep waiting.
    if (Title.contains(QStringLiteral("localhost:")))
        FView->setWindowTitle(QStringLiteral("Bitte warten - Daten werden geladen!"));
    else if (Title != QStringLiteral("about:blank"))
        FView->setWindowTitle(Title);
}

// Runs every 20 ms. A Java that is still running, or a launcher already finishing, is left alone.
void TInterimLauncher::CheckJava() {
    const int code = FJava.ExitCode();
    if (code == Platform::StillActive || FFinishing)
        return;
    const Platform::TExitStatus status = FJava.ExitStatus();
    Log(QStringLiteral("Java ended: %1").arg(status.Text()));
    // A death by signal has no exit code; its 128 + signal must not read as an inconsistent viewer.
    if (status.Kind == Platform::TExitKind::ekExited && code >= FirstInconsistentViewerCode)
        PresentMessage(TPresenterKind::pkError,
                       QStringLiteral("Es wurde ein inkonsistenter Viewer-Stand gefunden!\r\nFehlercode: %1").arg(code));
    Finish(code);
}

bool TInterimLauncher::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == FView.get() && Event->type() == QEvent::Close && !FFinishing) {
        FJava.Terminate(ExitCodeClosedByUser);
        // Finishes with whatever exit code Java reports right after the terminate request.
        Finish(FJava.ExitCode());
    }
    return QObject::eventFilter(Watched, Event);
}

void TInterimLauncher::Finish(int Code) {
    if (FFinishing)
        return;
    FFinishing = true;
    FSupervision.stop();
    FExitCode = Code;
    // The view is only hidden here. It is destroyed with the launcher.
    if (FView)
        FView->hide();
    QCoreApplication::exit(Code);
}
