// The engine's data of a process stays in that process's own data folder: nothing is left in the
// engine's default place (the program's data folder, "QtWebEngine") once the browser is gone.
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "browser/KVT.EdgeBrowser.h"

namespace {

using namespace std::chrono_literals;

QStringList Entries(const QString& Folder) {
    return QDir(Folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

}  // namespace

TEST(ProfileFolder, NothingIsLeftBesideTheProcessDataFolder) {
    TTempEnvironment env;
    const QString dataFolder = env.FilePath(QStringLiteral("edge/{0F0F0F0F-1234-5678-9ABC-DEF012345678}"));
    const QString defaultPlace = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/QtWebEngine");
    ASSERT_TRUE(defaultPlace.startsWith(env.Root())) << defaultPlace.toStdString();
    {
        QWidget owner;
        auto* layout = new QVBoxLayout(&owner);
        auto* browser = new TKEdgeBrowser(&owner);
        layout->addWidget(browser);
        browser->SetUserDataFolder(dataFolder);
        owner.show();
        browser->CreateWebView();
        ASSERT_TRUE(WaitFor([&] { return browser->WebViewCreated(); }, 30s));
        bool loaded = false;
        QObject::connect(browser->DefaultInterface(), &QWebEnginePage::loadFinished, &owner, [&] { loaded = true; });
        ASSERT_TRUE(browser->NavigateToString(QStringLiteral("<title>Teile</title><p>Teile</p>")));
        ASSERT_TRUE(WaitFor([&] { return loaded; }, 30s));
        EXPECT_FALSE(Entries(dataFolder).isEmpty()) << "the engine keeps its data in the process's folder";
    }
    // Every start left a KVTEdge-{GUID} folder here.
    EXPECT_TRUE(Entries(defaultPlace).isEmpty()) << Entries(defaultPlace).join(", ").toStdString();
}
