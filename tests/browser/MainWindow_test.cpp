// The main window end to end on a real X server (xvfb-run): the launcher shows the demo catalogue,
// its caption follows the page, new windows inside the catalogue stay in the browser engine, those
// outside go to the desktop's default browser, a crashed page process leaves a notice that F5 clears.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <csignal>

#include "FindHighlight.h"
#include "host/LauncherFixture.h"
#include "platform/ChildProcess.h"
#include "platform/GraphicsInfo.h"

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
    // Where the launcher placed the catalogue's window on the screen (no window manager moves it);
    // a point off the screen while there is no such window.
    // Which window: found by its caption unless other xdotool search criteria are given.
    static QPoint WindowOrigin(const QStringList& Criteria = {QStringLiteral("--name"), QStringLiteral("Demo Parts Catalogue")}) {
        QProcess tool;
        tool.start(QStringLiteral("xdotool"),
                   QStringList{QStringLiteral("search"), QStringLiteral("--onlyvisible")} + Criteria + QStringList{QStringLiteral("getwindowgeometry")});
        tool.waitForFinished(5000);
        const QRegularExpressionMatch position =
            QRegularExpression(QStringLiteral("Position: (\\d+),(\\d+)")).match(QString::fromUtf8(tool.readAllStandardOutput()));
        return position.hasMatch() ? QPoint(position.captured(1).toInt(), position.captured(2).toInt()) : QPoint(-1, -1);
    }
    // The X display's picture, saved to Shot; null when it cannot be taken.
    static QImage Screen(const QString& Shot) {
        QProcess grab;
        grab.start(QStringLiteral(BL_HELPERS_DIR "/browser_screengrab"), {Shot});
        if (!grab.waitForFinished(20000) || grab.exitCode() != 0)
            return {};
        return QImage(Shot);
    }
    // The page is painted in the window at Origin: the white title band above, the page's dark
    // navigation bar just below it.
    static bool PagePainted(const QString& Shot, QPoint Origin) {
        const QImage screen = Origin.x() < 0 ? QImage() : Screen(Shot);
        return !screen.isNull() && qGray(screen.pixel(Origin + QPoint(300, 10))) > 200 &&
               qGray(screen.pixel(Origin + QPoint(5, 45))) < 100;
    }
    // Where the navigation bar stood, the page area is white: the notice, not the engine's grey.
    static bool PageGoneNoticePainted(const QImage& Screen, QPoint Origin) {
        return !Screen.isNull() && Origin.x() >= 0 && qGray(Screen.pixel(Origin + QPoint(5, 45))) > 240 &&
               qGray(Screen.pixel(Origin + QPoint(300, 300))) > 240;
    }
    // The process has loaded a vendor's OpenGL library (libGLX_mesa, libGLX_nvidia...): it draws through OpenGL.
    static bool UsesOpenGLDriver(qint64 Process) {
        return ReadBytes(QStringLiteral("/proc/%1/maps").arg(Process)).contains("/libGLX_");
    }
    // A click of the pointer at Point of the window at Origin.
    static QStringList ClickAt(QPoint Origin, QPoint Point) {
        const QPoint screen = Origin + Point;
        return {QStringLiteral("mousemove"), QString::number(screen.x()), QString::number(screen.y()), QStringLiteral("click"),
                QStringLiteral("1")};
    }
    // The splash is on the screen: a second visible window of the launcher beside the catalogue's
    // (the platform gives the splash the program's name as caption, so only the count tells).
    bool SplashShown() {
        QProcess search;
        search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                                 QString::number(FLauncher.processId())});
        search.waitForFinished(5000);
        return QString::fromUtf8(search.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts).size() > 1;
    }
    // The captions of the launcher's visible windows, one a line.
    QString Captions() {
        QProcess search;
        search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                                 QString::number(FLauncher.processId())});
        search.waitForFinished(5000);
        QStringList captions;
        for (const QString& window : QString::fromUtf8(search.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            QProcess name;
            name.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), window});
            name.waitForFinished(5000);
            captions.append(QString::fromUtf8(name.readAllStandardOutput()).trimmed());
        }
        return captions.join(QLatin1Char('\n'));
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
    EXPECT_TRUE(WaitFor([&] { return PagePainted(QStringLiteral(BL_SCREENSHOTS_DIR "/main_window.png"), WindowOrigin()); }, 20s));
    // Without a GPU it is drawn in software, with no OpenGL driver in the process.
    if (!Platform::HasGpuRenderNode()) {
        EXPECT_FALSE(UsesOpenGLDriver(FLauncher.processId()));
    }
    ASSERT_EQ(Get(Record().BaseUrl() + QStringLiteral("/exit?code=0")), 200);
    EXPECT_EQ(Finish(), 0);
}

// Drawn through OpenGL (here Mesa's software rasteriser), as with a GPU: the window gets its OpenGL
// surface from the start, so the browser's view does not make Qt recreate it, which put it into the
// screen's corner (and, under a window manager, let it flicker).
TEST_F(MainWindow, OpenGLWindowStaysWhereItWasPlaced) {
    FEnv.Set("QT_QUICK_BACKEND", QStringLiteral("rhi"));
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForBrowser({}));
    QPoint origin;
    EXPECT_TRUE(WaitFor([&] { return PagePainted(FEnv.FilePath(QStringLiteral("shot.png")), origin = WindowOrigin()); }, 20s));
    EXPECT_TRUE(UsesOpenGLDriver(FLauncher.processId()));
    EXPECT_NE(origin, QPoint(0, 0)) << "Qt places a new window in the middle of the screen";
    ASSERT_EQ(Get(Record().BaseUrl() + QStringLiteral("/exit?code=0")), 200);
    EXPECT_EQ(Finish(), 0);
}

// In the window: the navigation bar's "Links" at 108,48, the back button at 16,15.
TEST_F(MainWindow, HistoryByKeysAndButtonsAndReloadByF5AndCtrlR) {
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForBrowser({}));
    QPoint origin;
    ASSERT_TRUE(WaitFor([&] { return PagePainted(FEnv.FilePath(QStringLiteral("shot.png")), origin = WindowOrigin()); }, 20s));
    const auto step = [&](const QStringList& Input, const QString& Path) {
        Xdotool(Input);
        EXPECT_TRUE(WaitFor([&] { return LastCompletedPath() == Path; }, 20s))
            << Input.join(QLatin1Char(' ')).toStdString() << " ended at " << LastCompletedPath().toStdString() << '\n'
            << Log().toStdString();
    };
    step(ClickAt(origin, {108, 48}), QStringLiteral("/links"));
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
    Xdotool({QStringLiteral("key"), QStringLiteral("ctrl+r")});
    EXPECT_TRUE(WaitFor([&] { return started() == loads + 2 && completed() == completions + 2; }, 20s))
        << "Ctrl+R reloads the page once\n" << Log().toStdString();
    step(ClickAt(origin, {16, 15}), QStringLiteral("/start"));
    ASSERT_EQ(Get(Record().BaseUrl() + QStringLiteral("/exit?code=0")), 200);
    EXPECT_EQ(Finish(), 0);
}

// Browser keys typed on the X display in the catalogue's window: Ctrl+F opens the find bar and the
// hits of the typed text light up, Escape puts them out; Ctrl+wheel zooms a step, Ctrl+0 back.
TEST_F(MainWindow, FindBarAndZoomByKeysAndWheel) {
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForBrowser({}));
    QPoint origin;
    ASSERT_TRUE(WaitFor([&] { return PagePainted(FEnv.FilePath(QStringLiteral("shot.png")), origin = WindowOrigin()); }, 20s));
    const QRect page(origin + QPoint(0, 32), QSize(1006, 586));
    const QString shot = FEnv.FilePath(QStringLiteral("find.png"));
    const int before = HighlightedPixels(Screen(shot), page);
    Xdotool(ClickAt(origin, {500, 300}) + QStringList{QStringLiteral("key"), QStringLiteral("ctrl+f"), QStringLiteral("type"),
                                                     QStringLiteral("part")});
    EXPECT_TRUE(WaitFor([&] { return HighlightedPixels(Screen(shot), page) > before + 50; }, 20s)) << "the hits light up";
    QFile::remove(QStringLiteral(BL_SCREENSHOTS_DIR "/main_window_find_bar.png"));
    QFile::copy(shot, QStringLiteral(BL_SCREENSHOTS_DIR "/main_window_find_bar.png"));
    Xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(WaitFor([&] { return HighlightedPixels(Screen(shot), page) <= before; }, 20s)) << "Escape puts them out";

    const auto zoomedTo = [&](const QString& Factor) {
        return WaitFor([&] { return Log().contains(QRegularExpression(QStringLiteral("ZoomFactorChanged.*\\) ") + Factor + QLatin1Char('\n'))); }, 20s);
    };
    const QPoint middle = origin + QPoint(500, 300);
    Xdotool({QStringLiteral("mousemove"), QString::number(middle.x()), QString::number(middle.y()), QStringLiteral("keydown"),
             QStringLiteral("ctrl"), QStringLiteral("click"), QStringLiteral("4"), QStringLiteral("keyup"), QStringLiteral("ctrl")});
    EXPECT_TRUE(zoomedTo(QStringLiteral("1\\.1"))) << Log().toStdString();
    Xdotool({QStringLiteral("key"), QStringLiteral("ctrl+0")});
    EXPECT_TRUE(zoomedTo(QStringLiteral("1"))) << Log().toStdString();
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
    EXPECT_TRUE(Eventually([&] { return Log().count(QStringLiteral("NewWindowRequested: ")); }, 2)) << Log().toStdString();
    ASSERT_EQ(Get(Record().BaseUrl() + QStringLiteral("/exit?code=0")), 200);
    EXPECT_EQ(Finish(), 0);
}

// The splash closed only when a final title arrived before the start page completed: a PDF (its
// title comes later), a page without a title or a failed page left it over the window for good.
TEST_F(MainWindow, SplashNeverOutlivesTheStartPage) {
    struct Row {
        const char* Name;
        QString Page;
        QString Screenshot;
        bool DarkBar;         // the page shows a dark bar at its top (the PDF viewer's tool bar)
        QStringList Message;  // what the one error message names; empty: no message
        bool ProgramCaption;  // without a final title the caption shows the program's name, not the waiting text
    };
    const Row rows[] = {
        {"a PDF", QStringLiteral("manual"), QStringLiteral("main_window_pdf_start.png"), true, {}, false},
        {"a page without a title", QStringLiteral("untitled"), {}, false, {}, true},
        {"an error status", QStringLiteral("failing"), QStringLiteral("main_window_failed_start.png"), false,
         {QStringLiteral("/failing?"), QStringLiteral("500")}, true},
        {"a refused connection", QStringLiteral("refused"), {}, false,
         {QStringLiteral("http://127.0.0.1:"), QStringLiteral("ERR_CONNECTION_REFUSED")}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        FLog.clear();
        QFile::remove(RecordFile());
        ASSERT_NO_FATAL_FAILURE(StartAndWaitForBrowser({QStringLiteral("demoPage=") + row.Page}));
        EXPECT_TRUE(WaitFor([&] { return Log().contains(QStringLiteral("NavigationCompleted: ")); }, 20s)) << Log().toStdString();
        EXPECT_TRUE(Eventually([&] { return SplashShown(); }, false, 10s)) << Log().toStdString();
        if (row.ProgramCaption) {
            EXPECT_TRUE(WaitFor([&] { return Captions().startsWith(QStringLiteral("Demo-Ersatzteilkatalog")); }, 10s))
                << Captions().toStdString();
        }
        const auto messages = [&] { return Log().count(QStringLiteral("[dialog] ")); };
        if (row.Message.isEmpty()) {
            EXPECT_TRUE(HoldsThroughout([&] { return messages() == 0; }, 1s, "no message")) << Log().toStdString();
        } else {
            EXPECT_TRUE(Eventually(messages, 1, 10s)) << Log().toStdString();
            const QString message = Log().mid(Log().indexOf(QStringLiteral("[dialog] "))).section(QLatin1Char('\n'), 0, 0);
            for (const QString& part : row.Message)
                EXPECT_TRUE(message.contains(part)) << message.toStdString();
            EXPECT_TRUE(HoldsThroughout([&] { return messages() == 1; }, 1s, "one message"));
        }
        if (!row.Screenshot.isEmpty()) {
            const QString shot = FEnv.FilePath(QStringLiteral("shot.png"));
            QImage screen;
            QPoint origin;
            // The splash is gone, so the launcher's one visible window is the catalogue's.
            const QStringList launcher{QStringLiteral("--all"), QStringLiteral("--pid"), QString::number(FLauncher.processId()),
                                       QStringLiteral("--name"), QStringLiteral(".")};
            EXPECT_TRUE(WaitFor(
                [&] {
                    if ((origin = WindowOrigin(launcher)).x() < 0 || (screen = Screen(shot)).isNull())
                        return false;
                    const bool band = qGray(screen.pixel(origin + QPoint(300, 10))) > 200;
                    const bool bar = qGray(screen.pixel(origin + QPoint(5, 45))) < 100;
                    return band && bar == row.DarkBar;
                },
                20s));
            ASSERT_TRUE(QDir().mkpath(QStringLiteral(BL_SCREENSHOTS_DIR)));
            EXPECT_TRUE(screen.copy(QRect(origin, QSize(1006, 618))).save(QStringLiteral(BL_SCREENSHOTS_DIR "/") + row.Screenshot));
        }
        ASSERT_EQ(Get(Record().BaseUrl() + QStringLiteral("/exit?code=0")), 200);
        EXPECT_EQ(Finish(), 0);
    }
}

// A killed page process left a grey page with no word: the page area says what happened, the
// catalogue stays open, and F5 brings the page back.
TEST_F(MainWindow, CrashedPageProcessShowsANoticeAndF5ReloadsThePage) {
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForBrowser({}));
    const QString shot = FEnv.FilePath(QStringLiteral("shot.png"));
    QPoint origin;
    ASSERT_TRUE(WaitFor([&] { return PagePainted(shot, origin = WindowOrigin()); }, 20s)) << Log().toStdString();
    QList<qint64> pages;
    ASSERT_TRUE(WaitFor([&] { return !(pages = PageProcesses(FLauncher.processId())).isEmpty(); }, 20s));
    for (const qint64 page : pages)
        ASSERT_EQ(::kill(static_cast<pid_t>(page), SIGKILL), 0);
    ASSERT_TRUE(WaitFor([&] { return Log().contains(QStringLiteral("ProcessFailed: ")); }, 20s)) << Log().toStdString();
    QImage screen;
    EXPECT_TRUE(WaitFor([&] { return PageGoneNoticePainted(screen = Screen(shot), origin = WindowOrigin()); }, 20s));
    ASSERT_TRUE(QDir().mkpath(QStringLiteral(BL_SCREENSHOTS_DIR)));
    EXPECT_TRUE(screen.copy(QRect(origin, QSize(1006, 618))).save(QStringLiteral(BL_SCREENSHOTS_DIR "/main_window_page_gone.png")));
    EXPECT_TRUE(HoldsThroughout([&] { return FLauncher.state() == QProcess::Running; }, 1s, "the catalogue stays open"));

    const qsizetype completed = Log().count(QStringLiteral("IsSuccess = -1"));
    Xdotool(ClickAt(origin, {500, 300}) + QStringList{QStringLiteral("key"), QStringLiteral("F5")});
    EXPECT_TRUE(WaitFor([&] { return Log().count(QStringLiteral("IsSuccess = -1")) > completed; }, 20s))
        << "F5 reloads the page\n" << Log().toStdString();
    EXPECT_TRUE(WaitFor([&] { return PagePainted(shot, origin = WindowOrigin()); }, 20s));
    ASSERT_EQ(Get(Record().BaseUrl() + QStringLiteral("/exit?code=0")), 200);
    EXPECT_EQ(Finish(), 0);
}

}  // namespace
