/*
 * Tests the logging library from the outside: the text form of log entries, the named-set texts,
 * the settings kept under the debug-log registry key and in LogSettings.ini, the file logger, its
 * background writer thread and the log controller with its filter. Cases that depend on
 * process-wide state run the log helper program through RunLogHelper and judge the facts it
 * reports, its standard error and the log files it leaves behind. The other cases build configs,
 * loggers and controllers directly. Every case works inside a TTempEnvironment, whose Root and
 * FilePath give paths below the test's own root and whose Set changes variables such as
 * BL_PROGRAMDATA, BLTemp, TMPDIR and BL_SYSCONFDIR. The helpers at the top build exact date-times,
 * file-logger settings for one folder, files with a chosen modification time and a tiny tmpfs for
 * the full-disk case.
 */
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <functional>
#include <gtest/gtest.h>

#include "LogTestSupport.h"
#include "TestSupport.h"
#include "logging/BLDataObjectsFactory.h"
#include "logging/BLLogging.h"
#include "platform/Clock.h"
#include "platform/KnownFolders.h"
#include "platform/ProcessInfo.h"

using enum TMessageLogType;
using enum TLogChannel;
using enum TLogSQLCommand;

namespace {

// Builds an exact date-time from its parts so expected texts and clock values can be written out
// in full.
Platform::TDateTime At(int Year, int Month, int Day, int Hour, int Minute, int Second, int MilliSecond) {
    // The result of EncodeDateTime is dereferenced without a check, so every caller must pass
    // parts that form a real date and time, as each call in this file does.
    return *Platform::EncodeDateTime(Year, Month, Day, Hour, Minute, Second, MilliSecond);
}

// Fresh file-logger settings whose only change is the log folder. They are returned as a shared
// pointer so a test can keep a handle and change the settings after the logger holds them, as the
// write-failure and full-disk cases do.
std::shared_ptr<TBLFileLoggerSettings> FolderSettings(const QString& Folder) {
    auto settings = std::make_shared<TBLFileLoggerSettings>();
    settings->SetLogFolder(Folder);
    return settings;
}

// Creates a one-byte file and then backdates it, so age-based clearing and surplus removal see the
// file exactly as old as the test asks.
void Touch(const QString& Path, const QDateTime& Modified) {
    // The content is written before the time is set; the ASSERTs below only end this helper on
    // failure, not the calling test.
    WriteBytes(Path, "x");
    QFile file(Path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Only the modification time is changed, which is the time the clearing and surplus rules in
    // these tests go by.
    ASSERT_TRUE(file.setFileTime(Modified, QFileDevice::FileModificationTime));
}

// Mounts a tiny tmpfs for the lifetime of the object; Mounted() is false where that is not permitted.
class TTinyFileSystem {
public:
    // Makes the mount point and then asks mount for a tmpfs capped at 64 KiB there; only a zero
    // exit code counts as mounted, so without the rights to mount the object simply reports false.
    explicit TTinyFileSystem(const QString& Folder) : FFolder(Folder) {
        QDir().mkpath(Folder);
        // The size option is what makes the disk fill up after a few kilobytes in the full-disk
        // test.
        FMounted = QProcess::execute(QStringLiteral("mount"),
                                     {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                      QStringLiteral("size=64k"), QStringLiteral("tmpfs"), Folder}) == 0;
    }
    // Unmounts only what this object mounted, so a failed mount never leads to an umount on the
    // plain folder.
    ~TTinyFileSystem() {
        if (FMounted)
            QProcess::execute(QStringLiteral("umount"), {FFolder});
    }
    // Tests call this first and skip when it is false.
    bool Mounted() const { return FMounted; }

private:
    QString FFolder;
    // Stays false unless the mount command returned zero.
    bool FMounted = false;
};

}  // namespace

// ---- entries and their text ------------------------------------------------------------------

TEST(TBLLoggingHelper, EntryLineJoinsSevenFieldsWithTabs) {
    // The string form joins the entry's time with milliseconds, the type label, the user, the
    // application name, the one empty text field, the thread id in angle brackets and the message,
    // in that order, with one tab between each; the empty field shows as two tabs side by side,
    // milliseconds are padded to three digits so 7 becomes 007, and the newline inside the message
    // is written as it stands rather than escaped.
    const auto entry = TBLLogEntry::GetLogEntry(At(2026, 12, 9, 14, 39, 51, 7), 4711, QStringLiteral("two\nlines"),
                                                QString(), tmlWarning, QStringLiteral("dom\\user"),
                                                QStringLiteral("RQCatalog"), QString());
    EXPECT_EQ(TBLLoggingHelper::LogEntryToString(entry),
              QStringLiteral("09.12.2026 14:39:51.007\t[Warning]\tdom\\user\tRQCatalog\t\t<4711>\ttwo\nlines"));
}

// Each label is checked in the second tab-separated field of the entry's line, the one place the
// type appears.
TEST(TBLLoggingHelper, TypeLabelsCoverEveryTypeAndUnknownValues) {
    struct Row { TMessageLogType Type; const char* Label; };
    // The cast of 9 gives a value outside the four listed types; it must still produce a label,
    // "[Unknown]", rather than an empty field or a failure.
    const Row rows[] = {{tmlMessage, "[Info]"}, {tmlWarning, "[Warning]"}, {tmlError, "[Error]"},
                        {tmlDebug, "[Debug]"}, {static_cast<TMessageLogType>(9), "[Unknown]"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Label);
        const auto entry = TBLLogEntry::GetLogEntry(At(2026, 1, 2, 3, 4, 5, 6), 1, QStringLiteral("m"), QString(),
                                                    row.Type, QStringLiteral("u"), QStringLiteral("a"), QStringLiteral("p"));
        // value(1) gives an empty string when the line has fewer than two fields, so a malformed
        // line fails the comparison instead of reading past the list.
        EXPECT_EQ(TBLLoggingHelper::LogEntryToString(entry).split(QLatin1Char('\t')).value(1), QLatin1String(row.Label));
    }
}

// CreateLogEntry takes only message and type; everything else comes from the running process and
// the moment of the call.
TEST(TBLLoggingHelper, ShortEntryTakesThisProcessAndThread) {
    const auto entry = TBLDataObjectsFactory::CreateLogEntry(QStringLiteral("hello"), tmlError);
    EXPECT_EQ(entry->GetThreadId(), Platform::CurrentThreadId());
    EXPECT_EQ(entry->GetAppName(), Platform::ExecutableFileName());
    // The user name is some prefix, a backslash and the login name, so only the ending can be
    // compared.
    EXPECT_TRUE(entry->GetUserName().endsWith(QLatin1Char('\\') + Platform::LoginUserName()));
    EXPECT_EQ(entry->GetLogType(), tmlError);
    EXPECT_TRUE(entry->GetPluginName().isEmpty());
    EXPECT_TRUE(entry->GetStackTrace().isEmpty());
    // Time stamps count days with fractions, so 60 / 86400 of a day is one minute: the entry must
    // be stamped within a minute of now in either direction.
    EXPECT_LT(std::abs(entry->GetTimeStamp() - Platform::NowDateTime()), 60.0 / 86400.0);
}

// Each row's pattern must match the whole text. The rows spell out the rules: an empty message
// stays empty even with a stamp and a prefix, a line of ten dashes stays bare even with a stamp,
// warnings get [W] and errors [E] while messages and debug lines get no mark, a prefix goes before
// the mark with one blank between, and a time stamp in the form [yyyy-mm-dd hh:mm:ss] goes before
// everything.
TEST(TBLLoggingHelper, FormatLogTextBuildsTheLeadIn) {
    struct Row { const char* Name; QString Msg; TMessageLogType Type; bool Stamp; QString Prefix; QString Pattern; };
    const Row rows[] = {
        {"empty stays empty", QString(), tmlError, true, QStringLiteral("P"), QStringLiteral("^$")},
        {"separator stays bare", QStringLiteral("----------"), tmlWarning, true, QString(), QStringLiteral("^----------$")},
        {"message without lead-in", QStringLiteral("m"), tmlMessage, false, QString(), QStringLiteral("^m$")},
        {"prefix and warning", QStringLiteral("m"), tmlWarning, false, QStringLiteral("P"), QStringLiteral("^P \\[W\\] m$")},
        {"error mark", QStringLiteral("m"), tmlError, false, QString(), QStringLiteral("^\\[E\\] m$")},
        {"debug has no mark", QStringLiteral("m"), tmlDebug, false, QString(), QStringLiteral("^m$")},
        {"time stamp in front", QStringLiteral("m"), tmlError, true, QStringLiteral("P"),
         QStringLiteral("^\\[\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\] P \\[E\\] m$")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        const QString text = TBLLoggingHelper::FormatLogText(row.Msg, row.Type, row.Stamp, row.Prefix);
        // Printing the built text on failure shows what came out when the pattern did not match.
        EXPECT_TRUE(QRegularExpression(row.Pattern).match(text).hasMatch()) << text.toStdString();
    }
}

// The default folder is derived from the environment's root: a fixed vendor folder below
// programdata, then the executable's base name, then Logs; the environment is made first so the
// helper reads this test's root.
TEST(TBLLoggingHelper, DefaultLogFolderIsBelowProgramData) {
    TTempEnvironment env;
    EXPECT_EQ(TBLLoggingHelper::DefaultLogFolder(),
              env.Root() + QStringLiteral("/programdata/Orvanta/") + Platform::ExecutableBaseName() + QStringLiteral("/Logs"));
}

// ---- set texts -------------------------------------------------------------------------------

TEST(LogSetTexts, ParsingTakesEveryMemberNamedAnywhere) {
    // Each mask has one bit per member in ordinal order: tmlMessage is bit 0 and tmlError bit 2,
    // giving 0b0101; lcDatabase is bit 1, giving 0b10; scDelete is bit 3, giving 0b1000. Commas
    // and semicolons both separate, order does not matter, and unknown or differently cased names
    // are dropped without error.
    struct Row { const char* Name; QString Text; std::uint8_t TypeMask; std::uint16_t ChannelMask; std::uint8_t CommandMask; };
    const Row rows[] = {
        {"comma list", QStringLiteral("tmlMessage,tmlError,lcDatabase,scDelete"), 0b0101, 0b10, 0b1000},
        {"order and separator do not matter", QStringLiteral("tmlError;tmlMessage"), 0b0101, 0, 0},
        {"unknown names are ignored", QStringLiteral("tmlNothing, lcNowhere"), 0, 0, 0},
        {"names are case-sensitive", QStringLiteral("TMLERROR,lcdebug"), 0, 0, 0},
        // The odd capital I of IcImageConvert is how it is stored.
        {"odd spelling", QStringLiteral("IcImageConvert,lcDebug"), 0, (1u << 4) | (1u << 11), 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        // The same text goes to all three parsers, so every row also proves each parser skips the
        // names of the other two sets: in the last row lcDebug lands at channel bit 11 and the
        // capital-I name at bit 4, while the type and command masks stay 0.
        EXPECT_EQ(LogTypesFromText(row.Text).Mask(), row.TypeMask);
        EXPECT_EQ(LogChannelsFromText(row.Text).Mask(), row.ChannelMask);
        EXPECT_EQ(LogSQLCommandsFromText(row.Text).Mask(), row.CommandMask);
    }
}

// The defaults decoded through the written text: types 7 is bits 0 to 2 (message, warning, error);
// channels 139 is 128 + 8 + 2 + 1, which the text names as application, database, image viewer and
// import; commands 14 is bits 1 to 3 (insert, update, delete, as the registry test shows).
TEST(LogSetTexts, WritingJoinsNamesInOrdinalOrder) {
    const TBLLogProps defaults;
    EXPECT_EQ(defaults.LogTypes.Mask(), 7);
    EXPECT_EQ(defaults.LogChannels.Mask(), 139);
    EXPECT_EQ(defaults.LogSQLProps.LogSQLCommands.Mask(), 14);
    // Names come out in ordinal order whatever order the set was built in, so {tmlDebug,
    // tmlMessage} writes tmlMessage first, and an empty set writes an empty string rather than a
    // separator.
    EXPECT_EQ(LogTypesToText(TMessageLogTypes{tmlDebug, tmlMessage}), QStringLiteral("tmlMessage,tmlDebug"));
    EXPECT_EQ(LogChannelsToText(defaults.LogChannels), QStringLiteral("lcApplication,lcDatabase,lcImageViewer,lcImport"));
    EXPECT_EQ(LogSQLCommandsToText({}), QString());
}

// ---- settings --------------------------------------------------------------------------------

TEST(TBLLogConfigDefault, CreationWithoutKeySavesTheDefaults) {
    // Constructing a config while the debug-log key does not exist writes the defaults and reports
    // them to the change callback exactly once, with logging off.
    TTempEnvironment env;
    int saved = 0;
    TBLLogConfigDefault config([&](const TBLLogProps&, const TBLLogProps& NewProps) {
        ++saved;
        EXPECT_FALSE(NewProps.LogEnabled);
    });
    EXPECT_EQ(saved, 1);
    Platform::TRegistry reg;
    // Registry paths in these tests start with a backslash before DebugLogRegistryKey.
    ASSERT_TRUE(reg.OpenKeyReadOnly(QLatin1Char('\\') + DebugLogRegistryKey()));
    // Every value the defaults write, as text. The last pair, an empty name with an empty value,
    // checks that the key's unnamed value also exists and reads as an empty string.
    const std::pair<const char*, const char*> expected[] = {
        {"Active", "0"}, {"AutoClear", "0"}, {"KeepDays", "0"}, {"LogTables", ""}, {"LogFolder", ""},
        {"Type", "tmlMessage,tmlWarning,tmlError"}, {"Channels", "lcApplication,lcDatabase,lcImageViewer,lcImport"},
        {"SQLCommands", "scInsert,scUpdate,scDelete"}, {"", ""}};
    for (const auto& [name, value] : expected) {
        SCOPED_TRACE(name);
        // Comparing optionals tells a missing value (nullopt) from one stored empty, which is what
        // LogTables and LogFolder must be.
        EXPECT_EQ(reg.ReadString(QLatin1String(name)), std::optional<QString>(QLatin1String(value)));
    }
}

TEST(TBLLogConfigDefault, LoadReadsTheRegistryWithItsRules) {
    struct Row {
        const char* Name;
        QMap<QString, QString> Values;
        bool Enabled; std::uint8_t Types; std::uint16_t Channels; std::uint8_t Commands; int KeepDays;
    };
    // Rows show how Load reads: types and channels are replaced by what is read, and a value
    // absent or empty gives an empty set, while SQL commands read are ORed into the held defaults,
    // so rows without scSelect keep 14 and with it reach 14 | 1 = 15. Numbers accept hexadecimal
    // (0x10 is 16) and leading blanks; trailing blanks, words and anything beyond the signed
    // 32-bit range read as no number and so as 0, which also leaves Active off.
    const Row rows[] = {
        {"named sets", {{"Active", "1"}, {"Type", "tmlError;tmlMessage"}, {"Channels", "lcDebug"}}, true, 0b101, 1u << 11, 14, 0},
        // Commands read are added to those held, so select alone yields all four.
        {"select adds to the defaults", {{"Type", ""}, {"SQLCommands", "scSelect"}}, false, 0, 0, 15, 0},
        {"older single switches", {{"LogWarning", "1"}, {"LogDBChannel", "1"}, {"LogDebug", "0"}}, false, 0b010, 0b10, 14, 0},
        {"hexadecimal and garbage numbers", {{"Type", "tmlDebug"}, {"KeepDays", "0x10"}, {"Active", "yes"}}, false, 0b1000, 0, 14, 16},
        // Numbers are read as LogSettings.ini reads them: leading blanks pass, trailing ones do not.
        {"text that is no number", {{"Type", ""}, {"KeepDays", "ten"}, {"Active", " 2 "}}, false, 0, 0, 14, 0},
        {"leading blanks", {{"Type", ""}, {"KeepDays", "  7"}, {"Active", " 1"}}, true, 0, 0, 14, 7},
        {"32-bit limits", {{"Type", ""}, {"KeepDays", "2147483647"}}, false, 0, 0, 14, 2147483647},
        {"negative limit", {{"Type", ""}, {"KeepDays", "-2147483648"}}, false, 0, 0, 14, -2147483647 - 1},
        // A 64-bit reading cut to 32 bits made 2^32 + 2 read as 2, and AutoClear deleted young files.
        {"beyond 32 bits", {{"Type", ""}, {"KeepDays", "4294967298"}, {"Active", "4294967296"}}, false, 0, 0, 14, 0},
        {"one past the limit", {{"Type", ""}, {"KeepDays", "2147483648"}}, false, 0, 0, 14, 0},
    };
    // Each row gets its own environment, registry values and config made without a callback, so
    // nothing read in one row reaches the next.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TTempEnvironment env;
        SetLogRegistry(row.Values);
        TBLLogConfigDefault config(nullptr);
        config.Load();
        const TBLLogProps props = config.GetLogProps();
        // Active counts as on for " 1" and off for "yes", " 2 " and 4294967296, all of which fail
        // the number rules.
        EXPECT_EQ(props.LogEnabled, row.Enabled);
        EXPECT_EQ(props.LogTypes.Mask(), row.Types);
        EXPECT_EQ(props.LogChannels.Mask(), row.Channels);
        EXPECT_EQ(props.LogSQLProps.LogSQLCommands.Mask(), row.Commands);
        EXPECT_EQ(props.KeepDays, row.KeepDays);
    }
}

// Values stored as integers rather than strings are not taken: Active 1 and KeepDays 5 written
// this way read back as off and 0, the same as absent values.
TEST(TBLLogConfigDefault, ValueOfAnotherTypeReadsAsDefault) {
    TTempEnvironment env;
    Platform::TRegistry reg = OpenDebugLogKey();
    ASSERT_TRUE(reg.WriteInteger(QStringLiteral("Active"), 1));
    ASSERT_TRUE(reg.WriteInteger(QStringLiteral("KeepDays"), 5));
    TBLLogConfigDefault config(nullptr);
    config.Load();
    EXPECT_FALSE(config.GetLogProps().LogEnabled);
    EXPECT_EQ(config.GetLogProps().KeepDays, 0);
}

// Each row first loads a full set of values, confirms the load took effect, then makes the key
// unreadable and loads again; the second Load must reset every field to what an absent key gives,
// except the SQL commands, which are ORed into what is held and so stay at 15 from the scSelect
// read before.
TEST(TBLLogConfigDefault, KeyThatCannotBeOpenedReadsAsDefaults) {
    // Load used to return early when the key could not be opened and kept what it had read before.
    struct Row { const char* Name; std::function<void(const TTempEnvironment&)> Break; };
    const Row rows[] = {
        {"key deleted", [](const TTempEnvironment&) {
             Platform::TRegistry reg;
             ASSERT_TRUE(reg.DeleteKey(QLatin1Char('\\') + DebugLogRegistryKey()));
         }},
        {"hive unreadable", [](const TTempEnvironment&) {
             // The current user's hive folder is removed and a plain file written at its path, so
             // nothing below it can be opened at all.
             const QString hive = Platform::RegistryHiveFolder(Platform::TRegRootKey::rkCurrentUser);
             ASSERT_TRUE(QDir(hive).removeRecursively());
             WriteBytes(hive, "not a folder");
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TTempEnvironment env;
        SetLogRegistry({{"Active", "1"}, {"Type", "tmlError"}, {"Channels", "lcImport"}, {"SQLCommands", "scSelect"},
                        {"KeepDays", "5"}, {"AutoClear", "1"}, {"LogFolder", "/x"}, {"LogTables", "parts"}});
        TBLLogConfigDefault config(nullptr);
        config.Load();
        // Guards the test's meaning: the later expectations only prove a reset if the first load
        // really switched logging on.
        ASSERT_TRUE(config.GetLogProps().LogEnabled);
        row.Break(env);
        config.Load();
        const TBLLogProps props = config.GetLogProps();
        EXPECT_FALSE(props.LogEnabled);
        EXPECT_EQ(props.LogTypes.Mask(), 0);
        EXPECT_EQ(props.LogChannels.Mask(), 0);
        EXPECT_EQ(props.LogSQLProps.LogSQLCommands.Mask(), 15);  // held commands stay
        EXPECT_EQ(props.LogSQLProps.LogTables, QString());
        EXPECT_EQ(props.LogFolder, QString());
        EXPECT_EQ(props.KeepDays, 0);
        EXPECT_FALSE(props.AutoClear);
    }
}

// Starts from older single switches, which Load turns into the named sets, then changes props and
// saves. Save must call the callback once with old and new props, write the sets as names, keep a
// negative KeepDays as written, remove the older switch values and leave values that a new config
// loads back equal to the saved props.
TEST(TBLLogConfigDefault, SaveWritesNamesAndRemovesOlderSwitches) {
    TTempEnvironment env;
    SetLogRegistry({{"LogDebug", "1"}, {"LogImageViewer", "1"}});
    std::vector<std::pair<TBLLogProps, TBLLogProps>> calls;
    TBLLogConfigDefault config([&](const TBLLogProps& OldProps, const TBLLogProps& NewProps) { calls.emplace_back(OldProps, NewProps); });
    config.Load();
    TBLLogProps props = config.GetLogProps();
    props.LogEnabled = true;
    // Built in reverse order on purpose: the Type value written still lists tmlError before
    // tmlDebug, in ordinal order.
    props.LogTypes = {tmlDebug, tmlError};
    props.KeepDays = -3;
    props.LogFolder = QStringLiteral("/x/y");
    config.SetLogProps(props);
    config.Save();

    // Load and SetLogProps made no call of their own; the one call comes from Save, carrying
    // logging off before and on after.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0].first.LogEnabled);
    EXPECT_TRUE(calls[0].second.LogEnabled);
    Platform::TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(QLatin1Char('\\') + DebugLogRegistryKey()));
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("LogDebug")));
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("LogImageViewer")));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Type")), std::optional<QString>(QStringLiteral("tmlError,tmlDebug")));
    // Channels holds only lcImageViewer, read from the older LogImageViewer switch and carried
    // through to the named value untouched.
    EXPECT_EQ(reg.ReadString(QStringLiteral("Channels")), std::optional<QString>(QStringLiteral("lcImageViewer")));
    EXPECT_EQ(reg.ReadString(QStringLiteral("KeepDays")), std::optional<QString>(QStringLiteral("-3")));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Active")), std::optional<QString>(QStringLiteral("1")));

    TBLLogConfigDefault again(nullptr);
    again.Load();
    // A full round trip: every field Save wrote, including the negative KeepDays and the folder,
    // is read back to equal props.
    EXPECT_EQ(again.GetLogProps(), props);
}

// ---- file logger -----------------------------------------------------------------------------

TEST(TBLFileLogger, WritesUtf8LinesWithMarkIntoAStampedFile) {
    TTempEnvironment env;
    const QString folder = env.FilePath(QStringLiteral("logs"));
    QDir().mkpath(folder);
    TBLFileLogger logger(FolderSettings(folder));
    logger.WriteLine(QStringLiteral("erste Zeile äö"));
    logger.WriteLine(QStringLiteral("second"));

    const QStringList files = FindLogFiles(folder);
    ASSERT_EQ(files.size(), 1);
    // The name is the executable's name, _PID_, the process id, then two underscores and the
    // stamp: the stem ends in an underscore and the stamp begins with one, as the stamp format in
    // the full-file test and the stem in the next test show.
    const QString expectedName = QStringLiteral("^%1_PID_%2__\\d{8}_\\d{6}\\.log$")
                                     .arg(QRegularExpression::escape(Platform::ExecutableFileName()))
                                     .arg(Platform::CurrentProcessId());
    EXPECT_TRUE(QRegularExpression(expectedName).match(QFileInfo(files[0]).fileName()).hasMatch()) << files[0].toStdString();
    // The file begins with the three mark bytes the test name speaks of, then each line in UTF-8
    // ending in a carriage return and line feed; the umlauts prove the encoding is UTF-8 rather
    // than Latin-1.
    EXPECT_EQ(ReadBytes(files[0]), QByteArray("\xEF\xBB\xBF") + QStringLiteral("erste Zeile äö\r\nsecond\r\n").toUtf8());
    EXPECT_EQ(logger.LogFile(), files[0]);
}

// A FileName value in the registry replaces the executable's name in the stem; the extension is
// kept inside the stem, giving Viewer.bin_PID_<pid>_.
TEST(TBLFileLogger, RegistryFileNameNamesTheStem) {
    TTempEnvironment env;
    SetLogRegistry({{"FileName", "Viewer.bin"}});
    TBLFileLogger logger(FolderSettings(env.FilePath(QStringLiteral("programdata"))));
    EXPECT_EQ(logger.FileLoggerSettings()->GetLogFileName(), QStringLiteral("Viewer.bin_PID_%1_").arg(Platform::CurrentProcessId()));
}

// A configured folder that does not exist is not created; the logger takes the default folder
// instead and makes that. An empty setting leads to the same default.
TEST(TBLFileLogger, MissingOrEmptyFolderMeansTheDefaultFolder) {
    for (const QString& configured : {QStringLiteral("missing/folder"), QString()}) {
        SCOPED_TRACE(configured.toStdString());
        TTempEnvironment env;
        const QString path = configured.isEmpty() ? QString() : env.FilePath(configured);
        TBLFileLogger logger(FolderSettings(path));
        EXPECT_EQ(logger.FileLoggerSettings()->GetLogFolder(), TBLLoggingHelper::DefaultLogFolder());
        EXPECT_TRUE(QFileInfo(TBLLoggingHelper::DefaultLogFolder()).isDir());
        if (!path.isEmpty()) {
            // Checks that the logger did not quietly create the configured folder while falling
            // back.
            EXPECT_FALSE(QFileInfo::exists(path));
        }
    }
}

// Pointing BL_PROGRAMDATA at a plain file makes the default folder impossible to create, so the
// logger must settle on some other folder that IsFolderWritable accepts and that lies outside the
// blocker.
TEST(TBLFileLogger, UnusableDefaultFolderFallsBackToTheTemporaryFolder) {
    TTempEnvironment env;
    // ProgramData is a file, so no log folder can be made below it.
    const QString blocker = env.FilePath(QStringLiteral("blocker"));
    WriteBytes(blocker, "file");
    env.Set("BL_PROGRAMDATA", blocker);
    TBLFileLogger logger(FolderSettings(QString()));
    const QString folder = logger.FileLoggerSettings()->GetLogFolder();
    EXPECT_FALSE(folder.startsWith(blocker));
    EXPECT_TRUE(TBLFileLogger::IsFolderWritable(folder));
}

TEST(TBLFileLogger, UnwritableLogFolderFallsBackToBLTempElseTheUsersTemporaryFolder) {
    // The choice is made once per process: each row runs in a fresh helper process.
    struct Row {
        const char* Name;
        const char* BLTemp;  // below the test's root; empty: not set
        const char* TmpDir;  // below the test's root
        const char* Folder;  // the folder chosen, below the root; empty when an error is expected
        const char* Error;   // the error's text after the root
    };
    // The fallback order shown by the rows: BLTemp when it exists, BLTemp created when missing,
    // the user's temporary folder from TMPDIR when BLTemp is not set or cannot be made, and an
    // error naming the TMPDIR path when that fails too. The blocker file is what makes any path
    // below it impossible.
    const Row rows[] = {
        {"BLTemp is taken", "bltemp", "tmp", "bltemp", ""},
        {"missing BLTemp is created", "new/bltemp", "tmp", "new/bltemp", ""},
        {"without BLTemp the user's temporary folder", "", "tmp", "tmp", ""},
        {"BLTemp that cannot be made gives way", "blocker/bltemp", "tmp", "tmp", ""},
        // The message used to name BLTemp although the user's temporary folder was the one tried.
        {"the message names the folder tried", "blocker/bltemp", "blocker/tmp", "",
         "Cannot write to temp-directory: /blocker/tmp"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TTempEnvironment env;
        const QString root = env.Root();
        WriteBytes(env.FilePath(QStringLiteral("blocker")), "file");
        // Without this the default folder below programdata would be chosen and no fallback would
        // ever be tried.
        env.Set("BL_PROGRAMDATA", env.FilePath(QStringLiteral("blocker")));  // no default log folder
        QDir().mkpath(env.FilePath(QStringLiteral("bltemp")));
        env.Set("BLTemp", QString(row.BLTemp).isEmpty() ? QString() : env.FilePath(QLatin1String(row.BLTemp)));
        env.Set("TMPDIR", env.FilePath(QLatin1String(row.TmpDir)));
        // The tempfolder scenario reports either a folder fact or an error fact; its exit code is
        // 0 in both cases.
        const TLogRun run = RunLogHelper({QStringLiteral("tempfolder")});
        ASSERT_EQ(run.ExitCode, 0);
        if (QString(row.Folder).isEmpty()) {
            // Expected errors write the root as a leading slash after ": "; the replace puts the
            // real root there, so ": /blocker/tmp" becomes ": <root>/blocker/tmp".
            EXPECT_EQ(run.Facts.value(QStringLiteral("error")), QString(row.Error).replace(QLatin1String(": /"), QStringLiteral(": ") + root + QLatin1Char('/')));
        } else {
            EXPECT_EQ(run.Facts.value(QStringLiteral("folder")), env.FilePath(QLatin1String(row.Folder)));
            EXPECT_TRUE(QFileInfo(env.FilePath(QLatin1String(row.Folder))).isDir());
        }
    }
}

// After the logger is made, its folder is replaced by a plain file so every write fails. Neither
// write may throw, the file's content must stay as it was, the message "Cannot write log file!"
// appears at most once and only when asked and not a service, and the show-error flag reads false
// afterwards in every row.
TEST(TBLFileLogger, FolderReplacedByFileDropsLinesAndWarnsOnce) {
    struct Row { const char* Name; bool ShowError; bool IsService; size_t Messages; };
    const Row rows[] = {{"asked to show", true, false, 1}, {"a service shows nothing", true, true, 0},
                        {"not asked", false, false, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TTempEnvironment env;
        // The presenter's Messages list is what each row compares against: one message when asked
        // to show, none otherwise.
        TRecordingPresenter presenter;
        const QString folder = env.FilePath(QStringLiteral("logs"));
        QDir().mkpath(folder);
        auto settings = FolderSettings(folder);
        settings->SetShowErrorIfNoWritePermissions(row.ShowError);
        settings->SetIsService(row.IsService);
        TBLFileLogger logger(settings);
        ASSERT_TRUE(QDir(folder).removeRecursively());
        WriteBytes(folder, "now a file");
        EXPECT_NO_THROW(logger.WriteLine(QStringLiteral("one")));
        EXPECT_NO_THROW(logger.WriteLine(QStringLiteral("two")));
        // Two failing writes still yield at most one message, which is the "warns once" rule.
        ASSERT_EQ(presenter.Messages().size(), row.Messages);
        if (row.Messages > 0) {
            EXPECT_EQ(presenter.Messages()[0].Text, QStringLiteral("Cannot write log file!"));
        }
        EXPECT_EQ(ReadBytes(folder), QByteArray("now a file"));
        EXPECT_FALSE(settings->GetShowErrorIfNoWritePermissions());
    }
}

// A 64 KiB tmpfs is filled with 60 KiB, so 8192 plain characters, 8 KiB in UTF-8, cannot fit. With
// showing errors off the first write loses its line without throwing; after switching the flag on
// through the shared settings, the second must throw EBLLogError with the German write-failure
// text at the start of its message.
TEST(TBLFileLogger, FullDiskLosesTheLineAndRaisesOnlyWhenAsked) {
    TTempEnvironment env;
    const QString mount = env.FilePath(QStringLiteral("tiny"));
    TTinyFileSystem tiny(mount);
    if (!tiny.Mounted())
        GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    const QString folder = mount + QStringLiteral("/logs");
    QDir().mkpath(folder);
    WriteBytes(mount + QStringLiteral("/filler"), QByteArray(60 * 1024, 'f'));
    auto settings = FolderSettings(folder);
    TBLFileLogger logger(settings);
    const QString big(8 * 1024, QLatin1Char('x'));
    EXPECT_NO_THROW(logger.WriteLine(big));
    // Changed through the settings the logger already holds, so the switch applies to the very
    // next write.
    settings->SetShowErrorIfNoWritePermissions(true);
    try {
        logger.WriteLine(big);
        ADD_FAILURE() << "a full disk must raise when asked to";
    } catch (const EBLLogError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Fehler beim Schreiben der Logdatei: "))) << e.what();
    }
}

// Four files aged one to four days plus other.log, ten days old. With MaxCount 3 and the logger's
// new file, the oldest matching files go: old_4 and old_3 are deleted, leaving the new file, old_1
// and old_2; other.log stays although it is the oldest, because it has no underscore.
TEST(TBLFileLogger, SurplusFilesAreRemovedOldestFirst) {
    TTempEnvironment env;
    const QString folder = env.FilePath(QStringLiteral("logs"));
    const QDateTime now = QDateTime::currentDateTime();
    for (int age = 1; age <= 4; ++age)
        Touch(folder + QStringLiteral("/old_%1.log").arg(age), now.addDays(-age));
    Touch(folder + QStringLiteral("/other.log"), now.addDays(-10));  // no "_": not one of ours
    auto settings = FolderSettings(folder);
    settings->SetMaxCount(3);
    TBLFileLogger logger(settings);
    logger.WriteLine(QStringLiteral("line"));
    // Compared as sorted lists: where the logger's own file sorts depends on the program's name.
    QStringList expected{QFileInfo(logger.LogFile()).fileName(), QStringLiteral("old_1.log"), QStringLiteral("old_2.log"),
                         QStringLiteral("other.log")};
    expected.sort();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), expected);
}

// With an injected clock and MaxCount 1, a check shows as every surplus file removed but the live
// log. A check runs only when strictly more than an hour has passed since the last one: at exactly
// 60 minutes nothing happens, at 60 minutes plus 1 ms it checks, and the next hour counts from
// that check, so 120 minutes (1 ms short) does not check while 120 minutes plus 2 ms (1 ms over)
// does.
TEST(TBLFileLogger, SurplusCheckRunsAtMostOncePerHour) {
    TTempEnvironment env;
    const QString folder = env.FilePath(QStringLiteral("logs"));
    QDir().mkpath(folder);
    auto settings = FolderSettings(folder);
    settings->SetMaxCount(1);
    TBLFileLogger logger(settings);
    const Platform::TDateTime start = At(2026, 12, 9, 12, 0, 0, 0);
    Platform::TDateTime now = start;
    // The logger asks this lambda for the time, so moving now moves the logger's clock without any
    // waiting.
    logger.SetClock([&] { return now; });
    logger.WriteLine(QStringLiteral("first"));  // the first line always checks

    struct Row { const char* Name; qint64 MSecsAfterStart; bool Checks; };
    const Row rows[] = {
        {"59 minutes after the last check", 59 * 60000, false},
        {"exactly one hour after", 60 * 60000, false},
        {"one hour and a millisecond after", 60 * 60000 + 1, true},
        {"a minute after that check", 61 * 60000 + 1, false},
        {"two hours after the first", 120 * 60000, false},
        {"one hour after the second check and a bit", 120 * 60000 + 2, true},
    };
    QStringList surplus;  // files added since the last check
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        const QString name = QStringLiteral("surplus_%1.log").arg(row.MSecsAfterStart);
        // Each surplus file is a day old, so it is older than the live log and a candidate for
        // removal.
        Touch(folder + QLatin1Char('/') + name, QDateTime::currentDateTime().addDays(-1));
        surplus << name;
        // The row's milliseconds are converted into the day-based date-time before being added to
        // the start.
        now = start + row.MSecsAfterStart / Platform::MSecsPerDay;
        logger.WriteLine(QString::fromLatin1(row.Name));
        const QStringList left = QDir(folder).entryList(QDir::Files, QDir::Name);
        if (row.Checks) {
            EXPECT_EQ(left, QStringList{QFileInfo(logger.LogFile()).fileName()});
            surplus.clear();
        } else {
            // Without a check every surplus file added since the last check is still there, plus
            // the live log.
            EXPECT_EQ(left.size(), surplus.size() + 1);
        }
    }
}

// With the factory's default settings neither count nor size limits the log: 50 lines of 100
// characters stay in one file, and the file three years old survives although its name has an
// underscore, leaving two files in the folder.
TEST(TBLFileLogger, WithoutLimitsOneFileIsWrittenAndNothingDeleted) {
    TTempEnvironment env;
    const QString folder = env.FilePath(QStringLiteral("logs"));
    Touch(folder + QStringLiteral("/ancient_1.log"), QDateTime::currentDateTime().addYears(-3));
    TBLFileLogger logger(TBLDataObjectsFactory::CreateDefaultFileLoggerSettings());
    // The folder is changed through the settings the logger holds, after construction, and the
    // first write already uses it.
    logger.FileLoggerSettings()->SetLogFolder(folder);
    for (int i = 0; i < 50; ++i)
        logger.WriteLine(QString(100, QLatin1Char('a' + i % 26)));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 2);
    EXPECT_EQ(ReadLogLines(logger.LogFile()).size(), 50);
}

// A MaxSize of 1 is exceeded by the first line of 1100 characters, so the next write must open a
// new file.
TEST(TBLFileLogger, FullFileStartsANewOne) {
    TTempEnvironment env;
    const QString folder = env.FilePath(QStringLiteral("logs"));
    QDir().mkpath(folder);
    auto settings = FolderSettings(folder);
    settings->SetMaxSize(1);
    TBLFileLogger logger(settings);
    logger.WriteLine(QString(1100, QLatin1Char('a')));
    const QString first = logger.LogFile();
    // File names carry the second; wait until the next name differs from the first.
    ASSERT_TRUE(WaitFor([&] {
        // The last 20 characters of the name are "_yyyymmdd_hhnnss.log"; dropping the 4 of ".log"
        // leaves the 16-character stamp. Waiting until the current stamp differs ensures the new
        // file cannot get the first file's name.
        return Platform::FormatDateTime(u"_yyyymmdd_hhnnss", Platform::NowDateTime()) != first.right(20).left(16);
    }, std::chrono::seconds(3)));
    logger.WriteLine(QStringLiteral("b"));
    EXPECT_NE(logger.LogFile(), first);
    EXPECT_EQ(ReadLogLines(logger.LogFile()), QStringList{QStringLiteral("b")});
    // The first file keeps its one line and the new one holds only "b", so no line was split or
    // moved between them.
    EXPECT_EQ(ReadLogLines(first).size(), 1);
}

// The stack trace follows the entry's line, written as given with its embedded newline, and a
// separator written through WriteMessage appears bare with no tab fields.
TEST(TBLFileLogger, EntryWithStackTraceWritesItAfterTheLine) {
    TTempEnvironment env;
    const QString folder = env.FilePath(QStringLiteral("logs"));
    QDir().mkpath(folder);
    TBLFileLogger logger(FolderSettings(folder));
    auto entry = TBLDataObjectsFactory::CreateLogEntry(QStringLiteral("failed"), tmlError);
    entry->SetStackTrace(QStringLiteral("#0 a\n#1 b"));
    logger.WriteEntry(entry);
    logger.WriteMessage(QStringLiteral("----------"), tmlError);
    const QStringList lines = ReadLogLines(logger.LogFile());
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(MessageOf(lines[0]), QStringLiteral("failed"));
    // ReadLogLines splits on the line ends the logger writes, so the trace's inner newline stays
    // inside one item.
    EXPECT_EQ(lines[1], QStringLiteral("#0 a\n#1 b"));
    EXPECT_EQ(lines[2], QStringLiteral("----------"));
}

// ---- background writer -----------------------------------------------------------------------

TEST(TBLFileLoggerThread, LinesQueuedBeforeStopAreWrittenBeforeTheLastEntry) {
    // The stop request used to leave lines still queued unwritten, the shutdown line among them.
    TTempEnvironment env;
    const QString folder = env.FilePath(QStringLiteral("logs"));
    QDir().mkpath(folder);
    // started is set once the thread runs and ended once its loop has finished; both are shared
    // with the thread.
    auto started = std::make_shared<TBLEvent>();
    auto ended = std::make_shared<TBLEvent>();
    auto writer = std::make_shared<TBLFileLoggerThread>(started, FolderSettings(folder), ended);
    writer->Start();
    // Lines are queued only after the thread runs, so none can be lost to a writer that has not
    // started.
    ASSERT_TRUE(started->WaitFor(std::chrono::seconds(10)));
    constexpr int count = 3000;
    // 3000 lines queued as fast as possible, so many are still waiting when Terminate comes.
    for (int i = 0; i < count; ++i)
        writer->AddToFileLog(QStringLiteral("line %1").arg(i));
    // Terminate comes straight after the queuing; every queued line must still reach the file, in
    // order, before the thread's last line.
    writer->Terminate();
    writer.reset();  // the thread keeps its own reference until its loop ends
    ASSERT_TRUE(ended->WaitFor(std::chrono::seconds(30)));
    const QStringList files = FindLogFiles(folder);
    ASSERT_EQ(files.size(), 1);
    const QStringList lines = ReadLogLines(files[0]);
    // count + 1: the lines in order and then only the termination line, so the bare thread writes
    // no start line of its own.
    ASSERT_EQ(lines.size(), count + 1);
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(lines[i], QStringLiteral("line %1").arg(i));
    EXPECT_EQ(MessageOf(lines.last()), QStringLiteral("TBLFileLoggerThread terminated"));
}

// ---- controller: filter on a dedicated instance ----------------------------------------------

TEST(TBLLogController, FilterFollowsTypesChannelsAndSqlRules) {
    struct Row {
        const char* Name;
        QMap<QString, QString> Settings;
        TMessageLogType Type; TLogChannel Channel; QString Table; QString Message; bool Accepted;
    };
    // Logging stays off in every row (no Active value), so Accepts is checked on the filter alone
    // without any writer.
    const QMap<QString, QString> plain{{"Type", "tmlMessage,tmlError"}, {"Channels", "lcApplication,lcDatabase"}};
    // Rules shown: type and channel must both be selected; tmlDebug passes on a selected channel
    // when it is among the types, and on any channel when lcDebug is selected; on the database
    // channel the text needs a selected command word, matched without case, and held commands
    // default to insert, update and delete; LogTables, when set, requires the table from the
    // argument or the text to be in the list, matched without case.
    const Row rows[] = {
        {"selected type and channel", plain, tmlError, lcApplication, {}, QStringLiteral("x"), true},
        {"type not selected", plain, tmlWarning, lcApplication, {}, QStringLiteral("x"), false},
        {"channel not selected", plain, tmlMessage, lcImport, {}, QStringLiteral("x"), false},
        {"debug without lcDebug", {{"Type", "tmlDebug"}, {"Channels", "lcApplication"}}, tmlDebug, lcApplication, {}, QStringLiteral("x"), true},
        {"debug through lcDebug on any channel", {{"Type", "tmlMessage"}, {"Channels", "lcDebug"}}, tmlDebug, lcImport, {}, QStringLiteral("x"), true},
        {"select dropped without scSelect", plain, tmlMessage, lcDatabase, QStringLiteral("parts"), QStringLiteral("SeLeCt * from parts"), false},
        {"select kept with scSelect", {{"Type", "tmlMessage"}, {"Channels", "lcDatabase"}, {"SQLCommands", "scSelect"}},
         tmlMessage, lcDatabase, {}, QStringLiteral("SELECT 1"), true},
        {"no command word", plain, tmlMessage, lcDatabase, {}, QStringLiteral("connected"), false},
        {"table named in the text", {{"Type", "tmlMessage"}, {"Channels", "lcDatabase"}, {"LogTables", "Orders,PARTS"}},
         tmlMessage, lcDatabase, {}, QStringLiteral("update parts set x=1"), true},
        {"table given as argument", {{"Type", "tmlMessage"}, {"Channels", "lcDatabase"}, {"LogTables", "orders,parts"}},
         tmlMessage, lcDatabase, QStringLiteral("Parts"), QStringLiteral("insert into t1"), true},
        {"other table", {{"Type", "tmlMessage"}, {"Channels", "lcDatabase"}, {"LogTables", "orders"}},
         tmlMessage, lcDatabase, QStringLiteral("parts"), QStringLiteral("delete from parts"), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TTempEnvironment env;
        SetLogRegistry(row.Settings);
        TBLLogController controller;
        // Confirms the rows run with logging off, so accepted lines are judged by the filter and
        // not by a writer.
        EXPECT_FALSE(controller.LoggingActive());
        EXPECT_EQ(controller.Accepts(row.Type, row.Channel, row.Table, row.Message), row.Accepted);
    }
}

// %s and %d take the arguments in order, %x and %X give lower- and upper-case hex, %08X pads to
// eight digits so 48879 becomes 0000BEEF, and %% is one percent sign. A placeholder with no
// argument left, and a lone percent sign at the end, are kept as written.
TEST(TBLLogController, FormatLogArgsFillsDelphiPlaceholders) {
    struct Row { QString Format; QVariantList Args; QString Expected; };
    const Row rows[] = {
        {QStringLiteral("%s and %d"), {QStringLiteral("text"), -5}, QStringLiteral("text and -5")},
        {QStringLiteral("%x|%X|%08X|%%"), {255, 255, 48879}, QStringLiteral("ff|FF|0000BEEF|%")},
        {QStringLiteral("missing %s"), {}, QStringLiteral("missing %s")},
        {QStringLiteral("trailing %"), {1}, QStringLiteral("trailing %")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Format.toStdString());
        EXPECT_EQ(FormatLogArgs(row.Format, row.Args), row.Expected);
    }
}

// ---- controller: process-wide behaviour, one fresh process per case ---------------------------

TEST(TBLLogController, LoggingOffCreatesDefaultsButNoWriter) {
    TTempEnvironment env;
    const TLogRun run = RunLogHelper({QStringLiteral("state")});
    ASSERT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Facts.value(QStringLiteral("active")), QStringLiteral("0"));
    EXPECT_EQ(run.Facts.value(QStringLiteral("threads")), QStringLiteral("1"));
    EXPECT_TRUE(FindLogFiles(env.Root()).isEmpty());
    Platform::TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(QLatin1Char('\\') + DebugLogRegistryKey()));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Active")), std::optional<QString>(QStringLiteral("0")));
}

// Logging on with three types and two channels; the lines scenario writes three lines. Nine lines
// in all: the start line with thread id and version, three settings lines, the three lines, the
// shutdown announcement and the termination line, every one labelled [Info]. The helper's debug
// line is absent because neither tmlDebug nor lcDebug is selected.
TEST(TBLLogController, LogStartsWithSettingsAndEndsWithStopLines) {
    TTempEnvironment env;
    SetLogRegistry({{"Active", "1"}, {"Type", "tmlMessage,tmlWarning,tmlError"}, {"Channels", "lcApplication,lcImport"}});
    const TLogRun run = RunLogHelper({QStringLiteral("lines"), QStringLiteral("3")});
    ASSERT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Facts.value(QStringLiteral("started")), QStringLiteral("1"));
    // The default folder for the helper program below the test's programdata, since no LogFolder
    // is set.
    const QStringList files = FindLogFiles(env.FilePath(QStringLiteral("programdata/Orvanta/logging_loghelper/Logs")));
    ASSERT_EQ(files.size(), 1);
    const QStringList lines = ReadLogLines(files[0]);
    QStringList messages;
    for (const QString& line : lines) {
        messages << MessageOf(line);
        EXPECT_EQ(line.split(QLatin1Char('\t')).value(1), QStringLiteral("[Info]"));
    }
    ASSERT_EQ(messages.size(), 9);
    EXPECT_TRUE(messages[0].startsWith(QStringLiteral("FileLoggerThread started, ThreadId = "))) << messages[0].toStdString();
    EXPECT_TRUE(messages[0].endsWith(QStringLiteral(", Version = ") + Platform::FileVersionText()));
    EXPECT_EQ(messages.mid(1, 3), (QStringList{QStringLiteral("Log-Settings"),
                                               QStringLiteral("- LogTypes = tmlMessage,tmlWarning,tmlError"),
                                               QStringLiteral("- LogChannel = lcApplication,lcImport")}));
    EXPECT_EQ(messages.mid(4, 4), (QStringList{QStringLiteral("line 0"), QStringLiteral("line 1"), QStringLiteral("line 2"),
                                               QStringLiteral("FileLoggerThread wird beendet...")}));
    EXPECT_EQ(messages.last(), QStringLiteral("TBLFileLoggerThread terminated"));
}

// The helper's debug line appears, labelled [Debug], exactly when lcDebug is among the channels;
// tmlDebug is not among the types in either run.
TEST(TBLLogController, DebugMessagesFollowTheDebugChannel) {
    for (const bool debugChannel : {false, true}) {
        SCOPED_TRACE(debugChannel);
        TTempEnvironment env;
        SetLogRegistry({{"Active", "1"}, {"Type", "tmlMessage"},
                        {"Channels", debugChannel ? "lcApplication,lcDebug" : "lcApplication"}});
        ASSERT_EQ(RunLogHelper({QStringLiteral("lines"), QStringLiteral("1")}).ExitCode, 0);
        const QStringList files = FindLogFiles(env.Root());
        ASSERT_EQ(files.size(), 1);
        const QStringList lines = ReadLogLines(files[0]);
        const bool found = std::any_of(lines.begin(), lines.end(), [](const QString& line) {
            return MessageOf(line) == QLatin1String("debug line") && line.contains(QLatin1String("\t[Debug]\t"));
        });
        EXPECT_EQ(found, debugChannel);
    }
}

// A copy of the helper run under the name and folder given here counts as the development
// environment: even with logging switched on, no writer starts and no file appears.
TEST(TBLLogController, DevelopmentEnvironmentNeverLogs) {
    TTempEnvironment env;
    SetLogRegistry(ActiveLogSettings());
    const QString ide = env.FilePath(QStringLiteral("ide/bds.exe"));
    QDir().mkpath(env.FilePath(QStringLiteral("ide")));
    ASSERT_TRUE(QFile::copy(LogHelperPath(), ide));
    const TLogRun run = RunLogHelper({QStringLiteral("lines"), QStringLiteral("2")}, ide);
    ASSERT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Facts.value(QStringLiteral("active")), QStringLiteral("0"));
    EXPECT_EQ(run.Facts.value(QStringLiteral("threads")), QStringLiteral("1"));
    EXPECT_TRUE(FindLogFiles(env.Root()).isEmpty());
}

// Logged exceptions are lines of at least eight upper-case hex digits, " - ", then type and text.
// The expected list is what the throw scenario leaves once a throw from the same site straight
// after another is logged only once, while throws alternating between sites are each logged.
TEST(TBLLogController, SameThrowSiteTwiceInARowIsLoggedOnce) {
    TTempEnvironment env;
    SetLogRegistry(ActiveLogSettings());
    ASSERT_EQ(RunLogHelper({QStringLiteral("throw")}).ExitCode, 0);
    const QStringList files = FindLogFiles(env.Root());
    ASSERT_EQ(files.size(), 1);
    QStringList thrown;
    const QRegularExpression form(QStringLiteral("^[0-9A-F]{8,} - (.*)$"));
    for (const QString& line : ReadLogLines(files[0])) {
        const auto match = form.match(MessageOf(line));
        if (match.hasMatch())
            thrown << match.captured(1);
    }
    EXPECT_EQ(thrown, (QStringList{QStringLiteral("std::runtime_error: site A 0"), QStringLiteral("EStreamError: site B 0"),
                                   QStringLiteral("std::runtime_error: site A 10"), QStringLiteral("EStreamError: site B 1"),
                                   QStringLiteral("std::runtime_error: site A 11")}));
}

// The crash scenario queues 200 lines and then dies of a signal. The last 201 lines must be those
// 200 in order and then the exception line with a code and a 16-digit hex address, so the signal's
// line is written after everything queued rather than ahead of it.
TEST(TBLLogController, FatalSignalLineFollowsEverythingQueuedBefore) {
    TTempEnvironment env;
    SetLogRegistry(ActiveLogSettings());
    const TLogRun run = RunLogHelper({QStringLiteral("crash"), QStringLiteral("200")});
    EXPECT_TRUE(run.Crashed);
    const QStringList files = FindLogFiles(env.Root());
    ASSERT_EQ(files.size(), 1);
    const QStringList lines = ReadLogLines(files[0]);
    ASSERT_GE(lines.size(), 201);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(MessageOf(lines[lines.size() - 201 + i]), QStringLiteral("before crash %1").arg(i));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Exception: Code = b, Adresse = [0-9A-F]{16}$"))
                    .match(MessageOf(lines.last())).hasMatch()) << lines.last().toStdString();
}

// 8 threads of 100000 lines each. Every line must still have exactly six tabs, seven fields, so no
// two lines were mixed; each thread's numbers must arrive as 0, 1, 2 and so on; the total must be
// 800000; and the file must end with the shutdown and termination lines.
TEST(TBLLogController, ManyThreadsLoseNoLineAndKeepTheirOrder) {
    TTempEnvironment env;
    SetLogRegistry(ActiveLogSettings());
    constexpr int threads = 8;
    constexpr int perThread = 100000;
    const TLogRun run = RunLogHelper({QStringLiteral("stress"), QString::number(perThread), QString::number(threads)},
                                     LogHelperPath(), 600000);
    ASSERT_EQ(run.ExitCode, 0);
    const QStringList files = FindLogFiles(env.Root());
    ASSERT_EQ(files.size(), 1);
    const QStringList lines = ReadLogLines(files[0]);
    // The next number expected from each thread; a gap or swap fails at the first line out of
    // order.
    std::vector<int> next(threads, 0);
    const QRegularExpression form(QStringLiteral("^stress T(\\d+) N(\\d+)$"));
    int stressLines = 0;
    for (const QString& line : lines) {
        ASSERT_EQ(line.count(QLatin1Char('\t')), 6) << line.toStdString();
        const auto match = form.match(MessageOf(line));
        if (!match.hasMatch())
            continue;
        const int thread = match.captured(1).toInt();
        ASSERT_LT(thread, threads);
        ASSERT_EQ(match.captured(2).toInt(), next[thread]) << "thread " << thread;
        ++next[thread];
        ++stressLines;
    }
    EXPECT_EQ(stressLines, threads * perThread);
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(MessageOf(lines[lines.size() - 2]), QStringLiteral("FileLoggerThread wird beendet..."));
    EXPECT_EQ(MessageOf(lines.last()), QStringLiteral("TBLFileLoggerThread terminated"));
}

// Beside the program, or else the administrator's in /etc (a conffile of the package): the file the
// package ships there switches nothing, so the users' own settings apply until it sets Active.
TEST(TBLLogController, SettingsFileBesideTheProgramOverridesTheRegistry) {
    // The packaged file is read so rows can install it as the /etc file exactly as shipped; it
    // must at least hold the section.
    const QByteArray shipped = ReadBytes(QStringLiteral(BL_PACKAGING_DIR "/LogSettings.ini"));
    ASSERT_TRUE(shipped.contains("[DebugLog]"));
    // Each row sets the registry's Active, may write a file beside the program copy and one in the
    // /etc folder, and checks the active fact. Shown: a file beside the program overrides the
    // registry either way; section names match without case and a leading mark is skipped; 0x10
    // counts as on; garbage reads as off; the shipped /etc file leaves the registry in charge; an
    // administrator's /etc file overrides it; the file beside the program beats /etc.
    struct Row { const char* Name; QByteArray Ini; QByteArray EtcIni; bool RegistryActive; const char* Active; };
    const Row rows[] = {
        {"file switches on", "[DebugLog]\r\nActive=1\r\nType=tmlMessage\r\nChannels=lcApplication\r\n", {}, false, "1"},
        {"file switches off", "[DebugLog]\nActive=0\nType=tmlMessage\nChannels=lcApplication\n", {}, true, "0"},
        {"hexadecimal switch", "\xEF\xBB\xBF[debuglog]\nActive=0x10\n", {}, false, "1"},
        // Garbage reads as defaults: logging stays off whatever the registry says.
        {"garbage", QByteArray("\x00\xFF\xFE[Debug\x1A\nActive=\x01\x02", 16), {}, true, "0"},
        {"shipped /etc file, registry on", {}, shipped, true, "1"},
        {"shipped /etc file, registry off", {}, shipped, false, "0"},
        {"administrator switches on", {}, "[DebugLog]\nActive=1\nType=tmlMessage\nChannels=lcApplication\n", false, "1"},
        {"administrator switches off", {}, "[DebugLog]\nActive=0\n", true, "0"},
        {"the file beside the program wins", "[DebugLog]\nActive=0\n", "[DebugLog]\nActive=1\n", true, "0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TTempEnvironment env;
        // Points the system configuration folder into the test's root, so the /etc rows write
        // below it.
        env.Set("BL_SYSCONFDIR", env.FilePath(QStringLiteral("etc")));
        QMap<QString, QString> settings = ActiveLogSettings();
        settings[QStringLiteral("Active")] = row.RegistryActive ? QStringLiteral("1") : QStringLiteral("0");
        SetLogRegistry(settings);
        // The helper is copied under its own name, so the /etc path, which carries the program
        // name, still applies and a file can be put beside it.
        const QString program = env.FilePath(QStringLiteral("app/logging_loghelper"));
        QDir().mkpath(env.FilePath(QStringLiteral("app")));
        ASSERT_TRUE(QFile::copy(LogHelperPath(), program));
        if (!row.Ini.isEmpty())
            WriteBytes(env.FilePath(QStringLiteral("app/LogSettings.ini")), row.Ini);
        if (!row.EtcIni.isEmpty())
            WriteBytes(env.FilePath(QStringLiteral("etc/Orvanta/logging_loghelper/LogSettings.ini")), row.EtcIni);
        const TLogRun run = RunLogHelper({QStringLiteral("state")}, program);
        ASSERT_EQ(run.ExitCode, 0);
        EXPECT_EQ(run.Facts.value(QStringLiteral("active")), QLatin1String(row.Active));
    }
}

// A settings file holding the section twice: the first, with Active 1, is used, so one log file is
// written despite the registry's Active 0, and the file is then rewritten with a single section
// and without the second section's Active=0.
TEST(TBLLogController, DuplicateSettingsSectionIsReadFromTheFirstAndDropped) {
    TTempEnvironment env;
    SetLogRegistry({{"Active", "0"}});
    const QString program = env.FilePath(QStringLiteral("app/logging_loghelper"));
    QDir().mkpath(env.FilePath(QStringLiteral("app")));
    ASSERT_TRUE(QFile::copy(LogHelperPath(), program));
    const QString ini = env.FilePath(QStringLiteral("app/LogSettings.ini"));
    WriteBytes(ini, "[DebugLog]\nActive=1\nType=tmlMessage\nChannels=lcApplication\n[DebugLog]\nActive=0\n");
    ASSERT_EQ(RunLogHelper({QStringLiteral("lines"), QStringLiteral("1")}, program).ExitCode, 0);
    EXPECT_EQ(FindLogFiles(env.Root()).size(), 1);
    const QByteArray rewritten = ReadBytes(ini);
    // The rewritten file starts with two mark bytes; the rest is read as UTF-16, two bytes per
    // character, hence the size less 2, halved.
    ASSERT_TRUE(rewritten.startsWith("\xFF\xFE"));
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(rewritten.constData() + 2), (rewritten.size() - 2) / 2);
    EXPECT_EQ(text.count(QStringLiteral("[DebugLog]")), 1);
    EXPECT_FALSE(text.contains(QStringLiteral("Active=0")));
}

// After the folder is removed between two writes, the next write makes it again and opens a new
// file that holds only "after".
TEST(TBLFileLogger, VanishedFolderIsCreatedAgain) {
    TTempEnvironment env;
    const QString folder = env.FilePath(QStringLiteral("logs"));
    QDir().mkpath(folder);
    TBLFileLogger logger(FolderSettings(folder));
    logger.WriteLine(QStringLiteral("before"));
    ASSERT_TRUE(QDir(folder).removeRecursively());
    logger.WriteLine(QStringLiteral("after"));
    EXPECT_EQ(ReadLogLines(logger.LogFile()), QStringList{QStringLiteral("after")});
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 1);  // no probe left behind
}

TEST(TBLLogController, CreationClearsOldLogsOnlyWhenAsked) {
    struct Row { const char* Name; const char* AutoClear; const char* KeepDays; QStringList Left; };
    // Files aged 1, 3 and 30 days. With AutoClear and KeepDays 2 only b_3.log goes: keep.log has
    // no underscore and x_3.txt is not a .log file, so age alone does not remove them. Without
    // AutoClear, or with 0 days, nothing is deleted.
    const Row rows[] = {
        {"auto clear after two days", "1", "2", {QStringLiteral("a_1.log"), QStringLiteral("keep.log"), QStringLiteral("x_3.txt")}},
        {"no auto clear", "0", "2", {QStringLiteral("a_1.log"), QStringLiteral("b_3.log"), QStringLiteral("keep.log"), QStringLiteral("x_3.txt")}},
        {"zero days keeps all", "1", "0", {QStringLiteral("a_1.log"), QStringLiteral("b_3.log"), QStringLiteral("keep.log"), QStringLiteral("x_3.txt")}},
        // Cut to 32 bits, 2^32 + 2 days read as 2 and deleted b_3.log; it is no number, so 0 days.
        {"days beyond 32 bits keep all", "1", "4294967298",
         {QStringLiteral("a_1.log"), QStringLiteral("b_3.log"), QStringLiteral("keep.log"), QStringLiteral("x_3.txt")}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TTempEnvironment env;
        const QString folder = env.FilePath(QStringLiteral("logs"));
        const QDateTime now = QDateTime::currentDateTime();
        Touch(folder + QStringLiteral("/a_1.log"), now.addDays(-1));
        Touch(folder + QStringLiteral("/b_3.log"), now.addDays(-3));
        Touch(folder + QStringLiteral("/keep.log"), now.addDays(-30));
        Touch(folder + QStringLiteral("/x_3.txt"), now.addDays(-30));
        // No Active value, so logging stays off: the clearing happens when the controller is
        // created, with no writer involved.
        SetLogRegistry({{"AutoClear", row.AutoClear}, {"KeepDays", row.KeepDays}, {"LogFolder", folder}});
        TBLLogController controller;
        // Listed by name so the expected lists, already in name order, compare directly.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), row.Left);
    }
}

TEST(TBLLogController, ClearOldLogsDeletesFilesExactlyKeepDaysOld) {
    TTempEnvironment env;
    const QString folder = env.FilePath(QStringLiteral("logs"));
    const QDateTime now = QDateTime::currentDateTime();
    Touch(folder + QStringLiteral("/young_1.log"), now.addDays(-2).addSecs(60));  // a minute short of two days
    Touch(folder + QStringLiteral("/due_2.log"), now.addDays(-2));                // two days when the clearing runs
    // ClearOldLogs is static and takes a config, so no controller is needed; the config made
    // without a callback supplies the remaining props.
    TBLLogConfigDefault config(nullptr);
    TBLLogProps props = config.GetLogProps();
    props.AutoClear = true;
    props.KeepDays = 2;
    props.LogFolder = folder;
    config.SetLogProps(props);
    TBLLogController::ClearOldLogs(config);
    // A minute short of two days keeps young_1.log; due_2.log, touched at the test's now minus two
    // days, is past that age when the clearing compares and is deleted.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), QStringList{QStringLiteral("young_1.log")});
}

TEST(TBLLogController, FilterFollowsSettingsChangedWithoutSave) {
    // The filter used to be published only on Save, so it kept the settings of the last Save.
    struct Row { const char* Name; std::function<void(TBLLogController&)> Change; };
    // Two ways of changing settings without Save: SetLogProps on the controller's config, and a
    // fresh Load after new registry values. Either must change what Accepts lets through at once,
    // both letting the new pair in and shutting the old one out.
    const Row rows[] = {
        {"set", [](TBLLogController& Controller) {
             TBLLogProps props = Controller.LogConfig()->GetLogProps();
             props.LogTypes = {tmlError};
             props.LogChannels = {lcImport};
             Controller.LogConfig()->SetLogProps(props);
         }},
        {"loaded again", [](TBLLogController& Controller) {
             SetLogRegistry({{"Type", "tmlError"}, {"Channels", "lcImport"}});
             Controller.LogConfig()->Load();
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TTempEnvironment env;
        SetLogRegistry({{"Type", "tmlMessage"}, {"Channels", "lcApplication"}});
        TBLLogController controller;
        ASSERT_TRUE(controller.Accepts(tmlMessage, lcApplication, QString(), QStringLiteral("x")));
        row.Change(controller);
        EXPECT_TRUE(controller.Accepts(tmlError, lcImport, QString(), QStringLiteral("x")));
        EXPECT_FALSE(controller.Accepts(tmlMessage, lcApplication, QString(), QStringLiteral("x")));
    }
}

// Logging on into the first folder. ChangeLogFolder restarts the writer into the second; saving
// with logging off then stops it, and a line added afterwards is written nowhere. Each folder's
// file ends with its own line, the shutdown line and the termination line, and the second file
// begins with its own start line.
TEST(TBLLogController, SavedSettingsAndNewFolderRestartTheWriter) {
    TTempEnvironment env;
    const QString first = env.FilePath(QStringLiteral("first"));
    const QString second = env.FilePath(QStringLiteral("second"));
    QDir().mkpath(first);
    QDir().mkpath(second);
    QMap<QString, QString> settings = ActiveLogSettings();
    settings[QStringLiteral("LogFolder")] = first;
    SetLogRegistry(settings);
    {
        TBLLogController controller;
        ASSERT_TRUE(controller.Started());
        controller.AddToFileLog(tmlMessage, lcApplication, QString(), QStringLiteral("into first"), false);
        // The writer is restarted by this call alone, without Save.
        controller.ChangeLogFolder(second);
        ASSERT_TRUE(controller.Started());
        controller.AddToFileLog(tmlMessage, lcApplication, QString(), QStringLiteral("into second"), false);

        TBLLogProps props = controller.LogConfig()->GetLogProps();
        props.LogEnabled = false;
        controller.LogConfig()->SetLogProps(props);
        controller.LogConfig()->Save();  // switching off stops the writer
        EXPECT_FALSE(controller.Started());
        EXPECT_FALSE(controller.LoggingActive());
        // Added with logging off; the third-from-last checks below show it reached neither file.
        controller.AddToFileLog(tmlMessage, lcApplication, QString(), QStringLiteral("nowhere"), false);
    }
    // Read after the scope ends, so the controller's destruction has finished both writers.
    const QStringList firstFiles = FindLogFiles(first);
    const QStringList secondFiles = FindLogFiles(second);
    ASSERT_EQ(firstFiles.size(), 1);
    ASSERT_EQ(secondFiles.size(), 1);
    const QStringList firstLines = ReadLogLines(firstFiles[0]);
    const QStringList secondLines = ReadLogLines(secondFiles[0]);
    ASSERT_GE(firstLines.size(), 3);
    ASSERT_GE(secondLines.size(), 3);
    EXPECT_EQ(MessageOf(firstLines[firstLines.size() - 3]), QStringLiteral("into first"));
    EXPECT_EQ(MessageOf(firstLines.last()), QStringLiteral("TBLFileLoggerThread terminated"));
    EXPECT_TRUE(MessageOf(secondLines[0]).startsWith(QStringLiteral("FileLoggerThread started")));
    EXPECT_EQ(MessageOf(secondLines[secondLines.size() - 3]), QStringLiteral("into second"));
    EXPECT_EQ(MessageOf(secondLines.last()), QStringLiteral("TBLFileLoggerThread terminated"));
}

// ProgramData and TMPDIR both lie below a plain file, so no folder can be written: the controller
// leaves logging off and the run still exits 0 without any log file.
TEST(TBLLogController, NoWritableFolderAtAllLeavesLoggingOff) {
    TTempEnvironment env;
    SetLogRegistry(ActiveLogSettings());
    const QString blocker = env.FilePath(QStringLiteral("blocker"));
    WriteBytes(blocker, "file");
    env.Set("BL_PROGRAMDATA", blocker);
    env.Set("TMPDIR", blocker + QStringLiteral("/tmp"));
    const TLogRun run = RunLogHelper({QStringLiteral("lines"), QStringLiteral("3")});
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Facts.value(QStringLiteral("active")), QStringLiteral("0"));
    // With the first-chance hook installed, the error raised while the controller is created used to
    // be logged from inside the one-time creation itself and hung the process. "crash" installs the
    // hook, logs, reports its state and then dies of a signal.
    const TLogRun hooked = RunLogHelper({QStringLiteral("crash"), QStringLiteral("3")}, LogHelperPath(), 20000);
    // Crashed together with an active fact of 0 shows the helper reached its report and died of
    // its own signal rather than hanging in the controller's creation.
    EXPECT_TRUE(hooked.Crashed);
    EXPECT_EQ(hooked.Facts.value(QStringLiteral("active")), QStringLiteral("0"));
    EXPECT_TRUE(FindLogFiles(env.Root()).isEmpty());
}

// ---- the log's own failures ------------------------------------------------------------------

TEST(ReportLogFailure, EachKindIsSaidOnceOnStandardError) {
    // Each failure kind must be reported on standard error as exactly one line, "<program>:
    // logging: <kind>: <detail>", however often it occurs in the scenario.
    struct Row {
        const char* Name;
        bool Active;          // logging switched on in the registry
        bool NoFolder;        // neither a log folder nor a temporary folder can be written
        QStringList Arguments;  // the helper's scenario: the failure happens three times
        const char* Kind;     // the text of the kind reported
        const char* Detail;   // the exception's text after the kind, "/" standing for the test's root
    };
    const Row rows[] = {
        {"no writable folder", true, true, {QStringLiteral("restart"), QStringLiteral("2")},
         "the log could not be started, logging is off", "Cannot write to temp-directory: /blocker/tmp"},
        {"observer raises", false, false, {QStringLiteral("observer"), QStringLiteral("3")}, "a log observer failed",
         "observer refused: TProbeController.Run: round 0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TTempEnvironment env;
        QMap<QString, QString> settings = ActiveLogSettings();
        settings[QStringLiteral("Active")] = row.Active ? QStringLiteral("1") : QStringLiteral("0");
        SetLogRegistry(settings);
        if (row.NoFolder) {
            const QString blocker = env.FilePath(QStringLiteral("blocker"));
            WriteBytes(blocker, "file");
            env.Set("BL_PROGRAMDATA", blocker);
            // BLTemp is emptied so the fallback goes on to TMPDIR, which lies below the file as
            // well; the error then names TMPDIR's path.
            env.Set("BLTemp", QString());
            env.Set("TMPDIR", blocker + QStringLiteral("/tmp"));
        }
        const TLogRun run = RunLogHelper(row.Arguments);
        ASSERT_EQ(run.ExitCode, 0);
        // The detail's "/" after ": " is replaced by the real root, as in the temporary-folder
        // test.
        const QString expected = QStringLiteral("logging_loghelper: logging: %1: %2")
                                     .arg(QLatin1String(row.Kind), QString(row.Detail).replace(QLatin1String(": /"), QStringLiteral(": ") + env.Root() + QLatin1Char('/')));
        // The whole standard error, split into non-empty lines, must equal the single expected
        // line, so a repeated failure printing again would fail the test.
        const QStringList lines = run.Err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        EXPECT_EQ(lines, QStringList{expected});
    }
}
