#include "host/Jetty.Starter.Classes.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHostAddress>
#include <QLocale>
#include <QScopeGuard>
#include <QScreen>
#include <QTcpServer>
#include <QTimer>
#include <QUrl>

#include <condition_variable>
#include <thread>
#include <utility>

#include "config/BLAsync.h"
#include "config/ETKConfigDomXML.h"
#include "config/EtkConfigExe.h"
#include "errors/BLExceptions.h"
#include "errors/BLL_PluginMan.h"
#include "errors/EtkDialogs.h"
#include "errors/EtkTypes.h"
#include "errors/_LanguageDLL.h"
#include "host/Jetty.Starter.Intf.h"
#include "host/Jetty.Starter.JavaCommand.h"
#include "host/Jetty.Starter.StartURL.h"
#include "logging/BLBaseClasses.h"
#include "logging/BLLogging.h"
#include "platform/ChildProcess.h"
#include "platform/FileLookup.h"
#include "platform/Http.h"
#include "platform/ProcessInfo.h"
#include "platform/Registry.h"
#include "splash/ETKStartBild.h"
#include "util/Exception.h"
#include "util/StringList.h"

namespace {

using namespace std::chrono_literals;

// Probing begins at Java's spawn and repeats this often: a refused probe costs well under a
// millisecond, and the page should follow the server's first answer closely.
constexpr auto ProbeInterval = 25ms;
// The readiness limit counts from this long after Java's spawn: a start keeps the time it had when
// probing began only then.
constexpr auto LaunchGrace = 1500ms;
// The longest URL the browser engine navigates to (Chromium's limit).
constexpr qsizetype MaxUrlLength = 2 * 1024 * 1024;
constexpr auto SupervisionSleep = 10ms;
constexpr auto ProbeRequestTimeout = 10s;
constexpr auto SupervisionEndWait = 2s;  // at destruction, for the worker to see a terminated Java
constexpr int ExitCodeTerminated = 1;
constexpr int FirstInconsistentViewerCode = 42;
constexpr int LastInconsistentViewerCode = 127;
constexpr int LastSignal = 64;  // SIGRTMAX on Linux
constexpr int FirstPort = 1030;
constexpr int LastPort = 5000;
// Java's output files kept beside the logs: one per start, so without a bound they would pile up
// while the diagnostic log (and its clean-up) is switched off.
constexpr int JavaLogsKept = 10;
constexpr int JavaLogLinesShown = 10;
constexpr qint64 JavaLogTailBytes = 4096;

std::atomic<int>& ProcessExitCode() {
    static std::atomic<int> code{0};
    return code;
}

// The time since the program started (StartElapsedClock from the program entry; else the first use):
// what every log line of the host shows.
const QElapsedTimer& UnitClock() {
    static const QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return clock;
}

// "s,zzz": seconds within the minute and milliseconds.
QString GetElapsedText() {
    const qint64 ms = UnitClock().elapsed();
    return QString::number((ms / 1000) % 60) + QLatin1Char(',') + QString::number(ms % 1000).rightJustified(3, QLatin1Char('0'));
}

QString ExeDir() { return QCoreApplication::applicationDirPath(); }

bool ContainsEntryWith(const QStringList& List, const QString& Text) {
    return TJettyStartParams::IndexOfContaining(List, Text) >= 0;
}

bool BindLocal(int Port, const QHostAddress& Address, bool MissingAddressIsFree) {
    QTcpServer server;
    if (server.listen(Address, static_cast<quint16>(Port)))
        return true;
    // A machine without IPv6 has no ::1 to take a port on.
    return MissingAddressIsFree && server.serverError() == QAbstractSocket::SocketAddressNotAvailableError;
}

// One worker thread for all probes of a start (a thread per probe cost more than a refused probe
// itself); the GUI thread keeps processing events while it waits for each.
class TProbeWorker {
public:
    TProbeWorker() : FThread([this] { Serve(); }) {}
    ~TProbeWorker() {
        {
            std::lock_guard lock(FLock);
            FStop = true;
        }
        FChanged.notify_all();
        FThread.join();
    }
    TProbeWorker(const TProbeWorker&) = delete;
    TProbeWorker& operator=(const TProbeWorker&) = delete;

    // Runs Work on the worker and returns its result. QCoreApplication::exit ends the processing of
    // events early; the result is waited for either way.
    bool Run(const std::function<bool()>& Work) {
        bool result = false;
        QEventLoop loop;
        {
            std::lock_guard lock(FLock);
            FWork = [&] {
                // Also when Work throws, or the GUI thread would wait for good.
                const auto quit = qScopeGuard([&] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); });
                result = Work();
            };
        }
        FChanged.notify_all();
        loop.exec();
        std::unique_lock lock(FLock);
        FChanged.wait(lock, [this] { return !FWork; });
        return result;
    }

private:
    void Serve() {
        std::unique_lock lock(FLock);
        for (;;) {
            FChanged.wait(lock, [this] { return FStop || FWork; });
            if (FStop)
                return;
            lock.unlock();
            // A thread body: nothing may pass it.
            try {
                FWork();
            } catch (...) {
                ReportCurrentException(false);
            }
            lock.lock();
            FWork = nullptr;
            FChanged.notify_all();
        }
    }

    std::mutex FLock;                  // protects FWork and FStop
    std::condition_variable FChanged;  // FWork or FStop changed
    std::function<void()> FWork;       // the call to make; empty once made
    bool FStop = false;
    std::thread FThread;  // last: starts once the fields it uses exist
};

// What one probe reported, for logging only the changes.
struct TProbeReport {
    QString Info;
    int Status = 0;
    int Error = 0;
    bool operator==(const TProbeReport&) const = default;
};

// Java's output goes beside the launcher's log files: the log folder in use, else the default one,
// else the temporary folder, as the file logger chooses; empty when none can be written.
QString JavaLogFolder() {
    QString folder;
    if (TBLLogController* controller = LogController(); controller && controller->LogConfig())
        folder = controller->LogConfig()->GetLogFolder();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = TBLLoggingHelper::DefaultLogFolder();
    if (TBLFileLogger::IsFolderWritable(folder))
        return folder;
    try {
        return TBLFileLogger::TempFolder();
    } catch (const std::exception&) {
        return {};
    }
}

// The output files of earlier starts go as the logs go: after the days the log settings keep, and
// beyond the newest few. A file whose Java still runs (another launcher's) stays.
void RemoveOldJavaLogs(const QString& Folder) {
    QFileInfoList files = QDir(Folder).entryInfoList({QStringLiteral("java-*.log")}, QDir::Files | QDir::Hidden,
                                                     QDir::Time);
    int keepDays = 0;
    if (TBLLogController* controller = LogController(); controller && controller->LogConfig()) {
        const TBLLogProps props = controller->LogConfig()->GetLogProps();
        keepDays = props.AutoClear ? props.KeepDays : 0;
    }
    const QDateTime now = QDateTime::currentDateTime();
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QFileInfo& file = files.at(i);
        bool ok = false;
        const qint64 pid = file.completeBaseName().mid(5).toLongLong(&ok);
        if (ok && Platform::IsProcessAlive(pid))
            continue;
        const bool tooOld = keepDays > 0 && file.lastModified().daysTo(now) >= keepDays;
        // The new start adds one.
        if (tooOld || i >= JavaLogsKept - 1)
            QFile::remove(file.absoluteFilePath());
    }
}

// The last lines Java wrote, for a message.
QString LastLines(const QString& FileName) {
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const qint64 size = file.size();
    if (size > JavaLogTailBytes)
        file.seek(size - JavaLogTailBytes);
    QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (size > JavaLogTailBytes && !lines.isEmpty())
        lines.removeFirst();  // cut somewhere inside
    for (QString& line : lines)
        line = line.trimmed();
    lines.removeAll(QString());
    return lines.mid(std::max<qsizetype>(0, lines.size() - JavaLogLinesShown)).join(QStringLiteral("\r\n"));
}

}  // namespace

TJettyStarterFormBase::TJettyStarterFormBase(QWidget* AOwner, int ReadyTimeLimit, const QStringList& ParamStr)
    : TEtkForm(AOwner),
      FParams(ParamStr.isEmpty() ? QCoreApplication::arguments() : ParamStr),
      FReadyTimeLimit(ReadyTimeLimit) {
    UnitClock();
    FMultiConfigName = GetParamValue(QStringLiteral("variant="));
    FBLL = new TBLLPluginManager(this);
    FBLL->SetFileName(QStringLiteral("RQCatalog_"));
    SetPluginManager(FBLL);
    // A normal application window with minimise and maximise buttons, not the dialog its form base is
    // (a dialog is typed so and made transient for an invisible leader window, and has no task-bar
    // entry of its own on some desktops).
    setWindowFlags(Qt::Window);
}

TJettyStarterFormBase::~TJettyStarterFormBase() {
    // A failed write of the placement must not leave a destructor.
    try {
        SaveWindowPlacement();
    } catch (const std::exception& e) {
        LogEvent(QStringLiteral("SaveWindowPlacement"), QString::fromUtf8(e.what()), false, TLogEventKind::lkError);
    }
    FClosing = true;
    if (FProc) {
        {
            std::lock_guard lock(FProc->Lock);
            FProc->Process.Terminate(ExitCodeTerminated);
        }
        // The supervision reads the terminated process's code within a few milliseconds; give it
        // the time, so the launcher ends with that code.
        QDeadlineTimer deadline(SupervisionEndWait);
        while (FProc->Supervising && !deadline.hasExpired())
            std::this_thread::sleep_for(SupervisionSleep);
    }
    if (FBLL)
        SetPluginManager(nullptr);
}

int TJettyStarterFormBase::ExitCode() { return ProcessExitCode().load(); }
void TJettyStarterFormBase::SetExitCode(int Value) { ProcessExitCode().store(Value); }

TEtkConfig* TJettyStarterFormBase::GetEtkConfig() { return FEtkConfig; }

qint64 TJettyStarterFormBase::JavaPid() const {
    if (!FProc)
        return 0;
    std::lock_guard lock(FProc->Lock);
    return FProc->Process.Pid();
}

// ---- Logging ----

void TJettyStarterFormBase::StartElapsedClock() { UnitClock(); }

void TJettyStarterFormBase::LogEvent(const QString& Label, const QString& Text, bool WithStacktrace, TLogEventKind Kind) {
    WriteLogEvent(FJettyController, Label, Text, WithStacktrace, Kind);
}

void TJettyStarterFormBase::WriteLogEvent(IJettyStartController* Controller, const QString& Label, const QString& Text,
                                          bool WithStacktrace, TLogEventKind Kind) {
    const QString line = QStringLiteral("(%1) %2").arg(GetElapsedText(), Text);
    if (Controller) {
        TBLBaseLoggingObject& logger = Controller->GetLogger();
        switch (Kind) {
            case TLogEventKind::lkWorkflow: logger.LogWorkflow(Label, line); break;
            case TLogEventKind::lkWarning: logger.LogWarning(Label, line); break;
            case TLogEventKind::lkError: logger.LogError(Label, line, WithStacktrace); break;
        }
        return;
    }
    AddToLog(static_cast<TMessageLogType>(Kind), TLogChannel::lcApplication, QString(), WithStacktrace,
             QStringLiteral("%1: %2").arg(Label, line));
}

// ---- Command line ----

QString TJettyStarterFormBase::CommandLineHelp() { return TJettyStartParams::CommandLineHelp(); }

QString TJettyStarterFormBase::GetParamValue(const QString& Prefix) const { return FParams.GetParamValue(Prefix); }

QString TJettyStarterFormBase::GetViewerConfigFileName() const { return FParams.GetViewerConfigFileName(); }

void TJettyStarterFormBase::ParseCommandLine() {
    const TJettyCommandLine parsed = FParams.ParseCommandLine();
    FCommandLine = parsed.CommandLine;
    FStartParams = parsed.StartParams;
    FArgs = parsed.Args;
    FNaviParams = parsed.NaviParams;
    FWidth = parsed.Width;
    FHeight = parsed.Height;
    if (parsed.BrowserMode)
        FEmbeddedWebAppBrowserMode = *parsed.BrowserMode;
    if (parsed.Context)
        FEmbeddedWebAppContext = *parsed.Context;
    if (parsed.Port) {
        const int port = parsed.Port->toInt();
        if (port > 0 && port < 65536 && IsPortFree(port, true)) {
            FPort = port;
        } else {
            // The value as given: "abc" was reported as port 0.
            ShowError(TranslateText(QStringLiteral("!!Der übergebene Port %d ist belegt oder ungültig"))
                          .replace(QStringLiteral("%d"), *parsed.Port));
            SetExitCode(-1);
            // The process ends here: no Java has been started.
            FClosing = true;
            QCoreApplication::exit(-1);
            return;
        }
    }
    FCommandLineParsed = true;
    if (FPendingHandOver)
        WMCopyData(*std::exchange(FPendingHandOver, std::nullopt));
}


// ---- Project file and configuration ----

QString TJettyStarterFormBase::GetBLKFileName() {
    QString result = FindIgnoringCase(ExeDir() + QStringLiteral("/Etk.blk"));
    if (!FArgs.isEmpty()) {
        const QString first = TJettyStartParams::DecodeArgument(FArgs.first());
        if (QFileInfo(first).isFile())
            return first;
    }
    QString named;  // a project file the command line names
    for (const QString& a : std::as_const(FArgs)) {
        if (a.startsWith(QStringLiteral("openconfig=")) || a.startsWith(QStringLiteral("blk="))) {
            result = TJettyStartParams::DecodeArgument(a.mid(a.indexOf(QLatin1Char('=')) + 1).trimmed());
            named = result;
            break;
        }
    }
    if (QFileInfo(result).isFile())
        return result;
    const QString viewerConfig = GetViewerConfigFileName();
    if (!viewerConfig.isEmpty()) {
        TEtkConfigXML store;
        store.SetFileName(viewerConfig);
        result = store.ReadString(QStringLiteral("zrmsettings\\base\\blkPath"), QString());
    }
    if (!QFileInfo(result).isFile() && FPackAndGo) {
        for (const QString& a : std::as_const(FArgs))
            if (a.endsWith(QStringLiteral(".blk"), Qt::CaseInsensitive)) {
                result = a;
                break;
            }
    }
    if (!QFileInfo(result).isFile()) {
        QString language = QLocale::system().name().left(2).toUpper();
        if (TEtkConfig::GetIndexBySprachKrz(language) < 0)
            language = QStringLiteral("EN");
        const QString filter =
            Translate(QStringLiteral("!!Orvanta Arvelo Ruridad (*.blk)|*.blk|Alle Dateien (*.*)|*.*"), language);
        QString chosen = QStringLiteral("Etk.blk");
        // A named file that is missing is named in the dialog, which otherwise would not say why it asks.
        const QString title =
            named.isEmpty() || QFileInfo(named).isFile() ? QString()
                                                         : TranslateText(QStringLiteral("!!Datei nicht gefunden:")) + QLatin1Char(' ') + named;
        if (OpenFileDialog(this, QStringLiteral("blk"), filter, chosen, title, ExeDir())) {
            FBlkIsChoosed = true;
            result = chosen;
        } else {
            FClosing = true;
            QCoreApplication::exit(ExitCode());
        }
    }
    return result;
}

bool TJettyStarterFormBase::ReadConfig(const QString& FileName) {
    LogEvent(QStringLiteral("ReadConfig"), FileName, false, TLogEventKind::lkWorkflow);
    LoadWindowPlacement();
    delete FEtkConfig;
    FEtkConfig = new TEtkConfigExe(this);
    struct TFinally {
        TJettyStarterFormBase* Self;
        const QString& Name;
        ~TFinally() { Self->LogEvent(QStringLiteral("ReadConfig Finish"), Name, false, TLogEventKind::lkWorkflow); }
    } finish{this, FileName};
    FEtkConfig->SetRodUviIstRunning(false);
    // A project file that cannot be read has been reported by the configuration; a name it refuses
    // (one with "?", which Windows never allows) is reported here, with the name. Nothing can start.
    bool attached = false;
    try {
        attached = FEtkConfig->SetMainConfigFile(FileName, false);
    } catch (const std::exception& E) {
        const QString text = QString::fromUtf8(E.what());
        LogEvent(QStringLiteral("ReadConfig"), text, false, TLogEventKind::lkError);
        ShowError(text + QStringLiteral("\r\n") + FileName);
    }
    if (!attached)
        return false;
    if (!FEtkConfig->InitUserConfigFile(true))
        RenewUserConfigFile();
    FCustomDir = GetCustomDir();
    FViewerDesign = ReadViewerDesign();
    FStartTheme = IsThemeDesign(FViewerDesign, FCustomDir);
    FViewerLang = GetViewerLanguage();
    SetLanguage(FViewerLang);
    FDBLang = FEtkConfig->GetActDatabaseSprache();
    FDocuLang = FEtkConfig->GetActDokuSprache();
    FEtkConfig->ApplyIcon();
    FAdminFunction = TAdminFunction::afNone;
    if (FAdminStart) {
        SetCaption(QString());
        if (ContainsEntryWith(FCommandLine, QStringLiteral("customtranslationsandhelp=true")))
            FAdminFunction = TAdminFunction::afTranslations;
        else if (ContainsEntryWith(FCommandLine, QStringLiteral("customizing=true")))
            FAdminFunction = TAdminFunction::afDesigns;
        else if (ContainsEntryWith(FCommandLine, QStringLiteral("forcePreConvert=")))
            FAdminFunction = ContainsEntryWith(FCommandLine, QStringLiteral("forcePreConvert=autoClose"))
                                 ? TAdminFunction::afPreConvert
                                 : TAdminFunction::afGlobalImageCache;
    } else {
        TEtkMultiSprache progName;
        FEtkConfig->ReadMultiSprache(QStringLiteral("VIEWER\\ProgName"), progName);
        FProgramCaption = progName.GetText(FViewerLang.toUpper());
        SetCaption(FProgramCaption);
        if (!FPackAndGo) {
            FIntro = new TEtkStartBild(this);
            FIntro->setWindowFlag(Qt::WindowStaysOnTopHint);
            FIntro->show();
        }
    }
    FExtLinksWithStandard = FEtkConfig->ReadBool(QStringLiteral("VIEWER\\OpenExtLinksStandard"), true);
    QCoreApplication::processEvents();
    emit ConfigurationRead();
    return true;
}

// An unreadable per-user file gave its parse message at every start, for good: it is kept beside as
// "<name>.broken-<date>" and made anew from the project file, as on first use, so the message comes
// once.
void TJettyStarterFormBase::RenewUserConfigFile() {
    const QString userFile = FEtkConfig->MakeUserCfg(FEtkConfig->GetMainConfigFile(), false);
    if (!QFileInfo(userFile).isFile())
        return;
    const QString kept =
        userFile + QStringLiteral(".broken-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    if (!QFile::rename(userFile, kept)) {
        LogEvent(QStringLiteral("ReadConfig"), QStringLiteral("unreadable user file not renamed: ") + userFile, false, TLogEventKind::lkError);
        return;
    }
    const bool renewed = FEtkConfig->InitUserConfigFile(true);
    LogEvent(QStringLiteral("ReadConfig"),
             QStringLiteral("unreadable user file kept as ") + kept + (renewed ? QStringLiteral(", made anew") : QStringLiteral(", not made anew")),
             false, renewed ? TLogEventKind::lkWarning : TLogEventKind::lkError);
}

QString TJettyStarterFormBase::GetCustomDir() {
    QString result = FEtkConfig ? FEtkConfig->ReadFileName(QStringLiteral("VIEWER\\GlobalCustomDir"), QString()) : QString();
    if (result.isEmpty())
        result = FindIgnoringCase(ExeDir() + QStringLiteral("/custom"));
    return FParams.GetCustomPath().value_or(result);
}

QString TJettyStarterFormBase::ReadViewerDesign() {
    const QString previous = FEtkConfig->MultiConfigNameRead();
    FEtkConfig->SetMultiConfigNameRead(FMultiConfigName);
    struct TRestore {
        TEtkConfig* Config;
        QString Name;
        ~TRestore() { Config->SetMultiConfigNameRead(Name); }
    } restore{FEtkConfig, previous};
    return FEtkConfig->ReadString(QStringLiteral("VIEWER\\Optic\\Design"), QStringLiteral("Flat"));
}

bool TJettyStarterFormBase::IsThemeDesign(const QString& Design, const QString& CustomDir) const {
    if (Design == QStringLiteral("Material"))
        return true;
    for (const char* builtIn : {"Automatic", "Automatic2017", "BrenlowBase", "Flat"})
        if (Design == QLatin1String(builtIn))
            return false;
    // The theme folder is found whatever the case of its name.
    const Platform::TPathLookup found = Platform::FindPathIgnoringCase(CustomDir + QStringLiteral("/themes/") + Design);
    return found && QFileInfo(found.Path).isDir();
}

QString TJettyStarterFormBase::GetViewerLanguage() {
    QString result = FEtkConfig ? FEtkConfig->GetActViewerSprache() : FViewerLang;
    int i = TJettyStartParams::IndexOfContaining(FCommandLine, QStringLiteral("language="));
    if (i >= 0)
        return FCommandLine.at(i).mid(9, 2);
    i = TJettyStartParams::IndexOfContaining(FCommandLine, QStringLiteral("locale="));
    if (i >= 0)
        return FCommandLine.at(i).mid(7, 2);
    return result;
}

// Windows finds the catalogue's files whatever the case of their names; so does the launcher, exact
// name first, and it says when the case differed.
QString TJettyStarterFormBase::FindIgnoringCase(const QString& Path) {
    const Platform::TPathLookup found = Platform::FindPathIgnoringCase(Path);
    if (!found)
        return Path;
    if (found.CaseDiffered)
        LogEvent(QStringLiteral("FindIgnoringCase"), QStringLiteral("\"%1\" found as \"%2\"").arg(Path, found.Path), false, TLogEventKind::lkWarning);
    return found.Path;
}

// File names on Linux are UTF-8, so every path can be written and no drive is ever mapped:
// FSubstDrive stays empty and the path is used as it stands.
QString TJettyStarterFormBase::RemapIfNeeded(const QString& Path) { return Path; }

void TJettyStarterFormBase::CompleteJavaParams() {
    TJavaStartFacts facts;
    facts.ExeDir = ExeDir();
    facts.BLKName = FBLKName;
    facts.BlkIsChoosed = FBlkIsChoosed;
    facts.CustomDir = FCustomDir;
    facts.ViewerConfigFileName = GetViewerConfigFileName();
    facts.AdminStart = FAdminStart;
    facts.PackAndGo = FPackAndGo;
    facts.Java64Bit = TJavaCommandLine::IsJava64Bit(FExeName);
    facts.PhysicalBytes = Platform::PhysicalMemorySize();
    facts.ConfiguredHeapMB = FEtkConfig ? FEtkConfig->ReadInteger(QStringLiteral("VIEWER\\MaxHeapSize"), 0) : 0;
    facts.GivenPort = GetParamValue(QStringLiteral("embeddedWebAppPort="));
    TJavaCommandLine java;
    java.StartParams = FStartParams;
    java.Args = FArgs;
    java.Port = FPort;
    java.Context = FEmbeddedWebAppContext;
    java.Complete(facts, [this] { return FindAndReserveFreePort(); });
    FStartParams = java.StartParams;
    FArgs = java.Args;
    FPort = java.Port;
    FEmbeddedWebAppContext = java.Context;
}

QString TJettyStarterFormBase::BuildJavaCommandLine() const {
    TJavaCommandLine java;
    java.StartParams = FStartParams;
    java.Args = FArgs;
    return java.Build();
}

// A port counts as free only when it can be bound on both loopback addresses: a server on ::1 alone
// would otherwise answer "localhost" requests that were meant for ours.
bool TJettyStarterFormBase::IsPortFree(int Port, bool OnlyLocal) {
    if (Port <= 0 || Port > 65535)
        return false;
    if (!OnlyLocal)
        return BindLocal(Port, QHostAddress(QHostAddress::Any), false);
    return BindLocal(Port, QHostAddress(QHostAddress::LocalHost), false) &&
           BindLocal(Port, QHostAddress(QHostAddress::LocalHostIPv6), true);
}

int TJettyStarterFormBase::FindFreePort(int First, int Last, bool OnlyLocal) {
    for (int port = First; port <= Last; ++port)
        if (IsPortFree(port, OnlyLocal))
            return port;
    return Last + 1;
}

int TJettyStarterFormBase::FindAndReserveFreePort() {
    for (int from = FirstPort;;) {
        const int port = FindFreePort(from, LastPort, true);
        if (port > LastPort)
            return port;
        auto reservation = std::make_unique<Platform::TPortReservation>(port);
        if (reservation->Available()) {
            FPortReservation = std::move(reservation);
            return port;
        }
        from = port + 1;
    }
}

// ---- Launch ----

bool TJettyStarterFormBase::StartJava(const QString& CmdLine) {
    LogEvent(QStringLiteral("DoOnShow"), QStringLiteral("Startparams: ") + CmdLine, false, TLogEventKind::lkWorkflow);
    if (Platform::IsElevated())
        LogEvent(QStringLiteral("DoOnShow"), QStringLiteral("elevated start (verb \"runas\" has no meaning here)"), false, TLogEventKind::lkWorkflow);
    auto java = std::make_shared<TJavaProcess>();
    // Started from the GUI thread, which lives as long as the launcher: the kernel's parent-death
    // signal belongs to the thread that forked, so a worker thread would take Java with it.
    Platform::TChildProcessOptions options;
    options.Hidden = true;
    options.OwnProcessGroup = true;
    options.EndWithParent = true;
    // A Java started in a locale that is not UTF-8 (LC_ALL=POSIX) cannot open the paths of a catalogue
    // folder with non-ASCII letters and does not even find its main class: it gets a UTF-8 locale.
    if (!Platform::LocaleIsUtf8()) {
        options.Environment = {QStringLiteral("LC_ALL=C.UTF-8")};
        LogEvent(QStringLiteral("DoOnShow"), QStringLiteral("Java gets LC_ALL=C.UTF-8 (the locale here is not UTF-8)"), false, TLogEventKind::lkWorkflow);
    }
    const QStringList arguments = TJettyStartParams::SplitParameters(CmdLine);
    if (!StartLimitsKept(arguments, options))
        return false;
    // Java's output is kept, so that a Java that fails can say why; the file gets Java's pid once known.
    const QString logFolder = JavaLogFolder();
    if (!logFolder.isEmpty()) {
        RemoveOldJavaLogs(logFolder);
        options.OutputFile = logFolder + QStringLiteral("/java-starting-") + QString::number(Platform::CurrentProcessId()) +
                             QStringLiteral(".log");
        QFile::remove(options.OutputFile);  // left by a launcher that died while starting
    }
    const Platform::TResult started = java->Process.Start(FExeName, arguments, ExeDir(), options);
    if (!options.OutputFile.isEmpty()) {
        if (!java->Process.OutputStatus()) {
            LogEvent(QStringLiteral("DoOnShow"), QStringLiteral("Java output is not kept: ") + java->Process.OutputStatus().ErrorText,
                     false, TLogEventKind::lkWarning);
        } else if (started) {
            const QString named = logFolder + QStringLiteral("/java-") + QString::number(java->Process.Pid()) + QStringLiteral(".log");
            QFile::remove(named);  // of an earlier process with the same pid
            if (QFile::rename(options.OutputFile, named))
                FJavaLogFile = named;
            else
                FJavaLogFile = options.OutputFile;
            LogEvent(QStringLiteral("DoOnShow"), QStringLiteral("Java output: ") + FJavaLogFile, false, TLogEventKind::lkWorkflow);
        } else {
            QFile::remove(options.OutputFile);
        }
    }
    if (!started) {
        FLastError = started.ErrorCode;
        // The details name the program that could not be started.
        ShowMessageWithDetails(TranslateText(QStringLiteral("!!Fehler beim Start des Ruridades")),
                               GetLastErrorText(false) + QStringLiteral("\r\n") + FExeName);
        FailStart();
        return false;
    }
    FProc = std::move(java);
    return true;
}

bool TJettyStarterFormBase::StartLimitsKept(const QStringList& Arguments, const Platform::TChildProcessOptions& Options) {
    QString problem;
    if (const Platform::TResult fits = Platform::TChildProcess::CommandLineFits(FExeName, Arguments, Options); !fits) {
        problem = fits.ErrorText;
    } else if (const qsizetype length = QUrl(GetStartURL(), QUrl::TolerantMode).toEncoded().size(); length > MaxUrlLength) {
        problem = QStringLiteral("the start URL has %1 characters, the browser takes at most %2")
                      .arg(QString::number(length), QString::number(MaxUrlLength));
    }
    if (problem.isEmpty())
        return true;
    LogEvent(QStringLiteral("DoOnShow"), problem, false, TLogEventKind::lkError);
    ShowError(TranslateText(QStringLiteral("!!Die Startparameter sind zu lang für den Start des Ruridades.")) +
              QStringLiteral("\r\n") + problem);
    FailStart();
    return false;
}

QString TJettyStarterFormBase::GetLastErrorText(bool LineBreakFirst) const {
    const int code = FLastError;
    if (code == 0)
        return {};
    QString result;
    const QString text = Platform::LastErrorText(code);
    if (!text.isEmpty())
        result = (LineBreakFirst ? QStringLiteral("\r\n") : QString()) + QStringLiteral("Message: ") + text + QStringLiteral(", ");
    return result + QStringLiteral("ErrorCode = 0x") + QStringLiteral("%1").arg(static_cast<uint>(code), 8, 16, QLatin1Char('0')).toUpper();
}

// ---- URLs and readiness ----

QString TJettyStarterFormBase::GetBaseURL() const {
    TJettyStartURL url;
    url.Port = FPort;
    url.Context = FEmbeddedWebAppContext;
    return url.GetBaseURL();
}

QString TJettyStarterFormBase::GetStartURL() {
    TJettyStartURL url;
    url.Port = FPort;
    url.Context = FEmbeddedWebAppContext;
    url.Args = FArgs;
    url.NaviParams = FNaviParams;
    url.AdminStart = FAdminStart;
    url.PackAndGo = FPackAndGo;
    url.ViewerLanguage = [this] { return GetViewerLanguage(); };
    url.DBLang = FDBLang;
    url.DocuLang = FDocuLang;
    url.ViewerDesign = FViewerDesign;
    url.StartTheme = FStartTheme;
    url.WindowId = winId();
    url.SubstDrive = FSubstDrive;
    url.ExeDir = ExeDir();
    return url.GetStartURL();
}

bool TJettyStarterFormBase::URLAvailable(const QString& URL, const TUrlAvailableCallback& Callback) {
    // Navigation arguments stand raw in the URL; their blanks and quotes are escaped as the browser
    // escapes them, or the server refuses the request.
    const Platform::THttpResult probe = Platform::HttpProbe(QUrl(URL, QUrl::TolerantMode), ProbeRequestTimeout);
    if (probe.ErrorCode == 0) {
        if (Callback)
            Callback(QStringLiteral("HttpQueryInfo"), probe.Status, 0);
        return probe.Status == 200;
    }
    if (probe.Status != 0) {
        // The server answered with a redirect whose header the probe cannot take (curl refuses a header
        // line beyond 100 KB, which long arguments reach): the server is ready, and the browser follows
        // such a redirect. A healthy Java looked dead here.
        if (Callback)
            Callback(QStringLiteral("HttpQueryInfo"), probe.Status, probe.ErrorCode);
        return true;
    }
    if (Callback)
        Callback(probe.ErrorText, 0, probe.ErrorCode);
    return false;
}

bool TJettyStarterFormBase::WaitProcessingEvents(std::chrono::milliseconds Duration) {
    QEventLoop loop;
    QTimer::singleShot(Duration, &loop, &QEventLoop::quit);
    loop.exec();
    return !FClosing;
}

// The probes run on one worker while the GUI thread keeps painting the splash. Forty probes a second
// would flood the log: the first answer is logged, then each change, and always the success.
bool TJettyStarterFormBase::DoNavigate() {
    FLoading = true;
    LogEvent(QStringLiteral("DoNavigate"), QStringLiteral("URL = ") + GetStartURL(), false, TLogEventKind::lkWorkflow);
    QElapsedTimer start = FJavaStarted;
    std::chrono::milliseconds grace = LaunchGrace;
    if (!start.isValid()) {
        // No Java of ours was spawned (a descendant or a test probes a server of its own).
        start.start();
        grace = 0ms;
    }
    TProbeWorker worker;
    std::optional<TProbeReport> logged;
    bool available = false;
    do {
        // A Java that has ended will never answer: no reason to wait out the time limit.
        if (JavaEnded()) {
            LogEvent(QStringLiteral("DoNavigate"), QStringLiteral("Java ended before its server answered"), false, TLogEventKind::lkWarning);
            return false;
        }
        const QString url = GetStartURL();
        std::optional<TProbeReport> report;
        available = worker.Run([&report, url] {
            return URLAvailable(url, [&report](const QString& Info, int Status, int Error) { report = TProbeReport{Info, Status, Error}; });
        });
        if (report && (available || report != logged)) {
            LogEvent(QStringLiteral("DoNavigate"),
                     QStringLiteral("URLAvailable: info = \"%1\", status = \"%2\", error = \"%3\"")
                         .arg(report->Info, QString::number(report->Status), QString::number(report->Error)),
                     false, TLogEventKind::lkWorkflow);
            logged = report;
        }
        if (FClosing || (!available && !WaitProcessingEvents(ProbeInterval)))
            return false;
    } while (!available && (start.elapsed() - grace.count()) / 1000 <= FReadyTimeLimit);
    if (!available)
        LogEvent(QStringLiteral("DoNavigate"), QStringLiteral("jetty Webserver ist nicht bereit"), false, TLogEventKind::lkWarning);
    return available;
}

void TJettyStarterFormBase::ApplyDocumentTitle(const QString& Title) {
    FLoading = Title.contains(QStringLiteral("localhost:"));
    if (FLoading) {
        SetCaption(TranslateText(QStringLiteral("!!Bitte warten - Daten werden geladen!")));
    } else if (Title != QStringLiteral("about:blank")) {
        // The platform adds the application's name to captions unless it is the caption itself.
        QGuiApplication::setApplicationDisplayName(Title);
        SetCaption(Title);
    }
}

void TJettyStarterFormBase::EndWaitingCaption() {
    if (FLoading)
        SetCaption(FProgramCaption);
}

void TJettyStarterFormBase::SetStartTasks(std::vector<TJettyStartTask> Tasks, const QDateTime& StartTime) {
    FTasks = std::move(Tasks);
    FStartTime = StartTime;
}

void TJettyStarterFormBase::WaitForStartTasks() {
    if (FTasks.empty())
        return;
    // The start tasks get what is left of five seconds after the start, at least a moment.
    const qint64 elapsed = FStartTime.isValid() ? FStartTime.msecsTo(QDateTime::currentDateTime()) : 0;
    const auto limit = std::chrono::milliseconds(std::max<qint64>(10, StartTasksBudget.count() - elapsed));
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const auto anyDone = [this] {
        return std::any_of(FTasks.begin(), FTasks.end(), [](const TJettyStartTask& Task) {
            return Task.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
        });
    };
    bool done = anyDone();
    while (!done && std::chrono::steady_clock::now() < deadline) {
        FTasks.front().wait_for(std::min(std::chrono::milliseconds(10),
                                         std::chrono::duration_cast<std::chrono::milliseconds>(
                                             deadline - std::chrono::steady_clock::now())));
        done = anyDone();
    }
    if (!done)
        LogEvent(QStringLiteral("Run"), TranslateText(QStringLiteral("!!Zeitüberschreitung beim Setzen der Ordnerberechtigungen")),
                 false, TLogEventKind::lkWorkflow);
    FTasks.clear();
}

void TJettyStarterFormBase::WMCopyData(const QString& AUnpackedText) {
    // Before the command line is parsed, the hand-over (already answered as accepted) would be
    // wiped by it: it waits and is applied right after.
    if (!FCommandLineParsed) {
        FPendingHandOver = AUnpackedText;
        return;
    }
    TStringList parts;
    parts.SetDelimiter(QLatin1Char(' '));
    parts.SetQuoteChar(QLatin1Char('"'));
    parts.SetStrictDelimiter(false);
    parts.SetDelimitedText(AUnpackedText);
    FNaviParams.clear();
    for (int i = 0; i < parts.Count(); ++i)
        for (int n = TJettyStartParams::NaviArgsMatched(parts.Strings(i)); n > 0; --n)
            FNaviParams.append(parts.Strings(i));
    NavigateBrowser();
}

// ---- Show, supervision, close ----

// The start sequence runs before the window is mapped (only the splash is seen meanwhile); the
// display mode, which the base posts from its show event, follows after it.
void TJettyStarterFormBase::showEvent(QShowEvent* Event) {
    if (!FShown) {
        FShown = true;
        try {
            DoOnShow();
        } catch (...) {
            ReportCurrentException(true);
            // A start that failed half-way ends: no empty window stays behind.
            FailStart();
        }
    }
    TEtkForm::showEvent(Event);
}

void TJettyStarterFormBase::DoOnShow() {
    LogEvent(QStringLiteral("DoOnShow"), QString(), false, TLogEventKind::lkWorkflow);
    ParseCommandLine();
    if (FClosing)
        return;
    FAdminStart = ContainsEntryWith(FCommandLine, QStringLiteral("admin=true"));
    FPackAndGo = ContainsEntryWith(FCommandLine, QStringLiteral("PackAndGoExport=true"));
    FBLKName = GetBLKFileName();
    if (FBLKName.isEmpty() || !QFileInfo(FBLKName).isFile())
        return;
    if (!ReadConfig(FBLKName)) {
        // The configuration has said why. The object that holds no file goes, so nothing reads it
        // later: the display mode did, and a false second "Programmfehler" message followed.
        delete FEtkConfig;
        FEtkConfig = nullptr;
        FailStart();
        return;
    }
    FExeName = RemapIfNeeded(FindIgnoringCase(ExeDir() + QStringLiteral("/jre/bin/java")));
    CompleteJavaParams();
    const QString cmdLine = BuildJavaCommandLine();
    if (!QFileInfo(FBLKName).isFile()) {
        ShowError(TranslateText(QStringLiteral("!!Datei nicht gefunden:")) + QStringLiteral("\r\n") + FBLKName);
        FailStart();
        return;
    }
    StartJava(cmdLine);
    FJavaStarted.start();
    if (JavaPid() == 0)
        return;
    if (DoNavigate()) {
        if (FWidth > 0 && FHeight > 0) {
            FIgnoreShowingType = true;
            // The browser engine crashed on a surface far beyond the screen: the requested client size
            // is clamped to the available screen area.
            QSize size(FWidth, FHeight);
            if (const QScreen* area = screen())
                size = size.boundedTo(area->availableGeometry().size());
            resize(size);
            LogEvent(QStringLiteral("DoOnShow"),
                     QStringLiteral("set window size to %1 x %2").arg(QString::number(width()), QString::number(height())), false, TLogEventKind::lkWorkflow);
        }
        WaitForFinishViewerAndClose();
    } else if (!FClosing) {
        CloseIntro();
        QCoreApplication::processEvents();
        if (JavaEnded())
            ReportJavaEndedBeforeReady();
        else
            ShowError(TranslateText(QStringLiteral("!!Ruridad reagiert nicht")));
        FailStart();
    }
}

// A start that cannot go on: the launcher ends non-zero (a code already chosen stays) and the window
// closes, which ends a Java process already started.
void TJettyStarterFormBase::FailStart() {
    if (ExitCode() == 0)
        SetExitCode(ExitCodeStartFailed);
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

bool TJettyStarterFormBase::JavaEnded() {
    if (!FProc)
        return false;
    std::lock_guard lock(FProc->Lock);
    return !FProc->Process.Running();
}

int TJettyStarterFormBase::LauncherExitCode(const Platform::TExitStatus& Status) {
    switch (Status.Kind) {
    case Platform::TExitKind::ekExited:
        return Status.Code == 255 ? -1 : Status.Code;
    case Platform::TExitKind::ekSignaled:
        return 128 + Status.Signal;
    default:
        // Reaped elsewhere: most likely killed from outside, as the process layer assumes.
        return Platform::TChildProcess::LostExitCode;
    }
}

// One message with what Java left: how it ended, its last lines and where the rest is. The launcher
// ends with Java's code; a Java that gave up with code 0 still failed the start.
void TJettyStarterFormBase::ReportJavaEndedBeforeReady() {
    Platform::TExitStatus status;
    {
        std::lock_guard lock(FProc->Lock);
        status = FProc->Process.ExitStatus();
    }
    const int code = LauncherExitCode(status);
    LogEvent(QStringLiteral("DoOnShow"), QStringLiteral("Java process ") + status.Text() + QStringLiteral(" before its server answered"),
             false, TLogEventKind::lkError);
    SetExitCode(code);
    QString text = TranslateText(QStringLiteral("!!Der Ruridad wurde beendet, bevor er bereit war.")) + QStringLiteral("\r\n");
    if (status.Kind == Platform::TExitKind::ekSignaled)
        text += TranslateText(QStringLiteral("!!Signal:")) + QLatin1Char(' ') + QString::number(status.Signal);
    else
        text += TranslateText(QStringLiteral("!!Fehlercode:")) + QLatin1Char(' ') + QString::number(code);
    if (!FJavaLogFile.isEmpty()) {
        const QString lines = LastLines(FJavaLogFile);
        if (!lines.isEmpty())
            text += QStringLiteral("\r\n\r\n") + lines;
        text += QStringLiteral("\r\n\r\n") + TranslateText(QStringLiteral("!!Ausgabe des Ruridades:")) + QLatin1Char(' ') + FJavaLogFile;
    }
    ShowError(text);
}

// The supervision holds the process and the controller, never the window: it may still run while
// the window is freed.
void TJettyStarterFormBase::WaitForFinishViewerAndClose() {
    const std::shared_ptr<TJavaProcess> java = FProc;
    IJettyStartController* controller = FJettyController;  // outlives the window
    QPointer<TJettyStarterFormBase> window(this);
    java->Supervising = true;
    auto lastCode = std::make_shared<int>(0);
    auto status = std::make_shared<Platform::TExitStatus>();
    TWaitForCondition::Wait(
        -1,
        [java, lastCode, status] {
            {
                std::lock_guard lock(java->Lock);
                *lastCode = java->Process.ExitCode();
                if (*lastCode != Platform::StillActive) {
                    *status = java->Process.ExitStatus();
                    return true;
                }
            }
            std::this_thread::sleep_for(SupervisionSleep);
            return false;
        },
        [java, controller, lastCode, status, window] {
            OnJavaEnded(controller, *lastCode, *status);
            // Posted to the application object, which checks on the GUI thread whether the window
            // still exists.
            QMetaObject::invokeMethod(
                qApp, [window] { if (window) window->close(); }, Qt::QueuedConnection);
            java->Supervising = false;
        });
}

// Exit statuses are 8 bits: 255 is what System.exit(-1) leaves, and 128 + N is how the JVM (and any
// shell) ends after signal N. Only 42 to 127 are codes of the viewer's own that mean an inconsistent
// installation; a death by signal gets a message of its own.
void TJettyStarterFormBase::OnJavaEnded(IJettyStartController* Controller, int Code, const Platform::TExitStatus& Status) {
    const QString label = QStringLiteral("WaitForFinishViewerAndClose");
    // Our own end of Java (the window closed): SIGKILL, reported as the code given to Terminate.
    if (Status.Kind == Platform::TExitKind::ekSignaled && Code == ExitCodeTerminated) {
        SetExitCode(Code);
        WriteLogEvent(Controller, label, QStringLiteral("ExitCode = ") + QString::number(Code), false, TLogEventKind::lkWorkflow);
        return;
    }
    const int exitCode = LauncherExitCode(Status);
    SetExitCode(exitCode);
    WriteLogEvent(Controller, label, QStringLiteral("ExitCode = ") + QString::number(exitCode), false, TLogEventKind::lkWorkflow);
    int signal = 0;
    if (Status.Kind == Platform::TExitKind::ekSignaled)
        signal = Status.Signal;
    else if (Status.Kind == Platform::TExitKind::ekExited && Status.Code > 128 && Status.Code <= 128 + LastSignal)
        signal = Status.Code - 128;
    if (signal > 0) {
        WriteLogEvent(Controller, label, QStringLiteral("Java process ") + Status.Text(), false, TLogEventKind::lkWarning);
        ShowError(TranslateText(QStringLiteral("!!Der Ruridad wurde unerwartet beendet (Signal %d)."))
                      .replace(QStringLiteral("%d"), QString::number(signal)));
        return;
    }
    if (exitCode >= FirstInconsistentViewerCode && exitCode <= LastInconsistentViewerCode)
        ShowError(TranslateText(QStringLiteral("!!Es wurde ein inkonsistenter Viewer-Stand gefunden!")) + QStringLiteral("\r\n") +
                  TranslateText(QStringLiteral("!!Fehlercode:")) + QLatin1Char(' ') + QString::number(exitCode));
}

void TJettyStarterFormBase::closeEvent(QCloseEvent* Event) {
    bool canClose = true;
    DoOnCloseQuery(canClose);
    if (canClose) {
        Event->accept();
        emit Closed();
    } else
        Event->ignore();
}

void TJettyStarterFormBase::DoOnCloseQuery(bool& CanClose) {
    LogEvent(QStringLiteral("DoOnCloseQuery"), QString(), false, TLogEventKind::lkWorkflow);
    FClosing = true;
    if (FProc) {
        std::lock_guard lock(FProc->Lock);
        // The pid file descriptor refers to our Java alone, also after it ended and its pid was reused.
        FProc->Process.Terminate(ExitCodeTerminated);
    }
    FSubstDrive.clear();
    CloseIntro();
    CanClose = true;
}

void TJettyStarterFormBase::CloseIntro() {
    if (FIntro) {
        // Hidden at once: a message shown next runs its own event loop, and the deferred delete
        // would wait for it, leaving the splash over the message.
        FIntro->hide();
        FIntro->deleteLater();
        FIntro = nullptr;
    }
}

// ---- Window placement and display modes ----

void TJettyStarterFormBase::LoadWindowPlacement() {
    Platform::TRegistry reg;
    if (!reg.OpenKeyReadOnly(Platform::ViewerRegistryKey()))
        return;
    const auto value = [&reg](const char* Name) { return reg.ReadString(QLatin1String(Name)).value_or(QString()).toInt(); };
    const int w = value("width");
    const int h = value("height");
    const int l = value("left");
    const int t = value("top");
    if (w == 0 || h == 0)
        return;
    // A size stored on a larger screen, or by a maximised window, would push the frame off this one.
    QSize size(w, h);
    if (const QScreen* area = screen())
        size = size.boundedTo(area->availableGeometry().size());
    setGeometry(QRect(QPoint(l, t), size));
}

void TJettyStarterFormBase::SaveWindowPlacement() {
    Platform::TRegistry reg;
    if (!reg.KeyExists(Platform::ViewerRegistryKey()))
        return;
    if (!reg.OpenKey(Platform::ViewerRegistryKey(), false))
        throw Exception(QStringLiteral("Unable to open key \"%1\" for write").arg(Platform::ViewerRegistryKey()));
    // A maximised window keeps the place it had before, not the whole screen.
    const QRect bounds = (isMaximized() || isFullScreen()) ? normalGeometry() : geometry();
    const std::pair<const char*, int> values[] = {
        {"width", bounds.width()}, {"height", bounds.height()}, {"left", bounds.left()}, {"top", bounds.top()}};
    for (const auto& [name, number] : values) {
        if (!reg.WriteString(QLatin1String(name), QString::number(number)) || !reg.WriteString(QString(), QString()))
            throw Exception(QStringLiteral("Unable to open key \"%1\\%2\" for write").arg(Platform::ViewerRegistryKey(), QLatin1String(name)));
    }
}

TDisplayMode TJettyStarterFormBase::GetDisplayMode(TEtkConfig& Config) {
    if (Config.ReadBool(QStringLiteral("VIEWER\\Display\\Kiosk"), false))
        return TDisplayMode::dmKiosk;
    return Config.ReadBool(QStringLiteral("VIEWER\\Display\\Fullscreen"), true) ? TDisplayMode::dmFullScreen : TDisplayMode::dmWindow;
}

void TJettyStarterFormBase::CenterOnWorkArea(QWidget& Form) {
    const QScreen* screen = Form.screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const int left = std::max(0, area.left() + (area.width() - Form.width()) / 2);
    const int top = std::max(0, area.top() + (area.height() - Form.height()) / 2);
    Form.move(left, top);
}

void TJettyStarterFormBase::ApplyShowingType() {
    TEtkForm::ApplyShowingType();
    // Once per window: every show (restoring it, bringing it to the front) posts this again, and a
    // second pass re-centred or re-maximised a window the user had placed.
    if (FIgnoreShowingType || !FEtkConfig || FShowingTypeApplied)
        return;
    FShowingTypeApplied = true;
    const QRect area = screen() ? screen()->availableGeometry() : QRect();
    switch (FEmbeddedWebAppBrowserMode) {
        case TEmbeddedWebAppBrowserMode::bmNone: setVisible(false); break;
        case TEmbeddedWebAppBrowserMode::bmWindow: CenterOnWorkArea(*this); break;
        case TEmbeddedWebAppBrowserMode::bmFullScreen: setWindowState(windowState() | Qt::WindowMaximized); break;
        case TEmbeddedWebAppBrowserMode::bmUnknown:
            switch (GetDisplayMode(*FEtkConfig)) {
                case TDisplayMode::dmWindow: CenterOnWorkArea(*this); break;
                case TDisplayMode::dmFullScreen: setWindowState(windowState() | Qt::WindowMaximized); break;
                case TDisplayMode::dmKiosk:
                    // No frame, only the system menu, covering the work area (the task bar stays).
                    setWindowFlags((windowFlags() & ~Qt::WindowMinMaxButtonsHint & ~Qt::WindowCloseButtonHint) |
                                   Qt::FramelessWindowHint | Qt::WindowSystemMenuHint);
                    setGeometry(area);
                    show();
                    break;
            }
            break;
    }
    update();
}
