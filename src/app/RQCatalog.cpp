// RQCatalog: program entry of the catalogue launcher.
#include <QApplication>
#include <QScopeGuard>
#include <QStringList>
#include <QTimer>

#include <vector>

#include "app/PlainViewer.h"
#include "errors/BLApplication.h"
#include "errors/BLDialogs.h"
#include "errors/BLExceptions.h"
#include "errors/BLQtPresenter.h"
#include "errors/BLTranslateWidgets.h"
#include "errors/EtkTypes.h"
#include "platform/ProcessInfo.h"
#include "platform/TerminationRequest.h"

int main(int argc, char** argv) {
    // The whole command line goes to the catalogue, untouched by Qt's option parsing.
    QStringList paramStr;
    for (int i = 0; i < argc; ++i)
        paramStr.append(QString::fromLocal8Bit(argv[i]));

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

    // Unattended runs may shorten how long the launcher waits for the catalogue's server.
    bool limitGiven = false;
    const int readyLimit = qEnvironmentVariableIntValue("BL_SERVER_READY_SECONDS", &limitGiven);
    TPlainViewerLog log;
    {
        TPlainViewer viewer(nullptr, limitGiven ? readyLimit : TJettyStarterFormBase::DefaultReadyTimeLimit, paramStr);
        viewer.FJettyController = &log;
        TBLForm::SetMainApplicationHandle(&viewer);
        // The window ends the launcher once it has closed (also when it is hidden).
        viewer.setAttribute(Qt::WA_QuitOnClose, false);
        QObject::connect(&viewer, &TJettyStarterFormBase::Closed, &app, [] { QApplication::exit(0); });
        // A termination request of the desktop closes the window, which ends Java first.
        Platform::TTerminationRequest termination;
        QObject::connect(&termination, &Platform::TTerminationRequest::Requested, &viewer, &QWidget::close);
        // Shown from the event loop, so that whatever the start sequence ends can end the loop.
        QTimer::singleShot(0, &viewer, &QWidget::show);
        QApplication::exec();
    }
    // Freeing the window settles the exit code (the Java process's); exit statuses are 0..255 on
    // Linux and -1 becomes 255.
    return TJettyStarterFormBase::ExitCode() & 0xFF;
}
