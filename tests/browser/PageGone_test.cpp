// A page whose process died: the control says so in the page area until the page is reloaded.
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "browser/KVT.EdgeBrowser.h"
#include "platform/ProcessHandle.h"

namespace {

using namespace std::chrono_literals;

// One limit serves every wait on the engine: creating the view, loading pages and reporting the
// failure.
constexpr auto EngineWait = 30s;

}  // namespace

TEST(PageGone, ANoticeFillsThePageAreaUntilTheReloadThatF5Starts) {
    TTempEnvironment env;
    QWidget owner;
    owner.resize(800, 500);
    auto* layout = new QVBoxLayout(&owner);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* browser = new TKEdgeBrowser(&owner);
    layout->addWidget(browser);
    owner.show();
    browser->CreateWebView();
    ASSERT_TRUE(WaitFor([&] { return browser->WebViewCreated(); }, EngineWait));
    int loads = 0;
    // Only successful loads are counted: the first page makes it 1, and the reload after the crash
    // must make it 2.
    QObject::connect(browser->DefaultInterface(), &QWebEnginePage::loadFinished, &owner, [&](bool Ok) { loads += Ok ? 1 : 0; });
    ASSERT_TRUE(browser->NavigateToString(QStringLiteral("<title>Teile</title><h1>Teileliste</h1>")));
    // A non-zero process ID is required so that there is a renderer to kill.
    ASSERT_TRUE(WaitFor([&] { return loads == 1 && browser->BrowserProcessID() != 0; }, EngineWait));
    auto* notice = browser->findChild<QLabel*>(QStringLiteral("PageGoneNotice"));
    ASSERT_NE(notice, nullptr);  // the page went grey with no word
    EXPECT_FALSE(notice->isVisible());

    int failures = 0;
    // The failure callback is the sign that the control has handled the crash; the checks below
    // rely on it having run.
    browser->SetOnProcessFailed([&](TCustomEdgeBrowser*, int) { ++failures; });
    const qint64 pid = browser->BrowserProcessID();
    Platform::TProcessHandle renderer;
    ASSERT_TRUE(renderer.Open(pid));
    ASSERT_TRUE(renderer.Kill());
    ASSERT_TRUE(WaitFor([&] { return failures == 1; }, EngineWait));
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), QStringLiteral("Die Seite wurde unerwartet beendet. F5 lädt sie neu."));
    // The notice must cover the whole control, not just part of the page area.
    EXPECT_EQ(notice->geometry(), browser->rect());
    // Pending paint events are handled first, so the grab shows the notice.
    QApplication::processEvents();
    ASSERT_TRUE(QDir().mkpath(BL_SCREENSHOTS_DIR));
    EXPECT_TRUE(owner.grab().save(QStringLiteral(BL_SCREENSHOTS_DIR "/page_gone_notice.png")));

    // What the main window's F5 does.
    ASSERT_TRUE(browser->Refresh());
    // The notice must stay up until the second load is finished and hide only then.
    EXPECT_TRUE(WaitFor([&] { return loads == 2 && browser->BrowserProcessID() != 0 && !notice->isVisible(); }, EngineWait))
        << "loads " << loads << ", notice shown " << notice->isVisible();
}
