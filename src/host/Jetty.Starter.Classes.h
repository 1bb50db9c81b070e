// Jetty.Starter.Classes.h: TJettyStarterFormBase, the base of the main window. It sorts the command
// line into the Java command line and the start URL (the rules are the value types of
// Jetty.Starter.Params, Jetty.Starter.JavaCommand and Jetty.Starter.StartURL), starts the catalogue's
// Java server, waits until it answers, lets a descendant navigate its browser there, watches the Java
// process and closes with it. Lives on the GUI thread; the supervision of the Java process runs on a
// worker thread that reaches the window only through queued calls. Configuration failures arrive as
// exceptions from ReadConfig.
#pragma once
#include <QDateTime>
#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "forms/EtkForms.h"
#include "platform/ChildProcess.h"
#include "platform/FileLock.h"

#include "host/Jetty.Starter.Intf.h"
#include "host/Jetty.Starter.Params.h"
class TEtkConfigExe;
class TEtkStartBild;
class TWaitForCondition;

enum class TAdminFunction : int { afNone = 0, afDesigns = 1, afTranslations = 2, afPreConvert = 3, afGlobalImageCache = 4 };
// The display mode the configuration asks for when the command line names no browser mode.
enum class TDisplayMode : int { dmWindow = 0, dmFullScreen = 1, dmKiosk = 2 };

// A start task of the start controller, running elsewhere; the window only holds it to wait for it.
using TJettyStartTask = std::shared_future<void>;
// Receives what a readiness probe learnt: info text, HTTP status, error code.
using TUrlAvailableCallback = std::function<void(const QString& Info, int Status, int Error)>;

class TJettyStarterFormBase : public TEtkForm {
    Q_OBJECT
public:
    // ReadyTimeLimit: how many whole seconds the readiness probes may take (the product's 60 unless
    // a test shortens it). ParamStr: the process arguments, program first (empty: this process's).
    explicit TJettyStarterFormBase(QWidget* AOwner = nullptr, int ReadyTimeLimit = DefaultReadyTimeLimit,
                                   const QStringList& ParamStr = {});
    ~TJettyStarterFormBase() override;

    static constexpr int DefaultReadyTimeLimit = 60;
    // The launcher's exit code for a start that failed without a code of its own.
    static constexpr int ExitCodeStartFailed = 1;

    // The process-wide exit code of the launcher (Java's code once it ended; -1 for a refused port).
    static int ExitCode();
    static void SetExitCode(int Value);

    // ---- What the start controller hands over ----
    // Logger access; the controller outlives the window.
    void SetJettyController(IJettyStartController* Value) { FJettyController = Value; }
    // The start tasks the window waits for (WaitForStartTasks), and when the start began.
    void SetStartTasks(std::vector<TJettyStartTask> Tasks, const QDateTime& StartTime);

    // A second instance handed over its arguments (already unpacked): refill the navigation
    // arguments from them and navigate again.
    void WMCopyData(const QString& AUnpackedText);

    // ---- Operations ----
    virtual void DoOnShow();
    virtual bool DoNavigate();
    virtual void NavigateBrowser() = 0;
    virtual QString GetBrowserWindowHandle() { return {}; }
    virtual void LogEvent(const QString& Label, const QString& Text, bool WithStacktrace, TLogEventKind Kind);
    void CloseIntro();
    TEtkConfig* GetEtkConfig() override;
    TBLLPluginManager* GetEtkBLL() override { return FBLL; }

    // Sorts the arguments (TJettyStartParams) into the lists below; a given port that cannot be
    // bound ends the process.
    void ParseCommandLine();
    QString GetParamValue(const QString& Prefix) const;
    QString GetBLKFileName();
    QString GetViewerConfigFileName() const;
    // False when the project file could not be attached (the configuration has shown why).
    bool ReadConfig(const QString& FileName);
    QString GetCustomDir();
    void RenewUserConfigFile();
    QString ReadViewerDesign();
    bool IsThemeDesign(const QString& Design, const QString& CustomDir) const;
    QString GetViewerLanguage();
    QString RemapIfNeeded(const QString& Path);
    // Path as it is on disk, its components matched without regard to case when the exact name is
    // missing (logged); Path itself when nothing matches.
    QString FindIgnoringCase(const QString& Path);
    // The Java lists completed and written out (TJavaCommandLine).
    void CompleteJavaParams();
    QString BuildJavaCommandLine() const;
    static int FindFreePort(int First, int Last, bool OnlyLocal);
    // FindFreePort over the catalogue range, skipping ports another launcher has chosen but its server
    // not yet bound; the chosen port stays marked as ours while this window lives.
    int FindAndReserveFreePort();
    static bool IsPortFree(int Port, bool OnlyLocal);
    QString GetLastErrorText(bool LineBreakFirst) const;
    // The URLs of the catalogue's server (TJettyStartURL) from the window's state.
    QString GetBaseURL() const;
    virtual QString GetStartURL();
    static bool URLAvailable(const QString& URL, const TUrlAvailableCallback& Callback);
    void ApplyDocumentTitle(const QString& Title);
    // The start is over without a final title (an untitled page, a failed page): the caption stops
    // saying that data is loading and shows the program's name until the next title.
    void EndWaitingCaption();
    // Waits for any start task, at most until StartTasksBudget after FStartTime; then forgets them,
    // so later calls return at once.
    void WaitForStartTasks();
    static constexpr std::chrono::milliseconds StartTasksBudget{5000};
    void WaitForFinishViewerAndClose();
    void DoOnCloseQuery(bool& CanClose);
    void LoadWindowPlacement();
    void SaveWindowPlacement();
    static TDisplayMode GetDisplayMode(TEtkConfig& Config);
    static void CenterOnWorkArea(QWidget& Form);

    // What "--help" prints (TJettyStartParams).
    static QString CommandLineHelp();

    // Starts the clock of the elapsed-time prefix of the log lines; the program entry calls it first,
    // so the prefix counts from the program's start, not from the window's construction.
    static void StartElapsedClock();
    // The Java process's pid; 0 before it was started.
    qint64 JavaPid() const;
    // The launcher's exit code for how Java ended: its code, 255 read as the -1 of System.exit(-1),
    // 128 + N for a death by signal N.
    static int LauncherExitCode(const Platform::TExitStatus& Status);

signals:
    // The window accepted its close: the launcher can end.
    void Closed();
    // The configuration has been read and the splash, where there is one, is up.
    void ConfigurationRead();

protected:
    void ApplyShowingType() override;
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

    // A start that cannot go on: the launcher ends non-zero (a code already chosen stays) and the
    // window closes, which ends a Java process already started.
    void FailStart();
    // Waits Duration while the GUI thread keeps processing events; false when the window began
    // closing meanwhile.
    bool WaitProcessingEvents(std::chrono::milliseconds Duration);

    // The Java process, shared with the supervision thread, which may outlive the window.
    struct TJavaProcess {
        std::mutex Lock;  // protects Process between the GUI and the supervision thread
        Platform::TChildProcess Process;
        std::atomic<bool> Supervising{false};  // the supervision thread has not finished
    };
    QStringList FNaviParams;              // navigation arguments for the URL
    std::atomic<bool> FLoading{false};    // the start page is loading
    QPointer<TEtkStartBild> FIntro;       // splash window while shown
    std::shared_ptr<TJavaProcess> FProc;  // null until started; set on the GUI thread only
    QString FCustomDir;
    QString FViewerDesign;
    int FPort = 0;
    std::unique_ptr<Platform::TPortReservation> FPortReservation;
    QString FViewerLang;
    QString FProgramCaption;     // the caption from the project file, shown before the page has a title
    QString FDBLang;
    QString FDocuLang;
    TEtkConfigExe* FEtkConfig = nullptr;  // child QObject
    bool FStartTheme = false;
    QString FExeName;
    QString FSubstDrive;
    QString FEmbeddedWebAppContext;
    TEmbeddedWebAppBrowserMode FEmbeddedWebAppBrowserMode = TEmbeddedWebAppBrowserMode::bmUnknown;
    QString FMultiConfigName;
    TBLLPluginManager* FBLL = nullptr;  // child QObject
    bool FAdminStart = false;
    TAdminFunction FAdminFunction = TAdminFunction::afNone;
    bool FIgnoreShowingType = false;
    bool FPackAndGo = false;
    QStringList FCommandLine;
    QStringList FStartParams;
    QStringList FArgs;
    int FWidth = 0;
    int FHeight = 0;
    QString FBLKName;
    bool FBlkIsChoosed = false;
    bool FExtLinksWithStandard = true;

private:
    bool StartJava(const QString& CmdLine);
    // Arguments the system cannot hand to Java, or a start URL too long for the browser, end the start
    // before Java runs, with one message that names the limit.
    bool StartLimitsKept(const QStringList& Arguments, const Platform::TChildProcessOptions& Options);
    // True once the started Java process has ended.
    bool JavaEnded();
    void ReportJavaEndedBeforeReady();
    // What the supervision does once Java has ended; on its thread, so it reaches no window.
    static void OnJavaEnded(IJettyStartController* Controller, int Code, const Platform::TExitStatus& Status);
    static void WriteLogEvent(IJettyStartController* Controller, const QString& Label, const QString& Text,
                              bool WithStacktrace, TLogEventKind Kind);

    TJettyStartParams FParams;               // the process arguments, program first
    IJettyStartController* FJettyController = nullptr;
    QDateTime FStartTime;
    std::vector<TJettyStartTask> FTasks;     // the controller's; the window only waits for them
    int FReadyTimeLimit = DefaultReadyTimeLimit;
    std::atomic<bool> FClosing{false};       // the window is closing or the application ending
    bool FShown = false;                     // DoOnShow ran for this window
    int FLastError = 0;                      // errno of the failed launch
    QString FJavaLogFile;                    // where Java's output goes; empty when it is not kept
    bool FCommandLineParsed = false;         // ParseCommandLine ran: a hand-over may be applied
    std::optional<QString> FPendingHandOver; // a hand-over that came before that
    QElapsedTimer FJavaStarted;              // since Java's spawn; invalid before
    bool FShowingTypeApplied = false;        // the display mode was applied to this window
};
