// RQCatalog: program entry of the catalogue launcher.
#include <QApplication>
#include <QScopeGuard>
#include <QStringList>

#include <vector>

#include "app/InterimLauncher.h"
#include "errors/BLApplication.h"
#include "errors/BLDialogs.h"
#include "errors/BLExceptions.h"
#include "errors/BLQtPresenter.h"
#include "errors/BLTranslateWidgets.h"
#include "errors/EtkTypes.h"
#include "platform/ProcessInfo.h"

int main(int argc, char** argv) {
    // Our own arguments go to the catalogue, untouched by Qt's option parsing.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));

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

    TInterimLauncher launcher(arguments);
    if (!launcher.Start())
        return launcher.ExitCode();
    const int code = QApplication::exec();
    // Exit statuses are 0..255 on Linux; -1 becomes 255.
    return code & 0xFF;
}
