// Pictures of the host's windows for review by eye: the splash while Java starts and the window
// showing the demo catalogue, navigated by the host's own readiness probe and title handling.
#include <QDir>
#include <QImage>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "host/Jetty.Starter.Classes.h"
#include "smoke/DemoServer.h"
#include "splash/ETKStartBild.h"

namespace {

using namespace std::chrono_literals;

// The smallest browser window on the host: what the launcher's own window does.
class TBrowserHost : public TJettyStarterFormBase {
public:
    TBrowserHost() : TJettyStarterFormBase(nullptr, DefaultReadyTimeLimit, {QStringLiteral("RQCatalog")}) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(FView);
        connect(FView, &QWebEngineView::titleChanged, this, &TBrowserHost::ApplyDocumentTitle);
    }
    // The start sequence is driven by the test (the catalogue folder is the demo's, not ours).
    void DoOnShow() override {}
    void NavigateBrowser() override { FView->load(QUrl(GetStartURL())); }
    void Serve(int Port, const QString& Context) {
        FPort = Port;
        FEmbeddedWebAppContext = Context;
        FViewerDesign = QStringLiteral("Flat");
        FDBLang = FDocuLang = FViewerLang = QStringLiteral("DE");
    }
    QWebEngineView* View() const { return FView; }
    using TJettyStarterFormBase::FLoading;

private:
    QWebEngineView* FView = new QWebEngineView(this);
};

bool HasDarkPixel(const QImage& Image) {
    for (int y = 0; y < Image.height(); ++y)
        for (int x = 0; x < Image.width(); ++x)
            if (qGray(Image.pixel(x, y)) < 100)
                return true;
    return false;
}

QString ShotPath(const QString& Name) {
    QDir().mkpath(QStringLiteral(BL_SCREENSHOTS_DIR));
    return QStringLiteral(BL_SCREENSHOTS_DIR "/") + Name;
}

TEST(HostScreenshots, SplashAndCatalogueWindow) {
    TTempEnvironment env;
    TDemoServer server;
    ASSERT_TRUE(server.Start());
    {
        TEtkStartBild splash(nullptr);
        splash.show();
        EXPECT_TRUE(splash.grab().save(ShotPath(QStringLiteral("host_splash.png"))));
    }
    ASSERT_TRUE(server.WaitReady());
    TBrowserHost host;
    host.Serve(server.Port(), server.Context());
    host.resize(1100, 760);
    host.show();
    ASSERT_TRUE(host.DoNavigate());
    host.NavigateBrowser();
    EXPECT_TRUE(WaitFor([&] { return !host.FLoading && !host.View()->title().isEmpty(); }, 30s));
    EXPECT_TRUE(WaitFor([&] { return host.windowTitle() == host.View()->title(); }, 10s));
    // The engine paints a moment after the load: until the page's dark navigation bar shows.
    QImage shot;
    EXPECT_TRUE(WaitFor([&] { return HasDarkPixel(shot = host.grab().toImage()); }, 20s));
    EXPECT_TRUE(shot.save(ShotPath(QStringLiteral("host_catalogue.png"))));
}

}  // namespace
