// Jetty.Starter.Controller.h: the start controller. It hands a second start of the same catalogue to
// the running window before anything else, checks beside the start whether the browser engine can
// run, creates the main window, starts the log-rights repair, checks the viewer version and runs the
// event loop until the window closes. GUI thread; Run raises nothing.
#pragma once
#include <QFuture>
#include <QPromise>
#include <QStringList>
#include <functional>
#include <memory>
#include <thread>

#include "host/Jetty.Starter.Intf.h"
#include "logging/BLBaseClasses.h"

class TJettyStarterFormBase;

// Creates the main window.
using TMainFormClass = std::function<std::unique_ptr<TJettyStarterFormBase>()>;

// The log of the start-up classes: each entry also goes to standard error, which the desktop session
// keeps, so that a start can be followed even while the diagnostic log is switched off.
class TStartLogObject : public TBLBaseLoggingObject {
public:
    void LogWarning(const QString& ProcName, const QString& MessageStr) override;
    void LogWorkflow(const QString& ProcName, const QString& MessageStr) override;
    void LogError(const QString& ProcName, const QString& MessageStr, bool WithStacktrace) override;

private:
    void Echo(const QString& ProcName, const QString& MessageStr) const;
};

class TJettyStarter : public TStartLogObject {
public:
    // ReadyTimeLimit and ParamStr go to the main window (see TJettyStarterFormBase).
    TJettyStarter(int ReadyTimeLimit, QStringList ParamStr);
    ~TJettyStarter() override;

    // Only a positive answer is kept, so a missing engine is tested again on the next call.
    bool GetUseEdge();
    bool CanStart();
    // The main window's class. Its browser is created only once the engine's check has passed.
    void GetMainForm(TMainFormClass& MainFormClass);
    // Starts the engine's check (a whole engine in a child process) on a worker, once; it runs beside
    // Java's start. The answer is logged as it comes.
    void StartEngineCheck();
    // Whether the check ran and found that the engine cannot run.
    bool EngineCheckFailed();

private:
    // GetMainForm's log of the check's answer, then CanStart's; on the worker.
    bool CheckEngine();

    bool FUseEdge = false;
    int FReadyTimeLimit;
    QStringList FParamStr;
    std::shared_ptr<QPromise<bool>> FEngineCheckAnswer;  // until the check has been started
    QFuture<bool> FEngineCheck;
    std::thread FEngineCheckWorker;
};

class TJettyStartController : public TStartLogObject, public IJettyStartController {
public:
    TJettyStartController(int ReadyTimeLimit, const QStringList& ParamStr);
    ~TJettyStartController() override;

    void Run();

    // While the main window exists, the controller's entries carry its class name.
    const std::type_info& GetLogOwner() const override;
    TBLBaseLoggingObject& GetLogger() override { return *this; }

private:
    void RunMainForm();
    void ShowMainFormUntilClosed();
    void OfferEngineInstallation();

    std::unique_ptr<TJettyStarter> FStarter;
    TMainFormClass FMainFormClass;
    std::unique_ptr<TJettyStarterFormBase> FMainForm;
};
