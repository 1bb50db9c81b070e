/*
 * Runs the etkconfig tool as a child process against configuration files written by the tests, and
 * checks its exit codes, its output and the files it leaves behind. One script of reads, writes
 * and deletes runs twice, with the default store and with --dom, and the refusal cases check that
 * the files stay byte for byte unchanged. Other tests start lock helpers so the tool must wait,
 * run the tool as another user to reach a read-only file, run two writer loops at once with
 * separate TMPDIR folders, and use --project mode with its user file and variants. The rows show 0
 * for success, 1 for a missing entry, 2 for usage errors and 3 for file errors.
 */
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// ExitCode stays -1 when the child timed out or did not exit normally.
struct TRun {
    int ExitCode = -1;
    QString Out;
    QString Err;
};

// Program can be replaced, as the read-only test does to run the tool through setpriv; the wait is
// two minutes.
TRun RunTool(const QStringList& Arguments, const QString& Program = QStringLiteral(BL_TOOLS_DIR "/etkconfig")) {
    QProcess process;
    process.start(Program, Arguments);
    TRun run;
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.ExitCode = process.exitCode();
    run.Out = QString::fromUtf8(process.readAllStandardOutput());
    run.Err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Each value carries a one-letter type prefix before its data, as the reads show: i1024 reads as
// the int 1024, lsDE|sEN as the list DE, EN, and bTrue as a bool. sGrüße checks that non-ASCII
// text survives. Lines end in CR LF, and the refusal test compares the whole file against these
// bytes.
const QByteArray Fixture =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<BRENLOW Version=\"1.1\">\r\n<VIEWER Valid=\"true\">"
    "\r\n<MaxHeapSize>i1024</MaxHeapSize>\r\n<LANGUAGES>lsDE|sEN</LANGUAGES>\r\n<Name>sGrüße</Name>"
    "\r\n<Sub>\r\n<Deep>bTrue</Deep>\r\n</Sub>\r\n</VIEWER>\r\n</BRENLOW>";

}  // namespace

// The rows run in order against one file and depend on each other: list back reads what write list
// stored, and deleted and delete missing follow delete.
TEST(etkconfig, ReadsWritesAndDeletesWithEitherStore) {
    for (const QStringList& store : {QStringList(), QStringList{"--dom"}}) {
        SCOPED_TRACE(store.isEmpty() ? "fast store" : "DOM store");
        // Each store gets its own environment and a fresh copy of Fixture, so the DOM pass does
        // not see the first pass's writes.
        TTempEnvironment env;
        const QString file = env.FilePath("Etk.blk");
        WriteBytes(file, Fixture);
        struct Row { const char* Name; QStringList Args; int ExitCode; QString Out; };
        // keys lists direct children in file order, while all-keys adds nested paths such as
        // Sub\Deep. Reading the list LANGUAGES as bool yields the given default instead of an
        // error. Writing the items a|b, an empty string and # stores the bar inside the first item
        // as #007C and the lone # as #0023, so the separator stays unambiguous.
        const Row rows[] = {
            {"get raw", {"get", file, "VIEWER\\MaxHeapSize"}, 0, "i1024\n"},
            {"get missing", {"get", file, "VIEWER\\Nope"}, 1, ""},
            {"read int", {"read", file, "VIEWER\\MaxHeapSize", "int"}, 0, "1024\n"},
            {"read list", {"read", file, "VIEWER\\LANGUAGES", "list"}, 0, "DE\nEN\n"},
            {"read non-ASCII", {"read", file, "VIEWER\\Name", "string"}, 0, u"Grüße\n"_qs},
            {"read missing with default", {"read", file, "VIEWER\\Nope", "int", "7"}, 0, "7\n"},
            {"read missing", {"read", file, "VIEWER\\Nope", "string"}, 1, ""},
            {"read wrong type gives default", {"read", file, "VIEWER\\LANGUAGES", "bool", "false"}, 0, "false\n"},
            {"keys", {"keys", file, "VIEWER"}, 0, "MaxHeapSize\nLANGUAGES\nName\nSub\n"},
            {"all-keys", {"all-keys", file, "VIEWER"}, 0, "MaxHeapSize\nLANGUAGES\nName\nSub\nSub\\Deep\n"},
            {"attr read", {"attr", file, "VIEWER", "Valid"}, 0, "true\n"},
            {"attr missing", {"attr", file, "VIEWER", "Nope"}, 1, ""},
            {"write list", {"write", file, "USER\\L", "list", "a|b", "", "#"}, 0, ""},
            {"list back", {"get", file, "USER\\L"}, 0, "lsa#007Cb|s|s#0023\n"},
            {"write bool", {"write", file, "USER\\B", "bool", "true"}, 0, ""},
            {"bool back", {"read", file, "USER\\B", "bool"}, 0, "true\n"},
            {"attr write", {"attr", file, "USER", "Count", "3"}, 0, ""},
            {"attr back", {"attr", file, "USER", "Count"}, 0, "3\n"},
            {"delete", {"delete", file, "VIEWER\\Sub"}, 0, ""},
            {"deleted", {"get", file, "VIEWER\\Sub\\Deep"}, 1, ""},
            {"delete missing", {"delete", file, "VIEWER\\Sub"}, 1, ""},
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(row.Name);
            // store is put first, so --dom comes before the command.
            const TRun run = RunTool(store + row.Args);
            EXPECT_EQ(run.ExitCode, row.ExitCode) << run.Err.toStdString();
            EXPECT_EQ(run.Out, row.Out);
        }
        // After every write and the delete, the file must still begin with the XML declaration,
        // without which the DOM store does not parse it.
        EXPECT_TRUE(ReadBytes(file).startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    }
}

TEST(etkconfig, RefusesBadUsageAndBrokenFiles) {
    TTempEnvironment env;
    const QString file = env.FilePath("Etk.blk");
    WriteBytes(file, Fixture);
    const QString broken = env.FilePath("broken.blk");
    // broken.blk leaves A unclosed, and notes.txt has no XML at all.
    WriteBytes(broken, "<?xml version=\"1.0\"?><BRENLOW><A></BRENLOW>");
    const QString notXml = env.FilePath("notes.txt");
    WriteBytes(notXml, "hello");
    struct Row { const char* Name; QStringList Args; int ExitCode; QString ErrContains; };
    // Rows match a fragment, not the whole message: usage errors are in English, file errors in
    // German.
    const Row rows[] = {
        {"no command", {}, 2, "usage"},
        {"unknown command", {"frob", file, "A"}, 2, "unknown command"},
        {"unknown type", {"read", file, "A", "float"}, 2, "unknown type"},
        {"int that is none", {"write", file, "A", "int", "zwölf"}, 2, "no integer"},
        {"two values for a string", {"write", file, "A", "string", "a", "b"}, 2, "one VALUE"},
        {"missing file", {"get", env.FilePath("none.blk"), "A"}, 3, "Datei nicht gefunden"},
        {"malformed file", {"get", broken, "A"}, 3, "Fehler in Datei: broken.blk"},
        {"malformed file, DOM", {"--dom", "get", broken, "A"}, 3, "Fehler in Datei: broken.blk"},
        {"malformed file, write", {"write", broken, "A", "string", "x"}, 3, "Fehler in Datei: broken.blk"},
        {"malformed file, DOM write", {"--dom", "write", broken, "A", "string", "x"}, 3, "Fehler in Datei: broken.blk"},
        // The DOM store does not parse a file without XML declaration: a write ended with 0 and only
        // "Entry cannot be added.", a read with 1 as for a missing key.
        {"not XML", {"get", notXml, "A"}, 3, "Fehler in Datei: notes.txt"},
        {"not XML, write", {"write", notXml, "A", "string", "x"}, 3, "Fehler in Datei: notes.txt"},
        {"not XML, DOM", {"--dom", "get", notXml, "A"}, 3, "keine Konfigurationsdatei (XML)"},
        {"not XML, DOM write", {"--dom", "write", notXml, "A", "string", "x"}, 3, "keine Konfigurationsdatei (XML)"},
        {"not XML, DOM keys", {"--dom", "keys", notXml}, 3, "keine Konfigurationsdatei (XML)"},
        {"bad key segment", {"write", file, "A\\b c", "string", "x"}, 3, "Key darf keine Leerzeichen enthalten"},
        {"leading backslash", {"get", file, "\\A"}, 3, "Der Key darf nicht mit Backslash anfangen"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        const TRun run = RunTool(row.Args);
        EXPECT_EQ(run.ExitCode, row.ExitCode);
        EXPECT_NE(run.Err.indexOf(row.ErrContains), -1) << run.Err.toStdString();
    }
    // Checked after all rows: no refused write or failed parse may have rewritten either file.
    EXPECT_EQ(ReadBytes(file), Fixture);
    EXPECT_EQ(ReadBytes(notXml), "hello");
}

// A read of a file that another process holds waited up to 204 s without a word. The tool says once
// that it waits, for which file and for whom (the user in the project lock's record).
TEST(etkconfig, SaysOnceThatItWaitsForAFileAndForWhom) {
    struct Row { const char* Name; QStringList Options; };
    const Row rows[] = {{"fast store", {}}, {"DOM store", {"--dom"}}, {"project", {"--project"}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TTempEnvironment env;
        const QString file = env.FilePath("Etk.blk");
        WriteBytes(file, Fixture);
        // The owner helper must print locked before its .lock record is read.
        QProcess owner;
        owner.start(BL_HELPERS_DIR "/config_lockowner", {file});
        // bytesAvailable catches output that was already buffered, which waitForReadyRead would
        // not report as new.
        ASSERT_TRUE(WaitFor([&] { return owner.waitForReadyRead(10) || owner.bytesAvailable() > 0; }));
        ASSERT_EQ(owner.readLine(), "locked\n");
        const QByteArray record = ReadBytes(file + ".lock");
        ASSERT_GT(record.size(), 6);
        // The user name is read as UTF-16 from offset 4 up to a zero terminator. An empty name
        // would make the later indexOf(user) check pass trivially, since indexOf of an empty
        // string is 0, hence the ASSERT_FALSE.
        const QString user = QString::fromUtf16(reinterpret_cast<const char16_t*>(record.constData() + 4));
        ASSERT_FALSE(user.isEmpty());
        QProcess holder;
        // With the write argument, the holder keeps the file until its standard input closes;
        // closing its write channel below releases it.
        holder.start(BL_HELPERS_DIR "/config_lockholder", {file, "write"});
        ASSERT_TRUE(WaitFor([&] { return holder.waitForReadyRead(10) || holder.bytesAvailable() > 0; }));
        ASSERT_EQ(holder.readLine(), "locked\n");

        QProcess tool;
        // With --project the file comes first, as the program opens it; otherwise after the command.
        const QStringList fileArgs = row.Options.contains("--project") ? QStringList{file, "get"} : QStringList{"get", file};
        tool.start(BL_TOOLS_DIR "/etkconfig", row.Options + fileArgs + QStringList{"VIEWER\\MaxHeapSize"});
        QByteArray err;
        // Standard error is gathered across polls so the later count sees every line. The wait
        // ends at the first complete line, which shows the tool reports while it is still blocked.
        EXPECT_TRUE(WaitFor([&] {
            tool.waitForReadyRead(10);
            err += tool.readAllStandardError();
            return err.contains('\n');
        })) << "the tool says nothing while it waits";
        holder.closeWriteChannel();  // the holder lets go
        // Once released, the read completes with exit 0 and the raw value.
        ASSERT_TRUE(tool.waitForFinished(60000));
        err += tool.readAllStandardError();
        EXPECT_EQ(tool.exitCode(), 0) << err.toStdString();
        EXPECT_EQ(tool.readAllStandardOutput(), "i1024\n");
        const QString text = QString::fromUtf8(err);
        // Exactly one warte auf means the message is printed once per wait, not on every retry,
        // and it must name both the file and the user.
        EXPECT_EQ(text.count("warte auf"), 1) << text.toStdString();
        EXPECT_NE(text.indexOf(file), -1) << text.toStdString();
        EXPECT_NE(text.indexOf(user), -1) << text.toStdString();
        // The owner is released last, and both helpers are waited for so neither is left running
        // after the iteration ends.
        owner.closeWriteChannel();
        holder.waitForFinished(10000);
        owner.waitForFinished(10000);
    }
}

TEST(etkconfig, RefusesToWriteAReadOnlyFile) {
    TTempEnvironment env;
    // The file must be read-only for the process that runs the tool: as root, run it as nobody.
    QFile::setPermissions(env.Root(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                                          QFile::ExeOther | QFile::WriteOther);
    const QString file = env.FilePath("Etk.blk");
    WriteBytes(file, Fixture);
    QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadOther);
    QStringList args{"write", file, "VIEWER\\X", "string", "y"};
    QString program = QStringLiteral(BL_TOOLS_DIR "/etkconfig");
    // Root would override the missing write bit, so under root the tool runs through setpriv with
    // another user and group id and no supplementary groups.
    if (::geteuid() == 0) {
        args = QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", program} + args;
        program = "setpriv";
    }
    const TRun run = RunTool(args, program);
    EXPECT_EQ(run.ExitCode, 3);
    EXPECT_NE(run.Err.indexOf("schreibgeschützt"), -1) << run.Err.toStdString();
    // The refused write must leave the content untouched.
    EXPECT_EQ(ReadBytes(file), Fixture);
}

// Two loops of writes of distinct keys, each with its own temporary folder (two users, sudo, a
// service): the semaphore that serialises them lived in the temporary folder, and each loop lost
// keys of the other while every call exited 0.
TEST(etkconfig, WritersWithDifferentTemporaryFoldersLoseNoKeys) {
    TTempEnvironment env;
    const QString file = env.FilePath("Etk.blk");
    WriteBytes(file, Fixture);
    constexpr int Writes = 40;
    const QStringList prefixes{"A", "B"};
    std::vector<std::unique_ptr<QProcess>> loops;
    for (const QString& prefix : prefixes) {
        // Each loop gets its own TMPDIR under the environment, so whatever the tool keeps in the
        // temporary folder differs between the loops while the target file is shared.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QString temp = env.FilePath("tmp" + prefix);
        ASSERT_TRUE(QDir().mkpath(temp));
        environment.insert("TMPDIR", temp);
        loops.push_back(std::make_unique<QProcess>());
        loops.back()->setProcessEnvironment(environment);
        // The script gets the tool as $0, the file as $1, the prefix as $2 and the count as $3,
        // writes keys A\K0 to A\K39 (or B\...), and stops with exit 1 at the first failed write.
        loops.back()->start("sh", {"-c", R"(i=0; while [ $i -lt "$3" ]; do "$0" write "$1" "$2\K$i" string v || exit 1; i=$((i+1)); done)",
                                   BL_TOOLS_DIR "/etkconfig", file, prefix, QString::number(Writes)});
    }
    // Both loops run at once; each must finish within two minutes with exit 0.
    for (auto& loop : loops) {
        ASSERT_TRUE(loop->waitForFinished(120000));
        EXPECT_EQ(loop->exitCode(), 0) << loop->readAllStandardError().toStdString();
    }
    // keys lists the children of A or B one per line, so 40 newlines per prefix means neither loop
    // lost a key of the other.
    for (const QString& prefix : prefixes) {
        SCOPED_TRACE(prefix.toStdString());
        const TRun run = RunTool({"keys", file, prefix});
        EXPECT_EQ(run.Out.count('\n'), Writes) << run.Out.toStdString();
    }
}

TEST(etkconfig, ProjectModeRoutesUserKeysToTheUserFileAndReadsThroughAVariant) {
    TTempEnvironment env;
    const QString file = env.FilePath("cat/Etk.blk");
    // The main VIEWER tree holds MaxHeapSize i512 and LANGUAGES FR, EN. The Werkstatt variant
    // overrides only MaxHeapSize with i1024 and has no LANGUAGES.
    const QByteArray project =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<BRENLOW Version=\"1.1\">\r\n<VIEWER>"
        "\r\n<MaxHeapSize>i512</MaxHeapSize>\r\n<LANGUAGES>lsFR|sEN</LANGUAGES>\r\n</VIEWER>\r\n<USER>"
        "\r\n<ViewerSprache>sDE</ViewerSprache>\r\n</USER>\r\n<DATABASE>\r\n<LANGUAGES>lsDE|sEN</LANGUAGES>"
        "\r\n</DATABASE>\r\n<Variants>\r\n<Werkstatt>\r\n<VIEWER>\r\n<MaxHeapSize Valid=\"true\">i1024</MaxHeapSize>"
        "\r\n</VIEWER>\r\n</Werkstatt>\r\n</Variants>\r\n</BRENLOW>";
    WriteBytes(file, project);
    // In project mode, writes to USER keys land in this file, not in the project file.
    const QString userFile = env.FilePath("data/Brenlow/QtrUser.cfg");

    struct Row { const char* Name; QStringList Args; int ExitCode; QString Out; QString ErrContains; };
    // The rows run in order on shared files: the read back and the get of userFile depend on the
    // first write, while the project file keeps sDE. A variant without the key falls back to the
    // main tree, hence FR EN. viewer: EN matches the value written to the user file, not the
    // project's DE.
    const Row rows[] = {
        {"user key written to the user file", {"--project", file, "write", "USER\\ViewerSprache", "string", "EN"}, 0, "", ""},
        {"user key read back", {"--project", file, "read", "USER\\ViewerSprache", "string"}, 0, "EN\n", ""},
        {"the user file holds it", {"get", userFile, "USER\\ViewerSprache"}, 0, "sEN\n", ""},
        {"the project file does not", {"get", file, "USER\\ViewerSprache"}, 0, "sDE\n", ""},
        {"main tree", {"--project", file, "read", "VIEWER\\MaxHeapSize", "int"}, 0, "512\n", ""},
        {"variant", {"--project", file, "--variant", "Werkstatt", "read", "VIEWER\\MaxHeapSize", "int"}, 0, "1024\n", ""},
        {"variant falls back", {"--project", file, "--variant", "Werkstatt", "read", "VIEWER\\LANGUAGES", "list"}, 0, "FR\nEN\n", ""},
        {"unknown variant", {"--project", file, "--variant", "Nope", "get", "VIEWER\\MaxHeapSize"}, 2, "", "unknown variant Nope (variants: Werkstatt)"},
        {"languages", {"--project", file, "languages"}, 0,
         "viewer: EN\ndatabase: DE\ndocumentation: DE\nviewer languages: FR EN\ndatabase languages: DE EN\n"
         "documentation languages: DE\n", ""},
        {"missing project", {"--project", env.FilePath("none.blk"), "languages"}, 3, "", "Datei nicht gefunden"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        const TRun run = RunTool(row.Args);
        EXPECT_EQ(run.ExitCode, row.ExitCode) << run.Err.toStdString();
        EXPECT_EQ(run.Out, row.Out);
        // An empty ErrContains always matches, because indexOf of an empty string is 0, so rows
        // without an expected error do not constrain standard error.
        EXPECT_NE(run.Err.indexOf(row.ErrContains), -1) << run.Err.toStdString();
    }
    // Writing through a variant marks the variant's copy and leaves the main tree alone.
    EXPECT_EQ(RunTool({"--project", file, "--variant", "Werkstatt", "write", "VIEWER\\MaxHeapSize", "int", "2048"}).ExitCode, 0);
    // Read raw without --project, the variant's copy shows the int prefix with 2048.
    EXPECT_EQ(RunTool({"get", file, "Variants\\Werkstatt\\VIEWER\\MaxHeapSize"}).Out, QStringLiteral("i2048\n"));
    EXPECT_EQ(RunTool({"get", file, "VIEWER\\MaxHeapSize"}).Out, QStringLiteral("i512\n"));
}
