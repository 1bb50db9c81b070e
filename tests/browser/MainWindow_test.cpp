// The main window end to end on a real X server (xvfb-run): the launcher shows the demo catalogue,
// its caption follows the page, new windows inside the catalogue stay in the browser engine, those
// outside go to the desktop's default browser, a crashed page process is only logged.
#include <QFile>
#include <QImage>
#include <QProcess>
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
    // The picture of the running catalogue, as the user sees it, once the page has been painted
    // (its dark navigation bar lies just below the title band).
    const QString shot = QStringLiteral(BL_SCREENSHOTS_DIR "/main_window.png");
    EXPECT_TRUE(WaitFor([&] {
        QProcess grab;
        grab.start(QStringLiteral(BL_HELPERS_DIR "/browser_screengrab"), {shot});
        if (!grab.waitForFinished(20000) || grab.exitCode() != 0)
            return false;
        return qGray(QImage(shot).pixel(5, 45)) < 100;
    }, 20s));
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
