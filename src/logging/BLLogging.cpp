/*
 * Runs the process-wide debug log: settings come from an ini file beside the executable, a
 * machine-wide ini file or the registry; a controller filters messages by type, channel and SQL
 * content; and one background writer thread drains a queue into size-limited log files. Producers
 * call AddToLog, which creates the single controller on first use through LogController; the
 * controller publishes its filter into atomics on every settings change and hands accepted entries
 * to the writer, which renders and writes them in batches. A thread-local depth keeps the
 * first-chance exception hook out of the log's own failures, and a static slot passes a fatal
 * signal's line to the writer without allocating. FinalizeLogging, explicit or run by a static
 * finalizer, stops the writer.
 */
#include "logging/BLLogging.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>

#include "logging/BLBigIni.h"
#include "logging/BLDataObjectsFactory.h"
#include "logging/BLLogFailures.h"
#include "platform/Demangle.h"
#include "platform/KnownFolders.h"
#include "platform/ProcessInfo.h"
#include "platform/Registry.h"
#include "platform/SignalSafeText.h"
#include "platform/StackTrace.h"
#include "util/Presenter.h"
#include "util/_4Files.h"
#include "util/_4all.h"

namespace {

// Bounded waits for the writer to report its start and its end; beyond them the controller goes on
// without it.
constexpr auto StartTimeout = std::chrono::milliseconds(30000);
constexpr auto TerminateTimeout = std::chrono::milliseconds(30000);
// RemoveSurplusFiles scans the log folder only when more than this has passed since its previous
// scan.
constexpr auto SurplusCheckInterval = std::chrono::hours(1);

// ---- name tables of the sets -----------------------------------------------------------------

template <typename E, typename Storage>
QString SetToText(TBLEnumSet<E, Storage> Value, int Count, QString (*Name)(E)) {
    // Names are joined in ordinal order with commas and no blanks; the empty set gives empty text.
    QStringList names;
    for (int ordinal = 0; ordinal < Count; ++ordinal)
        if (Value.Contains(static_cast<E>(ordinal)))
            names << Name(static_cast<E>(ordinal));
    return names.join(QLatin1Char(','));
}

template <typename E, typename Storage>
TBLEnumSet<E, Storage> SetFromText(const QString& Text, int Count, QString (*Name)(E)) {
    // Names are found anywhere in Text, so order, separators and unknown words do not matter;
    // matching is case-sensitive.
    TBLEnumSet<E, Storage> result;
    for (int ordinal = 0; ordinal < Count; ++ordinal)
        if (Text.contains(Name(static_cast<E>(ordinal)), Qt::CaseSensitive))
            result.Include(static_cast<E>(ordinal));
    return result;
}

// Whether a LogSettings.ini sets "Active" in its section [DebugLog] (to anything).
bool SetsActive(const QString& FileName) {
    // A default no file value can hold tells a missing key from an empty one, so "Active=" still
    // counts as set.
    TBiggerIniFile ini(FileName, /*ForceUtf8File*/ true);
    const QString unset = QStringLiteral("\x01");
    return ini.ReadString(QStringLiteral("DebugLog"), QStringLiteral("Active"), unset) != unset;
}

// ---- registry reads with the log settings' rules -------------------------------------------------

// Strings only (REG_SZ or REG_EXPAND_SZ); anything else, or a missing value, is the default.
QString RegString(const Platform::TRegistry& Reg, const QString& Name, const QString& Default = {}) {
    // A missing value or one of another type reads as Default, as the ini reader treats a missing
    // key.
    return Reg.ReadString(Name).value_or(Default);
}

// The same integer text as LogSettings.ini takes. Text beyond 32 bits is no number: cutting
// "4294967298" to 2 made AutoClear delete files that KeepDays meant to keep.
qint32 RegInteger(const Platform::TRegistry& Reg, const QString& Name, qint32 Default) {
    const auto text = Reg.ReadString(Name);
    qint32 value = 0;
    return text && TryStrToInt(*text, value) ? value : Default;
}

bool RegBool(const Platform::TRegistry& Reg, const QString& Name, bool Default) {
    // Any non-zero integer is true; text that is no integer gives Default.
    return RegInteger(Reg, Name, Default ? 1 : 0) != 0;
}

QString RandomProbeName() {
    // Twelve decimal digits, as the folder probes name their files.
    return QString::number(QRandomGenerator::global()->bounded(Q_INT64_C(100000000000), Q_INT64_C(1000000000000)))
           + QStringLiteral(".tmp");
}

// Creates a file with 4 bytes in Folder and deletes it again.
bool ProbeFile(const QString& Folder) {
    const QString path = Folder + QLatin1Char('/') + RandomProbeName();
    QFile probe(path);
    // NewOnly makes the probe fail rather than reuse a file that happens to exist under the random
    // name.
    if (!probe.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    const bool written = probe.write("BLTF", 4) == 4 && probe.flush();
    probe.close();
    // Removal is tried even after a failed write so no probe is left behind when it can be
    // removed; the folder counts as usable only if both steps succeed.
    const bool removed = QFile::remove(path);
    return written && removed;
}

// ---- the writer's wake-up and the fatal-signal hand-over ---------------------------------------

// Bumped by every producer and by Terminate; writers sleep on it (futex), which a signal handler may
// also bump and wake without taking any lock.
std::atomic<std::uint32_t> GWriterWake{0};
// Counts writer threads inside Execute; the fatal-signal handler skips the hand-over when no
// writer is there to pick the line up.
std::atomic<int> GWritersRunning{0};
// Set by the writer thread on entry; OnThrow ignores exceptions raised on it.
thread_local bool GIsWriterThread = false;
// Zero means the id has not been asked for yet on this thread.
thread_local std::uint32_t GThreadId = 0;

// Non-zero while this thread is inside the log's own machinery. An exception thrown there (a failed
// allocation under the queue lock, the file logger's error while the controller is created) must not
// be logged by the first-chance hook: that would re-enter a lock or the one-time creation it holds.
thread_local int GLoggingDepth = 0;
// Scoped marker: every path out of a guarded block, exceptions included, restores the depth, so
// nesting works.
struct TInsideLogging {
    TInsideLogging() { ++GLoggingDepth; }
    ~TInsideLogging() { --GLoggingDepth; }
    TInsideLogging(const TInsideLogging&) = delete;
    TInsideLogging& operator=(const TInsideLogging&) = delete;
};

// The kernel's id of the calling thread, asked once per thread (a system call otherwise).
std::uint32_t CachedThreadId() {
    if (GThreadId == 0)
        GThreadId = Platform::CurrentThreadId();
    return GThreadId;
}

// One fatal-signal line, written by the signal handler without allocating, picked up by the writer.
struct TFatalSlot {
    // The handler claims Empty to Filling by compare-exchange and publishes Ready; the writer
    // writes the line and stores Written, which ends the handler's wait. Nothing here sets it back
    // to Empty, so only the first fatal signal in the process is handed over.
    enum : int { fsEmpty = 0, fsFilling = 1, fsReady = 2, fsWritten = 3 };
    std::atomic<int> State{fsEmpty};
    // Filled in place by the handler; the writer reads it only after seeing Ready with acquire
    // order.
    char Text[256] = {};
    std::uint32_t ThreadId = 0;
    qint64 MSecsSinceEpoch = 0;
};
TFatalSlot GFatalSlot;
// Whether the process-wide controller currently accepts tmlMessage on lcApplication.
std::atomic<bool> GFatalAccepted{false};

}  // namespace

// ---- set texts -------------------------------------------------------------------------------

QString LogTypesToText(TMessageLogTypes Value) { return SetToText(Value, MessageLogTypeCount, &MessageLogTypeName); }
QString LogChannelsToText(TLogChannels Value) { return SetToText(Value, LogChannelCount, &LogChannelName); }
QString LogSQLCommandsToText(TLogSQLCommands Value) {
    return SetToText(Value, LogSQLCommandCount, &LogSQLCommandName);
}
TMessageLogTypes LogTypesFromText(const QString& Text) {
    // The storage width is given explicitly because it cannot be deduced from the text argument.
    return SetFromText<TMessageLogType, std::uint8_t>(Text, MessageLogTypeCount, &MessageLogTypeName);
}
TLogChannels LogChannelsFromText(const QString& Text) {
    return SetFromText<TLogChannel, std::uint16_t>(Text, LogChannelCount, &LogChannelName);
}
TLogSQLCommands LogSQLCommandsFromText(const QString& Text) {
    return SetFromText<TLogSQLCommand, std::uint8_t>(Text, LogSQLCommandCount, &LogSQLCommandName);
}

// ---- TBLLogEntry -----------------------------------------------------------------------------

std::shared_ptr<IBLLogEntry> TBLLogEntry::GetLogEntry(Platform::TDateTime TimeStamp, std::uint32_t ThreadId,
                                                      const QString& MessageStr, const QString& StackTrace,
                                                      TMessageLogType LogType, const QString& UserName,
                                                      const QString& AppName, const QString& PluginName) {
    // Every field is copied as given; nothing here reads the clock or the thread.
    auto entry = std::make_shared<TBLLogEntry>();
    entry->FTimeStamp = TimeStamp;
    entry->FThreadId = ThreadId;
    entry->FMessageStr = MessageStr;
    entry->FStackTrace = StackTrace;
    entry->FLogType = LogType;
    entry->FUserName = UserName;
    entry->FAppName = AppName;
    entry->FPluginName = PluginName;
    return entry;
}

std::shared_ptr<IBLLogEntry> TBLLogEntry::GetLogEntry(Platform::TDateTime TimeStamp, std::uint32_t ThreadId,
                                                      const QString& MessageStr, const QString& StackTrace,
                                                      TMessageLogType LogType) {
    // User and application come from the cached helpers; the plugin name stays empty.
    return GetLogEntry(TimeStamp, ThreadId, MessageStr, StackTrace, LogType, TBLLoggingHelper::LogUserName(),
                       TBLLoggingHelper::LogAppName(), QString());
}

std::shared_ptr<IBLLogEntry> TBLLogEntry::GetLogEntry(const QString& MessageStr) {
    // Time and thread are those of the caller, with no stack trace.
    return GetLogEntry(TBLLoggingHelper::Now(), Platform::CurrentThreadId(), MessageStr, QString(),
                       TMessageLogType::tmlMessage);
}

// ---- TBLLoggingHelper ------------------------------------------------------------------------

QString TBLLoggingHelper::DefaultLogFolder() {
    // Under the program-data folder, a per-executable folder named after the executable's base
    // name, ending in "Logs"; ClearOldLogs and the file logger fall back to it.
    return Platform::ProgramDataFolder() + QStringLiteral("/Orvanta/") + Platform::ExecutableBaseName()
           + QStringLiteral("/Logs");
}

QString TBLLoggingHelper::FormatLogText(const QString& Msg, TMessageLogType MsgType, bool WithTimeStamp,
                                        const QString& Prefix) {
    // Empty text and the separator line stay bare: no prefix, type marker or time stamp.
    if (Msg.isEmpty() || Msg == QLatin1String("----------"))
        return Msg;
    QString leadIn;
    if (!Prefix.isEmpty())
        leadIn = Prefix + QLatin1Char(' ');
    if (MsgType == TMessageLogType::tmlWarning)
        leadIn += QLatin1String("[W] ");
    else if (MsgType == TMessageLogType::tmlError)
        leadIn += QLatin1String("[E] ");
    if (WithTimeStamp)
        leadIn = QStringLiteral("[%1] %2").arg(Platform::FormatDateTime(u"yyyy-mm-dd hh:nn:ss", Now()), leadIn);
    return leadIn + Msg;
}

namespace {
// Seven tab-separated fields: stamp, type label, user, application, plugin, thread id in angle
// brackets, message. The 32 reserved characters cover the label, the tabs, the brackets and the
// thread id's digits.
QString JoinEntryLine(const QString& Stamp, TMessageLogType LogType, const QString& UserName, const QString& AppName,
                      const QString& PluginName, std::uint32_t ThreadId, const QString& MessageStr) {
    QLatin1String label;
    switch (LogType) {
    case TMessageLogType::tmlMessage: label = QLatin1String("[Info]"); break;
    case TMessageLogType::tmlWarning: label = QLatin1String("[Warning]"); break;
    case TMessageLogType::tmlError: label = QLatin1String("[Error]"); break;
    case TMessageLogType::tmlDebug: label = QLatin1String("[Debug]"); break;
    default: label = QLatin1String("[Unknown]"); break;
    }
    const QChar tab(u'\t');
    QString line;
    line.reserve(Stamp.size() + UserName.size() + AppName.size() + PluginName.size() + MessageStr.size() + 32);
    line += Stamp;
    line += tab;
    line += label;
    line += tab;
    line += UserName;
    line += tab;
    line += AppName;
    line += tab;
    line += PluginName;
    line += tab;
    line += QLatin1Char('<');
    line += QString::number(ThreadId);
    line += QLatin1Char('>');
    line += tab;
    line += MessageStr;
    return line;
}
}  // namespace

QString TBLLoggingHelper::LogEntryToString(const IBLLogEntry& LogEntry) {
    // Shared with Render, so queued and directly written entries have the same columns.
    return JoinEntryLine(FormatTimeStamp(LogEntry.GetTimeStamp()), LogEntry.GetLogType(), LogEntry.GetUserName(),
                         LogEntry.GetAppName(), LogEntry.GetPluginName(), LogEntry.GetThreadId(),
                         LogEntry.GetMessageStr());
}

QString TBLLoggingHelper::LogUserName() {
    // Never destroyed: the writer may still render while the program's statics are torn down.
    static const QString& name = *new QString([] {
        try {
            const QString user = Platform::LoginUserName();
            if (user.isEmpty())
                return QStringLiteral("NVK-Default-User");
            const QString domain = Platform::LogonDomain();
            return domain.isEmpty() ? user : domain + QLatin1Char('\\') + user;
        } catch (...) {
            return QStringLiteral("NVK-Default-User");
        }
    }());
    return name;
}

QString TBLLoggingHelper::LogAppName() {
    // Cached and never destroyed for the same reason as the user name.
    static const QString& name = *new QString(Platform::ExecutableFileName());
    return name;
}

Platform::TDateTime TBLLoggingHelper::Now() { return Platform::NowDateTime(); }

QString TBLLoggingHelper::FormatTimeStamp(Platform::TDateTime Value) {
    // Day first, milliseconds after a dot; Render builds the same shape itself, formatting once
    // per second.
    return Platform::FormatDateTime(u"dd.mm.yyyy hh:mm:ss.zzz", Value);
}

// ---- TBLLogConfigDefault ---------------------------------------------------------------------

TBLLogConfigDefault::TBLLogConfigDefault(TBLLogPropsSavedEvent OnSaved) : FOnSaved(std::move(OnSaved)) {
    // The first Save then reports equal old and new settings.
    FOldProps = FLogProps;
    Platform::TRegistry reg;
    // A missing registry key is created once with the default settings.
    if (!reg.KeyExists(QLatin1Char('\\') + DebugLogRegistryKey()))
        Save();
}

QString TBLLogConfigDefault::SettingsFileName() {
    return Platform::ExecutableFolder() + QStringLiteral("/LogSettings.ini");
}

QString TBLLogConfigDefault::MachineSettingsFileName() {
    return Platform::MachineConfigFolder() + QStringLiteral("/Orvanta/") + Platform::ExecutableBaseName()
           + QStringLiteral("/LogSettings.ini");
}

void TBLLogConfigDefault::Load() {
    // What a missing file, key or value reads as: the defaults with empty type and channel sets.
    // The SQL commands held stay, and those read are added to them.
    TBLLogProps unread;
    unread.LogTypes.Clear();
    unread.LogChannels.Clear();
    // SQL commands accumulate over loads: the held ones stay, and the source read can only add to
    // them.
    unread.LogSQLProps.LogSQLCommands = FLogProps.LogSQLProps.LogSQLCommands;
    FLogProps = unread;
    try {
        const QString iniName = SettingsFileName();
        const QString machineIni = MachineSettingsFileName();
        // The ini beside the executable wins, then the machine-wide ini if it sets Active, and
        // only then the registry.
        if (QFileInfo(iniName).isFile())
            LoadFromIni(iniName);
        // The package ships the machine-wide file as a commented template: until the administrator
        // sets "Active" there, the user's own registry settings apply.
        else if (QFileInfo(machineIni).isFile() && SetsActive(machineIni))
            LoadFromIni(machineIni);
        else
            LoadFromRegistry();
    } catch (...) {
        ReportLogFailure(TLogFailure::lfSettings);
        // Any failure drops what was read so far: partial settings never apply.
        FLogProps = unread;
    }
    // Old and held settings agree after a load, so a following Save reports only later edits;
    // Changed publishes the filter.
    FOldProps = FLogProps;
    Changed();
}

void TBLLogConfigDefault::SetLogProps(const TBLLogProps& Value) {
    FLogProps = Value;
    // Changed only notifies; nothing is saved and the writer is not restarted until Save.
    Changed();
}

void TBLLogConfigDefault::SetLogFolder(const QString& Value) {
    FLogProps.LogFolder = Value;
    Changed();
}

void TBLLogConfigDefault::SetLogEnabled(bool Value) {
    FLogProps.LogEnabled = Value;
    Changed();
}

void TBLLogConfigDefault::Changed() {
    if (FOnChanged)
        FOnChanged(FLogProps);
}

void TBLLogConfigDefault::LoadFromIni(const QString& FileName) {
    // Destroying the object writes the file back when loading dropped anything (a duplicate section).
    TBiggerIniFile ini(FileName, /*ForceUtf8File*/ true);
    const QString section = QStringLiteral("DebugLog");
    // Missing keys read as empty text and so as empty sets.
    FLogProps.LogTypes = LogTypesFromText(ini.ReadString(section, QStringLiteral("Type"), QString()));
    FLogProps.LogChannels = LogChannelsFromText(ini.ReadString(section, QStringLiteral("Channels"), QString()));
    const TLogSQLCommands read = LogSQLCommandsFromText(ini.ReadString(section, QStringLiteral("SQLCommands"), QString()));
    // Union of the masks: the commands read are added to those held.
    FLogProps.LogSQLProps.LogSQLCommands = TLogSQLCommands::FromMask(
        static_cast<std::uint8_t>(FLogProps.LogSQLProps.LogSQLCommands.Mask() | read.Mask()));
    FLogProps.LogEnabled = ini.ReadBool(section, QStringLiteral("Active"), false);
    FLogProps.LogSQLProps.LogTables = ini.ReadString(section, QStringLiteral("LogTables"), QString());
    FLogProps.LogFolder = ini.ReadString(section, QStringLiteral("LogFolder"), QString());
    // A non-numeric KeepDays reads as 0, which ClearOldLogs treats as off.
    FLogProps.KeepDays = ini.ReadInteger(section, QStringLiteral("KeepDays"), 0);
    FLogProps.AutoClear = ini.ReadBool(section, QStringLiteral("AutoClear"), false);
}

void TBLLogConfigDefault::LoadFromRegistry() {
    using enum TMessageLogType;
    using enum TLogChannel;
    Platform::TRegistry reg;
    // A key that cannot be opened reads like an empty one: every value as its default. Returning
    // early here used to keep the values of the previous Load instead.
    (void)reg.OpenKeyReadOnly(QLatin1Char('\\') + DebugLogRegistryKey());
    // A "Type" value selects the text sets; without it the single boolean values are read, and
    // Load's cleared sets gain only the members switched on there.
    if (reg.ValueExists(QStringLiteral("Type"))) {
        FLogProps.LogTypes = LogTypesFromText(RegString(reg, QStringLiteral("Type")));
        FLogProps.LogChannels = LogChannelsFromText(RegString(reg, QStringLiteral("Channels")));
        const TLogSQLCommands read = LogSQLCommandsFromText(RegString(reg, QStringLiteral("SQLCommands")));
        FLogProps.LogSQLProps.LogSQLCommands = TLogSQLCommands::FromMask(
            static_cast<std::uint8_t>(FLogProps.LogSQLProps.LogSQLCommands.Mask() | read.Mask()));
    } else {
        if (RegBool(reg, QStringLiteral("LogDebug"), false)) FLogProps.LogTypes.Include(tmlMessage);
        if (RegBool(reg, QStringLiteral("LogWarning"), false)) FLogProps.LogTypes.Include(tmlWarning);
        if (RegBool(reg, QStringLiteral("LogError"), false)) FLogProps.LogTypes.Include(tmlError);
        if (RegBool(reg, QStringLiteral("LogAppChannel"), false)) FLogProps.LogChannels.Include(lcApplication);
        if (RegBool(reg, QStringLiteral("LogDBChannel"), false)) FLogProps.LogChannels.Include(lcDatabase);
        if (RegBool(reg, QStringLiteral("LogImageViewer"), false)) FLogProps.LogChannels.Include(lcImageViewer);
    }
    FLogProps.LogEnabled = RegBool(reg, QStringLiteral("Active"), false);
    FLogProps.LogSQLProps.LogTables = RegString(reg, QStringLiteral("LogTables"));
    FLogProps.LogFolder = RegString(reg, QStringLiteral("LogFolder"));
    FLogProps.KeepDays = RegInteger(reg, QStringLiteral("KeepDays"), 0);
    FLogProps.AutoClear = RegBool(reg, QStringLiteral("AutoClear"), false);
}

// All values are written as strings, including numbers and booleans, which the registry readers
// above parse back.
void TBLLogConfigDefault::Save() {
    Platform::TRegistry reg;
    if (reg.OpenKey(QLatin1Char('\\') + DebugLogRegistryKey(), true)) {
        // Failures of single values leave the others written; settings are never reported.
        (void)reg.WriteString(QString(), QString());
        (void)reg.WriteString(QStringLiteral("Type"), LogTypesToText(FLogProps.LogTypes));
        (void)reg.WriteString(QStringLiteral("Channels"), LogChannelsToText(FLogProps.LogChannels));
        (void)reg.WriteString(QStringLiteral("SQLCommands"), LogSQLCommandsToText(FLogProps.LogSQLProps.LogSQLCommands));
        // Removing the boolean values means the next load takes the "Type" branch.
        for (const char* old : {"LogDebug", "LogWarning", "LogError", "LogAppChannel", "LogDBChannel", "LogImageViewer"})
            if (reg.ValueExists(QLatin1String(old)))
                (void)reg.DeleteValue(QLatin1String(old));
        (void)reg.WriteString(QStringLiteral("Active"), FLogProps.LogEnabled ? QStringLiteral("1") : QStringLiteral("0"));
        (void)reg.WriteString(QStringLiteral("AutoClear"), FLogProps.AutoClear ? QStringLiteral("1") : QStringLiteral("0"));
        (void)reg.WriteString(QStringLiteral("LogTables"), FLogProps.LogSQLProps.LogTables);
        (void)reg.WriteString(QStringLiteral("LogFolder"), FLogProps.LogFolder);
        (void)reg.WriteString(QStringLiteral("KeepDays"), QString::number(FLogProps.KeepDays));
    }
    // Copies, because the observer may call Load, which overwrites FLogProps and FOldProps while
    // it runs.
    const TBLLogProps previous = FOldProps;
    const TBLLogProps current = FLogProps;
    if (FOnSaved)
        FOnSaved(previous, current);
    // Taken after the observer, so the next Save compares against what is held now.
    FOldProps = FLogProps;
}

// ---- TBLFileLogger ---------------------------------------------------------------------------

TBLFileLogger::TBLFileLogger(std::shared_ptr<IBLFileLoggerSettings> FileLoggerSettings)
    : FFileLoggerSettings(std::move(FileLoggerSettings)) {
    Platform::TRegistry reg;
    QString name;
    if (reg.OpenKeyReadOnly(QLatin1Char('\\') + DebugLogRegistryKey()))
        name = RegString(reg, QStringLiteral("FileName"));
    if (name.isEmpty())
        name = Platform::ExecutableFileName();
    // The base name gets the process id: name "app" and process 1234 give "app_PID_1234_", to
    // which ChooseFile appends a time and ".log".
    FFileLoggerSettings->SetLogFileName(QStringLiteral("%1_PID_%2_").arg(name, QString::number(Platform::CurrentProcessId())));

    QString folder = FFileLoggerSettings->GetLogFolder();
    // A configured folder that does not exist as a directory is replaced by the default rather
    // than created.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = TBLLoggingHelper::DefaultLogFolder();
    QDir().mkpath(folder);
    // When the folder cannot be created or the probe fails, the temporary folder is taken;
    // TempFolder raises when that is unusable too, and the exception leaves this constructor.
    if (!QFileInfo(folder).isDir() || !ProbeFile(folder))
        folder = TempFolder();
    FFileLoggerSettings->SetLogFolder(folder);
}

// Probes by creating a subfolder and a file inside it, then removing both; all four steps must
// succeed. A missing Folder is created and left in place.
bool TBLFileLogger::IsFolderWritable(const QString& Folder) {
    if (Folder.isEmpty())
        return false;
    const bool existed = QFileInfo(Folder).isDir();
    if (!existed && !QDir().mkpath(Folder))
        return false;
    const QString sub = Folder + QLatin1Char('/') + RandomProbeName();
    if (!QDir().mkdir(sub))
        return false;
    const QString file = sub + QLatin1Char('/') + RandomProbeName();
    QFile probe(file);
    bool ok = probe.open(QIODevice::WriteOnly | QIODevice::NewOnly);
    probe.close();
    // Removal runs before the earlier result is combined, so cleanup is tried even after a failed
    // open.
    ok = QFile::remove(file) && ok;
    ok = QDir().rmdir(sub) && ok;
    return ok;
}

QString TBLFileLogger::TempFolder() {
    struct TChoice {
        QString Folder;  // the folder chosen, also when it failed the probe
        bool Writable = false;
    };
    // Chosen and probed once per process; a failed probe is remembered as well, so every later
    // call raises the same error.
    static const TChoice chosen = [] {
        TChoice choice;
        const QString blTemp = qEnvironmentVariable("BLTemp");
        // BLTemp counts only when it names a folder that exists or can be created; otherwise the
        // user's temporary folder is tried.
        if (!blTemp.isEmpty() && (QFileInfo(blTemp).isDir() || QDir().mkpath(blTemp)))
            choice.Folder = blTemp;
        else
            choice.Folder = Platform::UserTempFolder();
        choice.Writable = ProbeFile(choice.Folder);
        return choice;
    }();
    // Names the folder really tried: an unusable BLTemp was named here although the user's
    // temporary folder had been tried instead.
    if (!chosen.Writable)
        throw EBLLogError(QStringLiteral("Cannot write to temp-directory: ") + chosen.Folder);
    return chosen.Folder;
}

bool TBLFileLogger::CheckFolder() {
    // The full probe runs before every write or batch, so a folder that becomes unwritable is
    // noticed at once.
    if (IsFolderWritable(FFileLoggerSettings->GetLogFolder()))
        return true;
    if (FFileLoggerSettings->GetShowErrorIfNoWritePermissions()) {
        // The flag is cleared before the message, so the error is shown at most once; a service
        // shows none.
        FFileLoggerSettings->SetShowErrorIfNoWritePermissions(false);
        if (!FFileLoggerSettings->GetIsService())
            PresentMessage(TPresenterKind::pkError, QStringLiteral("Cannot write log file!"));
    }
    return false;
}

void TBLFileLogger::ChooseFile() {
    const QFileInfo current(FLogFile);
    const std::int32_t maxSize = FFileLoggerSettings->GetMaxSize();
    // A new file is chosen when none is open, the current one vanished, or its size in KiB reached
    // the limit; -1 means no limit. With 1024 a file of 1048576 bytes gives 1024 >= 1024 and a new
    // name.
    if (FLogFile.isEmpty() || !current.isFile() || (maxSize != -1 && current.size() / 1024 >= maxSize))
        FLogFile = FFileLoggerSettings->GetLogFolder() + QLatin1Char('/') + FFileLoggerSettings->GetLogFileName()
                   + Platform::FormatDateTime(u"_yyyymmdd_hhnnss", FClock()) + QStringLiteral(".log");
}

void TBLFileLogger::RemoveSurplusFiles() {
    const std::int32_t maxCount = FFileLoggerSettings->GetMaxCount();
    const Platform::TDateTime now = FClock();
    // Compared in whole milliseconds: day fractions cannot hold an hour exactly.
    const auto sinceLastCheck = std::chrono::milliseconds(qRound64((now - FLastCheckOldLogFiles) * Platform::MSecsPerDay));
    // A negative count disables the cleanup; the scan runs only when strictly more than an hour
    // has passed.
    if (maxCount < 0 || sinceLastCheck <= SurplusCheckInterval)
        return;
    // Updated before the scan, so a failed scan is not retried until the next interval.
    FLastCheckOldLogFiles = now;
    try {
        QDir folder(FFileLoggerSettings->GetLogFolder());
        QFileInfoList files = folder.entryInfoList({GetLogFileMask()}, QDir::Files | QDir::Hidden | QDir::System);
        // Oldest first, to the second, as the file system reports it.
        std::stable_sort(files.begin(), files.end(), [](const QFileInfo& A, const QFileInfo& B) {
            return A.lastModified().toSecsSinceEpoch() < B.lastModified().toSecsSinceEpoch();
        });
        // The newest maxCount files stay: with seven files and a limit of five, indices 0 and 1
        // are removed, and 2 + 5 = 7 ends the loop.
        for (qsizetype index = 0; index + maxCount < files.size(); ++index)
            if (!QFile::remove(files[index].absoluteFilePath()))
                throw EBLLogError(QStringLiteral("Cannot delete %1").arg(files[index].absoluteFilePath()));
    } catch (const Exception& e) {
        // Without the flag a failed deletion is ignored; with it the error is raised again as a
        // log error.
        if (FFileLoggerSettings->GetShowErrorIfNoWritePermissions())
            throw EBLLogError(QStringLiteral("Fehler beim Löschen von alten Logdateien: %1").arg(e.Message()));
    }
}

void TBLFileLogger::RaiseWriteError(const QString& Message) {
    throw EBLLogError(QStringLiteral("Fehler beim Schreiben der Logdatei: %1").arg(Message));
}

// With the flag set the error is raised and the report below is not reached; otherwise it goes to
// standard error once per process.
void TBLFileLogger::WriteFailed(const QString& Message) {
    if (FFileLoggerSettings->GetShowErrorIfNoWritePermissions())
        RaiseWriteError(Message);
    ReportLogFailure(TLogFailure::lfWriteLine, Message);
}

void TBLFileLogger::WriteLine(const QString& Value) {
    try {
        if (!CheckFolder())
            return;
        ChooseFile();
        // Opened for appending and closed again for each line, so every line is on disk before the
        // call returns.
        TUnicodeFileWriter writer(FLogFile, /*Unicode*/ true, /*Utf8*/ true, /*BigEndian*/ false, /*Append*/ true);
        writer.WriteLn(Value);
        writer.Close();
        RemoveSurplusFiles();
    } catch (const Exception& e) {
        WriteFailed(e.Message());
    } catch (const std::exception& e) {
        WriteFailed(QString::fromUtf8(e.what()));
    }
}

void TBLFileLogger::WriteLines(const QStringList& Values) {
    if (Values.isEmpty())
        return;
    // A folder failing the probe drops the whole batch.
    if (!CheckFolder())
        return;
    const std::int32_t maxSize = FFileLoggerSettings->GetMaxSize();
    std::unique_ptr<TUnicodeFileWriter> writer;
    for (const QString& value : Values) {
        try {
            // The size is taken from the open stream, so a file growing during the batch rotates
            // at the same limit ChooseFile applies.
            const bool full = writer && maxSize != -1 && writer->Stream()->size() / 1024 >= maxSize;
            if (!writer || full) {
                writer.reset();
                ChooseFile();
                writer = std::make_unique<TUnicodeFileWriter>(FLogFile, true, true, false, true);
            }
            writer->WriteLn(value);
        } catch (const Exception& e) {
            // When WriteFailed raises, the remaining lines of the batch are not written.
            writer.reset();  // the next line opens the file afresh
            WriteFailed(e.Message());
        } catch (const std::exception& e) {
            writer.reset();
            WriteFailed(QString::fromUtf8(e.what()));
        }
    }
    writer.reset();
    try {
        RemoveSurplusFiles();
    } catch (const EBLLogError& e) {
        // Surplus-file errors leave this method as write errors.
        RaiseWriteError(e.Message());
    }
}

void TBLFileLogger::WriteMessage(const QString& Msg, TMessageLogType MsgType) {
    // Time-stamped and prefixed with the settings' prefix.
    WriteLine(TBLLoggingHelper::FormatLogText(Msg, MsgType, true, FFileLoggerSettings->GetPrefix()));
}

void TBLFileLogger::WriteEntry(const std::shared_ptr<IBLLogEntry>& LogEntry) {
    if (!LogEntry)
        return;
    WriteLine(TBLLoggingHelper::LogEntryToString(*LogEntry));
    const QString trace = LogEntry->GetStackTrace();
    // The trace is written as a separate line after the entry.
    if (!trace.isEmpty())
        WriteLine(trace);
}

// ---- TBLFileLoggerThread ---------------------------------------------------------------------

TBLFileLoggerThread::TBLFileLoggerThread(std::shared_ptr<TBLEvent> StartEvent,
                                         std::shared_ptr<IBLFileLoggerSettings> FileLoggerSettings,
                                         std::shared_ptr<TBLEvent> TerminateEvent)
    : FBLFileLogger(std::make_shared<TBLFileLogger>(FileLoggerSettings)),
      FStartEvent(std::move(StartEvent)),
      FTerminateEvent(std::move(TerminateEvent)),
      FFileLoggerSetings(std::move(FileLoggerSettings)) {}

TBLFileLoggerThread::~TBLFileLoggerThread() = default;

void TBLFileLoggerThread::Start() {
    // The thread holds the object until its loop ends, then frees it, whatever the controller does.
    std::thread([self = shared_from_this()] { self->Execute(); }).detach();
}

void TBLFileLoggerThread::Queue(TPendingLine&& Line) {
    const TInsideLogging inside;
    bool wasEmpty = false;
    {
        std::lock_guard guard(FLock);
        // Checked and pushed under one lock, so exactly one producer sees the empty-to-filled
        // change.
        wasEmpty = FLogStrings.empty();
        FLogStrings.push_back(std::move(Line));
    }
    // Only the first line after the writer took the list needs to wake it: later ones find it
    // awake or about to look again. Saves a futex call per line under load.
    if (wasEmpty)
        WakeUp();
}

void TBLFileLoggerThread::AddToFileLog(const QString& LogStr) {
    TPendingLine line;
    // Only Text is set here; FlushPendingLines writes a line with a negative time verbatim and
    // renders the others.
    line.Text = LogStr;
    Queue(std::move(line));
}

void TBLFileLoggerThread::AddToFileLog(const std::shared_ptr<IBLLogEntry>& LogEntry) {
    if (!LogEntry)
        return;
    // Rendered on the producer's thread, unlike AddEntry, whose lines the writer renders.
    AddToFileLog(TBLLoggingHelper::LogEntryToString(*LogEntry));
    const QString trace = LogEntry->GetStackTrace();
    if (!trace.isEmpty())
        AddToFileLog(trace);
}

void TBLFileLoggerThread::AddEntry(qint64 MSecsSinceEpoch, std::uint32_t ThreadId, TMessageLogType LogType,
                                   const QString& MessageStr, const QString& StackTrace) {
    // Formatting is left to the writer, so the producer only copies strings and numbers under the
    // queue lock.
    TPendingLine line;
    line.Text = MessageStr;
    line.StackTrace = StackTrace;
    line.MSecsSinceEpoch = MSecsSinceEpoch;
    line.ThreadId = ThreadId;
    line.LogType = LogType;
    Queue(std::move(line));
}

QString TBLFileLoggerThread::Render(const TPendingLine& Line) {
    // The time text changes once a second: it is formatted then and reused, milliseconds appended.
    const qint64 second = Line.MSecsSinceEpoch / 1000;
    if (second != FStampSecond) {
        FStampSecond = second;
        FStampText = Platform::FormatDateTime(
            u"dd.mm.yyyy hh:mm:ss", Platform::DateTimeFromQDateTime(QDateTime::fromMSecsSinceEpoch(second * 1000)));
    }
    const QString stamp = FStampText + QLatin1Char('.')
                          + QStringLiteral("%1").arg(Line.MSecsSinceEpoch % 1000, 3, 10, QLatin1Char('0'));
    // Columns as LogEntryToString gives them, with an empty plugin name.
    return JoinEntryLine(stamp, Line.LogType, TBLLoggingHelper::LogUserName(), TBLLoggingHelper::LogAppName(),
                         QString(), Line.ThreadId, Line.Text);
}

void TBLFileLoggerThread::Terminate() {
    // The flag is stored before the wake-up, so a writer woken by it sees it.
    FTerminated.store(true);
    WakeUp();
}

void TBLFileLoggerThread::WakeUp() {
    // Release pairs with the writer's acquire loads; the futex wait then returns because the value
    // moved.
    GWriterWake.fetch_add(1, std::memory_order_release);
    GWriterWake.notify_all();
}

void TBLFileLoggerThread::FlushPendingLines() {
    // Looked at before the swap: whatever the crashing thread queued before its signal is in the list
    // by then, and its fatal line belongs after those lines.
    const bool fatal = GFatalSlot.State.load(std::memory_order_acquire) == TFatalSlot::fsReady;
    std::vector<TPendingLine> taken;
    {
        std::lock_guard guard(FLock);
        // Swapped under the lock, rendered and written outside it, so producers never wait for
        // file I/O.
        taken.swap(FLogStrings);
    }
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(taken.size()));
    for (const TPendingLine& pending : taken) {
        if (pending.MSecsSinceEpoch < 0) {
            lines << pending.Text;
            continue;
        }
        lines << Render(pending);
        if (!pending.StackTrace.isEmpty())
            lines << pending.StackTrace;
    }
    // Frees the queued strings before the writing starts.
    taken.clear();
    if (fatal) {
        TPendingLine line;
        line.Text = QString::fromUtf8(GFatalSlot.Text);
        line.MSecsSinceEpoch = GFatalSlot.MSecsSinceEpoch;
        line.ThreadId = GFatalSlot.ThreadId;
        lines << Render(line);
    }
    // Written before the slot is marked, so the handler's wait ends only once its line is in the
    // file.
    FBLFileLogger->WriteLines(lines);
    if (fatal)
        GFatalSlot.State.store(TFatalSlot::fsWritten, std::memory_order_release);
}

void TBLFileLoggerThread::Execute() {
    GIsWriterThread = true;
    GWritersRunning.fetch_add(1);
    try {
        // Stored before the start event, so the controller reads a valid id after WaitFor returns
        // true.
        FThreadId.store(Platform::CurrentThreadId());
        FStartEvent->Set();
        // Every producer and Terminate bump the wake counter, so no 30 s poll is needed to catch a
        // missed wake-up: the counter is read before the flush and the wait returns at once when it
        // moved meanwhile.
        while (!FTerminated.load()) {
            // Read before the flush: a producer bumping the counter during it makes the wait below
            // return at once instead of sleeping on queued lines.
            const std::uint32_t seen = GWriterWake.load(std::memory_order_acquire);
            FlushPendingLines();
            if (FTerminated.load())
                break;
            GWriterWake.wait(seen, std::memory_order_acquire);
        }
        // Lines queued before the stop request (the "wird beendet" line among them) are written before
        // the writer's own last entry; otherwise they would be lost.
        FlushPendingLines();
        // Written directly, not through the queue, after the last flush.
        FBLFileLogger->WriteEntry(TBLLogEntry::GetLogEntry(QStringLiteral("TBLFileLoggerThread terminated")));
    } catch (...) {
        // The controller learns of the end through the end event.
        ReportLogFailure(TLogFailure::lfWriter);
    }
    // Both run also after a failure, so the fatal handler and TerminateLoggerThread stop waiting
    // for this writer.
    GWritersRunning.fetch_sub(1);
    FTerminateEvent->Set();
}

// ---- TBLLogController ------------------------------------------------------------------------

TBLLogController::TBLLogController() {
    // Logging stays off when the executable has one particular name, compared in lower case.
    FLoadedInIDE = Platform::ExecutableFileName().toLower() == QLatin1String("bds.exe");
    // Both observers are installed before Load, so loading already publishes the filter.
    auto config = std::make_shared<TBLLogConfigDefault>([this](const TBLLogProps& OldProps, const TBLLogProps& NewProps) {
        // The constructor's own first Save runs before FLogConfig is set; nothing to restart then.
        if (FLogConfig)
            RestartIfNeeded(OldProps, NewProps);
    });
    // The filter follows every change of the settings held, saved or not.
    config->SetOnChanged([this](const TBLLogProps& NewProps) { PublishFilter(NewProps); });
    FLogConfig = config;
    FLogConfig->Load();
    // Active only when enabled in the settings and not switched off by the executable check.
    FLoggingActive.store(FLogConfig->GetLogProps().LogEnabled && !FLoadedInIDE);
    try {
        // Old files are removed once at start-up, before the writer exists; a failure is reported
        // and start-up goes on.
        ClearOldLogs(*FLogConfig);
    } catch (...) {
        ReportLogFailure(TLogFailure::lfClearOldLogs);
    }
    if (FLoggingActive.load())
        StartLogging();
}

TBLLogController::~TBLLogController() { StopLogging(); }

void TBLLogController::PublishFilter(const TBLLogProps& Props) {
    // Masks are kept in atomics so Accepts reads them without a lock; the table list needs
    // FTablesLock.
    FFilterTypes.store(Props.LogTypes.Mask());
    FFilterChannels.store(Props.LogChannels.Mask());
    FFilterCommands.store(Props.LogSQLProps.LogSQLCommands.Mask());
    QStringList tables;
    // Table names are split on commas, empty parts dropped and lower-cased, matching the
    // lower-cased message in Accepts.
    for (const QString& table : Props.LogSQLProps.LogTables.split(QLatin1Char(','), Qt::SkipEmptyParts))
        tables << table.toLower();
    {
        std::lock_guard guard(FTablesLock);
        FFilterTables = tables;
    }
    if (FLoggingActive.load())
        GFatalAccepted.store(Accepts(TMessageLogType::tmlMessage, TLogChannel::lcApplication, QString(), QString()));
}

bool TBLLogController::Accepts(TMessageLogType LogType, TLogChannel LogChannel, const QString& Table,
                               const QString& MessageStr) const {
    const auto types = TMessageLogTypes::FromMask(FFilterTypes.load(std::memory_order_relaxed));
    const auto channels = TLogChannels::FromMask(FFilterChannels.load(std::memory_order_relaxed));
    // Debug messages pass whenever the lcDebug channel is on, regardless of types and the
    // message's channel; others need both their type and their channel.
    const bool passes = (LogType == TMessageLogType::tmlDebug && channels.Contains(TLogChannel::lcDebug))
                        || (types.Contains(LogType) && channels.Contains(LogChannel));
    if (!passes)
        return false;
    if (LogChannel != TLogChannel::lcDatabase)
        return true;

    // Database messages also need a selected command word in the lower-cased message: with
    // scSelect selected, "SELECT a FROM t" passes this step, "UPDATE t" does not.
    const QString lower = MessageStr.toLower();
    const auto commands = TLogSQLCommands::FromMask(FFilterCommands.load(std::memory_order_relaxed));
    static const std::pair<TLogSQLCommand, const char*> words[] = {
        {TLogSQLCommand::scSelect, "select"}, {TLogSQLCommand::scInsert, "insert"},
        {TLogSQLCommand::scUpdate, "update"}, {TLogSQLCommand::scDelete, "delete"}};
    bool commandHit = false;
    for (const auto& [command, word] : words)
        if (commands.Contains(command) && lower.contains(QLatin1String(word))) {
            commandHit = true;
            break;
        }
    if (!commandHit)
        return false;
    std::lock_guard guard(FTablesLock);
    // An empty table list takes every message that named a selected command.
    if (FFilterTables.isEmpty())
        return true;
    const QString table = Table.toLower();
    for (const QString& entry : FFilterTables)
        if (lower.contains(entry) || entry == table)
            return true;
    return false;
}

void TBLLogController::AddToFileLog(TMessageLogType LogType, TLogChannel LogChannel, const QString& Table,
                                    const QString& MessageStr, bool WithStacktrace) {
    // Only calls with a channel go through Accepts.
    DoAddToFileLog(LogType, &LogChannel, Table, MessageStr, nullptr, WithStacktrace);
}

void TBLLogController::AddToFileLog(TMessageLogType LogType, const QString& MessageStr, bool WithStacktrace) {
    // Without a channel the filter is skipped: the message is written whenever logging is active.
    DoAddToFileLog(LogType, nullptr, QString(), MessageStr, nullptr, WithStacktrace);
}

void TBLLogController::AddToFileLog(TMessageLogType LogType, const QString& MessageStr, const QVariantList& Args,
                                    bool WithStacktrace) {
    DoAddToFileLog(LogType, nullptr, QString(), MessageStr, &Args, WithStacktrace);
}

void TBLLogController::DoAddToFileLog(TMessageLogType LogType, const TLogChannel* LogChannel, const QString& Table,
                                      const QString& MessageStr, const QVariantList* Args, bool WithStacktrace) {
    const TInsideLogging inside;
    // The cheap check comes first, so inactive logging does not even format the arguments.
    if (!FLoggingActive.load(std::memory_order_relaxed))
        return;
    try {
        const QString text = Args ? FormatLogArgs(MessageStr, *Args) : MessageStr;
        // Formatting happens before filtering because Accepts searches the final text for SQL
        // words and table names.
        if (!LogChannel || Accepts(LogType, *LogChannel, Table, text))
            QueueEntry(LogType, text, WithStacktrace);
    } catch (...) {
        ReportLogFailure(TLogFailure::lfLostMessage);
    }
}

void TBLLogController::AddToFileLog(const QString& MessageStr) {
    AddToFileLog(TMessageLogType::tmlMessage, MessageStr, false);
}

void TBLLogController::QueueEntry(TMessageLogType LogType, const QString& MessageStr, bool WithStacktrace) {
    std::shared_ptr<TBLFileLoggerThread> writer;
    {
        std::lock_guard guard(FThreadLock);
        // Copied under the lock so the writer stays alive even if TerminateLoggerThread swaps it
        // out meanwhile.
        writer = FThread;
    }
    // No writer means the entry is dropped, as during start-up and after a stop.
    if (!writer)
        return;
    QString trace;
    if (WithStacktrace) {
        // The innermost frames are the logging machinery itself; skip them by name rather than by a
        // fixed count, because optimised builds inline some of them.
        QStringList frames = Platform::StackTraceText(0).split(QLatin1Char('\n'));
        static const char* const own[] = {"TBLLogController::", "AddToLog(", "TBLBaseLoggingObject::Log",
                                          "Platform::StackTraceText"};
        // Leading frames are removed while any of them names part of the log itself; the first
        // foreign frame ends the skipping.
        while (!frames.isEmpty()
               && std::any_of(std::begin(own), std::end(own),
                              [&](const char* name) { return frames.front().contains(QLatin1String(name)); }))
            frames.removeFirst();
        trace = frames.join(QLatin1Char('\n'));
    }
    // The time is taken here, on the producer's thread, so lines keep the moment they were logged,
    // not when they were written.
    writer->AddEntry(QDateTime::currentMSecsSinceEpoch(), CachedThreadId(), LogType, MessageStr, trace);
}

void TBLLogController::StartLogging() {
    const TInsideLogging inside;
    std::lock_guard control(FControlLock);
    // A second start is ignored, and so is any start under the excluded executable.
    if (FStarted || FLoadedInIDE)
        return;
    // Set before the writer exists so the start line below is accepted.
    FLoggingActive.store(true);
    try {
        CreateLoggerThread();
    } catch (...) {
        // No writable folder at all: nothing is accepted until the settings change.
        ReportLogFailure(TLogFailure::lfStart);
        // Logging stays off until a settings change calls StartLogging again.
        FLoggingActive.store(false);
        return;
    }
    GFatalAccepted.store(Accepts(TMessageLogType::tmlMessage, TLogChannel::lcApplication, QString(), QString()));
    // A writer that did not report within the timeout stays stored and logging stays active, but
    // the start line and settings are not written.
    if (!FStarted)
        return;
    std::shared_ptr<TBLFileLoggerThread> writer;
    {
        std::lock_guard guard(FThreadLock);
        writer = FThread;
    }
    // The version text is taken as given; when it is empty, "major.minor" from the number fields
    // is used.
    const QString version = Platform::FileVersionText().isEmpty()
                                ? QStringLiteral("%1.%2").arg(QString::number(Platform::FileVersionMajor()), QString::number(Platform::FileVersionMinor()))
                                : Platform::FileVersionText();
    // Added without a channel, so the start line bypasses the filter; the settings lines do the
    // same.
    AddToFileLog(TMessageLogType::tmlMessage,
                 QStringLiteral("FileLoggerThread started, ThreadId = %1, Version = %2").arg(QString::number(writer->ThreadId()), version),
                 false);
    WriteSettingsToLog();
}

void TBLLogController::CreateLoggerThread() {
    // Fresh events per start, shared with the new writer.
    FStartEvent = std::make_shared<TBLEvent>();
    FTerminateEvent = std::make_shared<TBLEvent>();
    auto settings = TBLDataObjectsFactory::CreateDefaultFileLoggerSettings();
    settings->SetLogFolder(FLogConfig->GetLogFolder());
    // Building the writer builds its file logger, whose folder checks may raise; StartLogging
    // catches that.
    auto writer = std::make_shared<TBLFileLoggerThread>(FStartEvent, settings, FTerminateEvent);
    writer->Start();
    // Until FThread is set below, QueueEntry finds no writer and drops entries.
    FStarted = FStartEvent->WaitFor(StartTimeout);
    std::lock_guard guard(FThreadLock);
    FThread = writer;
}

void TBLLogController::WriteSettingsToLog() {
    const TBLLogProps props = FLogConfig->GetLogProps();
    AddToFileLog(QStringLiteral("Log-Settings"));
    AddToFileLog(QStringLiteral("- LogTypes = %1").arg(LogTypesToText(props.LogTypes)));
    AddToFileLog(QStringLiteral("- LogChannel = %1").arg(LogChannelsToText(props.LogChannels)));
}

void TBLLogController::StopLogging() {
    const TInsideLogging inside;
    std::lock_guard control(FControlLock);
    if (!FStarted)
        return;
    // Queued before the stop request, so the writer's final flush still writes it.
    AddToFileLog(QStringLiteral("FileLoggerThread wird beendet..."));
    TerminateLoggerThread();
    // Cleared only after the writer ended or the wait timed out.
    FLoggingActive.store(false);
    GFatalAccepted.store(false);
}

void TBLLogController::TerminateLoggerThread() {
    std::shared_ptr<TBLFileLoggerThread> writer;
    {
        std::lock_guard guard(FThreadLock);
        // Swapped out, so producers find no writer from here on and drop their entries.
        writer.swap(FThread);
    }
    if (writer)
        writer->Terminate();
    // The events are shared with the writer, so a writer that overruns the wait still finds them.
    if (FTerminateEvent)
        FTerminateEvent->WaitFor(TerminateTimeout);
    FStarted = false;
}

void TBLLogController::RestartIfNeeded(const TBLLogProps& OldConfig, const TBLLogProps& NewConfig) {
    const TInsideLogging inside;
    std::lock_guard control(FControlLock);
    // Disabling stops the writer; a change of folder while active restarts it; other changes while
    // active only log the settings; enabling starts it.
    if (!NewConfig.LogEnabled) {
        StopLogging();
    } else if (FLoggingActive.load()) {
        FLogConfig->Load();
        if (OldConfig.LogFolder != NewConfig.LogFolder) {
            StopLogging();
            StartLogging();
        } else {
            WriteSettingsToLog();
        }
    } else {
        StartLogging();
    }
}

void TBLLogController::ClearOldLogs(const IBLLogConfig& LogConfig) {
    const TBLLogProps props = LogConfig.GetLogProps();
    // Off unless AutoClear is set and KeepDays is positive.
    if (!props.AutoClear || props.KeepDays <= 0)
        return;
    // The configured folder or the default; the temporary fallback of the file logger is not
    // cleaned.
    const QString folder = props.LogFolder.isEmpty() ? TBLLoggingHelper::DefaultLogFolder() : props.LogFolder;
    const Platform::TDateTime now = TBLLoggingHelper::Now();
    const QFileInfoList files =
        QDir(folder).entryInfoList({TBLFileLogger::GetLogFileMask()}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& file : files) {
        const auto written = Platform::FileLastWriteDateTime(file.absoluteFilePath());
        // Age in whole days, truncated: with KeepDays 7 a file written 7.5 days ago gives 7 and is
        // removed, one 6.9 days old gives 6 and stays. Failed removals are ignored.
        if (written && static_cast<qint64>(now - *written) >= props.KeepDays)
            QFile::remove(file.absoluteFilePath());
    }
}

void TBLLogController::ChangeLogFolder(const QString& NewLogFolder) {
    const TInsideLogging inside;
    std::lock_guard control(FControlLock);
    StopLogging();
    // Not saved: only the held settings change, and StartLogging reads the new folder from them.
    FLogConfig->SetLogFolder(NewLogFolder);
    StartLogging();
}

// ---- process-wide state and AddToLog ---------------------------------------------------------

namespace {
// True until FinalizeLogging; from then on LogController returns null and every AddToLog returns
// at once.
std::atomic<bool> GLoggingEnabled{true};
// Null until created, and stays null when creation failed.
std::atomic<TBLLogController*> GController{nullptr};
std::once_flag GControllerOnce;

// Program end without an explicit FinalizeLogging: stop the writer while the runtime still stands.
struct TLoggingFinalizer {
    ~TLoggingFinalizer() { FinalizeLogging(); }
};
}  // namespace

bool LoggingEnabled() { return GLoggingEnabled.load(std::memory_order_relaxed); }

TBLLogController* LogController() {
    if (!LoggingEnabled())
        return nullptr;
    std::call_once(GControllerOnce, [] {
        // What the writer uses must be built before the finalizer, so that it is torn down after it.
        TBLLoggingHelper::LogUserName();
        TBLLoggingHelper::LogAppName();
        TBLLoggingHelper::FormatTimeStamp(TBLLoggingHelper::Now());
        // A function static built after the helpers above, so it is destroyed before them at
        // program end.
        static TLoggingFinalizer finalizer;
        const TInsideLogging inside;
        try {
            // Never freed: a producer on another thread may still hold it at program end.
            GController.store(new TBLLogController());
        } catch (...) {
            // Not retried: a process whose log cannot be set up runs without one.
            ReportLogFailure(TLogFailure::lfSetUp);
        }
    });
    // Null after a failed set-up; the once flag keeps it from being tried again.
    return GController.load(std::memory_order_acquire);
}

void FinalizeLogging() {
    // The exchange makes finalisation run once, even when called both explicitly and by the
    // finalizer.
    if (!GLoggingEnabled.exchange(false))
        return;
    // The controller is stopped, not freed.
    if (TBLLogController* controller = GController.load()) {
        try {
            controller->StopLogging();
        } catch (...) {
            ReportLogFailure(TLogFailure::lfStop);
        }
    }
}

void AddToLog(TMessageLogType LogType, TLogChannel LogChannel, const QString& Table, bool WithStacktrace,
              const QString& MessageStr) {
    if (!LoggingEnabled())
        return;
    try {
        // With a channel, the message goes through the controller's filter.
        if (TBLLogController* controller = LogController())
            controller->AddToFileLog(LogType, LogChannel, Table, MessageStr, WithStacktrace);
    } catch (...) {
        ReportLogFailure(TLogFailure::lfLostMessage);
    }
}

void AddToLog(const QString& MessageStr) {
    // Application channel, plain message type, no table and no trace.
    AddToLog(TMessageLogType::tmlMessage, TLogChannel::lcApplication, QString(), false, MessageStr);
}

void AddToLog(const QString& FormatStr, const QVariantList& Args) {
    if (!LoggingEnabled())
        return;
    // Formatting is skipped once logging is finalised.
    AddToLog(FormatLogArgs(FormatStr, Args));
}

void AddToLog(TMessageLogType LogType, TLogChannel LogChannel, const QString& FormatStr, const QVariantList& Args,
              bool WithStacktrace) {
    if (!LoggingEnabled())
        return;
    AddToLog(LogType, LogChannel, QString(), WithStacktrace, FormatLogArgs(FormatStr, Args));
}

// Handles %s, %d, %u, %x and %X with an optional width and '0' flag, and %% as a literal percent.
// "%05d" with 42 gives "00042", "%X" with 255 gives "FF". Width only pads: longer text is never
// cut.
QString FormatLogArgs(const QString& FormatStr, const QVariantList& Args) {
    QString result;
    result.reserve(FormatStr.size() + 16 * Args.size());
    qsizetype next = 0;
    for (qsizetype i = 0; i < FormatStr.size(); ++i) {
        const QChar c = FormatStr[i];
        // A '%' as the last character is copied as it stands.
        if (c != u'%' || i + 1 >= FormatStr.size()) {
            result += c;
            continue;
        }
        qsizetype j = i + 1;
        if (FormatStr[j] == u'%') {
            result += u'%';
            i = j;
            continue;
        }
        const bool zeroPad = FormatStr[j] == u'0';
        int width = 0;
        while (j < FormatStr.size() && FormatStr[j].isDigit())
            width = width * 10 + FormatStr[j++].digitValue();
        // A format ending in digits after '%', such as "50%1", is copied from the '%' on.
        if (j >= FormatStr.size()) {
            result += FormatStr.mid(i);
            break;
        }
        const QChar kind = FormatStr[j];
        // An argument is consumed only by a known conversion; "%-5d" is kept as written because
        // '-' is no digit, and the argument stays for the next conversion.
        if (QStringLiteral("sduxX").contains(kind) && next < Args.size()) {
            const QVariant& arg = Args[next++];
            QString text;
            if (kind == u's')
                text = arg.toString();
            else if (kind == u'd')
                text = QString::number(arg.toLongLong());
            else if (kind == u'u')
                text = QString::number(arg.toULongLong());
            else
                text = QString::number(arg.toULongLong(), 16);
            if (kind == u'X')
                text = text.toUpper();
            result += text.rightJustified(width, zeroPad ? u'0' : u' ');
            i = j;
        } else {
            result += FormatStr.mid(i, j - i + 1);  // unknown or missing argument: kept as written
            i = j;
        }
    }
    return result;
}

// ---- first-chance exceptions and fatal signals -----------------------------------------------

namespace {
// Process-wide: an exception thrown on another thread while one is being logged is skipped, not
// queued.
std::atomic<bool> GHandlerBusy{false};            // one flag for the whole process
// Consecutive throws from one address are logged once; a throw elsewhere in between lets it be
// logged again.
std::atomic<void*> GLastLoggedAddress{nullptr};
std::atomic<TBLVectoredExceptionHandler::TAppHandler> GAppHandler{nullptr};

void OnThrow(const Platform::TThrowEvent& Event) {
    // Exceptions of the writer itself would queue lines that make it write again: not logged.
    if (GIsWriterThread || GLoggingDepth > 0 || !LoggingEnabled())
        return;
    // Returns when the flag was already set.
    if (GHandlerBusy.exchange(true))
        return;
    try {
        const QString text = TBLVectoredExceptionHandler::ThrowText(Event);
        if (!text.isEmpty() && GLastLoggedAddress.load() != Event.ThrowAddress) {
            AddToLog(text);
            GLastLoggedAddress.store(Event.ThrowAddress);
            // The application's handler hears only of exceptions that were logged here.
            if (const auto handler = GAppHandler.load())
                handler(text);
        }
    } catch (...) {
        ReportLogFailure(TLogFailure::lfThrowReport);
    }
    // Reached also after a failure, since the catch above swallows it, so the hook is never left
    // busy.
    GHandlerBusy.store(false);
}

// Runs inside a signal handler: no allocation, no locks. The line goes through a static slot the
// writer picks up; the handler then waits a bounded time so that the writer can put it (and all lines
// queued before it) into the file before the process dies. Without a running writer, or when the log
// does not take tmlMessage on lcApplication, nothing is written.
void OnFatalSignal(const Platform::TFatalSignalEvent& Event) {
    constexpr auto HandOverTimeout = std::chrono::milliseconds(2000);
    constexpr auto HandOverPoll = std::chrono::milliseconds(1);
    // GFatalAccepted mirrors whether the filter takes tmlMessage on lcApplication, so a signal
    // line would pass the same filter as a normal message.
    if (!GFatalAccepted.load() || GWritersRunning.load() == 0 || !LoggingEnabled())
        return;
    int expected = TFatalSlot::fsEmpty;
    // Only the thread winning this exchange fills the slot.
    if (!GFatalSlot.State.compare_exchange_strong(expected, TFatalSlot::fsFilling))
        return;  // a second fatal signal while the first is handed over
    Platform::TSignalSafeText text(GFatalSlot.Text, sizeof GFatalSlot.Text);
    text.Append("Exception: Code = ");
    // The signal number and the fault address in hex, the address padded to 16 upper-case digits.
    text.AppendNumber(static_cast<std::uint64_t>(Event.Signal), 16);
    text.Append(", Adresse = ");
    text.AppendNumber(reinterpret_cast<std::uintptr_t>(Event.FaultAddress), 16, 16, /*Upper*/ true);
    GFatalSlot.ThreadId = Platform::CurrentThreadId();
    GFatalSlot.MSecsSinceEpoch = std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::system_clock::now().time_since_epoch()).count();
    // Published with release order after the text, thread and time are complete, so the writer
    // never sees a half-filled slot.
    GFatalSlot.State.store(TFatalSlot::fsReady, std::memory_order_release);
    GWriterWake.fetch_add(1, std::memory_order_release);
    GWriterWake.notify_all();
    // Polls up to 2000 times at 1 ms; since a sleep may run longer, the wait can exceed two
    // seconds.
    for (auto waited = std::chrono::milliseconds(0); waited < HandOverTimeout; waited += HandOverPoll) {
        if (GFatalSlot.State.load(std::memory_order_acquire) == TFatalSlot::fsWritten)
            return;
        std::this_thread::sleep_for(HandOverPoll);
    }
}
}  // namespace

QString TBLVectoredExceptionHandler::ThrowText(const Platform::TThrowEvent& Event) {
    // At least eight upper-case hex digits: address 0x4A3F gives "00004A3F", and longer addresses
    // keep all their digits.
    const QString address =
        QStringLiteral("%1").arg(reinterpret_cast<std::uintptr_t>(Event.ThrowAddress), 8, 16, QLatin1Char('0')).toUpper();
    // Without type information the line takes the same shape as a fatal signal's, with code 0.
    if (!Event.Type) {
        return QStringLiteral("Exception: Code = 0, Adresse = ") + address;
    }
    QString className;
    QString message;
    // The library's own exceptions give their class name and message; other types give the
    // demangled type name and, for std::exception, what(), else an empty message.
    if (auto* own = static_cast<Exception*>(Platform::ThrownObjectAs(Event, typeid(Exception)))) {
        className = QString::fromLatin1(own->ClassName());
        message = own->Message();
    } else {
        className = Platform::DemangledTypeName(*Event.Type);
        if (auto* std = static_cast<std::exception*>(Platform::ThrownObjectAs(Event, typeid(std::exception))))
            message = QString::fromUtf8(std->what());
    }
    return address + QStringLiteral(" - ") + className + QStringLiteral(": ") + message;
}

void TBLVectoredExceptionHandler::InitializeExceptionHandler(TAppHandler AppHandler) {
    GHandlerBusy.store(false);
    GAppHandler.store(AppHandler);
    // Stack traces are set up before the hook, so the first reported throw can already capture
    // one.
    Platform::InitializeStackTrace();
    Platform::InitializeExceptionHook(&OnThrow, &OnFatalSignal);
}

void TBLVectoredExceptionHandler::FinalizeExceptionHandler() {
    // The hook is removed before the application handler is cleared.
    Platform::FinalizeExceptionHook();
    GAppHandler.store(nullptr);
}

