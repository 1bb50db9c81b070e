// The launcher end to end in the less tidy environments a dealer meets on the first day: every start
// ends either with the catalogue shown or, within seconds, with one message that says what is wrong
// and a non-zero exit code, and nothing is left running.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include "host/LauncherFixture.h"

namespace {

using namespace std::chrono_literals;

class HostileStart : public RQCatalog {
protected:
    // A copy of the suite's catalogue that Edit changes. Files are hard links to the suite's copy:
    // Edit must replace a file (ReplaceFile), never write into it.
    static QString Variant(const QString& Name, const std::function<void(const QString& Dir)>& Edit) {
        const QString dir = FCatalogRoot->filePath(Name);
        if (!QFileInfo::exists(dir)) {
            EXPECT_EQ(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-al"), CatalogDir(), dir}), 0);
            Edit(dir);
        }
        return dir;
    }
    // A catalogue whose "Java" is the tests' HTTP server on the port the launcher chose; the context
    // "after/<n>" makes it answer 503 n times before its 200.
    static QString ServerAsJavaCatalog() {
        return Variant(QStringLiteral("server as Java"), [](const QString& Dir) {
            ReplaceFile(Dir + QStringLiteral("/jre/bin/java"),
                        "#!/bin/sh\nfor a in \"$@\"; do case \"$a\" in embeddedWebAppPort=*) port=\"${a#*=}\";; esac; done\n"
                        "exec '" BL_HELPERS_DIR "/platform_httpserver' /dev/null \"$port\"\n",
                        true);
        });
    }
    static void ReplaceFile(const QString& Path, const QByteArray& Bytes, bool Executable = false) {
        QFile::remove(Path);
        WriteBytes(Path, Bytes);
        if (Executable)
            QFile::setPermissions(Path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // Waits for the launcher's end (at most Limit) and keeps its exit code and standard error.
    bool EndsWithin(std::chrono::milliseconds Limit) {
        const bool ended = WaitFor([&] { return FLauncher.state() == QProcess::NotRunning; }, Limit);
        Log();
        return ended;
    }
    QStringList Dialogs() {
        QStringList result;
        for (const QString& line : Log().split(QLatin1Char('\n')))
            if (line.startsWith(QStringLiteral("[dialog]")))
                result.append(line);
        return result;
    }
    // The file the launcher named for Java's output.
    QString JavaLogFile() {
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Java output: (\\S+)")).match(Log());
        return m.hasMatch() ? m.captured(1) : QString();
    }
    QString LogFolder() const { return FEnv.FilePath(QStringLiteral("programdata/Orvanta/RQCatalog/Logs")); }
    // A qt.conf beside the program that makes Qt look for the engine's helper, resources and locales
    // where nothing is, as on a machine without the engine package.
    static void WithoutEnginePackage(const QString& Dir) {
        const QString none = Dir + QStringLiteral("/no engine package");
        const auto line = [](const char* Key, const QString& Value) { return Key + QFile::encodeName(Value) + '\n'; };
        ReplaceFile(Dir + QStringLiteral("/qt.conf"),
                    "[Paths]\nPrefix=/\n" + line("Libraries=", QLibraryInfo::path(QLibraryInfo::LibrariesPath)) +
                        line("Plugins=", QLibraryInfo::path(QLibraryInfo::PluginsPath)) +
                        line("QmlImports=", QLibraryInfo::path(QLibraryInfo::QmlImportsPath)) +
                        line("ArchData=", QLibraryInfo::path(QLibraryInfo::ArchDataPath)) +
                        line("LibraryExecutables=", none) + line("Data=", none) + line("Translations=", none));
    }
    // The catalogue's real Java without the catalogue's application: it ends at once with code 1.
    static QString NoMainClassCatalog() {
        return Variant(QStringLiteral("no main class"), [](const QString& Dir) {
            ASSERT_TRUE(QFile::remove(Dir + QStringLiteral("/lib/etk-viewer-demo.jar")));
        });
    }
};

// A Java that ends before its server answered: the probes stop at once, the message shows how Java
// ended and its last lines, and the launcher ends with Java's code. Before, the launcher waited out the
// 61 s limit, said "reagiert nicht" and ended with 0.
TEST_F(HostileStart, JavaEndingBeforeItsServerAnsweredIsReportedAtOnce) {
    const QString noMainClass = NoMainClassCatalog();
    const auto withJava = [](const char* Name, const QByteArray& Script) {
        return Variant(QString::fromLatin1(Name), [Script](const QString& Dir) {
            ReplaceFile(Dir + QStringLiteral("/jre/bin/java"), Script, true);
        });
    };
    const QString wrongJavaZero = withJava("wrong java 0", "#!/bin/sh\necho 'not the catalogue Java' >&2\nexit 0\n");
    const QString wrongJavaMinusOne = withJava("wrong java 255", "#!/bin/sh\necho 'System.exit(-1)' >&2\nexit 255\n");
    const QString javaKilled = withJava("java killed", "#!/bin/sh\necho 'about to die' >&2\nkill -KILL $$\n");
    const struct {
        const char* Name;
        QStringList Args;
        QString Catalog;
        QStringList Dialog;  // what the one message holds
        int ExitCode;
    } rows[] = {
        {"MissingMainClass", {}, noMainClass,
         {QStringLiteral("Der Ruridad wurde beendet, bevor er bereit war.\\nFehlercode: 1"),
          QStringLiteral("Could not find or load main class ") + MainClass()},
         1},
        // A Java that gave up with 0 still failed the start.
        {"WrongJavaEndsWithZero", {}, wrongJavaZero, {QStringLiteral("Fehlercode: 0"), QStringLiteral("not the catalogue Java")}, 1},
        {"WrongJavaEndsWith255", {}, wrongJavaMinusOne, {QStringLiteral("Fehlercode: -1"), QStringLiteral("System.exit(-1)")}, 255},
        {"JavaKilledBySignal", {}, javaKilled, {QStringLiteral("Signal: 9"), QStringLiteral("about to die")}, 128 + SIGKILL},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        FLog.clear();
        QElapsedTimer clock;
        clock.start();
        ASSERT_NO_FATAL_FAILURE(Start(row.Args, row.Catalog));
        // The product's limit of 61 s stays in force: only noticing Java's end makes this quick.
        ASSERT_TRUE(EndsWithin(20s)) << Log().toStdString();
        EXPECT_EQ(FLauncher.exitCode(), row.ExitCode) << Log().toStdString();
        const QStringList dialogs = Dialogs();
        ASSERT_EQ(dialogs.size(), 1) << Log().toStdString();
        for (const QString& part : row.Dialog)
            EXPECT_TRUE(dialogs.first().contains(part)) << part.toStdString() << "\n" << dialogs.first().toStdString();
        EXPECT_FALSE(Log().contains(QStringLiteral("reagiert nicht"))) << Log().toStdString();
        // Java's output is kept beside the logs as java-<pid>.log, and the message names it.
        const QString javaLog = JavaLogFile();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^%1/java-\\d+\\.log$").arg(QRegularExpression::escape(LogFolder())))
                        .match(javaLog)
                        .hasMatch())
            << javaLog.toStdString();
        EXPECT_TRUE(dialogs.first().contains(javaLog)) << dialogs.first().toStdString();
        EXPECT_TRUE(QString::fromUtf8(ReadBytes(javaLog)).contains(row.Dialog.last())) << javaLog.toStdString();
        EXPECT_LT(clock.elapsed(), 20000);
    }
}

// Java's output files are rotated: a start keeps only the newest few of the earlier ones.
TEST_F(HostileStart, JavaOutputFilesAreRotated) {
    ASSERT_TRUE(QDir().mkpath(LogFolder()));
    // Files of processes that cannot be alive: no pid reaches the kernel's limit of 2^22.
    for (int i = 0; i < 15; ++i)
        WriteBytes(LogFolder() + QStringLiteral("/java-%1.log").arg(4194304 + i), "old");
    ASSERT_NO_FATAL_FAILURE(Start({}, NoMainClassCatalog()));
    ASSERT_TRUE(EndsWithin(20s)) << Log().toStdString();
    const QStringList left = QDir(LogFolder()).entryList({QStringLiteral("java-*.log")}, QDir::Files);
    EXPECT_EQ(left.size(), 10) << left.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(left.contains(QFileInfo(JavaLogFile()).fileName())) << JavaLogFile().toStdString();
}


// How Java's end after the page was shown is read: 255 is the -1 of System.exit(-1), 128 + N the
// JVM's code after signal N (a message of its own), and only 42 to 127 an inconsistent viewer. Before,
// 255 and 143 were shown as inconsistent viewers, and a death by signal closed the window without a word.
TEST_F(HostileStart, JavaEndAfterThePageWasShownIsReadAsItIs) {
    const struct {
        const char* Name;
        int Code;    // ended through the exit request with this code; 0: by Signal
        int Signal;
        int ExitCode;
        QString Logged;
        QString Dialog;  // empty: none
    } rows[] = {
        {"SystemExitMinusOne", 255, 0, 255, QStringLiteral("ExitCode = -1"), {}},
        {"LastViewerCode", 127, 0, 127, QStringLiteral("ExitCode = 127"),
         QStringLiteral("[dialog] Es wurde ein inkonsistenter Viewer-Stand gefunden!\\nFehlercode: 127")},
        {"ExitCodeAfterSigterm", 143, 0, 143, QStringLiteral("ExitCode = 143"),
         QStringLiteral("[dialog] Der Ruridad wurde unerwartet beendet (Signal 15).")},
        {"Sigterm", 0, SIGTERM, 143, QStringLiteral("ExitCode = 143"),
         QStringLiteral("[dialog] Der Ruridad wurde unerwartet beendet (Signal 15).")},
        {"Sigkill", 0, SIGKILL, 128 + SIGKILL, QStringLiteral("Java process killed by signal 9"),
         QStringLiteral("[dialog] Der Ruridad wurde unerwartet beendet (Signal 9).")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        QFile::remove(RecordFile());
        FLog.clear();
        ASSERT_NO_FATAL_FAILURE(StartAndWaitForBrowser({}));
        // Until the page is shown: a Java ended while the page loads also fails the start page.
        ASSERT_TRUE(WaitFor([&] { return Log().contains(QStringLiteral("IsSuccess = -1")); }, 30s)) << Log().toStdString();
        if (row.Code != 0) {
            ASSERT_EQ(Get(Record().BaseUrl() + QStringLiteral("/exit?code=%1").arg(row.Code)), 200);
        } else {
            const qint64 java = JavaPid();
            ASSERT_GT(java, 0);
            ASSERT_EQ(::kill(static_cast<pid_t>(java), row.Signal), 0);
        }
        ASSERT_TRUE(EndsWithin(30s)) << Log().toStdString();
        EXPECT_EQ(FLauncher.exitCode(), row.ExitCode) << Log().toStdString();
        EXPECT_TRUE(Log().contains(row.Logged)) << Log().toStdString();
        const QStringList dialogs = Dialogs();
        if (row.Dialog.isEmpty()) {
            EXPECT_TRUE(dialogs.isEmpty()) << Log().toStdString();
        } else {
            ASSERT_EQ(dialogs.size(), 1) << Log().toStdString();
            EXPECT_EQ(dialogs.first(), row.Dialog);
        }
    }
}

// A start that fails ends with exactly one message and a non-zero exit code, and no Java is left.
// Before: a broken project file gave a second, false "Programmfehler" message; a missing version.txt
// or an overflowing version ended silently with 0; a "?" in the catalogue path left an empty window.
TEST_F(HostileStart, FailedStartEndsWithOneMessageAndNonZeroExitCode) {
    const QString project = CatalogDir() + QStringLiteral("/Etk.blk");
    const QByteArray projectBytes = ReadBytes(project);
    ASSERT_FALSE(projectBytes.isEmpty());
    const auto withProject = [](const char* Name, const QByteArray& Bytes) {
        return Variant(QString::fromLatin1(Name), [Bytes](const QString& Dir) { ReplaceFile(Dir + QStringLiteral("/Etk.blk"), Bytes); });
    };
    const QString emptyProject = withProject("empty project", {});
    const QString truncatedProject = withProject("truncated project", projectBytes.left(projectBytes.size() / 2));
    const QString notXmlProject = withProject("not xml project", "this is no project file");
    const QString noVersion = Variant(QStringLiteral("no version"), [](const QString& Dir) {
        ASSERT_TRUE(QFile::remove(Dir + QStringLiteral("/version.txt")));
    });
    const QString hugeVersion = Variant(QStringLiteral("huge version"), [](const QString& Dir) {
        ReplaceFile(Dir + QStringLiteral("/version.txt"), "Version\n99999999999.24.2.1234\n");
    });
    const QString questionMark = Variant(QStringLiteral("Katalog?"), [](const QString&) {});
    const struct {
        const char* Name;
        QString Catalog;
        QString Dialog;  // what the one message holds
    } rows[] = {
        {"EmptyProjectFile", emptyProject, QStringLiteral("Etk.blk")},
        {"TruncatedProjectFile", truncatedProject, QStringLiteral("Etk.blk")},
        {"ProjectFileNotXml", notXmlProject, QStringLiteral("Etk.blk")},
        {"MissingVersionTxt", noVersion, QStringLiteral("Viewer hat einen inkonsistenten Stand\\nCannot open file")},
        {"OverflowingVersion", hugeVersion, QStringLiteral("Viewer hat einen inkonsistenten Stand\\n'99999999999'")},
        // Windows allows no "?" in a file name; the configuration refuses such a name, so the message
        // names the file.
        {"QuestionMarkInCataloguePath", questionMark,
         QStringLiteral("Ungültiger Dateiname übergeben\\n") + questionMark + QStringLiteral("/Etk.blk")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        QFile::remove(RecordFile());
        FLog.clear();
        ASSERT_NO_FATAL_FAILURE(Start({}, row.Catalog));
        ASSERT_TRUE(EndsWithin(30s)) << Log().toStdString();
        EXPECT_NE(FLauncher.exitCode(), 0) << Log().toStdString();
        const QStringList dialogs = Dialogs();
        ASSERT_EQ(dialogs.size(), 1) << Log().toStdString();
        EXPECT_TRUE(dialogs.first().contains(row.Dialog)) << dialogs.first().toStdString();
        EXPECT_FALSE(dialogs.first().contains(QStringLiteral("Programmfehler"))) << dialogs.first().toStdString();
    }
}

// Arguments reach the real Java exactly as given, and their raw quoting never reaches the URL (an empty
// argument is left to the unit test: the Java application's own record stops at it). Before,
// "two words" (with its quotes) arrived as two words", a tab split an argument in two, and
// k_vari="x y" put %22%22%22 into the start URL.
TEST_F(HostileStart, ArgumentsReachJavaExactlyAsGiven) {
    const QStringList given = {QStringLiteral("two words"),       QStringLiteral("\"two words\""),
                               QStringLiteral("k_vari=\"x y\""),   QStringLiteral("custom=1\t-Dfoo=bar"),
                               QStringLiteral("a\"b \\\"c\\"),    QStringLiteral("C:\\dir\\"),
                               QStringLiteral("Ölpumpe 日本")};
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForBrowser(given));
    const TRecord r = Record();
    const qsizetype args = r.Args.indexOf(QStringLiteral("-args"));
    ASSERT_GE(args, 0);
    EXPECT_EQ(r.Args.mid(args + 1, given.size()), given);
    EXPECT_FALSE(r.Args.contains(QStringLiteral("-Dfoo=bar")));
    const QString request = r.AppRequests().first();
    EXPECT_TRUE(request.contains(QStringLiteral("&k_vari=%22x+y%22&"))) << request.toStdString();
    EXPECT_FALSE(request.contains(QStringLiteral("%22%22"))) << request.toStdString();
    ASSERT_EQ(Get(r.BaseUrl() + QStringLiteral("/exit?code=0")), 200);
    EXPECT_TRUE(EndsWithin(30s));
    EXPECT_EQ(FLauncher.exitCode(), 0) << Log().toStdString();
}

// Log lines keep URLs and paths as they are. They were built by chaining arg() with the URL first, so a
// "%2F" in it was taken for a placeholder ("app?1Ftmp1F…") and a literal "WebErrorStatus = %3" was left.
TEST_F(HostileStart, PercentSignsInUrlsAndPathsStayAsTheyAre) {
    const QString catalog = Variant(QStringLiteral("Kat %1 %2F"), [](const QString&) {});
    QFile::remove(RecordFile());
    ASSERT_NO_FATAL_FAILURE(Start({QStringLiteral("k_vari=%2Fa")}, catalog));
    ASSERT_TRUE(WaitFor([&] { return Log().contains(QStringLiteral(".NavigationCompleted: ")); }, 30s)) << Log().toStdString();
    const QStringList lines = Log().split(QLatin1Char('\n'));
    const auto lineWith = [&](const QString& Label) {
        for (const QString& line : lines)
            if (line.contains(Label))
                return line;
        return QString();
    };
    EXPECT_TRUE(lineWith(QStringLiteral(".ReadConfig: ")).endsWith(catalog + QStringLiteral("/Etk.blk")))
        << lineWith(QStringLiteral(".ReadConfig: ")).toStdString();
    for (const QString& label : {QStringLiteral(".NavigationStarting: "), QStringLiteral(".NavigationCompleted: "),
                                 QStringLiteral(".NavigateBrowser: ")}) {
        SCOPED_TRACE(label.toStdString());
        // The navigation part ends the URL, which ends the line or is followed by a quote or comma.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("&k_vari=%2Fa([\",]|$)")).match(lineWith(label)).hasMatch())
            << lineWith(label).toStdString();
    }
    EXPECT_TRUE(QRegularExpression(QStringLiteral("IsSuccess = -?\\d+, WebErrorStatus = \\d+$"))
                    .match(lineWith(QStringLiteral(".NavigationCompleted: ")))
                    .hasMatch())
        << lineWith(QStringLiteral(".NavigationCompleted: ")).toStdString();
    ASSERT_EQ(Get(Record().BaseUrl() + QStringLiteral("/exit?code=0")), 200);
    EXPECT_TRUE(EndsWithin(30s));
    EXPECT_EQ(FLauncher.exitCode(), 0) << Log().toStdString();
}

// A requested size beyond the screen is clamped to the available screen area: the browser engine
// crashed (exit 139) on a surface of 100000 x 100000.
TEST_F(HostileStart, RequestedSizeBeyondTheScreenIsClampedToIt) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QSize available = screen->availableGeometry().size();
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForBrowser({QStringLiteral("size=100000,100000")}));
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("set window size to (\\d+) x (\\d+)")).match(Log());
    ASSERT_TRUE(m.hasMatch()) << Log().toStdString();
    EXPECT_GT(m.captured(1).toInt(), 0);
    EXPECT_LE(m.captured(1).toInt(), available.width());
    EXPECT_GT(m.captured(2).toInt(), 0);
    EXPECT_LE(m.captured(2).toInt(), available.height());
    ASSERT_EQ(Get(Record().BaseUrl() + QStringLiteral("/exit?code=0")), 200);
    EXPECT_TRUE(EndsWithin(30s));
    EXPECT_EQ(FLauncher.exitCode(), 0) << Log().toStdString();
}

// The catalogue's files are found whatever the case of their names, as Windows finds them: a catalogue
// copied from a Windows medium may hold ETK.BLK, JRE/BIN/JAVA or VERSION.TXT. Before, ETK.BLK was not
// found and the launcher asked for a project file.
TEST_F(HostileStart, CatalogueFilesAreFoundWhateverTheirCase) {
    const QString catalog = Variant(QStringLiteral("upper case"), [](const QString& Dir) {
        ASSERT_TRUE(QDir().rename(Dir + QStringLiteral("/Etk.blk"), Dir + QStringLiteral("/ETK.BLK")));
        ASSERT_TRUE(QDir().rename(Dir + QStringLiteral("/version.txt"), Dir + QStringLiteral("/VERSION.TXT")));
        ASSERT_TRUE(QDir().rename(Dir + QStringLiteral("/jre"), Dir + QStringLiteral("/JRE")));
        ASSERT_TRUE(QDir().rename(Dir + QStringLiteral("/JRE/bin"), Dir + QStringLiteral("/JRE/Bin")));
    });
    QFile::remove(RecordFile());
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForBrowser({}, catalog));
    EXPECT_TRUE(Log().contains(QStringLiteral("/Etk.blk\" found as \"") + catalog + QStringLiteral("/ETK.BLK\""))) << Log().toStdString();
    EXPECT_TRUE(Log().contains(QStringLiteral("/jre/bin/java\" found as \"") + catalog + QStringLiteral("/JRE/Bin/java\"")))
        << Log().toStdString();
    ASSERT_EQ(Get(Record().BaseUrl() + QStringLiteral("/exit?code=0")), 200);
    EXPECT_TRUE(EndsWithin(30s));
    EXPECT_EQ(FLauncher.exitCode(), 0) << Log().toStdString();
    EXPECT_TRUE(Dialogs().isEmpty()) << Log().toStdString();
}

// Long arguments make the server's redirect longer than a header line the probe can take (curl's
// 100 KB, error 27): the redirect itself shows the server ready. A healthy Java looked dead before.
TEST_F(HostileStart, ProbeDoesNotDependOnTheRedirectTargetsLength) {
    // A navigation argument stands twice in the start URL, so the redirect carries 120 KB.
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForBrowser({QStringLiteral("customstart=") + QString(60000, QLatin1Char('x'))}));
    EXPECT_TRUE(Log().contains(QStringLiteral("URLAvailable: info = \"HttpQueryInfo\", status = \"302\"")) ||
                Log().contains(QStringLiteral("URLAvailable: info = \"HttpQueryInfo\", status = \"303\"")))
        << Log().toStdString();
    // The Java application's record of its own command line is cut short by an argument this long.
    const QRegularExpressionMatch base = QRegularExpression(QStringLiteral("URL = (http://localhost:\\d+/[^/]+)/app")).match(Log());
    ASSERT_TRUE(base.hasMatch()) << Log().toStdString();
    ASSERT_EQ(Get(base.captured(1) + QStringLiteral("/exit?code=0")), 200);
    EXPECT_TRUE(EndsWithin(30s));
    EXPECT_EQ(FLauncher.exitCode(), 0) << Log().toStdString();
}

// Probing begins at Java's spawn and repeats every few milliseconds: a server that answers at once
// is navigated to well within the 1.5 s the start used to wait before its first probe, and the log
// holds no line per probe.
TEST_F(HostileStart, ServerAnsweringAtOnceIsNavigatedRightAfterTheSpawn) {
    ASSERT_NO_FATAL_FAILURE(Start({QStringLiteral("embeddedWebAppContext=after/0")}, ServerAsJavaCatalog()));
    ASSERT_TRUE(WaitFor([&] { return Log().contains(QStringLiteral(".NavigateBrowser: (")) || FLauncher.state() == QProcess::NotRunning; },
                        30s))
        << Log().toStdString();
    const auto at = [&](const QString& Operation, const QString& Text) -> qint64 {
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("\\.%1: \\((\\d+),(\\d{3})\\) %2").arg(Operation, QRegularExpression::escape(Text))).match(Log());
        return m.hasMatch() ? m.captured(1).toLongLong() * 1000 + m.captured(2).toLongLong() : -1;
    };
    const qint64 spawned = at(QStringLiteral("DoOnShow"), QStringLiteral("Startparams: "));
    const qint64 answered = at(QStringLiteral("DoNavigate"), QStringLiteral("URLAvailable: info = \"HttpQueryInfo\", status = \"200\""));
    const qint64 navigated = at(QStringLiteral("NavigateBrowser"), QStringLiteral("URL = "));
    ASSERT_GE(spawned, 0) << Log().toStdString();
    EXPECT_LE(spawned, answered) << Log().toStdString();
    EXPECT_LE(answered, navigated) << Log().toStdString();
    EXPECT_LT(navigated - spawned, 1500) << Log().toStdString();
    // At most a refusal while the server was still starting, and the answer.
    EXPECT_LE(Log().count(QStringLiteral("URLAvailable: info = ")), 2) << Log().toStdString();
    ASSERT_EQ(::kill(static_cast<pid_t>(FLauncher.processId()), SIGTERM), 0);
    EXPECT_TRUE(EndsWithin(30s));
    EXPECT_EQ(FLauncher.exitCode(), 1) << Log().toStdString();
}

// While Java starts, the browser is made ready: the engine, its profile and the view exist before
// the server's first 200, so the navigation follows it at once. Before, the browser was created
// only after the 200.
TEST_F(HostileStart, BrowserIsReadyBeforeTheServerAnswers) {
    // Some seconds of 503 before the 200.
    ASSERT_NO_FATAL_FAILURE(Start({QStringLiteral("embeddedWebAppContext=after/200")}, ServerAsJavaCatalog()));
    ASSERT_TRUE(WaitFor([&] { return Log().contains(QStringLiteral(".NavigateBrowser: (")) || FLauncher.state() == QProcess::NotRunning; },
                        60s))
        << Log().toStdString();
    const QString log = Log();
    const qsizetype created = log.indexOf(QStringLiteral(".CreateWebViewCompleted: ("));
    const qsizetype answered = log.indexOf(QStringLiteral("status = \"200\""));
    ASSERT_GE(created, 0) << log.toStdString();
    ASSERT_GE(answered, 0) << log.toStdString();
    EXPECT_LT(created, answered) << log.toStdString();
    ASSERT_EQ(::kill(static_cast<pid_t>(FLauncher.processId()), SIGTERM), 0);
    EXPECT_TRUE(EndsWithin(30s));
}

// An empty or broken per-user file gave its parse message at every start, for good. It is kept as
// QtrUser.cfg.broken-<date>, made anew from the project file, and the next start says nothing.
TEST_F(HostileStart, BrokenUserFileIsKeptAsideAndMadeAnew) {
    const QString userFile = FEnv.FilePath(QStringLiteral("data/Brenlow/DemoCatalogue/QtrUser.cfg"));
    WriteBytes(userFile, {});
    for (const int run : {1, 2}) {
        SCOPED_TRACE(run);
        QFile::remove(RecordFile());
        FLog.clear();
        ASSERT_NO_FATAL_FAILURE(StartAndWaitForBrowser({}));
        ASSERT_EQ(Get(Record().BaseUrl() + QStringLiteral("/exit?code=0")), 200);
        ASSERT_TRUE(EndsWithin(30s));
        EXPECT_EQ(FLauncher.exitCode(), 0) << Log().toStdString();
        EXPECT_EQ(Dialogs().size(), run == 1 ? 1 : 0) << Log().toStdString();
    }
    const QStringList kept = QDir(QFileInfo(userFile).path()).entryList({QStringLiteral("QtrUser.cfg.broken-*")}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(ReadBytes(QFileInfo(userFile).path() + QLatin1Char('/') + kept.first()).isEmpty());
    EXPECT_TRUE(ReadBytes(userFile).contains("<USER>")) << ReadBytes(userFile).toStdString();
}

// A locale that is not UTF-8 (LC_ALL=POSIX) and a catalogue folder with non-ASCII letters: Java did not
// find its main class. It now starts in a UTF-8 locale of its own.
TEST_F(HostileStart, NonUtf8LocaleWithNonAsciiCataloguePath) {
    const QString catalog = Variant(QStringLiteral("Katalog Öl 日本"), [](const QString&) {});
    FEnv.Set("LC_ALL", QStringLiteral("POSIX"));
    QFile::remove(RecordFile());
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForBrowser({}, catalog));
    EXPECT_EQ(Record().Cwd, catalog);
    ASSERT_EQ(Get(Record().BaseUrl() + QStringLiteral("/exit?code=0")), 200);
    EXPECT_TRUE(EndsWithin(30s));
    EXPECT_EQ(FLauncher.exitCode(), 0) << Log().toStdString();
    EXPECT_TRUE(Dialogs().isEmpty()) << Log().toStdString();
}

// A browser that cannot be created (its data folder cannot be made: here the configuration folder is
// a file, as a home folder that cannot be written is for an ordinary user) ends the start. Before, the
// splash stayed for good over an empty window.
TEST_F(HostileStart, FailedBrowserCreationEndsTheStart) {
    const QString notAFolder = FEnv.FilePath(QStringLiteral("config-is-a-file"));
    WriteBytes(notAFolder, "x");
    FEnv.Set("XDG_CONFIG_HOME", notAFolder);
    QFile::remove(RecordFile());
    ASSERT_NO_FATAL_FAILURE(Start({}));
    ASSERT_TRUE(EndsWithin(30s)) << Log().toStdString();
    EXPECT_NE(FLauncher.exitCode(), 0) << Log().toStdString();
    const QStringList dialogs = Dialogs();
    ASSERT_EQ(dialogs.size(), 1) << Log().toStdString();
    EXPECT_TRUE(dialogs.first().startsWith(QStringLiteral("[dialog] Der Browser konnte nicht gestartet werden:\\n") + notAFolder))
        << dialogs.first().toStdString();
    ASSERT_TRUE(QFile::exists(RecordFile())) << "the server had been started";
    EXPECT_TRUE(WaitFor([&] { return Get(Record().BaseUrl() + QStringLiteral("/app")) == 0; }, 10s)) << "Java ended";
}

// The engine test tells an engine that is not installed from one that could not start, and names what
// stopped it. Before, each of these rows asked to install the Microsoft Edge WebView runtime: the
// temporary folder or the program folder's name broke the check itself, not the engine.
TEST_F(HostileStart, EngineThatCannotStartIsToldFromAMissingEngine) {
    const QString noTemp = FEnv.FilePath(QStringLiteral("no such temp"));
    const QString tempIsAFile = FEnv.FilePath(QStringLiteral("temp is a file"));
    WriteBytes(tempIsAFile, "x");
    // A helper that gives up at once: the engine aborts, and its last lines say why.
    const QString refusingHelper = FEnv.FilePath(QStringLiteral("helper/QtWebEngineProcess"));
    ReplaceFile(refusingHelper, "#!/bin/sh\necho 'helper refused: no GPU here' >&2\nexit 1\n", true);
    // No engine package, and the catalogue's own engine folder is empty.
    const QString emptyShippedEngine = Variant(QStringLiteral("empty shipped engine"), [](const QString& Dir) {
        WithoutEnginePackage(Dir);
        ASSERT_TRUE(QDir().mkpath(Dir + QStringLiteral("/Edge")));
    });
    const QString noCheckProgram = Variant(QStringLiteral("no check program"), [](const QString& Dir) {
        ASSERT_TRUE(QFile::remove(Dir + QStringLiteral("/RQCatalogEngineCheck")));
    });
    // Linux file names are bytes: 0xff is no UTF-8, so the folder cannot be named through a QString.
    const QByteArray root = QFile::encodeName(FCatalogRoot->path());
    const QByteArray latin1Folder = root + "/Kat\xff";
    ASSERT_EQ(QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("cp -al \"$1\" \"$2/$(printf 'Kat\\377')\""),
                                                      QStringLiteral("sh"), CatalogDir(), FCatalogRoot->path()}),
              0);
    const auto removeLatin1Folder = qScopeGuard([&] {
        QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("rm -rf \"$1/$(printf 'Kat\\377')\""),
                                                 QStringLiteral("sh"), FCatalogRoot->path()});
    });
    const struct {
        const char* Name;
        QString Catalog;     // empty: the suite's copy
        bool Latin1Folder;   // started from the folder whose name is not UTF-8
        const char* Variable;
        QString Value;
        QStringList Dialog;  // what the one message holds
    } rows[] = {
        {"TmpdirMissing", {}, false, "TMPDIR", noTemp,
         {QStringLiteral("Die Browser-Engine konnte nicht gestartet werden:"),
          QStringLiteral("Der temporäre Ordner \"%1\" aus der Umgebungsvariable TMPDIR").arg(noTemp)}},
        {"TmpdirNotAFolder", {}, false, "TMPDIR", tempIsAFile,
         {QStringLiteral("Die Browser-Engine konnte nicht gestartet werden:"),
          QStringLiteral("Der temporäre Ordner \"%1\" aus der Umgebungsvariable TMPDIR").arg(tempIsAFile)}},
        {"ProgramFolderNameNotUtf8", {}, true, nullptr, {},
         {QStringLiteral("Die Browser-Engine konnte nicht gestartet werden:"),
          QStringLiteral("Der Name des Programmordners ist kein gültiges UTF-8"), FCatalogRoot->path() + QStringLiteral("/Kat")}},
        {"CheckProgramMissing", noCheckProgram, false, nullptr, {},
         {QStringLiteral("Die Browser-Engine konnte nicht gestartet werden:"),
          noCheckProgram + QStringLiteral("/RQCatalogEngineCheck")}},
        {"HelperGivesUp", {}, false, "QTWEBENGINEPROCESS_PATH", refusingHelper,
         {QStringLiteral("Die Browser-Engine konnte nicht gestartet werden:\\nMeldung der Browser-Engine:"),
          QStringLiteral("helper refused: no GPU here")}},
        {"HelperExecutableMissing", {}, false, "QTWEBENGINEPROCESS_PATH", FEnv.FilePath(QStringLiteral("none/QtWebEngineProcess")),
         {QStringLiteral("Zum Start der Anwendung ist die Browser-Engine Qt WebEngine nötig (Debian-Paket libqt6webenginecore6-bin)!")}},
        {"ShippedEngineFolderEmpty", emptyShippedEngine, false, nullptr, {},
         {QStringLiteral("Debian-Paket libqt6webenginecore6-bin")}},
        {"ResourcesMissing", {}, false, "QTWEBENGINE_RESOURCES_PATH", FEnv.FilePath(QStringLiteral("none")),
         {QStringLiteral("Debian-Paket libqt6webenginecore6-bin")}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        QFile::remove(RecordFile());
        FLog.clear();
        TTempEnvironment env;  // undoes the row's variable
        if (row.Variable)
            env.Set(row.Variable, row.Value);
        if (row.Latin1Folder) {
            FLauncher.setWorkingDirectory(FEnv.Root());
            FLauncher.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exec \"$1/$(printf 'Kat\\377')/RQCatalog\""),
                                                   QStringLiteral("sh"), FCatalogRoot->path()});
            ASSERT_TRUE(FLauncher.waitForStarted(10000));
        } else {
            ASSERT_NO_FATAL_FAILURE(Start({}, row.Catalog));
        }
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(EndsWithin(30s)) << Log().toStdString();
        EXPECT_LT(clock.elapsed(), 15000);
        EXPECT_NE(FLauncher.exitCode(), 0) << Log().toStdString();
        const QStringList dialogs = Dialogs();
        ASSERT_EQ(dialogs.size(), 1) << Log().toStdString();
        for (const QString& part : row.Dialog)
            EXPECT_TRUE(dialogs.first().contains(part)) << part.toStdString() << "\n" << dialogs.first().toStdString();
        EXPECT_FALSE(dialogs.first().contains(QStringLiteral("Microsoft"))) << dialogs.first().toStdString();
        // The engine is checked while Java starts: the Java the start may have begun is gone with it.
        EXPECT_TRUE(JavasOf(row.Catalog.isEmpty() ? FCatalogRoot->path() : row.Catalog).isEmpty());
    }
}

// A catalogue that ships its own engine ("Edge") on a machine without the engine package: the
// launcher's own browser runs the shipped helper. Before, only the engine test was pointed at it, so
// the test passed and the launcher aborted when its browser started the engine.
TEST_F(HostileStart, ShippedEngineIsUsedByTheLauncherItself) {
    const QString ran = FEnv.FilePath(QStringLiteral("helper-ran"));
    const QString realHelper = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + QStringLiteral("/QtWebEngineProcess");
    const QString resources = QLibraryInfo::path(QLibraryInfo::DataPath) + QStringLiteral("/resources");
    const QString locales = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtwebengine_locales");
    ASSERT_TRUE(QFileInfo(realHelper).isExecutable());
    const QString catalog = Variant(QStringLiteral("shipped engine"), [&](const QString& Dir) {
        WithoutEnginePackage(Dir);
        // The shipped helper notes which process started it, then is the real one.
        ReplaceFile(Dir + QStringLiteral("/Edge/QtWebEngineProcess"),
                    "#!/bin/sh\necho \"$PPID\" >> '" + QFile::encodeName(ran) + "'\nexec '" + QFile::encodeName(realHelper) +
                        "' \"$@\"\n",
                    true);
        ASSERT_TRUE(QFile::link(resources, Dir + QStringLiteral("/Edge/resources")));
        ASSERT_TRUE(QFile::link(locales, Dir + QStringLiteral("/Edge/qtwebengine_locales")));
    });
    QFile::remove(RecordFile());
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForBrowser({}, catalog));
    EXPECT_TRUE(Log().contains(QStringLiteral("WebView2 runtime gefunden: \"%1/Edge\"").arg(catalog))) << Log().toStdString();
    // The engine test started it, and so did the launcher's own browser.
    const QStringList starters = QString::fromUtf8(ReadBytes(ran)).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_TRUE(starters.contains(QString::number(FLauncher.processId()))) << starters.join(u' ').toStdString();
    ASSERT_EQ(Get(Record().BaseUrl() + QStringLiteral("/exit?code=0")), 200);
    EXPECT_TRUE(EndsWithin(30s));
    EXPECT_EQ(FLauncher.exitCode(), 0) << Log().toStdString();
    EXPECT_TRUE(Dialogs().isEmpty()) << Log().toStdString();
}

}  // namespace
