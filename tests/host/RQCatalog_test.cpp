// The launcher end to end: command line, start URL, exit codes, shutdown, placement, bad input.
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTcpServer>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>

#include "host/LauncherFixture.h"
#include "platform/ProcessInfo.h"
#include "platform/Registry.h"

namespace {

using namespace std::chrono_literals;

TEST_F(RQCatalog, JavaCommandLineAndStartUrlWithoutArguments) {
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForBrowser({}));
    const TRecord r = Record();
    const QString port = r.Value(QStringLiteral("embeddedWebAppPort="));
    // The expected order is JVM options, the main class, the Java switches, "-args", and then the
    // arguments the launcher adds. The context is "catalogOffline" followed by the port, for
    // example catalogOffline1030 for port 1030.
    const QStringList expected = {
        QStringLiteral("-Djava.library.path=lib"), QStringLiteral("-classpath"), QStringLiteral("lib/*"), MainClass(),
        QStringLiteral("-Dbl_forceWebApp=true"), QStringLiteral("-Xmx512m"), QStringLiteral("-DstartedWithChromium=true"),
        QStringLiteral("-Dbl_custompath=") + CatalogDir() + QStringLiteral("/custom"), QStringLiteral("-splash:"),
        QStringLiteral("-args"), QStringLiteral("embeddedWebAppBrowserMode=none"), QStringLiteral("embeddedWebAppPort=") + port,
        QStringLiteral("embeddedWebAppContext=catalogOffline") + port, QStringLiteral("mobile=false")};
    EXPECT_EQ(r.Args, expected);
    // With no port given, the launcher picks one no lower than 1030.
    EXPECT_GE(port.toInt(), 1030);
    // Java runs in the catalogue folder, which is where the relative lib paths in its command line
    // resolve.
    EXPECT_EQ(r.Cwd, CatalogDir());
    // WithoutWindowId replaces the run-dependent window id with N, so the whole request can be
    // compared as a string.
    EXPECT_EQ(WithoutWindowId(r.AppRequests().first()),
              QStringLiteral("/catalogOffline%1/app?mobile=false&forcerestart=true&invisibleToolbarButton=mobileKeyboard"
                             "&j2ee_offline_app_id=catalogOffline%1&&locale=de&partLang=de&docuLang=de&design=Flat&catalogWindowId=N")
                  .arg(port));
    EXPECT_EQ(r.AppRequests().at(1), r.AppRequests().first()) << "the browser opens the URL the probe found ready";
    // The demo application's /exit endpoint ends Java with the given code. The launcher then ends
    // and passes that code on as its own.
    ASSERT_EQ(Get(r.BaseUrl() + QStringLiteral("/exit?code=0")), 200);
    EXPECT_EQ(Finish(), 0);
    EXPECT_TRUE(Log().contains(QStringLiteral("TOfflineViewerEdge.DoNavigate: (")));
    EXPECT_FALSE(Log().contains(QStringLiteral("[dialog]"))) << Log().toStdString();
}

TEST_F(RQCatalog, JavaCommandLineAndStartUrlWithArguments) {
    // A project file in a folder with blanks and a non-ASCII letter, given first: it is the project.
    const QString projectDir = FEnv.FilePath(QStringLiteral("Mein Katalog Ö"));
    ASSERT_TRUE(QDir().mkpath(projectDir));
    ASSERT_TRUE(QFile::copy(CatalogDir() + QStringLiteral("/Etk.blk"), projectDir + QStringLiteral("/Etk.blk")));
    // FreeLocalPort yields 0 when it finds no port, so the assert stops the test before a port of
    // 0 is passed.
    const QString port = QString::number(FreeLocalPort());
    ASSERT_NE(port, QStringLiteral("0"));
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForBrowser(
        {projectDir + QStringLiteral("/Etk.blk"), QStringLiteral("-Xmx1g"), QStringLiteral("language=fr"),
         QStringLiteral("embeddedWebAppPort=") + port, QStringLiteral("size=700,500"), QStringLiteral("k_vari=4711"),
         QStringLiteral("partLang=de"), QStringLiteral("customstart=a b")}));
    const TRecord r = Record();
    // -Xmx1g takes the place of the default -Xmx512m. The project file comes first after "-args",
    // and the user's arguments keep their order. size= and partLang= never reach Java. The
    // launcher's own arguments follow, and embeddedWebAppPort is not added a second time because
    // it was given.
    const QStringList expected = {
        QStringLiteral("-Djava.library.path=lib"), QStringLiteral("-classpath"), QStringLiteral("lib/*"), MainClass(),
        QStringLiteral("-Dbl_forceWebApp=true"), QStringLiteral("-Xmx1g"), QStringLiteral("-DstartedWithChromium=true"),
        QStringLiteral("-Dbl_custompath=") + CatalogDir() + QStringLiteral("/custom"), QStringLiteral("-splash:"),
        QStringLiteral("-args"), projectDir + QStringLiteral("/Etk.blk"), QStringLiteral("language=fr"),
        QStringLiteral("embeddedWebAppPort=") + port, QStringLiteral("k_vari=4711"), QStringLiteral("customstart=a b"),
        QStringLiteral("embeddedWebAppBrowserMode=none"), QStringLiteral("embeddedWebAppContext=catalogOffline") + port,
        QStringLiteral("mobile=false")};
    EXPECT_EQ(r.Args, expected);
    // The project path is percent-encoded in the query, with blanks as '+' and 'Ö' as UTF-8 bytes.
    // language=fr drops locale, partLang and docuLang. In the repeated navigation tail, the
    // request as received shows "a b" as "a%20b".
    EXPECT_EQ(WithoutWindowId(r.AppRequests().first()),
              QStringLiteral("/catalogOffline%1/app?%2&language=fr&k_vari=4711&customstart=a+b&mobile=false&forcerestart=true"
                             "&invisibleToolbarButton=mobileKeyboard&j2ee_offline_app_id=catalogOffline%1&&design=Flat"
                             "&catalogWindowId=N&k_vari=4711&customstart=a%20b")
                  .arg(port, QString::fromLatin1(QUrl::toPercentEncoding(projectDir + QStringLiteral("/Etk.blk"), "!$'()*@"))
                                 .replace(QStringLiteral("%20"), QStringLiteral("+"))));
    ASSERT_EQ(Get(r.BaseUrl() + QStringLiteral("/exit?code=0")), 200);
    EXPECT_EQ(Finish(), 0);
    // size= is consumed by the launcher itself, which sizes its window from it.
    EXPECT_TRUE(Log().contains(QStringLiteral("set window size to 700 x 500"))) << Log().toStdString();
}

TEST_F(RQCatalog, ExitCodeOfJavaBecomesTheLaunchers) {
    // Only code 42 brings up the inconsistent-viewer dialog; 41, just below it, ends silently.
    const struct {
        const char* Name;
        int Code;
        QString Dialog;  // empty: none
    } rows[] = {
        {"Zero", 0, {}},
        {"BelowInconsistent", 41, {}},
        {"Inconsistent", 42, QStringLiteral("[dialog] Es wurde ein inkonsistenter Viewer-Stand gefunden!\\nFehlercode: 42")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        // Clearing the record file and the log makes each row's checks see only its own launch.
        QFile::remove(RecordFile());
        FLog.clear();
        ASSERT_NO_FATAL_FAILURE(StartAndWaitForBrowser({}));
        ASSERT_EQ(Get(Record().BaseUrl() + QStringLiteral("/exit?code=%1").arg(row.Code)), 200);
        EXPECT_EQ(Finish(), row.Code);
        EXPECT_TRUE(Log().contains(QStringLiteral("ExitCode = %1").arg(row.Code))) << Log().toStdString();
        if (row.Dialog.isEmpty())
            EXPECT_FALSE(Log().contains(QStringLiteral("[dialog]"))) << Log().toStdString();
        else
            EXPECT_TRUE(Log().contains(row.Dialog)) << Log().toStdString();
    }
}

TEST_F(RQCatalog, ClosingTheWindowEndsJavaWithExitCodeOne) {
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForBrowser({}));
    const qint64 java = JavaPid();
    ASSERT_GT(java, 0);
    // The desktop's close request.
    ASSERT_EQ(::kill(static_cast<pid_t>(FLauncher.processId()), SIGTERM), 0);
    // SIGTERM to the launcher goes through its close query. The launcher ends with 1 and takes
    // Java down with it.
    EXPECT_EQ(Finish(), 1);
    EXPECT_TRUE(WaitFor([&] { return !Platform::IsProcessAlive(java); }, 5s)) << "Java " << java << " outlived the launcher";
    EXPECT_TRUE(Log().contains(QStringLiteral("DoOnCloseQuery"))) << Log().toStdString();
    EXPECT_FALSE(Log().contains(QStringLiteral("[dialog]"))) << Log().toStdString();
}

// The browser asks the catalogue's application for pages in the viewer language: the project file's
// (German here) or the one given on the command line.
TEST_F(RQCatalog, PagesAreAskedForInTheViewerLanguage) {
    const struct {
        const char* Name;
        QStringList Args;
        const char* AcceptLanguage;
    } rows[] = {{"project file", {}, "de"}, {"language=fr", {QStringLiteral("language=fr")}, "fr"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        // Each row starts a fresh record, so StartPageLanguage reads only this launch's browser
        // request.
        QFile::remove(RecordFile());
        ASSERT_NO_FATAL_FAILURE(StartAndWaitForBrowser(row.Args));
        EXPECT_EQ(Record().StartPageLanguage(), QString::fromLatin1(row.AcceptLanguage)) << Record().AcceptLanguages.join(QLatin1Char('\n')).toStdString();
        ASSERT_EQ(Get(Record().BaseUrl() + QStringLiteral("/exit?code=0")), 200);
        EXPECT_EQ(Finish(), 0);
    }
}

// The kernel ends Java with the launcher (the Java application's own watch is switched off here).
TEST_F(RQCatalog, KillingTheLauncherLeavesNoJava) {
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForBrowser({}));
    const qint64 java = JavaPid();
    ASSERT_GT(java, 0);
    // SIGKILL gives the launcher no chance to end Java itself, so Java can only end here through
    // the kernel.
    FLauncher.kill();
    Finish();
    EXPECT_TRUE(WaitFor([&] { return !Platform::IsProcessAlive(java); }, 5s)) << "Java " << java << " outlived the launcher";
}

// A death by signal has no exit code: its 128 + signal must not read as an inconsistent viewer.
TEST_F(RQCatalog, JavaKilledByASignalIsLoggedAsSuch) {
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForBrowser({}));
    const qint64 java = JavaPid();
    ASSERT_GT(java, 0);
    ASSERT_EQ(::kill(static_cast<pid_t>(java), SIGKILL), 0);
    // A SIGKILL gives 128 + 9 = 137.
    EXPECT_EQ(Finish(), 128 + SIGKILL);
    EXPECT_TRUE(Log().contains(QStringLiteral("Java process killed by signal 9"))) << Log().toStdString();
    EXPECT_FALSE(Log().contains(QStringLiteral("inkonsistenter"))) << Log().toStdString();
}

TEST_F(RQCatalog, GivenPortTakenEndsWithTheMessage) {
    QTcpServer blocker;
    // Listening on port 0 lets the system pick a free port, which then stays taken while the
    // launcher is given that same port.
    ASSERT_TRUE(blocker.listen(QHostAddress::LocalHost, 0));
    ASSERT_NO_FATAL_FAILURE(Start({QStringLiteral("embeddedWebAppPort=%1").arg(blocker.serverPort())}));
    // A port that is taken ends the launcher with 255 before Java starts.
    EXPECT_EQ(Finish(), 255);
    EXPECT_TRUE(Log().contains(QStringLiteral("[dialog] Der übergebene Port %1 ist belegt oder ungültig").arg(blocker.serverPort())))
        << Log().toStdString();
    EXPECT_FALSE(QFile::exists(RecordFile())) << "no Java was started";
}

// Launchers started at the same moment all find the same port free before any server binds it; each
// must still get a server of its own, not show the other's catalogue.
TEST_F(RQCatalog, LaunchersStartedTogetherGetServersOfTheirOwn) {
    QProcess second;
    // The guard kills the second launcher on every way out of the test, including a failed ASSERT.
    const auto endSecond = qScopeGuard([&] { second.kill(); second.waitForFinished(5000); });
    ASSERT_NO_FATAL_FAILURE(Start({}));
    ASSERT_NO_FATAL_FAILURE(Launch(second, {}));
    // Both browsers asked for their start pages, each after its probe.
    ASSERT_TRUE(WaitFor([&] { return Record().AppRequests().size() >= 4; }, 60s))
        << Log().toStdString() << second.readAllStandardError().toStdString();
    // Both Java processes write to the same record file, so Args holds both command lines, with
    // one port line each.
    const QStringList ports = Record().Args.filter(QRegularExpression(QStringLiteral("^embeddedWebAppPort=")));
    ASSERT_EQ(ports.size(), 2);
    EXPECT_NE(ports[0], ports[1]);
    for (const QString& port : ports) {
        const QString number = port.section(QLatin1Char('='), 1);
        // The context is "catalogOffline" plus the port, so the same number fills both
        // placeholders of the exit URL.
        EXPECT_EQ(Get(QStringLiteral("http://localhost:%1/catalogOffline%1/exit?code=0").arg(number)), 200) << number.toStdString();
    }
    EXPECT_EQ(Finish(), 0);
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
}

TEST_F(RQCatalog, ServerThatNeverAnswersGivesTheMessage) {
    // Shortening the readiness wait to one second makes the 503 answers outlast it quickly.
    FEnv.Set("BL_SERVER_READY_SECONDS", QStringLiteral("1"));
    // The demo application answers 503 until its start delay has passed.
    ASSERT_NO_FATAL_FAILURE(Start({QStringLiteral("demoStartDelayMs=600000")}));
    // The Java pid is taken while the launcher is still running, so the check below can find out
    // whether Java outlived it.
    ASSERT_TRUE(WaitFor([&] { return JavaPid() > 0 || FLauncher.state() == QProcess::NotRunning; }, 20s));
    const qint64 java = JavaPid();
    EXPECT_EQ(Finish(), 1) << "a failed start";
    EXPECT_TRUE(Log().contains(QStringLiteral("jetty Webserver ist nicht bereit"))) << Log().toStdString();
    EXPECT_TRUE(Log().contains(QStringLiteral("status = \"503\""))) << Log().toStdString();
    EXPECT_TRUE(Log().contains(QStringLiteral("[dialog] Ruridad reagiert nicht"))) << Log().toStdString();
    EXPECT_GT(java, 0);
    EXPECT_TRUE(WaitFor([&] { return !Platform::IsProcessAlive(java); }, 5s)) << "Java " << java << " outlived the launcher";
}

// The window is restored from the stored placement and saves it again at exit.
TEST_F(RQCatalog, WindowPlacementRestoredAndSaved) {
    const QString key = QStringLiteral("SOFTWARE\\Brenlow\\Viewer");
    Platform::TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(key, true));
    // The stored placement is written before the start, so the launcher has something to restore.
    for (const auto& [name, value] : {std::pair{"width", "1200"}, {"height", "800"}, {"left", "10"}, {"top", "20"}})
        ASSERT_TRUE(reg.WriteString(QLatin1String(name), QLatin1String(value)));
    // Window mode centres the restored window and keeps its size.
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForBrowser({QStringLiteral("embeddedWebAppBrowserMode=window")}));
    ASSERT_EQ(Get(Record().BaseUrl() + QStringLiteral("/exit?code=0")), 200);
    EXPECT_EQ(Finish(), 0);
    Platform::TRegistry after;
    ASSERT_TRUE(after.OpenKeyReadOnly(key));
    EXPECT_EQ(after.ReadString(QStringLiteral("width")), QStringLiteral("1200"));
    EXPECT_EQ(after.ReadString(QStringLiteral("height")), QStringLiteral("800"));
    // Width and height come back unchanged, but centring moves the window's left edge away from
    // the stored 10.
    EXPECT_NE(after.ReadString(QStringLiteral("left")), QStringLiteral("10")) << "centred on the work area";
}

// Bad input ends with a message through the presenter, a clean exit and no Java process.
TEST_F(RQCatalog, BadInputEndsCleanlyWithAMessage) {
    FEnv.Set("BL_SERVER_READY_SECONDS", QStringLiteral("1"));
    const QString notXml = FEnv.FilePath(QStringLiteral("kaputt.blk"));
    WriteBytes(notXml, "this is no project file");
    // A catalogue copy whose Java runtime is broken.
    const QString brokenJava = FEnv.FilePath(QStringLiteral("broken"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), CatalogDir(), brokenJava}), 0);
    ASSERT_TRUE(QFile::remove(brokenJava + QStringLiteral("/jre/bin/java")));
    const QString plainFileJava = FEnv.FilePath(QStringLiteral("plainfile"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), CatalogDir(), plainFileJava}), 0);
    ASSERT_TRUE(QFile::remove(plainFileJava + QStringLiteral("/jre/bin/java")));
    WriteBytes(plainFileJava + QStringLiteral("/jre/bin/java"), "#!/bin/sh\n");  // not executable
    const struct {
        const char* Name;
        QStringList Args;
        QString Catalog;
        QString Dialog;
        int ExitCode;
        bool JavaStarted;
    } rows[] = {
        {"MissingProjectFile", {QStringLiteral("openconfig=/gibt es nicht/Etk.blk")}, {}, QStringLiteral("[dialog] Datei nicht gefunden: /gibt es nicht/Etk.blk"), 0, false},
        {"NotXml", {notXml}, {}, QStringLiteral("[dialog] Fehler in Datei: kaputt.blk"), 1, false},
        {"PortNotANumber", {QStringLiteral("embeddedWebAppPort=abc")}, {},
         QStringLiteral("[dialog] Der übergebene Port abc ist belegt oder ungültig"), 255, false},
        // The details carry the Linux error text and number.
        {"JavaMissing", {}, brokenJava,
         QStringLiteral("[dialog] Fehler beim Start des Ruridades\\nMessage: No such file or directory, ErrorCode = 0x00000002\\n") + brokenJava + QStringLiteral("/jre/bin/java"), 1, false},
        {"JavaNotExecutable", {}, plainFileJava,
         QStringLiteral("[dialog] Fehler beim Start des Ruridades\\nMessage: Permission denied, ErrorCode = 0x0000000D\\n") + plainFileJava + QStringLiteral("/jre/bin/java"), 1, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        QFile::remove(RecordFile());
        FLog.clear();
        ASSERT_NO_FATAL_FAILURE(Start(row.Args, row.Catalog));
        qint64 java = 0;
        // java keeps the last pid seen, and stays 0 if no Java child ever appeared.
        WaitFor([&] { return (java = JavaPid()) > 0 || FLauncher.state() == QProcess::NotRunning; }, 20s);
        EXPECT_EQ(Finish(), row.ExitCode) << Log().toStdString();
        EXPECT_TRUE(Log().contains(row.Dialog)) << Log().toStdString();
        EXPECT_EQ(QFile::exists(RecordFile()), row.JavaStarted);
        EXPECT_TRUE(WaitFor([&] { return !Platform::IsProcessAlive(java); }, 5s)) << "Java " << java << " outlived the launcher";
    }
}

// A project file in a folder whose name holds blanks, double quotes and an umlaut reaches Java whole.
TEST_F(RQCatalog, ProjectPathWithBlanksQuotesAndUmlauts) {
    const QString projectDir = FEnv.FilePath(QStringLiteral("Öl \"Pumpe\" Katalog"));
    ASSERT_TRUE(QDir().mkpath(projectDir));
    const QString project = projectDir + QStringLiteral("/Etk.blk");
    ASSERT_TRUE(QFile::copy(CatalogDir() + QStringLiteral("/Etk.blk"), project));
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForBrowser({project}));
    const TRecord r = Record();
    EXPECT_EQ(r.Args.at(r.Args.indexOf(QStringLiteral("-args")) + 1), project);
    ASSERT_EQ(Get(r.BaseUrl() + QStringLiteral("/exit?code=0")), 200);
    EXPECT_EQ(Finish(), 0);
    EXPECT_FALSE(Log().contains(QStringLiteral("[dialog]"))) << Log().toStdString();
}

}  // namespace

namespace {

// Our environment as execve counts it: each string with its terminating zero and its pointer.
qsizetype EnvironmentBytes() {
    qsizetype bytes = 0;
    // Each entry costs its length, one terminating zero and one pointer; "A=1" costs 3 + 1 + 8 =
    // 12 bytes with 8-byte pointers.
    for (char** entry = environ; *entry; ++entry)
        bytes += qsizetype(std::strlen(*entry)) + 1 + qsizetype(sizeof(char*));
    return bytes;
}

// Raises this process's stack limit, which sets how long a command line its children may get,
// for the object's lifetime.
class TStackLimit {
public:
    explicit TStackLimit(rlim_t Bytes) {
        ::getrlimit(RLIMIT_STACK, &FSaved);
        rlimit raised = FSaved;
        // The soft limit cannot go above the hard limit, so the request is clamped to rlim_max.
        raised.rlim_cur = std::min(Bytes, FSaved.rlim_max);
        // Raised is true only when the full requested size was set; a clamped value counts as
        // failure.
        FRaised = ::setrlimit(RLIMIT_STACK, &raised) == 0 && raised.rlim_cur == Bytes;
    }
    // The saved limits are restored, so the raise lasts only as long as the object.
    ~TStackLimit() { ::setrlimit(RLIMIT_STACK, &FSaved); }
    bool Raised() const { return FRaised; }

private:
    rlimit FSaved {};
    bool FRaised = false;
};

}  // namespace

// Arguments the launcher itself received but that Java or the browser cannot take end the start at
// once with one message naming the limit; Java is never started.
TEST_F(RQCatalog, ArgumentsJavaOrTheBrowserCannotTakeAreRefusedBeforeJavaStarts) {
    // Just below what execve takes for the launcher: Java's command line adds its own arguments.
    const qsizetype argMax = std::min<long>(::sysconf(_SC_ARG_MAX), 6L * 1024 * 1024);
    const QString program = CatalogDir() + QStringLiteral("/RQCatalog");
    constexpr qsizetype piece = 100000;
    // The free room is argMax minus the environment, minus the program path with its zero and
    // pointer, minus 100 bytes spare, so the launcher's own execve still succeeds.
    qsizetype room = argMax - EnvironmentBytes() - (QFile::encodeName(program).size() + 1 + 8) - 100;
    QStringList fillsArgMax;
    // Each piece costs its length plus a zero and a pointer. For example, with room 250 000 the
    // pieces are 100 000, 100 000 and then 49 973, which brings room to 0.
    while (room > 9) {
        const qsizetype size = std::min(piece, room - 1 - 8);
        // Each piece is a "xN=" argument padded with 'a' up to the piece size.
        fillsArgMax.append(QStringLiteral("x%1=").arg(fillsArgMax.size()).leftJustified(size, u'a'));
        room -= size + 1 + 8;
    }
    // Twenty-four arguments of 100 000 characters: 2.4 MB of start URL, which a larger stack limit lets
    // through execve.
    QStringList longUrl;
    // 24 × 100 000 = 2 400 000 characters, which is more than the browser's 2 097 152. The 64 MiB
    // stack lets this through the launcher's own execve.
    for (int i = 0; i < 24; ++i)
        longUrl.append(QStringLiteral("u%1=").arg(i).leftJustified(piece, u'b'));
    const struct {
        const char* Name;
        QStringList Args;
        rlim_t Stack;
        QString Limit;
    } rows[] = {
        {"command line beyond ARG_MAX", fillsArgMax, 0, QStringLiteral("Linux takes at most %1 bytes (ARG_MAX)").arg(argMax)},
        {"start URL beyond the browser's limit", longUrl, 64 * 1024 * 1024,
         QStringLiteral("the browser takes at most 2097152")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        std::optional<TStackLimit> stack;
        // Only the long-URL row needs a raised stack; if it cannot be raised, the test is skipped
        // rather than failed.
        if (row.Stack != 0) {
            stack.emplace(row.Stack);
            if (!stack->Raised())
                GTEST_SKIP() << "the stack limit cannot be raised here";
        }
        QFile::remove(RecordFile());
        FLog.clear();
        ASSERT_NO_FATAL_FAILURE(Start(row.Args));
        // The launcher has already inherited the raised limit when it started, so the test's own
        // limit is restored right away.
        stack.reset();
        EXPECT_EQ(Finish(), 1) << Log().left(2000).toStdString();
        const QString log = Log();
        EXPECT_TRUE(log.contains(QStringLiteral("[dialog] Die Startparameter sind zu lang für den Start des Ruridades.\\n")))
            << log.left(2000).toStdString();
        EXPECT_TRUE(log.contains(row.Limit)) << log.left(2000).toStdString();
        // Both limits are reported in one dialog, never one dialog per argument.
        EXPECT_EQ(log.count(QStringLiteral("[dialog]")), 1) << "one message";
        EXPECT_FALSE(QFile::exists(RecordFile())) << "Java was started";
    }
}

// The launcher's own switches never reach Java, in any spelling and quoting the launcher reads them in.
TEST_F(RQCatalog, TheLaunchersOwnSwitchesAreNotHandedToJava) {
    // The switch is read in both the "/" and "-" spellings and in any case, and size= is consumed
    // by the launcher too. k_vari=1 is the control that must reach Java.
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForBrowser({QStringLiteral("/appname:Mein Katalog"), QStringLiteral("-APPNAME:x"),
                                                    QStringLiteral("size=700,500"), QStringLiteral("k_vari=1")}));
    const TRecord r = Record();
    for (const QString& arg : r.Args) {
        SCOPED_TRACE(arg.toStdString());
        EXPECT_FALSE(arg.contains(QStringLiteral("appname"), Qt::CaseInsensitive));
        EXPECT_FALSE(arg.startsWith(QStringLiteral("size=")));
    }
    EXPECT_TRUE(r.Args.contains(QStringLiteral("k_vari=1")));
    EXPECT_FALSE(r.AppRequests().first().contains(QStringLiteral("appname"), Qt::CaseInsensitive));
    ASSERT_EQ(Get(r.BaseUrl() + QStringLiteral("/exit?code=0")), 200);
    EXPECT_EQ(Finish(), 0);
}

// --help and --version answer without a display and without Java; a start without any display says so
// in one line and ends with 1, instead of Qt's abort with its advice to reinstall.
TEST_F(RQCatalog, HelpVersionAndNoDisplayNeedNoDisplayAndNoJava) {
    QProcessEnvironment noDisplay = QProcessEnvironment::systemEnvironment();
    // With every display variable removed, only --help and --version can succeed.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        noDisplay.remove(QLatin1String(name));
    QProcessEnvironment unreachable = noDisplay;
    // A display that is set but has nothing behind it, with xcb forced, tests the failure when the
    // display cannot be opened.
    unreachable.insert(QStringLiteral("DISPLAY"), QStringLiteral(":4711"));
    unreachable.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    const struct {
        const char* Name;
        QStringList Args;
        QProcessEnvironment Environment;
        int ExitCode;
        QStringList InOutput;
        QString Error;  // the whole of standard error
    } rows[] = {
        {"--help", {QStringLiteral("k_vari=1"), QStringLiteral("--help")}, noDisplay, 0,
         {QStringLiteral("Usage: RQCatalog"), QStringLiteral("-AppName:<name>"), QStringLiteral("size=<w>,<h>"),
          QStringLiteral("embeddedWebAppBrowserMode=window|fullscreen|none"), QStringLiteral("embeddedWebAppPort=<port>"),
          QStringLiteral("k_vari_top=<v>"), QStringLiteral("search_value_<n>=<v>"), QStringLiteral("entry_s_ver_top=<v>"),
          QStringLiteral("-mappennummern"), QStringLiteral("--version")},
         {}},
        {"--version", {QStringLiteral("--version")}, noDisplay, 0,
         {QStringLiteral("RQCatalog ") + Platform::FileVersionText() + QLatin1Char('\n')}, {}},
        {"no display", {}, noDisplay, 1, {},
         QStringLiteral("RQCatalog: no display to show the catalogue on (neither DISPLAY nor WAYLAND_DISPLAY is set)\n")},
        {"a display that cannot be opened", {}, unreachable, 1, {},
         QStringLiteral("RQCatalog: cannot open the display \":4711\" (could not connect to display :4711)\n")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        QFile::remove(RecordFile());
        QProcess launcher;
        launcher.setProcessEnvironment(row.Environment);
        launcher.setWorkingDirectory(FEnv.Root());
        launcher.start(CatalogDir() + QStringLiteral("/RQCatalog"), row.Args);
        ASSERT_TRUE(launcher.waitForFinished(30000));
        EXPECT_EQ(launcher.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(launcher.exitCode(), row.ExitCode);
        const QString output = QString::fromLocal8Bit(launcher.readAllStandardOutput());
        for (const QString& text : row.InOutput)
            EXPECT_TRUE(output.contains(text)) << text.toStdString() << " not in\n" << output.toStdString();
        // All of standard error is compared, so --help and --version must write nothing there, and
        // a display failure must write exactly its one line.
        EXPECT_EQ(QString::fromLocal8Bit(launcher.readAllStandardError()), row.Error);
        EXPECT_FALSE(QFile::exists(RecordFile())) << "Java was started";
    }
}
