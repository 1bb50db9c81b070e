// RQCatalog: program entry of the catalogue launcher.
#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QScopeGuard>
#include <QStringList>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "app/Jetty.Starter.Controller.h"
#include "browser/KVT.Edge.Helper.h"
#include "errors/BLApplication.h"
#include "errors/BLDialogs.h"
#include "errors/BLExceptions.h"
#include "errors/BLQtPresenter.h"
#include "errors/BLTranslateWidgets.h"
#include "errors/EtkDialogs.h"
#include "errors/EtkTypes.h"
#include "host/Jetty.Starter.Classes.h"
#include "host/SingleInstance.h"
#include "platform/InstanceLock.h"
#include "platform/ProcessInfo.h"

namespace {

// The desktop entry the launcher is started from: Wayland compositors match windows to it by this
// application id, X11 desktops by the window class "RQCatalog" (StartupWMClass).
constexpr auto DesktopFileName = "rqcatalog-demo";
constexpr auto IconThemeName = "rqcatalog";

// --help and --version answer on standard output, with or without a display; false when the command
// line asks for neither.
bool AnswerInformationSwitches(const QStringList& ParamStr) {
    QTextStream out(stdout);
    if (ParamStr.mid(1).contains(QStringLiteral("--help"))) {
        out << TJettyStarterFormBase::CommandLineHelp();
        return true;
    }
    if (ParamStr.mid(1).contains(QStringLiteral("--version"))) {
        out << "RQCatalog " << Platform::FileVersionText() << Qt::endl;
        return true;
    }
    return false;
}

// Whether the platform Qt will use draws on a display server (the default one, xcb or wayland)
// rather than off screen.
bool NeedsDisplayServer() {
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (platform.isEmpty())
        return true;
    for (const QString& name : platform.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!name.startsWith(QStringLiteral("xcb")) && !name.startsWith(QStringLiteral("wayland")))
            return false;
    return true;
}

void SayNoDisplay(const QString& Reason) {
    std::fputs(qPrintable(QStringLiteral("RQCatalog: ") + Reason + QLatin1Char('\n')), stderr);
    std::fflush(stderr);
}

// While the application object opens the display, Qt's messages wait here: when it cannot open one,
// Qt aborts with advice about reinstalling that does not apply; the launcher says what is wrong in
// one line instead and ends with 1. Otherwise the messages go on to the usual handler.
struct TDisplayOpening {
    struct TMessage {
        QtMsgType Type;
        QByteArray Category;
        QString Text;
    };
    inline static QList<TMessage> Held;
    inline static QtMessageHandler Previous = nullptr;

    static void Hold(QtMsgType Type, const QMessageLogContext& Context, const QString& Text) {
        if (Type != QtFatalMsg) {
            Held.append({Type, Context.category, Text});
            return;
        }
        const QString cause = Held.isEmpty() ? Text : Held.first().Text;
        SayNoDisplay(QStringLiteral("cannot open the display \"%1\" (%2)").arg(Platform::SessionDisplay(), cause));
        std::_Exit(1);
    }
    TDisplayOpening() { Previous = qInstallMessageHandler(&Hold); }
    ~TDisplayOpening() {
        qInstallMessageHandler(Previous);
        for (const TMessage& message : std::as_const(Held)) {
            const QMessageLogContext context(nullptr, 0, nullptr, message.Category.constData());
            qt_message_output(message.Type, context, message.Text);
        }
        Held.clear();
    }
};

// The icon of every window: the desktop theme's, else our own drawing of it.
QIcon ApplicationIcon() {
    const QIcon themed = QIcon::fromTheme(QLatin1String(IconThemeName));
    if (!themed.pixmap(32).isNull())
        return themed;
    QIcon builtIn;
    for (const char* size : {"32", "128"})
        builtIn.addFile(QStringLiteral(":/splash/images/RQCatalog_%1.png").arg(QLatin1String(size)));
    return builtIn;
}

}  // namespace

int main(int argc, char** argv) {
    TJettyStarterFormBase::StartElapsedClock();
    // The whole command line goes to the catalogue, untouched by Qt's option parsing.
    QStringList paramStr;
    for (int i = 0; i < argc; ++i)
        paramStr.append(QFile::decodeName(argv[i]));
    if (AnswerInformationSwitches(paramStr))
        return 0;
    if (NeedsDisplayServer() && qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        SayNoDisplay(QStringLiteral("no display to show the catalogue on (neither DISPLAY nor WAYLAND_DISPLAY is set)"));
        return 1;
    }

    // Kept for a hand-over before Qt takes it out of the environment.
    OwnActivationToken();

    std::vector<char*> qtArgs{argv[0]};
    // The browser engine refuses to start as root unless its sandbox is switched off; it reads
    // engine switches only after the marker "--webEngineArgs".
    char engineArgs[] = "--webEngineArgs";
    char noSandbox[] = "--no-sandbox";
    if (Platform::IsElevated()) {
        qtArgs.push_back(engineArgs);
        qtArgs.push_back(noSandbox);
    }
    qtArgs.push_back(nullptr);
    int qtArgc = static_cast<int>(qtArgs.size()) - 1;

    TEdgeHelper::ChooseRendering();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    std::optional<TDisplayOpening> displayOpening(std::in_place);
    TBLApplication app(qtArgc, qtArgs.data());
    displayOpening.reset();
    TExceptionHandler exceptionHandler;
    QApplication::setApplicationName(QStringLiteral("RQCatalog"));
    QGuiApplication::setDesktopFileName(QLatin1String(DesktopFileName));
    QApplication::setWindowIcon(ApplicationIcon());
    QApplication::setQuitOnLastWindowClosed(false);  // the launcher decides when to end

    // Messages and the wait for locked files show real dialogs from here on (BL_DIALOGS=auto keeps
    // the headless ones).
    TBLQtPresenter presenter;
    InstallPresenter(&presenter);
    const auto uninstall = qScopeGuard([] { InstallPresenter(nullptr); });  // late messages go headless
    SetOpenFileTimeoutHandler(TimeoutDialogHandler());
    InstallWidgetTranslation();

    // The least system the launcher runs on (it holds the Java process by a process handle).
    if (!Platform::SystemSupportsProcessHandles()) {
        ShowError(QStringLiteral("You need a newer Version of the Linux kernel (5.3 or later)\nto run Orvanta Arvelo"));
        return 0;
    }

    // Unattended runs may shorten how long the launcher waits for the catalogue's server.
    bool limitGiven = false;
    const int readyLimit = qEnvironmentVariableIntValue("BL_SERVER_READY_SECONDS", &limitGiven);
    TEdgeHelper::TryGetLocation();
    {
        TJettyStartController controller(limitGiven ? readyLimit : TJettyStarterFormBase::DefaultReadyTimeLimit,
                                         paramStr);
        controller.Run();
    }
    // The window, freed in Run, settled the exit code (the Java process's); exit statuses are 0..255 on
    // Linux and -1 becomes 255.
    return TJettyStarterFormBase::ExitCode() & 0xFF;
}
