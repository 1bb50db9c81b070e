/*
 * Runs the blreg tool as a child process and checks its exit code, exact standard output and
 * standard error against tables of cases. Each case gets a fresh TTempEnvironment, runs its setup
 * commands first, each of which must exit 0, and then runs the command under test. The tables show
 * 0 for success, 1 for a missing key or value, 2 for usage errors and for writes to the local
 * machine hive, and 3 when the store cannot be written. A last test runs a logging helper after
 * blreg commands to see whether application lines reach the log.
 */
#include "TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

// ExitCode stays -1 when the child timed out or crashed, so no expected code from 0 to 3 can
// match.
struct TRun {
    int ExitCode = -1;
    QString Out;
    QString Err;
};

// Starts blreg from the tools folder, waits at most 30 seconds, and reads both channels as UTF-8
// only after a normal exit; otherwise the default TRun is returned.
TRun RunBlreg(const QStringList& Arguments) {
    QProcess process;
    process.start(QString(BL_TOOLS_DIR) + "/blreg", Arguments);
    TRun run;
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.ExitCode = process.exitCode();
    run.Out = QString::fromUtf8(process.readAllStandardOutput());
    run.Err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Uses the short hive name HKCU; one case reads it back as HKEY_CURRENT_USER in other letter case,
// showing both spellings reach one key.
constexpr char Key[] = "HKCU\\SOFTWARE\\Brenlow\\Viewer\\DebugLog";

}  // namespace

// The dword rows give worked numbers: 0x1E reads back as decimal 30, while 4294967296 (one past
// the largest 32-bit value) and -1 are refused with exit 2.
TEST(Blreg, CommandLinesGiveExitCodeAndOutput) {
    struct Row {
        const char* Name;
        std::vector<QStringList> Setup;  // earlier commands, each must succeed
        QStringList Arguments;
        int ExitCode;
        QString Out;         // the exact standard output
        QString ErrContains;  // empty: standard error must be empty
    };
    // The list row shows the output format: key lines for subkeys first, then one value line per
    // value in the order they were set, with name, type and data separated by tabs. Tab, newline
    // and backslash in data are escaped, so a, tab, b, newline, c, backslash, d prints as
    // a\tb\nc\\d, and the default value prints with an empty name.
    const Row rows[] = {
        {"string round trip", {{"set", Key, "Active", "1"}}, {"get", Key, "Active"}, 0, "1\n", ""},
        {"names compare without regard to case, long hive name",
         {{"set", Key, "LogFolder", "/var/log/rq"}},
         {"get", "HKEY_CURRENT_USER\\software\\BRENLOW\\viewer\\debuglog", "logfolder"}, 0, "/var/log/rq\n", ""},
        {"dword from hexadecimal", {{"set", Key, "KeepDays", "0x1E", "--type", "dword"}}, {"get", Key, "KeepDays"},
         0, "30\n", ""},
        {"list shows subkeys, then values with types, escaped",
         {{"set", Key, "Type", "tmlError", "--type=expand_sz"},
          {"set", Key, "Multi", "a\tb\nc\\d"},
          {"set", Key, "", "default"},
          {"set", Key, "KeepDays", "7", "--type", "dword"},
          {"create", QString(Key) + "\\Sub"}},
         {"list", Key}, 0,
         "key\tSub\nvalue\tType\tREG_EXPAND_SZ\ttmlError\nvalue\tMulti\tREG_SZ\ta\\tb\\nc\\\\d\n"
         "value\t\tREG_SZ\tdefault\nvalue\tKeepDays\tREG_DWORD\t7\n",
         ""},
        {"a created key exists without values", {{"create", Key}}, {"list", "HKCU\\SOFTWARE\\Brenlow\\Viewer"}, 0,
         "key\tDebugLog\n", ""},
        {"empty key lists nothing", {{"create", Key}}, {"list", Key}, 0, "", ""},
        {"missing value", {{"create", Key}}, {"get", Key, "Active"}, 1, "", "does not exist"},
        {"missing key", {}, {"get", Key, "Active"}, 1, "", "does not exist"},
        {"list of a missing key", {}, {"list", Key}, 1, "", "does not exist"},
        {"deleted value is gone", {{"set", Key, "Active", "1"}, {"delete", Key, "ACTIVE"}}, {"get", Key, "Active"}, 1,
         "", "does not exist"},
        {"deleted key takes its subkeys", {{"create", QString(Key) + "\\Sub"}, {"delete", "HKCU\\SOFTWARE\\Brenlow"}},
         {"list", "HKCU\\SOFTWARE"}, 0, "", ""},
        {"delete of a missing value", {{"create", Key}}, {"delete", Key, "Nothing"}, 1, "", "does not exist"},
        {"delete of a missing key", {}, {"delete", Key}, 1, "", "does not exist"},
        {"local machine is read-only", {}, {"set", "HKLM\\SOFTWARE\\Brenlow", "A", "1"}, 2, "", "read-only"},
        {"local machine keys cannot be created", {}, {"create", "HKEY_LOCAL_MACHINE\\SOFTWARE"}, 2, "", "read-only"},
        {"no command", {}, {}, 2, "", "No command"},
        {"unknown command", {}, {"remove", Key}, 2, "", "Unknown command"},
        {"too few arguments", {}, {"get", Key}, 2, "", "Wrong number"},
        {"too many arguments", {}, {"list", Key, "x"}, 2, "", "Wrong number"},
        {"unknown hive", {}, {"list", "HKXX\\SOFTWARE"}, 2, "", "does not begin with"},
        {"hive prefix alone is no hive", {}, {"list", "HKCUX"}, 2, "", "does not begin with"},
        {"unknown type", {}, {"set", Key, "A", "1", "--type", "binary"}, 2, "", "Unknown type"},
        {"type for another command", {}, {"get", Key, "A", "--type", "dword"}, 2, "", "belongs to set"},
        {"unknown option", {}, {"list", Key, "--all"}, 2, "", "Unknown option"},
        {"dword too large", {}, {"set", Key, "A", "4294967296", "--type", "dword"}, 2, "", "not a dword"},
        {"negative dword", {}, {"set", Key, "A", "-1", "--type", "dword"}, 2, "", "not a dword"},
        {"value after -- may look like an option", {{"set", Key, "A", "--", "--verbose"}}, {"get", Key, "A"}, 0,
         "--verbose\n", ""},
        {"deleting a hive", {}, {"delete", "HKCU"}, 2, "", "cannot be deleted"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        // Rows without setup, such as missing key, expect nothing to exist although earlier rows
        // set Key, so each row needs its own environment.
        TTempEnvironment environment;
        for (const QStringList& setup : row.Setup) {
            const TRun run = RunBlreg(setup);
            // A failed ASSERT returns from the whole test body, so a broken setup skips every
            // later row.
            ASSERT_EQ(run.ExitCode, 0) << setup.join(' ').toStdString() << ": " << run.Err.toStdString();
        }
        const TRun run = RunBlreg(row.Arguments);
        EXPECT_EQ(run.ExitCode, row.ExitCode);
        EXPECT_EQ(run.Out, row.Out);
        // An empty pattern requires an empty standard error; otherwise the text must start with
        // the tool's prefix and contain the pattern.
        if (QString(row.ErrContains).isEmpty())
            EXPECT_EQ(run.Err, QString());
        else
            EXPECT_TRUE(run.Err.startsWith("blreg: ") && run.Err.contains(row.ErrContains)) << run.Err.toStdString();
    }
}

// set and create refuse HKLM, so the hive file is written directly: a header line, K lines for
// keys and tab-separated V lines for name, type and data.
TEST(Blreg, ReadsTheLocalMachineHive) {
    TTempEnvironment environment;
    WriteBytes(environment.FilePath("registry/HKLM/hive"),
               "BLREG 1\nK\tSOFTWARE\nK\tSOFTWARE\\Brenlow\nV\tInstallDir\tREG_SZ\t/opt/rq\n");
    const TRun run = RunBlreg({"get", "HKLM\\SOFTWARE\\Brenlow", "InstallDir"});
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_EQ(run.Out, QString("/opt/rq\n"));
}

TEST(Blreg, StoreFailureIsExitCodeThree) {
    TTempEnvironment environment;
    // The user hive's folder is a file: nothing can be written there.
    WriteBytes(environment.FilePath("registry/HKCU"), "not a folder");
    const TRun run = RunBlreg({"set", Key, "Active", "1"});
    // Exit 3 is kept apart from 2, which the table uses for usage errors and the read-only hive.
    EXPECT_EQ(run.ExitCode, 3);
    EXPECT_TRUE(run.Err.startsWith("blreg: ")) << run.Err.toStdString();
}

// Help goes to standard output with exit 0, and every usage line must appear in it, in any order.
TEST(Blreg, HelpDescribesEveryCommand) {
    const TRun run = RunBlreg({"--help"});
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_TRUE(run.Out.startsWith("Usage: blreg"));
    for (const char* command : {"get KEY NAME", "set KEY NAME VALUE", "delete KEY", "list KEY", "create KEY"})
        EXPECT_TRUE(run.Out.contains(command)) << command;
}

TEST(Blreg, ReadmeCommandsSwitchOnLoggingOfApplicationLines) {
    // On a fresh profile "Active" alone creates the key without types and channels: the program
    // never saves its defaults then, and the log holds only its own lines.
    struct Row {
        const char* Name;
        std::vector<QStringList> Commands;
        bool ApplicationLine;
    };
    const Row rows[] = {
        {"Active alone", {{"set", Key, "Active", "1"}}, false},
        {"the README's commands",
         {{"set", Key, "Type", "tmlMessage,tmlWarning,tmlError"},
          {"set", Key, "Channels", "lcApplication,lcDatabase,lcImageViewer,lcImport"},
          {"set", Key, "Active", "1"}},
         true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TTempEnvironment environment;
        for (const QStringList& command : row.Commands) {
            const TRun run = RunBlreg(command);
            ASSERT_EQ(run.ExitCode, 0) << command.join(' ').toStdString() << ": " << run.Err.toStdString();
        }
        QProcess demo;
        demo.start(QString(BL_HELPERS_DIR) + "/logging_logdemo", {});
        ASSERT_TRUE(demo.waitForFinished(30000));
        ASSERT_EQ(demo.exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(demo.exitCode(), 0);
        const QString folder = environment.FilePath("programdata/Orvanta/logging_logdemo/Logs");
        EXPECT_EQ(QString::fromUtf8(demo.readAllStandardOutput()), "Log folder: " + folder + "\n");
        const QStringList files = QDir(folder).entryList({"*.log"}, QDir::Files);
        // Exactly one log file must exist, and the demo must print exactly this folder.
        ASSERT_EQ(files.size(), 1);
        const QString log = QString::fromUtf8(ReadBytes(folder + "/" + files[0]));
        EXPECT_TRUE(log.contains("\tFileLoggerThread started, ThreadId = "));  // the log's own line
        // Which outcome is expected comes from the row: absent with Active alone, present once
        // Type and Channels are set too.
        EXPECT_EQ(log.contains("\tDemo started with no arguments\r\n"), row.ApplicationLine) << log.toStdString();
    }
}
