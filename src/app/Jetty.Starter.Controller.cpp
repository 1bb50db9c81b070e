#include "app/Jetty.Starter.Controller.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QThreadPool>
#include <future>
#include <optional>

#include "app/KVT.Viewer.Helper.h"
#include "app/RQLogFilesACL.h"
#include "browser/DlgMainEdge.h"
#include "browser/KVT.Edge.Helper.h"
#include "errors/EtkDialogs.h"
#include "errors/_LanguageDLL.h"
#include "host/Jetty.Starter.Classes.h"
#include "host/SingleInstance.h"

namespace {

// The log-rights repair on the default thread pool; the window waits for its future.
std::shared_future<void> StartLogRightsTask() {
    auto task = std::make_shared<std::packaged_task<void()>>([] { CheckAndSetRQLogFilesACL(); });
    std::shared_future<void> done = task->get_future().share();
    QThreadPool::globalInstance()->start([task] { (*task)(); });
    return done;
}

// The running window comes to the front when a second start of its catalogue asks for it.
void BringToFront(QWidget& Window) {
    Window.showMinimized();
    Window.showNormal();
    Window.raise();
    Window.activateWindow();
}

}  // namespace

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
    if (!GetUseEdge()) {
        LogError(QStringLiteral("GetMainForm"), QStringLiteral("Missing Edge Runtime"), true);
        return;
    }
    MainFormClass = [] { return std::unique_ptr<TJettyStarterFormBase>(new TOfflineViewerEdge()); };
    LogWorkflow(QStringLiteral("GetMainForm"), QStringLiteral("TOfflineViewerEdge"));
}

TJettyStartController::TJettyStartController() : FStarter(std::make_unique<TJettyStarter>()) {
    FStarter->GetMainForm(FMainFormClass);
    ClearEdgeDataFolders();
}

TJettyStartController::~TJettyStartController() {
    FStarter.reset();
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
            if (ActivateRunningInstance({}, false))
                return;
        }
        // Held until the window is gone, so a later start of the same catalogue finds this one.
        std::optional<TSingleInstanceMutex> mutex;
        if (single)
            mutex.emplace();
        if (!FStarter->CanStart()) {
            OfferEngineInstallation();
            return;
        }
        RunMainForm(single);
    } catch (const std::exception& E) {
        // The run ends quietly; support still finds why in the log.
        LogException(QStringLiteral("Run"), E);
    }
}

void TJettyStartController::RunMainForm(bool Single) {
    const QDateTime startTime = QDateTime::currentDateTime();
    LogWorkflow(QStringLiteral("Run"), QStringLiteral(">"));
    FMainForm = FMainFormClass();
    FMainForm->FJettyController = this;
    LogWorkflow(QStringLiteral("Run"), QStringLiteral("Start Thread for CheckAndSetRQLogFilesACL"));
    FMainForm->FTasks = {StartLogRightsTask()};
    LogWorkflow(QStringLiteral("Run"), QStringLiteral("Thread running"));
    FMainForm->FStartTime = startTime;

    TSingleInstanceListener listener;
    if (Single) {
        TJettyStarterFormBase* window = FMainForm.get();
        QObject::connect(&listener, &TSingleInstanceListener::BringToFrontRequested, window,
                         [window] { BringToFront(*window); });
        QObject::connect(&listener, &TSingleInstanceListener::HandOverReceived, window,
                         &TJettyStarterFormBase::WMCopyData);
        listener.Start();
    }

    if (TKVTViewerHelper::CheckSameVersion(QCoreApplication::applicationDirPath() + QLatin1Char('/'))) {
        FMainForm->show();
        QObject::connect(FMainForm.get(), &TJettyStarterFormBase::Closed, qApp, &QCoreApplication::quit);
        QApplication::exec();
    } else {
        ShowError(Translate(QStringLiteral("!!Viewer hat einen inkonsistenten Stand")));
    }
    listener.Stop();
    std::unique_ptr<TJettyStarterFormBase> window = std::move(FMainForm);
    window.reset();
    LogWorkflow(QStringLiteral("Run"), QStringLiteral("<"));
}

void TJettyStartController::OfferEngineInstallation() {
    TEdgeHelper::AskAndStartInstall(
        Translate(QStringLiteral("!!Fehler beim Start des Ruridades")) + QStringLiteral("\n") +
            Translate(QStringLiteral("!!Zum Start der Anwendung ist eine installierte Microsoft Edge WebView-Runtime nötig!")),
        false);
}
