// The host window without a Java process: how it takes over the command line and fills the Java
// command line and the start URL, the port test, the probe, the hand-over of a second start, the
// display modes and the window placement.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QScreen>
#include <QTcpServer>
#include <QTimer>
#include <QWindow>
#include <QUrl>
#include <gtest/gtest.h>
#include <future>
#include <memory>
#include <thread>

#include "HttpServer.h"
#include "HttpTestSupport.h"
#include "TestSupport.h"
#include "host/Jetty.Starter.Classes.h"
#include "host/Jetty.Starter.Intf.h"
#include "config/EtkConfigExe.h"
#include "logging/BLBaseClasses.h"
#include "platform/Registry.h"

namespace {

class THost : public TJettyStarterFormBase {
public:
    explicit THost(const QStringList& Args, int ReadyTimeLimit = DefaultReadyTimeLimit)
        : TJettyStarterFormBase(nullptr, ReadyTimeLimit, QStringList{QStringLiteral("/opt/cat/RQCatalog")} + Args) {}
    void NavigateBrowser() override { ++FNavigations; }
    int FNavigations = 0;

    using TJettyStarterFormBase::ApplyShowingType;
    using TJettyStarterFormBase::FAdminStart;
    using TJettyStarterFormBase::FEtkConfig;
    using TJettyStarterFormBase::FIgnoreShowingType;
    using TJettyStarterFormBase::FArgs;
    using TJettyStarterFormBase::FBLKName;
    using TJettyStarterFormBase::FBlkIsChoosed;
    using TJettyStarterFormBase::FCommandLine;
    using TJettyStarterFormBase::FCustomDir;
    using TJettyStarterFormBase::FDBLang;
    using TJettyStarterFormBase::FDocuLang;
    using TJettyStarterFormBase::FEmbeddedWebAppBrowserMode;
    using TJettyStarterFormBase::FEmbeddedWebAppContext;
    using TJettyStarterFormBase::FExeName;
    using TJettyStarterFormBase::FHeight;
    using TJettyStarterFormBase::FNaviParams;
    using TJettyStarterFormBase::FPort;
    using TJettyStarterFormBase::FStartParams;
    using TJettyStarterFormBase::FStartTheme;
    using TJettyStarterFormBase::FViewerDesign;
    using TJettyStarterFormBase::FViewerLang;
    using TJettyStarterFormBase::FWidth;
};

// Records the host's entries as "<kind> <operation>: <text>".
class TRecordingLog : public TBLBaseLoggingObject, public IJettyStartController {
public:
    TBLBaseLoggingObject& GetLogger() override { return *this; }
    void LogWorkflow(const QString& ProcName, const QString& MessageStr) override { Add(QStringLiteral("W "), ProcName, MessageStr); }
    void LogWarning(const QString& ProcName, const QString& MessageStr) override { Add(QStringLiteral("! "), ProcName, MessageStr); }
    QStringList Lines() const {
        std::lock_guard lock(FLock);
        return FLines;
    }

private:
    void Add(const QString& Kind, const QString& ProcName, const QString& MessageStr) {
        std::lock_guard lock(FLock);
        FLines.append(Kind + ProcName + QStringLiteral(": ") + MessageStr);
    }
    mutable std::mutex FLock;  // the probe reports from its worker thread
    QStringList FLines;
};

// A desktop's %U gives a file as a file:// URI: the launcher takes the path it names, so the project
// file of a double-clicked catalogue is found as if its path had been given.
TEST(TJettyStarterFormBase, GetBLKFileNameTakesAFileUri) {
    QTemporaryDir folder;
    const QString project = folder.filePath(QStringLiteral("My Cat/Etk.blk"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(project).path()));
    WriteBytes(project, "<BRENLOW/>");
    THost host(QStringList{QUrl::fromLocalFile(project).toString(QUrl::FullyEncoded)});
    host.ParseCommandLine();
    EXPECT_EQ(host.GetBLKFileName(), project);
}

// The window takes over what the command line gave; a browser mode or context it does not name leaves
// the window's own.
TEST(TJettyStarterFormBase, ParseCommandLineFillsTheWindow) {
    const int port = FreeLocalPort();
    ASSERT_NE(port, 0);
    const QString portArgument = QStringLiteral("embeddedWebAppPort=%1").arg(port);
    THost host(Strings({"size=640,480", "k_vari=4711", "-Xmx1g", "embeddedWebAppBrowserMode=window", "embeddedWebAppContext=ctx"}) << portArgument);
    host.ParseCommandLine();
    EXPECT_EQ(host.FCommandLine, Strings({"k_vari=4711", "-Xmx1g", "embeddedWebAppBrowserMode=window", "embeddedWebAppContext=ctx"}) << portArgument);
    EXPECT_EQ(host.FStartParams, Strings({"-Xmx1g"}));
    EXPECT_EQ(host.FArgs, Strings({"k_vari=4711", "embeddedWebAppContext=ctx"}) << portArgument << QStringLiteral("embeddedWebAppBrowserMode=none"));
    EXPECT_EQ(host.FNaviParams, Strings({"k_vari=4711"}));
    EXPECT_EQ(host.FWidth, 640);
    EXPECT_EQ(host.FHeight, 480);
    EXPECT_EQ(host.FEmbeddedWebAppBrowserMode, TEmbeddedWebAppBrowserMode::bmWindow);
    EXPECT_EQ(host.FEmbeddedWebAppContext, QStringLiteral("ctx"));
    EXPECT_EQ(host.FPort, port);

    THost other(Strings({"embeddedWebAppBrowserMode=Window"}));
    other.FEmbeddedWebAppBrowserMode = TEmbeddedWebAppBrowserMode::bmFullScreen;
    other.FEmbeddedWebAppContext = QStringLiteral("kept");
    other.ParseCommandLine();
    EXPECT_EQ(other.FEmbeddedWebAppBrowserMode, TEmbeddedWebAppBrowserMode::bmFullScreen);
    EXPECT_EQ(other.FEmbeddedWebAppContext, QStringLiteral("kept"));
}

// The window hands its state to the Java command line and the start URL: the chosen project file,
// its customising folder, a reserved port, its languages and design, and its own window id.
TEST(TJettyStarterFormBase, JavaCommandLineAndStartURLFromTheWindow) {
    TTempEnvironment env;
    // A 32-bit Java gets no heap option, so the line does not depend on this machine's memory.
    const QString java = env.FilePath(QStringLiteral("java"));
    WriteBytes(java, QByteArray("\x7f" "ELF\x01", 5));
    THost host(Strings({"k_vari=4711"}));
    host.ParseCommandLine();
    host.FExeName = java;
    host.FCustomDir = QStringLiteral("/cat/custom");
    host.FBLKName = QStringLiteral("/data/My \"Cat\"/Etk.blk");
    host.FBlkIsChoosed = true;
    host.CompleteJavaParams();
    const QString port = QString::number(host.FPort);
    EXPECT_EQ(host.BuildJavaCommandLine(),
              QStringLiteral("-Djava.library.path=lib -classpath lib/* com.brenlow.apps.etk.viewer.FrameworkMain -Dbl_forceWebApp=true "
                             "-DstartedWithChromium=true -Dbl_custompath=\"/cat/custom\" -splash: -args k_vari=4711 "
                             "embeddedWebAppBrowserMode=none embeddedWebAppPort=%1 embeddedWebAppContext=catalogOffline%1 "
                             "openconfig=\"/data/My \"\"Cat\"\"/Etk.blk\" mobile=false ")
                  .arg(port));
    host.FViewerLang = QStringLiteral("DE");
    host.FDBLang = QStringLiteral("EN");
    host.FDocuLang = QStringLiteral("FR");
    host.FViewerDesign = QStringLiteral("Flat");
    EXPECT_EQ(host.GetBaseURL(), QStringLiteral("http://localhost:%1/catalogOffline%1").arg(port));
    // The encoded query holds "%2F" and "%22": no arg() placeholders here.
    EXPECT_EQ(host.GetStartURL(),
              QStringLiteral("http://localhost:<port>/catalogOffline<port>/app?k_vari=4711&openconfig=%2Fdata%2FMy+%22Cat%22%2FEtk.blk"
                             "&mobile=false&forcerestart=true&invisibleToolbarButton=mobileKeyboard&j2ee_offline_app_id=catalogOffline<port>"
                             "&&locale=de&partLang=en&docuLang=fr&design=Flat&catalogWindowId=<window>&k_vari=4711")
                  .replace(QStringLiteral("<port>"), port)
                  .replace(QStringLiteral("<window>"), QString::number(host.winId())));
}

// A port counts as free only when both loopback addresses can take it: a server on ::1 alone would
// answer the "localhost" requests meant for ours.
TEST(TJettyStarterFormBase, IsPortFreeNeedsBothLoopbackAddresses) {
    const struct {
        const char* Name;
        QHostAddress Taken;
    } rows[] = {
        {"TakenOnIPv4", QHostAddress(QHostAddress::LocalHost)},
        {"TakenOnIPv6", QHostAddress(QHostAddress::LocalHostIPv6)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        QTcpServer blocker;
        ASSERT_TRUE(blocker.listen(row.Taken, 0));
        EXPECT_FALSE(TJettyStarterFormBase::IsPortFree(blocker.serverPort(), true));
        EXPECT_EQ(TJettyStarterFormBase::FindFreePort(blocker.serverPort(), blocker.serverPort(), true),
                  blocker.serverPort() + 1);
    }
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress(QHostAddress::LocalHost), 0));
    const int port = probe.serverPort();
    probe.close();
    EXPECT_TRUE(TJettyStarterFormBase::IsPortFree(port, true));
    EXPECT_FALSE(TJettyStarterFormBase::IsPortFree(0, true));
    EXPECT_FALSE(TJettyStarterFormBase::IsPortFree(70000, true));
}

// Two launchers started together find the same port free, since neither server has bound it yet;
// the port the first chose stays its own until its window goes.
TEST(TJettyStarterFormBase, ChosenPortStaysMarkedWhileTheWindowLives) {
    auto first = std::make_unique<THost>(QStringList{});
    const int firstPort = first->FindAndReserveFreePort();
    ASSERT_TRUE(TJettyStarterFormBase::IsPortFree(firstPort, true)) << "marked, not bound";
    THost second({});
    EXPECT_GT(second.FindAndReserveFreePort(), firstPort);
    first.reset();
    THost third({});
    EXPECT_EQ(third.FindAndReserveFreePort(), firstPort);
}

TEST(TJettyStarterFormBase, ThemeFolderFoundWhateverItsCase) {
    TTempEnvironment env;
    ASSERT_TRUE(QDir(env.Root()).mkpath(QStringLiteral("custom/Themes/Dark")));
    THost host({});
    const QString custom = env.FilePath(QStringLiteral("custom"));
    EXPECT_TRUE(host.IsThemeDesign(QStringLiteral("dark"), custom));
    EXPECT_TRUE(host.IsThemeDesign(QStringLiteral("Material"), custom));
    EXPECT_FALSE(host.IsThemeDesign(QStringLiteral("Flat"), custom));
    EXPECT_FALSE(host.IsThemeDesign(QStringLiteral("Other"), custom));
}

// The probes must not freeze the GUI thread (the splash would stop painting): while a server that
// refuses every request is probed, the GUI thread's timers keep running; the log shows the URL, the
// refusal once (not once per probe) and the warning at the end.
TEST(TJettyStarterFormBase, DoNavigateKeepsTheGuiThreadResponsive) {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const int port = probe.serverPort();
    probe.close();
    TRecordingLog log;
    THost host({}, 1);
    host.SetJettyController(&log);
    host.FPort = port;
    host.FEmbeddedWebAppContext = QStringLiteral("ctx");
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] { ++ticks; });
    ticker.start(20);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(host.DoNavigate());
    const qint64 elapsed = clock.elapsed();
    EXPECT_GE(elapsed, 2000) << "probing goes on while at most 1 whole second has passed";
    EXPECT_LT(elapsed, 3500);
    EXPECT_GT(ticks, elapsed / 20 / 2) << "the GUI thread stood still while probing";
    const QStringList lines = log.Lines();
    ASSERT_EQ(lines.size(), 3) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("W DoNavigate: (")));
    EXPECT_TRUE(lines.first().contains(QStringLiteral(") URL = http://localhost:%1/ctx/app?").arg(port))) << lines.first().toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral(") URLAvailable: info = "))) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("status = \"0\", error = \"7\""))) << lines[1].toStdString();
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("! DoNavigate: (")));
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral(") jetty Webserver ist nicht bereit"))) << lines.last().toStdString();
}

// The controller hands over its start tasks and the start time: the window waits for them only what is
// left of the budget after the start, and only once.
// The window's elapsed-time prefix counts from the program's start, where the launcher starts the
// clock: it counted from the window's construction, so a slow start showed a few milliseconds.
TEST(TJettyStarterFormBase, ElapsedTimePrefixCountsFromTheProgramStart) {
    using namespace std::chrono_literals;
    TJettyStarterFormBase::StartElapsedClock();
    std::this_thread::sleep_for(100ms);  // the program's own work before its window
    TRecordingLog log;
    THost host({});
    host.SetJettyController(&log);
    host.LogEvent(QStringLiteral("DoOnShow"), QString(), false, TLogEventKind::lkWorkflow);
    ASSERT_EQ(log.Lines().size(), 1);
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^W DoOnShow: \\((\\d+),(\\d{3})\\) $")).match(log.Lines().first());
    ASSERT_TRUE(m.hasMatch()) << log.Lines().first().toStdString();
    EXPECT_GE(m.captured(1).toInt() * 1000 + m.captured(2).toInt(), 100) << m.captured(0).toStdString();
}

TEST(TJettyStarterFormBase, WaitForStartTasksForWhatIsLeftOfTheBudget) {
    TRecordingLog log;
    THost host({});
    host.SetJettyController(&log);
    std::promise<void> never;
    host.SetStartTasks({never.get_future().share()}, QDateTime::currentDateTime().addSecs(-60));
    host.WaitForStartTasks();
    ASSERT_EQ(log.Lines().size(), 1);
    EXPECT_TRUE(log.Lines().first().startsWith(QStringLiteral("W Run: ("))) << log.Lines().first().toStdString();
    EXPECT_TRUE(log.Lines().first().endsWith(QStringLiteral(") Zeitüberschreitung beim Setzen der Ordnerberechtigungen")))
        << log.Lines().first().toStdString();
    host.WaitForStartTasks();
    EXPECT_EQ(log.Lines().size(), 1) << "the tasks are forgotten after the first wait";

    std::promise<void> done;
    done.set_value();
    host.SetStartTasks({done.get_future().share()}, QDateTime::currentDateTime());
    host.WaitForStartTasks();
    EXPECT_EQ(log.Lines().size(), 1) << "a finished task is no time-out";
}

// A server that is still starting answers 503 a number of times before its 200: the probes go on
// until the 200, and the log shows the first answer and each change, not one line per probe.
TEST(TJettyStarterFormBase, DoNavigateLogsTheProbesAnswersOnlyWhenTheyChange) {
    TTempEnvironment env;
    THttpServer server(env.FilePath(QStringLiteral("requests.log")));
    ASSERT_TRUE(server.Start());
    TRecordingLog log;
    THost host({});
    host.SetJettyController(&log);
    host.FPort = server.Port();
    host.FEmbeddedWebAppContext = QStringLiteral("after/8");
    EXPECT_TRUE(host.DoNavigate());
    EXPECT_EQ(server.Requests().filter(QStringLiteral("GET /after/8/app?")).size(), 9);
    const QStringList lines = log.Lines();
    ASSERT_EQ(lines.size(), 3) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral(") URL = http://localhost:%1/after/8/app?").arg(server.Port()))) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(") URLAvailable: info = \"HttpQueryInfo\", status = \"503\", error = \"0\"")))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral(") URLAvailable: info = \"HttpQueryInfo\", status = \"200\", error = \"0\"")))
        << lines[2].toStdString();
}

// A second instance's arguments replace the navigation arguments, and the browser navigates again.
TEST(TJettyStarterFormBase, WMCopyDataRefillsTheNavigationArguments) {
    THost host(Strings({"k_vari=1"}));
    host.ParseCommandLine();
    ASSERT_EQ(host.FNaviParams, Strings({"k_vari=1"}));
    host.WMCopyData(QStringLiteral("/opt/cat/RQCatalog k_vari=2 \"customstart=a b\" theme=dark k_lfdnr=7"));
    EXPECT_EQ(host.FNaviParams, Strings({"k_vari=2", "customstart=a b", "k_lfdnr=7", "k_lfdnr=7"}));
    EXPECT_EQ(host.FNavigations, 1);
}

// A hand-over that arrives before the command line is parsed is kept and applied right after: it was
// answered as accepted and then wiped by the parsing.
TEST(TJettyStarterFormBase, WMCopyDataBeforeParsingIsAppliedAfterIt) {
    THost host(Strings({"k_vari=1"}));
    host.WMCopyData(QStringLiteral("/opt/cat/RQCatalog k_vari=2"));
    EXPECT_EQ(host.FNavigations, 0) << "nothing to navigate yet";
    host.ParseCommandLine();
    EXPECT_EQ(host.FNaviParams, Strings({"k_vari=2"}));
    EXPECT_EQ(host.FNavigations, 1);
}

// The display mode is applied once per window: showing it again (restoring it, bringing it to the
// front) re-centred a window the user had moved.
TEST(TJettyStarterFormBase, ApplyShowingTypeOncePerWindow) {
    TTempEnvironment env;
    const QString project = env.FilePath(QStringLiteral("Etk.blk"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(BL_DEMO_CATALOG_DIR "/Etk.blk"), project));
    THost host({});
    host.FEtkConfig = new TEtkConfigExe(&host);
    ASSERT_TRUE(host.FEtkConfig->SetMainConfigFile(project, false));
    host.FEmbeddedWebAppBrowserMode = TEmbeddedWebAppBrowserMode::bmWindow;
    host.setGeometry(3, 4, 300, 200);
    host.setVisible(true);
    host.ApplyShowingType();
    const QRect area = host.screen()->availableGeometry();
    ASSERT_EQ(host.pos(), QPoint(area.left() + (area.width() - 300) / 2, area.top() + (area.height() - 200) / 2));
    host.move(5, 6);
    host.ApplyShowingType();
    EXPECT_EQ(host.pos(), QPoint(5, 6));
}

// The display mode: the command line's browser mode first, then the configuration's kiosk and
// fullscreen switches; a requested size skips it all.
TEST(TJettyStarterFormBase, ApplyShowingTypeByBrowserModeAndConfiguration) {
    TTempEnvironment env;
    const QString project = env.FilePath(QStringLiteral("Etk.blk"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(BL_DEMO_CATALOG_DIR "/Etk.blk"), project));
    QFile::setPermissions(project, QFile::ReadOwner | QFile::WriteOwner);
    enum class TExpect { Hidden, Centred, Maximised, Kiosk, Unchanged };
    const struct {
        const char* Name;
        TEmbeddedWebAppBrowserMode Mode;
        bool Kiosk;
        bool Ignore;
        TExpect Expect;
    } rows[] = {
        {"NoneHides", TEmbeddedWebAppBrowserMode::bmNone, false, false, TExpect::Hidden},
        {"WindowCentres", TEmbeddedWebAppBrowserMode::bmWindow, false, false, TExpect::Centred},
        {"FullscreenMaximises", TEmbeddedWebAppBrowserMode::bmFullScreen, true, false, TExpect::Maximised},
        {"ConfigurationDefaultMaximises", TEmbeddedWebAppBrowserMode::bmUnknown, false, false, TExpect::Maximised},
        {"ConfigurationKiosk", TEmbeddedWebAppBrowserMode::bmUnknown, true, false, TExpect::Kiosk},
        {"RequestedSizeSkipsIt", TEmbeddedWebAppBrowserMode::bmWindow, false, true, TExpect::Unchanged},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        THost host({});
        host.FEtkConfig = new TEtkConfigExe(&host);
        ASSERT_TRUE(host.FEtkConfig->SetMainConfigFile(project, false));
        host.FEtkConfig->WriteBool(QStringLiteral("VIEWER\\Display\\Kiosk"), row.Kiosk);
        host.FEmbeddedWebAppBrowserMode = row.Mode;
        host.FIgnoreShowingType = row.Ignore;
        host.setGeometry(3, 4, 300, 200);
        host.setVisible(true);
        const QPoint before = host.pos();
        host.ApplyShowingType();
        const QRect area = host.screen()->availableGeometry();
        switch (row.Expect) {
            case TExpect::Hidden: EXPECT_FALSE(host.isVisible()); break;
            case TExpect::Centred:
                EXPECT_EQ(host.pos(), QPoint(area.left() + (area.width() - 300) / 2, area.top() + (area.height() - 200) / 2));
                break;
            case TExpect::Maximised: EXPECT_TRUE(host.windowState() & Qt::WindowMaximized); break;
            case TExpect::Kiosk:
                EXPECT_TRUE(host.windowFlags() & Qt::FramelessWindowHint);
                EXPECT_EQ(host.geometry(), area);
                EXPECT_TRUE(host.isVisible());
                break;
            case TExpect::Unchanged: EXPECT_EQ(host.pos(), before); break;
        }
    }
}

// The configuration's display mode: kiosk before fullscreen, and fullscreen unless switched off.
TEST(TJettyStarterFormBase, GetDisplayModeFromTheConfiguration) {
    TTempEnvironment env;
    const QString project = env.FilePath(QStringLiteral("Etk.blk"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(BL_DEMO_CATALOG_DIR "/Etk.blk"), project));
    QFile::setPermissions(project, QFile::ReadOwner | QFile::WriteOwner);
    const struct {
        const char* Name;
        bool Kiosk;
        bool Fullscreen;
        TDisplayMode Expected;
    } rows[] = {
        {"Fullscreen", false, true, TDisplayMode::dmFullScreen},
        {"Window", false, false, TDisplayMode::dmWindow},
        {"Kiosk", true, false, TDisplayMode::dmKiosk},
        {"KioskBeforeFullscreen", true, true, TDisplayMode::dmKiosk},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        TEtkConfigExe config(nullptr);
        ASSERT_TRUE(config.SetMainConfigFile(project, false));
        config.WriteBool(QStringLiteral("VIEWER\\Display\\Kiosk"), row.Kiosk);
        config.WriteBool(QStringLiteral("VIEWER\\Display\\Fullscreen"), row.Fullscreen);
        EXPECT_EQ(TJettyStarterFormBase::GetDisplayMode(config), row.Expected);
    }
}

// Placement is only remembered where the key was created beforehand.
TEST(TJettyStarterFormBase, WindowPlacementOnlyWhenTheKeyExists) {
    TTempEnvironment env;
    const QString key = QStringLiteral("SOFTWARE\\Brenlow\\Viewer");
    {
        SCOPED_TRACE("NoKey");
        THost host({});
        host.setGeometry(30, 40, 500, 300);
        host.LoadWindowPlacement();
        EXPECT_EQ(host.geometry(), QRect(30, 40, 500, 300));
        host.SaveWindowPlacement();
        EXPECT_FALSE(Platform::TRegistry().KeyExists(key));
    }
    {
        SCOPED_TRACE("KeyWithValues");
        Platform::TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(key, true));
        for (const auto& [name, value] : {std::pair{"width", "640"}, {"height", "480"}, {"left", "11"}, {"top", "22"}})
            ASSERT_TRUE(reg.WriteString(QLatin1String(name), QLatin1String(value)));
        THost host({});
        host.LoadWindowPlacement();
        EXPECT_EQ(host.geometry(), QRect(11, 22, 640, 480));
        host.setGeometry(5, 6, 700, 500);
        host.SaveWindowPlacement();
        Platform::TRegistry after;
        ASSERT_TRUE(after.OpenKeyReadOnly(key));
        EXPECT_EQ(after.ReadString(QStringLiteral("width")), QStringLiteral("700"));
        EXPECT_EQ(after.ReadString(QStringLiteral("height")), QStringLiteral("500"));
        EXPECT_EQ(after.ReadString(QStringLiteral("left")), QStringLiteral("5"));
        EXPECT_EQ(after.ReadString(QStringLiteral("top")), QStringLiteral("6"));
    }
    {
        SCOPED_TRACE("ASizeLargerThanTheScreen");
        Platform::TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(key, false));
        ASSERT_TRUE(reg.WriteString(QStringLiteral("width"), QStringLiteral("100000")));
        ASSERT_TRUE(reg.WriteString(QStringLiteral("height"), QStringLiteral("100000")));
        THost host({});
        host.LoadWindowPlacement();
        const QSize area = host.screen()->availableGeometry().size();
        EXPECT_EQ(host.geometry().size(), QSize(100000, 100000).boundedTo(area));
    }
    {
        SCOPED_TRACE("AMaximisedWindowSavesItsNormalPlace");
        THost host({});
        host.setGeometry(15, 25, 600, 400);
        host.show();
        host.setWindowState(Qt::WindowMaximized);
        // A bare X server has no window manager to enlarge it: do what one would.
        host.windowHandle()->setGeometry(host.screen()->availableGeometry());
        ASSERT_TRUE(WaitFor([&] { return host.isMaximized() && host.geometry().size() != QSize(600, 400); }));
        host.SaveWindowPlacement();
        Platform::TRegistry after;
        ASSERT_TRUE(after.OpenKeyReadOnly(key));
        EXPECT_EQ(after.ReadString(QStringLiteral("width")), QStringLiteral("600"));
        EXPECT_EQ(after.ReadString(QStringLiteral("height")), QStringLiteral("400"));
    }
    {
        SCOPED_TRACE("KeyWithoutNumbers");
        Platform::TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(key, false));
        ASSERT_TRUE(reg.WriteString(QStringLiteral("width"), QStringLiteral("wide")));
        THost host({});
        host.setGeometry(30, 40, 500, 300);
        host.LoadWindowPlacement();
        EXPECT_EQ(host.geometry(), QRect(30, 40, 500, 300)) << "a width of 0 restores nothing";
    }
}

}  // namespace
