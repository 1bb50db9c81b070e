// Links that leave for the desktop: which are asked about, and that the GUI thread never waits for
// the desktop's opener. The opener is a script along PATH that records its argument and then takes
// its time, as openers that wait for the program they started do.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "browser/KVT.Edge.OutsideLinks.h"
#include "browser/KVT.EdgeBrowser.h"

namespace {

using namespace std::chrono_literals;

class OutsideLinks : public ::testing::Test {
protected:
    void SetUp() override {
        const QString bin = FEnv.FilePath(QStringLiteral("bin"));
        WriteBytes(bin + QStringLiteral("/xdg-open"),
                   QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" >> '%1'\nsleep 4\n").arg(OpenedFile()).toUtf8());
        ASSERT_TRUE(QFile::setPermissions(bin + QStringLiteral("/xdg-open"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        FEnv.Set("PATH", bin + QLatin1Char(':') + qEnvironmentVariable("PATH"));
    }
    QString OpenedFile() const { return FEnv.FilePath(QStringLiteral("opened.txt")); }
    QStringList Opened() const {
        return QFile::exists(OpenedFile()) ? QString::fromUtf8(ReadBytes(OpenedFile())).split(u'\n', Qt::SkipEmptyParts)
                                           : QStringList();
    }
    // The longest time the GUI thread did not run its event loop while Done did not hold.
    static std::chrono::milliseconds LongestStall(const std::function<bool()>& Done) {
        QElapsedTimer sinceTick;
        sinceTick.start();
        qint64 longest = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, &tick, [&] {
            longest = std::max(longest, sinceTick.restart());
        });
        tick.start(10);
        EXPECT_TRUE(WaitFor(Done, 20s));
        return std::chrono::milliseconds(std::max(longest, sinceTick.elapsed()));
    }

    TTempEnvironment FEnv;
};

}  // namespace

TEST_F(OutsideLinks, WebAndMailOpenAtOnceOtherSchemesOnlyWhenTheUserAgrees) {
    struct Row { const char* Name; const char* Uri; bool Asked; int Answer; bool Opened; };
    const Row rows[] = {
        {"https", "https://www.example.invalid/teile", false, 0, true},
        {"http", "http://www.example.invalid/", false, 0, true},
        {"mailto", "mailto:teile@example.invalid", false, 0, true},
        // These went to the desktop without a question.
        {"smb, refused", "smb://server/kataloge/teile.pdf", true, TPresenterAnswer::No, false},
        {"smb, agreed", "smb://server/kataloge/preise.pdf", true, TPresenterAnswer::Yes, true},
        {"custom scheme, refused", "rqcatalog-export:teil/4711", true, TPresenterAnswer::No, false},
    };
    QObject context;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        const QString uri = QString::fromLatin1(row.Uri);
        TRecordingPresenter presenter;
        if (row.Asked)
            presenter.ScriptAnswer(row.Answer);
        QElapsedTimer call;
        call.start();
        OpenLinkOutside(uri, TOutsideLinkQuestion::olqUnlessWebOrMail, &context, {});
        EXPECT_LT(call.elapsed(), 1000) << "the caller never waits";
        if (row.Asked) {
            ASSERT_TRUE(WaitFor([&] { return !presenter.Messages().empty(); }));
            EXPECT_TRUE(presenter.Messages().front().Text.contains(uri));
            EXPECT_EQ(presenter.Messages().front().DefaultAnswer, TPresenterAnswer::No);
        }
        // A link that always opens, after this row's: once it arrived, this row's open was started or never will be.
        const QString marker = QStringLiteral("https://marker.invalid/") + QString::fromLatin1(row.Name).replace(u' ', u'-');
        OpenLinkOutside(marker, TOutsideLinkQuestion::olqUnlessWebOrMail, &context, {});
        ASSERT_TRUE(WaitFor([&] { return Opened().contains(marker) && (!row.Opened || Opened().contains(uri)); }));
        EXPECT_EQ(Opened().contains(uri), row.Opened);
        if (!row.Asked) {
            EXPECT_TRUE(presenter.Messages().empty());
        }
    }
}

TEST_F(OutsideLinks, ALinkOfAnUnknownSchemeNeverStallsTheWindow) {
    QWidget owner;
    owner.resize(600, 400);
    auto* layout = new QVBoxLayout(&owner);
    auto* browser = new TKEdgeBrowser(&owner);
    layout->addWidget(browser);
    owner.show();
    browser->CreateWebView();
    ASSERT_TRUE(WaitFor([&] { return browser->WebViewCreated(); }, 30s));
    TRecordingPresenter presenter;
    presenter.ScriptAnswer(TPresenterAnswer::Yes);
    const QString uri = QStringLiteral("rqcatalog-export:teil/4711");
    ASSERT_TRUE(browser->NavigateToString(QStringLiteral("<title>Teile</title><script>location.href='%1'</script>").arg(uri)));
    // The window waited up to 2 s for the opener's verdict, painting nothing.
    const auto stall = LongestStall([&] { return Opened().contains(uri); });
    EXPECT_LT(stall.count(), 1500) << "the opener takes 4 s; the window waited up to 2 s for it";
    ASSERT_EQ(presenter.Messages().size(), 1u);
    EXPECT_TRUE(presenter.Messages().front().Text.contains(uri));
}
