// The start controller end to end: a second start of the same catalogue hands over to the running
// window, the viewer version check refuses the start before any Java, the missing browser engine ends
// it with the offer to install.
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

#include "host/LauncherFixture.h"

namespace {

using namespace std::chrono_literals;

// How many Java servers recorded their start.
int JavaStarts(const QString& RecordFile) {
    if (!QFile::exists(RecordFile))
        return 0;
    const QStringList lines = QString::fromUtf8(ReadBytes(RecordFile)).split(QLatin1Char('\n'));
    return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                          [](const QString& Line) { return Line.startsWith(QStringLiteral("started\t")); }));
}

TEST_F(RQCatalog, InconsistentViewerRefusesTheStartBeforeJava) {
    const QString catalog = FEnv.FilePath(QStringLiteral("inconsistent"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), CatalogDir(), catalog}), 0);
    // Another version than the plug-in archives carry.
    WriteBytes(catalog + QStringLiteral("/version.txt"), "Version: 1.0.0\nBuild: 99999\n");
    ASSERT_NO_FATAL_FAILURE(Start({}, catalog));
    EXPECT_EQ(Finish(), 1);
    EXPECT_TRUE(Log().contains(QStringLiteral("[dialog] Viewer hat einen inkonsistenten Stand"))) << Log().toStdString();
    EXPECT_FALSE(QFile::exists(RecordFile())) << "no Java was started";
}

// The engine is checked while Java starts: the start ends with the offer, and the Java it may have
// started is gone with the launcher.
TEST_F(RQCatalog, MissingBrowserEngineOffersTheInstallation) {
    FEnv.Set("QTWEBENGINEPROCESS_PATH", FEnv.FilePath(QStringLiteral("no engine here")));
    ASSERT_NO_FATAL_FAILURE(Start({}));
    EXPECT_EQ(Finish(), 1);
    EXPECT_TRUE(Log().contains(QStringLiteral("TJettyStarter.GetMainForm: Missing Edge Runtime"))) << Log().toStdString();
    EXPECT_TRUE(Log().contains(QStringLiteral("TJettyStarter.CanStart: False"))) << Log().toStdString();
    EXPECT_EQ(Log().count(QStringLiteral("[dialog] ")), 1) << Log().toStdString();
    EXPECT_TRUE(Log().contains(QStringLiteral("[dialog] Fehler beim Start des Ruridades"))) << Log().toStdString();
    EXPECT_FALSE(Log().contains(QStringLiteral("NavigateBrowser"))) << Log().toStdString();
    EXPECT_TRUE(JavasOf(CatalogDir()).isEmpty()) << "a Java of this catalogue outlived the launcher";
}

TEST_F(RQCatalogAsUser, SecondStartOfTheSameCatalogueHandsOverAndEnds) {
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForBrowser({QStringLiteral("-AppName:Demo")}));
    ASSERT_NO_FATAL_FAILURE(Launch(FSecond, {QStringLiteral("-AppName:Demo"), QStringLiteral("k_vari=4711"),
                                             QStringLiteral("search_value_1=two words")}));
    ASSERT_TRUE(FSecond.waitForFinished(20000));
    const QString second = QString::fromLocal8Bit(FSecond.readAllStandardError());
    EXPECT_EQ(FSecond.exitCode(), 0) << second.toStdString();
    // It handed over before paying for anything it would not use.
    EXPECT_FALSE(second.contains(QStringLiteral("CanStart"))) << second.toStdString();
    // The running window navigates to a new start URL carrying the navigation arguments.
    EXPECT_TRUE(WaitFor([&] { return !AppRequestsWith(QStringLiteral("k_vari=4711")).isEmpty(); }, 20s))
        << Log().toStdString();
    const QStringList handedOver = AppRequestsWith(QStringLiteral("k_vari=4711"));
    ASSERT_FALSE(handedOver.isEmpty());
    EXPECT_TRUE(handedOver.first().contains(QStringLiteral("search_value_1=two"))) << handedOver.first().toStdString();
    EXPECT_EQ(JavaStarts(RecordFile()), 1) << "the second start ran no Java of its own";
    ASSERT_EQ(Get(Record().BaseUrl() + QStringLiteral("/exit?code=0")), 200);
    EXPECT_EQ(Finish(), 0);
}

// A second start whose arguments are too long for the hand-over ends with a message: the running
// instance refused them and the second start went on to open a second window of the same catalogue.
TEST_F(RQCatalogAsUser, SecondStartTooLongForTheHandOverEndsWithAMessage) {
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForBrowser({QStringLiteral("-AppName:Demo")}));
    // Nine arguments of 120 000 characters: each fits a program's argument, together beyond 1 MB.
    QStringList args{QStringLiteral("-AppName:Demo")};
    for (int i = 0; i < 9; ++i)
        args.append(QStringLiteral("k_vari=") + QString(120000, QLatin1Char('x')));
    ASSERT_NO_FATAL_FAILURE(Launch(FSecond, args));
    ASSERT_TRUE(FSecond.waitForFinished(20000));
    const QString second = QString::fromLocal8Bit(FSecond.readAllStandardError());
    EXPECT_EQ(FSecond.exitCode(), 1) << second.toStdString();
    EXPECT_EQ(second.count(QStringLiteral("[dialog] ")), 1) << second.toStdString();
    EXPECT_TRUE(second.contains(QStringLiteral("[dialog] Der bereits laufende Ruridad hat die Startparameter nicht angenommen")))
        << second.toStdString();
    EXPECT_EQ(JavaStarts(RecordFile()), 1) << "the second start ran no Java of its own";
    ASSERT_EQ(Get(Record().BaseUrl() + QStringLiteral("/exit?code=0")), 200);
    EXPECT_EQ(Finish(), 0);
}

TEST_F(RQCatalogAsUser, StartsWithoutOrWithAnotherNameRunOnTheirOwn) {
    ASSERT_NO_FATAL_FAILURE(StartAndWaitForBrowser({QStringLiteral("-AppName:Demo")}));
    for (const QStringList& args : {QStringList{QStringLiteral("-AppName:Other")}, QStringList{}}) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        const int before = JavaStarts(RecordFile());
        const qsizetype requests = Record().AppRequests().size();
        ASSERT_NO_FATAL_FAILURE(Launch(FSecond, args));
        // A Java server of its own, shown in its own window.
        EXPECT_TRUE(WaitFor([&] { return Record().AppRequests().size() >= requests + 2; }, 30s));
        EXPECT_EQ(JavaStarts(RecordFile()), before + 1);
        FSecond.terminate();  // closes its window, which ends its Java
        ASSERT_TRUE(FSecond.waitForFinished(20000));
        EXPECT_EQ(FSecond.exitCode(), 1) << FSecond.readAllStandardError().toStdString();
    }
    ASSERT_EQ(Get(Record().BaseUrl() + QStringLiteral("/exit?code=0")), 200);
    EXPECT_EQ(Finish(), 0);
}

}  // namespace
