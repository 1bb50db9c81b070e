// The main window end to end on a real X server (xvfb-run): the launcher shows the demo catalogue,
// its caption follows the page, new windows inside the catalogue stay in the browser engine, those
// outside go to the desktop's default browser, a crashed page process is only logged.
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <csignal>

#include "host/LauncherFixture.h"
#include "platform/ChildProcess.h"

namespace {

using namespace std::chrono_literals;

class MainWindow : public RQCatalog {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X server (the tests run under xvfb-run)";
        RQCatalog::SetUp();
        // The desktop's opener is a script that records what it was given.
        const QString bin = FEnv.FilePath(QStringLiteral("bin"));
        WriteBytes(bin + QStringLiteral("/xdg-open"),
                   QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$*\" >> '%1'\n").arg(OpenedFile()).toUtf8());
        ASSERT_TRUE(QFile::setPermissions(bin + QStringLiteral("/xdg-open"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        FEnv.Set("PATH", bin + QLatin1Char(':') + qEnvironmentVariable("PATH"));
        FEnv.Set("QT_QPA_PLATFORM", QStringLiteral("xcb"));
    }
    QString OpenedFile() const { return FEnv.FilePath(QStringLiteral("opened.txt")); }
    QString Opened() const { return QFile::exists(OpenedFile()) ? QString::fromUtf8(ReadBytes(OpenedFile())) : QString(); }
    // The caption of a top-level window of the X display begins with Text.
    static bool WindowCaptioned(const QString& Text) {
        QProcess tree;
        tree.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
        tree.waitForFinished(5000);
        return QString::fromUtf8(tree.readAllStandardOutput()).contains(QLatin1Char('"') + Text);
    }
    // Drives the X display's pointer and keyboard as a user would.
    static void Xdotool(const QStringList& Args) {
        QProcess tool;
        tool.start(QStringLiteral("xdotool"), Args);
        ASSERT_TRUE(tool.waitForFinished(10000) && tool.exitCode() == 0) << tool.readAllStandardError().toStdString();
    }
    // The path of the last completed top-level navigation, from the log.
    QString LastCompletedPath() {
        const QRegularExpression completed(QStringLiteral("NavigationCompleted: \\([0-9,]+\\) URL = http://localhost:\\d+/\\w+(/\\w+)"));
        QString path;
        for (auto match = completed.globalMatch(Log()); match.hasNext();)
            path = match.next().captured(1);
        return path;
    }
    // The page is painted: its dark navigation bar lies just below the title band.
    static bool PagePainted(const QString& Shot) {
        QProcess grab;
        grab.start(QStringLiteral(BL_HELPERS_DIR "/browser_screengrab"), {Shot});
        if (!grab.waitForFinished(20000) || grab.exitCode() != 0)
            return false;
        return qGray(QImage(Shot).pixel(5, 45)) < 100;
    }
    // The engine's page processes: what its zygote processes forked (they keep the zygote's
    // command line, so only their parent tells them).
    static QList<qint64> PageProcesses(qint64 Launcher) {
        QList<qint64> pages;
        for (const qint64 zygote : Platform::ChildProcessIds(Launcher))
            if (Platform::ProcessArguments(zygote).join(QLatin1Char(' ')).contains(QStringLiteral("QtWebEngineProcess")))
                pages += Platform::ChildProcessIds(zygote);
        return pages;
    }
};

TEST_F(MainWindow, ShowsTheCatalogueCaptionedByThePage) {
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForBrowser({}));
    EXPECT_TRUE(WaitFor([&] { return WindowCaptioned(QStringLiteral("Demo Parts Catalogue")); }, 20s))
        << Log().toStdString();
    EXPECT_TRUE(WaitFor([&] { return Log().contains(QStringLiteral("IsSuccess = -1")); }, 20s)) << Log().toStdString();
    // The picture of the running catalogue, as the user sees it.
    EXPECT_TRUE(WaitFor([&] { return PagePainted(QStringLiteral(BL_SCREENSHOTS_DIR "/main_window.png")); }, 20s));
    ASSERT_EQ(Get(Record().BaseUrl() + QStringLiteral("/exit?code=0")), 200);
    EXPECT_EQ(Finish(), 0);
}

// The window lies at the screen's origin (no window manager): the navigation bar's "Links" at
// 108,48, the back button at 16,15.
TEST_F(MainWindow, HistoryByKeysAndButtonsAndReloadByF5) {
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForBrowser({}));
    ASSERT_TRUE(WaitFor([&] { return PagePainted(FEnv.FilePath(QStringLiteral("shot.png"))); }, 20s));
    const auto step = [&](const QStringList& Input, const QString& Path) {
        Xdotool(Input);
        EXPECT_TRUE(WaitFor([&] { return LastCompletedPath() == Path; }, 20s))
            << Input.join(QLatin1Char(' ')).toStdString() << " ended at " << LastCompletedPath().toStdString() << '\n'
            << Log().toStdString();
    };
    step({QStringLiteral("mousemove"), QStringLiteral("108"), QStringLiteral("48"), QStringLiteral("click"), QStringLiteral("1")},
         QStringLiteral("/links"));
    step({QStringLiteral("key"), QStringLiteral("alt+Left")}, QStringLiteral("/start"));
    step({QStringLiteral("key"), QStringLiteral("alt+Right")}, QStringLiteral("/links"));
    const auto started = [&] { return Log().count(QStringLiteral("/links\", isUserInitiated")); };
    const auto completed = [&] { return Log().count(QStringLiteral("/links, IsSuccess = -1")); };
    const qsizetype loads = started();
    const qsizetype completions = completed();
    Xdotool({QStringLiteral("key"), QStringLiteral("F5")});
    // Until the reload has ended: the next click would otherwise interrupt it.
    EXPECT_TRUE(WaitFor([&] { return started() == loads + 1 && completed() == completions + 1; }, 20s))
        << "F5 reloads the page once\n" << Log().toStdString();
    step({QStringLiteral("mousemove"), QStringLiteral("16"), QStringLiteral("15"), QStringLiteral("click"), QStringLiteral("1")},
         QStringLiteral("/start"));
    ASSERT_EQ(Get(Record().BaseUrl() + QStringLiteral("/exit?code=0")), 200);
    EXPECT_EQ(Finish(), 0);
}

TEST_F(MainWindow, NewWindowsInsideStayInTheEngineThoseOutsideGoToTheDesktop) {
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForBrowser({QStringLiteral("demoPage=newwindows")}));
    EXPECT_TRUE(WaitFor([&] { return Opened().contains(QStringLiteral("https://example.com/")); }, 20s))
        << Log().toStdString();
    EXPECT_TRUE(WaitFor([&] { return !Record().Requests.filter(QStringLiteral("/part?no=PS-24-5")).isEmpty(); }, 20s))
        << "the catalogue's own page opens in a window of the engine";
    EXPECT_FALSE(Opened().contains(QStringLiteral("/part?no="))) << Opened().toStdString();
    EXPECT_EQ(Log().count(QStringLiteral("NewWindowRequested: ")), 2) << Log().toStdString();
    ASSERT_EQ(Get(Record().BaseUrl() + QStringLiteral("/exit?code=0")), 200);
    EXPECT_EQ(Finish(), 0);
}

TEST_F(MainWindow, CrashedPageProcessIsOnlyLogged) {
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForBrowser({}));
    QList<qint64> pages;
    ASSERT_TRUE(WaitFor([&] { return !(pages = PageProcesses(FLauncher.processId())).isEmpty(); }, 20s));
    for (const qint64 page : pages)
        ASSERT_EQ(::kill(static_cast<pid_t>(page), SIGKILL), 0);
    EXPECT_TRUE(WaitFor([&] { return Log().contains(QStringLiteral("ProcessFailed: ")); }, 20s)) << Log().toStdString();
    EXPECT_EQ(FLauncher.state(), QProcess::Running) << "the catalogue stays open";
    ASSERT_EQ(Get(Record().BaseUrl() + QStringLiteral("/exit?code=0")), 200);
    EXPECT_EQ(Finish(), 0);
}

}  // namespace
