// The launcher on a real desktop: an X server of its own with a real window manager (openbox), looked
// at with xprop and driven with xdotool as a user would; and a Wayland compositor (weston, headless),
// looked at through the protocol the launcher speaks with it (WAYLAND_DEBUG). Each test skips, saying
// why, when its tools are not installed.
#include <QDir>
#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSize>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "host/LauncherFixture.h"
#include "platform/Registry.h"

namespace {

using namespace std::chrono_literals;

// The first tool of Tools that is missing; empty when all are there.
QString MissingTool(const QStringList& Tools) {
    for (const QString& tool : Tools)
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return tool;
    return {};
}

// Runs a tool to its end; its standard output, empty when it failed.
QString Output(const QString& Program, const QStringList& Args, const QProcessEnvironment& Environment) {
    QProcess tool;
    tool.setProcessEnvironment(Environment);
    tool.start(Program, Args);
    if (!tool.waitForFinished(10000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(tool.readAllStandardOutput());
}

void Stop(QProcess& Process) {
    if (Process.state() == QProcess::NotRunning)
        return;
    Process.terminate();
    if (!Process.waitForFinished(5000)) {
        Process.kill();
        Process.waitForFinished(5000);
    }
}

// An X server of our own (Xvfb, which picks a free display number) with openbox managing its windows.
class TXDesktop {
public:
    ~TXDesktop() {
        Stop(FWindowManager);
        Stop(FServer);
    }

    // Empty when the desktop runs; otherwise why not.
    QString Start(const QProcessEnvironment& Base) {
        FServer.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                               QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                                               QStringLiteral("tcp")});
        if (!FServer.waitForStarted(10000))
            return QStringLiteral("Xvfb did not start");
        QByteArray number;
        if (!WaitFor([&] { return (number += FServer.readAllStandardOutput()).endsWith('\n') || FServer.state() == QProcess::NotRunning; }, 20s) ||
            !number.endsWith('\n'))
            return QStringLiteral("Xvfb named no display");
        FEnvironment = Base;
        FEnvironment.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + QString::fromLatin1(number.trimmed()));
        FEnvironment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        FEnvironment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        FEnvironment.remove(QStringLiteral("XDG_SESSION_TYPE"));
        FWindowManager.setProcessEnvironment(FEnvironment);
        FWindowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        if (!WaitFor([&] { return !RootProperty("_NET_SUPPORTING_WM_CHECK").isEmpty(); }, 20s))
            return QStringLiteral("openbox did not take over the display");
        return {};
    }

    const QProcessEnvironment& Environment() const { return FEnvironment; }

    // xprop's text of one property ("NAME(TYPE) = value"), empty when it is not set.
    QString Property(quint32 Window, const char* Name) const {
        const QString text =
            Output(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(Window), QLatin1String(Name)}, FEnvironment);
        return text.contains(QStringLiteral("not found")) || text.contains(QStringLiteral("no such atom")) ? QString() : text.trimmed();
    }
    QString RootProperty(const char* Name) const {
        const QString text = Output(QStringLiteral("xprop"), {QStringLiteral("-root"), QLatin1String(Name)}, FEnvironment);
        return text.contains(QStringLiteral("not found")) ? QString() : text.trimmed();
    }
    // The window ids a property lists ("window id # 0x400007, 0x600003").
    QList<quint32> Windows(const QString& PropertyText) const {
        QList<quint32> windows;
        static const QRegularExpression id(QStringLiteral("0x[0-9a-fA-F]+"));
        for (auto it = id.globalMatch(PropertyText.mid(PropertyText.indexOf(u'='))); it.hasNext();)
            windows.append(it.next().captured().toUInt(nullptr, 16));
        return windows;
    }
    QList<quint32> ClientList() const { return Windows(RootProperty("_NET_CLIENT_LIST")); }
    quint32 ActiveWindow() const {
        const QList<quint32> active = Windows(RootProperty("_NET_ACTIVE_WINDOW"));
        return active.isEmpty() ? 0 : active.first();
    }
    quint32 TopWindow() const {
        const QList<quint32> stacking = Windows(RootProperty("_NET_CLIENT_LIST_STACKING"));
        return stacking.isEmpty() ? 0 : stacking.last();
    }
    // The managed windows of process Pid whose window type is Type ("_NET_WM_WINDOW_TYPE_NORMAL"):
    // the first of its types, the others being fallbacks for older window managers.
    QList<quint32> WindowsOf(qint64 Pid, const QString& Type) const {
        QList<quint32> found;
        for (const quint32 window : ClientList()) {
            const QString types = Property(window, "_NET_WM_WINDOW_TYPE");
            if (Property(window, "_NET_WM_PID").endsWith(QStringLiteral("= ") + QString::number(Pid)) &&
                types.mid(types.indexOf(u'=') + 2).section(QStringLiteral(", "), 0, 0) == Type)
                found.append(window);
        }
        return found;
    }
    // "width height" of a window's client area, from xdotool.
    QSize Size(quint32 Window) const {
        const QString text = Output(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QString::number(Window)}, FEnvironment);
        static const QRegularExpression geometry(QStringLiteral("Geometry: (\\d+)x(\\d+)"));
        const QRegularExpressionMatch match = geometry.match(text);
        return match.hasMatch() ? QSize(match.captured(1).toInt(), match.captured(2).toInt()) : QSize();
    }
    // What a test that missed a window needs to know: the window manager's state and every managed
    // window with its process and type.
    QString Describe() const {
        QString text = QStringLiteral("DISPLAY %1, openbox %2\n")
                           .arg(FEnvironment.value(QStringLiteral("DISPLAY")),
                                FWindowManager.state() == QProcess::Running ? QStringLiteral("running") : QStringLiteral("ended"));
        for (const quint32 window : ClientList())
            text += QStringLiteral("0x%1 %2 %3 %4\n")
                        .arg(QString::number(window, 16), Property(window, "_NET_WM_PID"), Property(window, "_NET_WM_WINDOW_TYPE"),
                             Property(window, "WM_NAME"));
        return text;
    }
    bool Tool(const QStringList& Args) const {
        return QProcess::execute(QStringLiteral("env"), QStringList{QStringLiteral("DISPLAY=") + FEnvironment.value(QStringLiteral("DISPLAY"))} + Args) == 0;
    }

private:
    QProcess FServer;
    QProcess FWindowManager;
    QProcessEnvironment FEnvironment;
};

// A Wayland compositor of our own: weston with its headless back end, on a socket in the test's
// runtime folder.
class TWaylandDesktop {
public:
    ~TWaylandDesktop() { Stop(FCompositor); }

    // Empty when the compositor listens; otherwise why not. It runs as User, in User's RuntimeFolder.
    QString Start(const QProcessEnvironment& Base, const QString& RuntimeFolder, const TTestUser& User) {
        const QString socket = QStringLiteral("wl-rqtest-%1").arg(QCoreApplication::applicationPid());
        FEnvironment = Base;
        FEnvironment.insert(QStringLiteral("XDG_RUNTIME_DIR"), RuntimeFolder);
        FEnvironment.remove(QStringLiteral("DISPLAY"));
        FEnvironment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        FCompositor.setProcessEnvironment(FEnvironment);
        FCompositor.setProcessChannelMode(QProcess::MergedChannels);
        FCompositor.start(QStringLiteral("setpriv"),
                          User.As(QStandardPaths::findExecutable(QStringLiteral("weston"))) +
                              QStringList{QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--socket=") + socket,
                                          QStringLiteral("--width=1280"), QStringLiteral("--height=1024"), QStringLiteral("--idle-time=0")});
        if (!FCompositor.waitForStarted(10000))
            return QStringLiteral("weston did not start");
        if (!WaitFor([&] { return QFileInfo::exists(RuntimeFolder + u'/' + socket) || FCompositor.state() == QProcess::NotRunning; }, 20s) ||
            FCompositor.state() == QProcess::NotRunning)
            return QStringLiteral("weston did not listen: ") + QString::fromLocal8Bit(FCompositor.readAll().right(500));
        FEnvironment.insert(QStringLiteral("WAYLAND_DISPLAY"), socket);
        FEnvironment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        FEnvironment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        return {};
    }
    const QProcessEnvironment& Environment() const { return FEnvironment; }

private:
    QProcess FCompositor;
    QProcessEnvironment FEnvironment;
};

// The launchers run as an ordinary user: single-instance handling is off for root.
class Desktop : public RQCatalogAsUser {
protected:
    // Starts a launcher of the suite's catalogue in Environment.
    void LaunchIn(QProcess& Launcher, const QProcessEnvironment& Environment, const QStringList& Args) {
        Launcher.setProcessEnvironment(Environment);
        ASSERT_NO_FATAL_FAILURE(Launch(Launcher, Args));
    }
    static void EndJava(const TRecord& Record) { ASSERT_EQ(Get(Record.BaseUrl() + QStringLiteral("/exit?code=0")), 200); }
};

// Under a real window manager the splash is a splash screen outside the task bar, the main window a
// normal window of its own with the application's icon and class; a second start brings it forward
// over another program's window with its startup id; the size the user gave it is kept for the next
// start, which centres it.
TEST_F(Desktop, UnderAnX11WindowManager) {
    if (const QString missing = MissingTool({QStringLiteral("Xvfb"), QStringLiteral("openbox"), QStringLiteral("xprop"),
                                             QStringLiteral("xdotool"), QStringLiteral("xlogo")});
        !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed";
    TXDesktop desktop;
    if (const QString why = desktop.Start(QProcessEnvironment::systemEnvironment()); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const QProcessEnvironment session = desktop.Environment();
    // The placement is kept only where its registry key exists.
    const QString key = QStringLiteral("SOFTWARE\\Brenlow\\Viewer");
    {
        Platform::TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(key, true));
    }
    ASSERT_EQ(QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), QString::number(FUser.Uid()), FEnv.FilePath(QStringLiteral("registry"))}), 0);
    const QStringList args{QStringLiteral("-AppName:Desk"), QStringLiteral("embeddedWebAppBrowserMode=window")};
    // Java answers only after a while, so the splash stays long enough to be looked at under load.
    ASSERT_NO_FATAL_FAILURE(LaunchIn(FLauncher, session, args + QStringList{QStringLiteral("demoStartDelayMs=20000")}));
    const qint64 pid = FLauncher.processId();

    QList<quint32> splash;
    ASSERT_TRUE(WaitFor([&] { return !(splash = desktop.WindowsOf(pid, QStringLiteral("_NET_WM_WINDOW_TYPE_SPLASH"))).isEmpty(); }, 60s))
        << "launcher " << pid << "\n" << desktop.Describe().toStdString() << Log().toStdString();
    EXPECT_TRUE(desktop.Property(splash.first(), "_NET_WM_ICON").contains(QStringLiteral("Icon (")))
        << desktop.Property(splash.first(), "_NET_WM_ICON").toStdString();
    EXPECT_EQ(desktop.Property(splash.first(), "WM_CLASS"), QStringLiteral("WM_CLASS(STRING) = \"RQCatalog\", \"RQCatalog\""));
    const QString splashState = desktop.Property(splash.first(), "_NET_WM_STATE");
    EXPECT_TRUE(splashState.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR"))) << splashState.toStdString();
    EXPECT_TRUE(splashState.contains(QStringLiteral("_NET_WM_STATE_ABOVE"))) << splashState.toStdString();

    QList<quint32> main;
    ASSERT_TRUE(WaitFor([&] { return !(main = desktop.WindowsOf(pid, QStringLiteral("_NET_WM_WINDOW_TYPE_NORMAL"))).isEmpty(); }, 60s))
        << Log().toStdString();
    ASSERT_TRUE(WaitFor([&] { return Record().AppRequests().size() >= 2; }, 60s)) << Log().toStdString();
    EXPECT_TRUE(WaitFor([&] { return desktop.WindowsOf(pid, QStringLiteral("_NET_WM_WINDOW_TYPE_SPLASH")).isEmpty(); }, 30s))
        << "the splash closes once the page is shown";
    const quint32 window = main.first();
    EXPECT_EQ(main.size(), 1);
    EXPECT_EQ(desktop.Property(window, "WM_TRANSIENT_FOR"), QString()) << "a window of its own, transient for none";
    EXPECT_TRUE(desktop.Property(window, "_NET_WM_ICON").contains(QStringLiteral("Icon (")));
    EXPECT_EQ(desktop.Property(window, "WM_CLASS"), QStringLiteral("WM_CLASS(STRING) = \"RQCatalog\", \"RQCatalog\""));

    // Another program's window takes the focus; a second start brings the catalogue back over it.
    QProcess other;
    other.setProcessEnvironment(session);
    other.start(QStringLiteral("xlogo"), {});
    const auto stopOther = qScopeGuard([&] { Stop(other); });
    quint32 otherWindow = 0;
    ASSERT_TRUE(WaitFor([&] {
        for (const quint32 client : desktop.ClientList())
            if (desktop.Property(client, "WM_CLASS").contains(QStringLiteral("xlogo")))
                otherWindow = client;
        return otherWindow != 0;
    }, 20s)) << "xlogo shows a window";
    ASSERT_TRUE(desktop.Tool({QStringLiteral("xdotool"), QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                              QString::number(otherWindow)}));
    ASSERT_TRUE(Eventually([&] { return desktop.ActiveWindow(); }, otherWindow, 10s)) << "xlogo has the focus";
    QProcessEnvironment second = session;
    const QString startupId = QStringLiteral("rqcatalog-test-%1_TIME0").arg(pid);
    second.insert(QStringLiteral("DESKTOP_STARTUP_ID"), startupId);
    QProcess secondStart;
    ASSERT_NO_FATAL_FAILURE(LaunchIn(secondStart, second, args + QStringList{QStringLiteral("k_vari=4711")}));
    ASSERT_TRUE(secondStart.waitForFinished(30000));
    EXPECT_EQ(secondStart.exitCode(), 0) << secondStart.readAllStandardError().toStdString();
    EXPECT_TRUE(Eventually([&] { return desktop.ActiveWindow(); }, window, 10s)) << "focus on hand-over";
    EXPECT_TRUE(Eventually([&] { return desktop.TopWindow(); }, window, 10s)) << "raised on hand-over";
    EXPECT_TRUE(WaitFor([&] { return Log().contains(QStringLiteral("BringToFront: activation token ") + startupId); }))
        << Log().right(3000).toStdString();
    EXPECT_TRUE(Eventually([&] { return desktop.Property(window, "_NET_STARTUP_ID"); },
                           QStringLiteral("_NET_STARTUP_ID(UTF8_STRING) = \"%1\"").arg(startupId)))
        << Log().right(3000).toStdString();
    EXPECT_TRUE(WaitFor([&] { return Record().AppRequests().filter(QStringLiteral("k_vari=4711")).size() >= 1; }, 30s))
        << "the window navigated with the handed-over arguments";

    // The user moves and resizes the window and closes it (Alt+F4, the window manager's close).
    ASSERT_TRUE(desktop.Tool({QStringLiteral("xdotool"), QStringLiteral("windowsize"), QString::number(window), QStringLiteral("900"),
                              QStringLiteral("640")}));
    ASSERT_TRUE(desktop.Tool({QStringLiteral("xdotool"), QStringLiteral("windowmove"), QString::number(window), QStringLiteral("30"),
                              QStringLiteral("40")}));
    ASSERT_TRUE(Eventually([&] { return desktop.Size(window); }, QSize(900, 640)));
    ASSERT_TRUE(desktop.Tool({QStringLiteral("xdotool"), QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window),
                              QStringLiteral("key"), QStringLiteral("alt+F4")}));
    EXPECT_EQ(Finish(), 1) << "closing the window ends Java with 1";
    Platform::TRegistry saved;
    ASSERT_TRUE(saved.OpenKeyReadOnly(key));
    EXPECT_EQ(saved.ReadString(QStringLiteral("width")), QStringLiteral("900"));
    EXPECT_EQ(saved.ReadString(QStringLiteral("height")), QStringLiteral("640"));

    // Started again: the size is kept and the window centred on the work area.
    QProcess again;
    ASSERT_NO_FATAL_FAILURE(LaunchIn(again, session, args));
    const auto stopAgain = qScopeGuard([&] { Stop(again); });
    QList<quint32> reopened;
    ASSERT_TRUE(WaitFor([&] { return !(reopened = desktop.WindowsOf(again.processId(), QStringLiteral("_NET_WM_WINDOW_TYPE_NORMAL"))).isEmpty(); }, 60s));
    EXPECT_TRUE(Eventually([&] { return desktop.Size(reopened.first()); }, QSize(900, 640)));
    // The stored place comes first; the display mode then centres the window (frame included).
    QString position;
    EXPECT_TRUE(WaitFor([&] {
        position = Output(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QString::number(reopened.first())}, session);
        static const QRegularExpression at(QStringLiteral("Position: (\\d+),(\\d+)"));
        const QRegularExpressionMatch match = at.match(position);
        return match.hasMatch() && std::abs(match.captured(1).toInt() - (1280 - 900) / 2) <= 20 &&
               std::abs(match.captured(2).toInt() - (1024 - 640) / 2) <= 40;
    })) << "centred on the work area: " << position.toStdString();
    again.terminate();
    EXPECT_TRUE(again.waitForFinished(30000));
}

// Natively under a Wayland compositor: the window carries the desktop entry's application id, the
// splash and the page are shown, and a second start is handed over with its activation token.
TEST_F(Desktop, UnderAWaylandCompositor) {
    if (const QString missing = MissingTool({QStringLiteral("weston")}); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed";
    if (!QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms/libqwayland-generic.so")))
        GTEST_SKIP() << "Qt's Wayland platform plugin (qt6-wayland) is not installed";
    TWaylandDesktop desktop;
    if (const QString why = desktop.Start(QProcessEnvironment::systemEnvironment(), FEnv.FilePath(QStringLiteral("runtime")), FUser);
        !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    QProcessEnvironment session = desktop.Environment();
    session.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client"));
    const QStringList args{QStringLiteral("-AppName:Wl"), QStringLiteral("embeddedWebAppBrowserMode=window")};
    ASSERT_NO_FATAL_FAILURE(LaunchIn(FLauncher, session, args));
    ASSERT_TRUE(WaitFor([&] { return Record().AppRequests().size() >= 2 || FLauncher.state() == QProcess::NotRunning; }, 90s))
        << Log().right(3000).toStdString();
    // The splash and the main window, each a top-level surface of the application id.
    ASSERT_TRUE(WaitFor([&] { return Log().count(QStringLiteral(".set_app_id(\"rqcatalog-demo\")")) >= 2; }, 30s))
        << Log().right(3000).toStdString();
    EXPECT_FALSE(Log().contains(QStringLiteral("set_app_id(\"RQCatalog\")")));
    EXPECT_TRUE(WaitFor([&] { return Log().contains(QStringLiteral("TOfflineViewerEdge.")); }, 10s));

    QProcessEnvironment second = desktop.Environment();
    second.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), QStringLiteral("rqtest-token-1"));
    QProcess secondStart;
    ASSERT_NO_FATAL_FAILURE(LaunchIn(secondStart, second, args + QStringList{QStringLiteral("k_vari=4711")}));
    ASSERT_TRUE(secondStart.waitForFinished(30000));
    EXPECT_EQ(secondStart.exitCode(), 0) << secondStart.readAllStandardError().toStdString();
    EXPECT_TRUE(WaitFor([&] { return Log().contains(QStringLiteral("BringToFront: activation token rqtest-token-1")); }, 10s))
        << Log().right(3000).toStdString();
    EXPECT_TRUE(WaitFor([&] { return Record().AppRequests().filter(QStringLiteral("k_vari=4711")).size() >= 1; }, 30s))
        << "the window navigated with the handed-over arguments";
    ASSERT_NO_FATAL_FAILURE(EndJava(Record()));
    EXPECT_EQ(Finish(), 0);
}

}  // namespace
