// RQCatalog: program entry of the catalogue launcher.
#include <QApplication>
#include <QFile>
#include <QScopeGuard>
#include <QStringList>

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
#include "platform/ProcessInfo.h"

int main(int argc, char** argv) {
    TJettyStarterFormBase::StartElapsedClock();
    // The whole command line goes to the catalogue, untouched by Qt's option parsing.
    QStringList paramStr;
    for (int i = 0; i < argc; ++i)
        paramStr.append(QFile::decodeName(argv[i]));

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
    TBLApplication app(qtArgc, qtArgs.data());
    TExceptionHandler exceptionHandler;
    QApplication::setApplicationName(QStringLiteral("RQCatalog"));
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
