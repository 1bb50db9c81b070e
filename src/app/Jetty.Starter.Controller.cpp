#include "app/Jetty.Starter.Controller.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QTextStream>
#include <QThreadPool>
#include <QTimer>
#include <future>
#include <optional>
#include <utility>
#include <vector>

#include "app/KVT.Viewer.Helper.h"
#include "app/RQLogFilesACL.h"
#include "browser/DlgMainEdge.h"
#include "browser/KVT.Edge.Helper.h"
#include "errors/EtkDialogs.h"
#include "errors/_LanguageDLL.h"
#include "host/Jetty.Starter.Classes.h"
#include "host/SingleInstance.h"
#include "platform/DesktopWindow.h"
#include "platform/TerminationRequest.h"

namespace {

// The log-rights repair on the default thread pool; the window waits for its future.
TJettyStartTask StartLogRightsTask() {
    auto task = std::make_shared<std::packaged_task<void()>>([] { CheckAndSetRQLogFilesACL(); });
    TJettyStartTask done = task->get_future().share();
    QThreadPool::globalInstance()->start([task] { (*task)(); });
    return done;
}

// The running window comes to the front when a second start of its catalogue asks for it; a
// maximised or full-screen window keeps its state, a hidden one stays hidden. Desktops let a window
// take the focus from another program only for the user's own action: the second start passes on
// the token its desktop gave it for that action. Gives what failed, empty when nothing did.
QString BringToFront(QWidget& Window, const QString& ActivationToken) {
    Window.setWindowState((Window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    Window.raise();
    const QString platform = QGuiApplication::platformName();
    // Qt's Wayland plugin activates with the token it finds here (xdg-activation) and then clears it.
    if (platform == QStringLiteral("wayland") && !ActivationToken.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", ActivationToken.toUtf8());
    Window.activateWindow();
    if (platform == QStringLiteral("xcb") && Window.isVisible())
        return Platform::ActivateX11Window(static_cast<quint32>(Window.winId()), ActivationToken.toUtf8()).ErrorText;
    return {};
}

}  // namespace

void TStartLogObject::LogWarning(const QString& ProcName, const QString& MessageStr) {
    TBLBaseLoggingObject::LogWarning(ProcName, MessageStr);
    Echo(ProcName, MessageStr);
}

void TStartLogObject::LogWorkflow(const QString& ProcName, const QString& MessageStr) {
    TBLBaseLoggingObject::LogWorkflow(ProcName, MessageStr);
    Echo(ProcName, MessageStr);
}

void TStartLogObject::LogError(const QString& ProcName, const QString& MessageStr, bool WithStacktrace) {
    TBLBaseLoggingObject::LogError(ProcName, MessageStr, WithStacktrace);
    Echo(ProcName, MessageStr);
}

void TStartLogObject::Echo(const QString& ProcName, const QString& MessageStr) const {
    QTextStream(stderr) << "RQCatalog: " << LogClassName(GetLogOwner()) << '.' << ProcName << ": " << MessageStr
                        << Qt::endl;
}

TJettyStarter::TJettyStarter(int ReadyTimeLimit, QStringList ParamStr)
    : FReadyTimeLimit(ReadyTimeLimit),
      FParamStr(std::move(ParamStr)),
      FEngineCheckAnswer(std::make_shared<QPromise<bool>>()),
      FEngineCheck(FEngineCheckAnswer->future()) {}

// The check's worker logs through this object.
TJettyStarter::~TJettyStarter() {
    if (FEngineCheckWorker.joinable())
        FEngineCheckWorker.join();
}

bool TJettyStarter::GetUseEdge() {
    if (!FUseEdge)
        FUseEdge = TEdgeHelper::CanUseEdge(false);
    return FUseEdge;
}

bool TJettyStarter::CanStart() {
    const bool result = GetUseEdge();
    LogWorkflow(QStringLiteral("CanStart"), result ? QStringLiteral("True") : QStringLiteral("False"));
    return result;
}

void TJettyStarter::GetMainForm(TMainFormClass& MainFormClass) {
    MainFormClass = [limit = FReadyTimeLimit, params = FParamStr, check = FEngineCheck] {
        auto window = std::make_unique<TOfflineViewerEdge>(nullptr, limit, params);
        window->SetEngineCheck(check);
        return std::unique_ptr<TJettyStarterFormBase>(std::move(window));
    };
}

void TJettyStarter::StartEngineCheck() {
    if (!FEngineCheckAnswer)
        return;
    FEngineCheckAnswer->start();
    // A thread of its own: the pool's may all be busy with the log-rights repair.
    FEngineCheckWorker = std::thread([this, answer = std::exchange(FEngineCheckAnswer, nullptr)] {
        answer->addResult(CheckEngine());
        answer->finish();
    });
}

bool TJettyStarter::CheckEngine() {
    try {
        if (GetUseEdge())
            LogWorkflow(QStringLiteral("GetMainForm"), QStringLiteral("TOfflineViewerEdge"));
        else
            LogError(QStringLiteral("GetMainForm"), QStringLiteral("Missing Edge Runtime"), true);
        return CanStart();
    } catch (const std::exception& E) {
        LogException(QStringLiteral("CanStart"), E);
    } catch (...) {
        LogError(QStringLiteral("CanStart"), QStringLiteral("unknown exception"), true);
    }
    return false;
}

bool TJettyStarter::EngineCheckFailed() { return !FEngineCheckAnswer && !FEngineCheck.result(); }

// The engine's check and the clean-up of browser data wait for Run: a second start that hands over
// needs neither.
TJettyStartController::TJettyStartController(int ReadyTimeLimit, const QStringList& ParamStr)
    : FStarter(std::make_unique<TJettyStarter>(ReadyTimeLimit, ParamStr)) {}

TJettyStartController::~TJettyStartController() {
    FStarter.reset();
    if (FMainFormClass)
        ClearEdgeDataFolders();
}

const std::type_info& TJettyStartController::GetLogOwner() const {
    if (FMainForm)
        return typeid(*FMainForm);
    return typeid(*this);
}

void TJettyStartController::Run() {
    try {
        QGuiApplication::setApplicationDisplayName(QStringLiteral("Arvelo Ruridad Offline"));
        const bool single = UseSingleInstance();
        if (single) {
            InitSingleInstance(GetSwitchValue(QStringLiteral("AppName:")));
            if (ActivateRunningInstance({}, false)) {
                if (HandOverRejected()) {
                    ShowError(Translate(QStringLiteral("!!Der bereits laufende Ruridad hat die Startparameter nicht angenommen (zu lang oder ungültig).")));
                    TJettyStarterFormBase::SetExitCode(TJettyStarterFormBase::ExitCodeStartFailed);
                }
                return;
            }
        }
        // Held until the window is gone, so that a later start of the same catalogue finds this one.
        std::optional<TSingleInstanceMutex> mutex;
        if (single)
            mutex.emplace();
        FStarter->GetMainForm(FMainFormClass);
        ClearEdgeDataFolders();
        TSingleInstanceListener listener;
        if (single && mutex->Owned()) {
            // A second start hands over its arguments: the window comes to the front and navigates.
            QObject::connect(&listener, &TSingleInstanceListener::BringToFrontRequested, &listener,
                             [this](const QString& ActivationToken) {
                                 LogWorkflow(QStringLiteral("BringToFront"),
                                             ActivationToken.isEmpty() ? QStringLiteral("without activation token")
                                                                       : QStringLiteral("activation token ") + ActivationToken);
                                 if (!FMainForm)
                                     return;
                                 if (const QString failed = BringToFront(*FMainForm, ActivationToken); !failed.isEmpty())
                                     LogWarning(QStringLiteral("BringToFront"), failed);
                             });
            QObject::connect(&listener, &TSingleInstanceListener::HandOverReceived, &listener,
                             [this](const QString& Text) {
                                 if (FMainForm)
                                     FMainForm->WMCopyData(Text);
                             });
            listener.Start();
        }
        RunMainForm();
        if (FStarter->EngineCheckFailed()) {
            // The window has gone and taken Java with it.
            OfferEngineInstallation();
            TJettyStarterFormBase::SetExitCode(TJettyStarterFormBase::ExitCodeStartFailed);
        }
    } catch (const std::exception& E) {
        // Support finds why in the log; the launcher still ends as a failed start.
        LogException(QStringLiteral("Run"), E);
        if (TJettyStarterFormBase::ExitCode() == 0)
            TJettyStarterFormBase::SetExitCode(TJettyStarterFormBase::ExitCodeStartFailed);
    }
}

void TJettyStartController::RunMainForm() {
    const QDateTime startTime = QDateTime::currentDateTime();
    LogWorkflow(QStringLiteral("Run"), QStringLiteral(">"));
    FMainForm = FMainFormClass();
    FMainForm->SetJettyController(this);
    // The splash comes first: the check's engine would compete with it for the processor.
    QObject::connect(FMainForm.get(), &TJettyStarterFormBase::ConfigurationRead, FMainForm.get(),
                     [this] { FStarter->StartEngineCheck(); });
    LogWorkflow(QStringLiteral("Run"), QStringLiteral("Start Thread for CheckAndSetRQLogFilesACL"));
    std::vector<TJettyStartTask> tasks = {StartLogRightsTask()};
    LogWorkflow(QStringLiteral("Run"), QStringLiteral("Thread running"));
    FMainForm->SetStartTasks(std::move(tasks), startTime);
    // A missing "version.txt" or a version too large for a number is as inconsistent as a differing
    // one: the start is refused with the same message, naming the cause, instead of ending silently.
    bool sameVersion = false;
    QString cause;
    try {
        sameVersion = TKVTViewerHelper::CheckSameVersion(QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    } catch (const std::exception& E) {
        LogException(QStringLiteral("Run"), E);
        cause = QString::fromUtf8(E.what());
    }
    if (sameVersion) {
        ShowMainFormUntilClosed();
    } else {
        // A broken environment (a temp folder that is missing, say) fails both checks; the engine's
        // names the cause, and Run shows its message instead of this one.
        FStarter->StartEngineCheck();
        if (!FStarter->EngineCheckFailed()) {
            ShowError(Translate(QStringLiteral("!!Viewer hat einen inkonsistenten Stand")) +
                      (cause.isEmpty() ? QString() : QStringLiteral("\r\n") + cause));
            TJettyStarterFormBase::SetExitCode(TJettyStarterFormBase::ExitCodeStartFailed);
        }
    }
    std::unique_ptr<TJettyStarterFormBase> window = std::move(FMainForm);
    window.reset();
    LogWorkflow(QStringLiteral("Run"), QStringLiteral("<"));
}

void TJettyStartController::ShowMainFormUntilClosed() {
    TJettyStarterFormBase& window = *FMainForm;
    TBLForm::SetMainApplicationHandle(&window);
    // The window ends the event loop once it has closed (also when it is hidden).
    window.setAttribute(Qt::WA_QuitOnClose, false);
    QObject::connect(&window, &TJettyStarterFormBase::Closed, qApp, [] { QApplication::exit(0); });
    // A termination request of the desktop closes the window, which ends Java first.
    Platform::TTerminationRequest termination;
    QObject::connect(&termination, &Platform::TTerminationRequest::Requested, &window, &QWidget::close);
    // Shown from the event loop, so that whatever the start sequence ends can end the loop.
    QTimer::singleShot(0, &window, &QWidget::show);
    QApplication::exec();
    TBLForm::SetMainApplicationHandle(nullptr);
}

void TJettyStartController::OfferEngineInstallation() {
    const QString title = Translate(QStringLiteral("!!Fehler beim Start des Ruridades")) + QStringLiteral("\r\n");
    // Installing helps only when the engine is missing; otherwise the message says what stopped it.
    if (TEdgeHelper::EngineFailure() == TEngineFailure::efFailedToStart) {
        ShowError(title + Translate(QStringLiteral("!!Die Browser-Engine konnte nicht gestartet werden:")) +
                  QStringLiteral("\r\n") + TEdgeHelper::EngineFailureCause());
        return;
    }
    TEdgeHelper::AskAndStartInstall(
        title + Translate(QStringLiteral("!!Zum Start der Anwendung ist die Browser-Engine Qt WebEngine nötig "
                                         "(Debian-Paket libqt6webenginecore6-bin)!")),
        false);
}
