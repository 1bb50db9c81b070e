// The main window on a real X server (xvfb-run) after its page process was killed: the page area
// says what happened, and F5 brings the page back.
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <csignal>

#include "host/LauncherFixture.h"
#include "platform/ChildProcess.h"

namespace {

using namespace std::chrono_literals;

// Each check looks at the real screen through separate processes: xdotool finds the window and a
// helper grabs the display, so the test sees what a user would see.
class PageCrash : public RQCatalog {
protected:
    void SetUp() override {
        // Skipping here happens before the base SetUp, so nothing is started when there is no
        // display to connect to.
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X server (the tests run under xvfb-run)";
        RQCatalog::SetUp();
        // This is set after the base SetUp so that the catalogue started later draws on the X
        // server, where xdotool and the grab helper can reach it.
        FEnv.Set("QT_QPA_PLATFORM", QStringLiteral("xcb"));
    }
    static QString Xdotool(const QStringList& Args) {
        QProcess tool;
        tool.start(QStringLiteral("xdotool"), Args);
        // A failure or non-zero exit only records an expectation with the tool's error output; the
        // test goes on with whatever output there is, possibly empty.
        EXPECT_TRUE(tool.waitForFinished(10000) && tool.exitCode() == 0) << tool.readAllStandardError().toStdString();
        return QString::fromUtf8(tool.readAllStandardOutput());
    }
    // Where the catalogue's window stands on the screen; off the screen while there is none.
    static QPoint WindowOrigin() {
        QProcess tool;
        tool.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                               QStringLiteral("Demo Parts Catalogue"), QStringLiteral("getwindowgeometry")});
        // The result is not checked: a time-out or a missing window leaves no "Position:" line, so
        // the fallback below is used.
        tool.waitForFinished(5000);
        const QRegularExpressionMatch position =
            QRegularExpression(QStringLiteral("Position: (\\d+),(\\d+)")).match(QString::fromUtf8(tool.readAllStandardOutput()));
        return position.hasMatch() ? QPoint(position.captured(1).toInt(), position.captured(2).toInt()) : QPoint(-1, -1);
    }
    static QImage Screen(const QString& Shot) {
        QProcess grab;
        grab.start(QStringLiteral(BL_HELPERS_DIR "/browser_screengrab"), {Shot});
        // A failed grab gives a null image, which both pixel checks treat as not painted, so
        // WaitFor simply tries again.
        if (!grab.waitForFinished(20000) || grab.exitCode() != 0)
            return {};
        return QImage(Shot);
    }
    // The page's dark navigation bar stands just below the white title band.
    static bool PageBarPainted(const QImage& Screen, QPoint Origin) {
        // A single pixel 5 right and 45 down from the window's origin is sampled; qGray runs from
        // 0 to 255, and below 100 counts as dark.
        return !Screen.isNull() && qGray(Screen.pixel(Origin + QPoint(5, 45))) < 100;
    }
    // Where the bar stood, the page area is white: the notice, not the engine's grey.
    static bool NoticePainted(const QImage& Screen, QPoint Origin) {
        // Both the bar's spot and a point deep in the page area must be near white (above 240), so
        // one white pixel alone does not pass.
        return !Screen.isNull() && qGray(Screen.pixel(Origin + QPoint(5, 45))) > 240 &&
               qGray(Screen.pixel(Origin + QPoint(300, 300))) > 240;
    }
    static QList<qint64> PageProcesses(qint64 Launcher) {
        QList<qint64> pages;
        // Only the children of the launcher's QtWebEngineProcess child are collected, so the kill
        // below hits the pages and leaves that process itself running.
        for (const qint64 zygote : Platform::ChildProcessIds(Launcher))
            if (Platform::ProcessArguments(zygote).join(QLatin1Char(' ')).contains(QStringLiteral("QtWebEngineProcess")))
                pages += Platform::ChildProcessIds(zygote);
        return pages;
    }
};

TEST_F(PageCrash, TheNoticeShowsAndF5ReloadsThePage) {
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForBrowser({}));
    const QString shot = FEnv.FilePath(QStringLiteral("shot.png"));
    QPoint origin;
    // The origin is read again on every try, so it follows the window until the page shows.
    ASSERT_TRUE(WaitFor([&] { return PageBarPainted(Screen(shot), origin = WindowOrigin()); }, 20s)) << Log().toStdString();
    QList<qint64> pages;
    ASSERT_TRUE(WaitFor([&] { return !(pages = PageProcesses(FLauncher.processId())).isEmpty(); }, 20s));
    for (const qint64 page : pages)
        ASSERT_EQ(::kill(static_cast<pid_t>(page), SIGKILL), 0);
    ASSERT_TRUE(WaitFor([&] { return Log().contains(QStringLiteral("ProcessFailed: ")); }, 20s)) << Log().toStdString();
    // The engine left the page grey and wordless.
    QImage screen;
    // The last image grabbed is kept, so the screenshot saved below is the one that passed the
    // check.
    EXPECT_TRUE(WaitFor([&] { return NoticePainted(screen = Screen(shot), origin = WindowOrigin()); }, 20s));
    ASSERT_TRUE(QDir().mkpath(BL_SCREENSHOTS_DIR));
    EXPECT_TRUE(screen.copy(QRect(origin, QSize(1006, 618))).save(QStringLiteral(BL_SCREENSHOTS_DIR "/main_window_page_gone.png")));

    // Counting before F5 makes the wait below need a new line, not one from the first load.
    const qsizetype completed = Log().count(QStringLiteral("IsSuccess = -1"));
    // The click at a point inside the window gives it the focus, so the F5 keystroke goes to the
    // catalogue.
    Xdotool({QStringLiteral("mousemove"), QString::number(origin.x() + 500), QString::number(origin.y() + 300),
             QStringLiteral("click"), QStringLiteral("1"), QStringLiteral("key"), QStringLiteral("F5")});
    EXPECT_TRUE(WaitFor([&] { return Log().count(QStringLiteral("IsSuccess = -1")) > completed; }, 20s))
        << "F5 reloads the page\n" << Log().toStdString();
    EXPECT_TRUE(WaitFor([&] { return PageBarPainted(Screen(shot), origin = WindowOrigin()); }, 20s));
    // Ends the catalogue through its HTTP interface, so Finish can expect the exit code 0.
    ASSERT_EQ(Get(Record().BaseUrl() + QStringLiteral("/exit?code=0")), 200);
    EXPECT_EQ(Finish(), 0);
}

}  // namespace
