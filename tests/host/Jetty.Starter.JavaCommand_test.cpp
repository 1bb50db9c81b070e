// The Java command line: the heap size, the defaults the command line leaves open, and the parameter
// text the Java runtime is started with.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "host/Jetty.Starter.JavaCommand.h"
#include "host/Jetty.Starter.Params.h"

namespace {

constexpr int ChosenPort = 1031;
// Built from unsigned long long so products such as 16 * GB stay 64-bit: that is 17179869184
// bytes, beyond a 32-bit range.
constexpr quint64 GB = 1024ULL * 1024 * 1024;

// The lists the command line of Program gives, completed with Facts; a port to choose is ChosenPort.
TJavaCommandLine Completed(const QString& Program, const QStringList& Argv, const TJavaStartFacts& Facts) {
    // The program path is put first because TJettyStartParams takes the full process arguments.
    // Only the sorted VM options and application arguments are copied into the Java command line.
    const TJettyCommandLine parsed = TJettyStartParams(QStringList{Program} + Argv).ParseCommandLine();
    TJavaCommandLine java;
    java.StartParams = parsed.StartParams;
    java.Args = parsed.Args;
    // Complete runs after both lists are set because it reads them to decide which defaults to
    // add. The lambda stands in for choosing a free port, so every chosen port here is 1031.
    java.Complete(Facts, [] { return ChosenPort; });
    return java;
}

TEST(TJavaCommandLine, JavaHeapSizeFollowsPhysicalMemory) {
    // Expected values are megabytes. Three quarters of 8 GB gives 6144. Three quarters of 16 GB,
    // 12288, is held at 8192. A configured 100000 also yields 8192 on 8 GB, while a configured 512
    // is kept as given.
    const struct {
        const char* Name;
        quint64 Physical;
        int Configured;
        int Expected;
    } rows[] = {
        {"SixteenGigabytesCapped", 16 * GB, 0, 8192},
        {"EightGigabytesThreeQuarters", 8 * GB, 0, 6144},
        {"ConfiguredAbovePhysical", 8 * GB, 100000, 8192},
        {"ConfiguredBelowPhysical", 8 * GB, 512, 512},
    };
    for (const auto& row : rows) {
        // SCOPED_TRACE adds the row name to any failure inside the loop, so a failing row can be
        // told apart.
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(TJavaCommandLine::JavaHeapSize(row.Physical, row.Configured), row.Expected);
    }
}

TEST(TJavaCommandLine, IsJava64BitReadsTheElfClass) {
    TTempEnvironment env;
    // The rows give the first bytes of a file: the ELF magic followed by the class byte, where 2
    // marks 64-bit and 1 marks 32-bit. "\x7f" and "ELF" are separate literals so E is not read as
    // a hex digit, and the explicit lengths fix how many bytes are written.
    const struct {
        const char* Name;
        QByteArray Head;
        bool Expected;
    } rows[] = {
        {"Elf64", QByteArray("\x7f" "ELF\x02\x01", 6), true},
        {"Elf32", QByteArray("\x7f" "ELF\x01\x01", 6), false},
        {"NotElf", QByteArray("#!/bin/sh\n"), false},
        {"TooShort", QByteArray("\x7f" "EL", 3), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        // Each row writes its own file, named after the row, inside the temporary environment.
        const QString java = env.FilePath(QString::fromUtf8(row.Name));
        WriteBytes(java, row.Head);
        EXPECT_EQ(TJavaCommandLine::IsJava64Bit(java), row.Expected);
    }
    // A file that does not exist counts as not 64-bit rather than failing.
    EXPECT_FALSE(TJavaCommandLine::IsJava64Bit(env.FilePath(QStringLiteral("missing"))));
}

TEST(TJavaCommandLine, BuildAsTheExampleStart) {
    const struct {
        const char* Name;
        QStringList Argv;
        bool Chosen;
        bool Java64Bit;
        // The port is substituted in two places: the port argument and the context name, which
        // appends it to catalogOffline.
        QString Expected;  // %1: the port
    } rows[] = {
        // A 32-bit Java gets no heap option.
        {"ChosenProjectFile", {}, true, false,
         QStringLiteral("-Djava.library.path=lib -classpath lib/* com.brenlow.apps.etk.viewer.FrameworkMain -Dbl_forceWebApp=true "
                        "-DstartedWithChromium=true -Dbl_custompath=\"/cat/custom\" -splash: -args embeddedWebAppBrowserMode=none "
                        "embeddedWebAppPort=%1 embeddedWebAppContext=catalogOffline%1 openconfig=\"/data/My \"\"Cat\"\"/Etk.blk\" mobile=false ")},
        {"HeapOfA64BitJava", {}, true, true,
         QStringLiteral("-Djava.library.path=lib -classpath lib/* com.brenlow.apps.etk.viewer.FrameworkMain -Dbl_forceWebApp=true "
                        "-Xmx6144m -DstartedWithChromium=true -Dbl_custompath=\"/cat/custom\" -splash: -args embeddedWebAppBrowserMode=none "
                        "embeddedWebAppPort=%1 embeddedWebAppContext=catalogOffline%1 openconfig=\"/data/My \"\"Cat\"\"/Etk.blk\" mobile=false ")},
        {"GivenHeapAndLanguage", Strings({"-Xmx1g", "language=fr", "partLang=de", "docuLang=de", "locale=de"}), true, true,
         QStringLiteral("-Djava.library.path=lib -classpath lib/* com.brenlow.apps.etk.viewer.FrameworkMain -Dbl_forceWebApp=true "
                        "-Xmx1g -DstartedWithChromium=true -Dbl_custompath=\"/cat/custom\" -splash: -args language=fr "
                        "embeddedWebAppBrowserMode=none embeddedWebAppPort=%1 embeddedWebAppContext=catalogOffline%1 "
                        "openconfig=\"/data/My \"\"Cat\"\"/Etk.blk\" mobile=false ")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        TJavaStartFacts facts;
        facts.ExeDir = QStringLiteral("/opt/cat");
        // The double quotes inside this path come back doubled, and the whole path is wrapped in
        // quotes in the openconfig argument.
        facts.BLKName = QStringLiteral("/data/My \"Cat\"/Etk.blk");
        facts.BlkIsChoosed = row.Chosen;
        facts.CustomDir = QStringLiteral("/cat/custom");
        facts.Java64Bit = row.Java64Bit;
        // 8 GB of physical memory makes the 64-bit default heap -Xmx6144m, matching the
        // three-quarters row of the heap test.
        facts.PhysicalBytes = 8 * GB;
        const TJavaCommandLine java = Completed(QStringLiteral("/opt/cat/RQCatalog"), row.Argv, facts);
        EXPECT_EQ(java.Port, ChosenPort);
        EXPECT_EQ(java.Context, QStringLiteral("catalogOffline1031"));
        // In the third row the given -Xmx1g replaces the computed heap, and language=fr stays. The
        // expected text has no partLang, docuLang or locale arguments.
        EXPECT_EQ(java.Build(), row.Expected.arg(ChosenPort));
    }
}

// Which defaults the completion adds, and which arguments of the command line it keeps.
TEST(TJavaCommandLine, CompleteKeepsWhatTheCommandLineGave) {
    TTempEnvironment env;
    const QString exeDir = env.FilePath(QStringLiteral("cat"));
    const QString besideTheLauncher = exeDir + QStringLiteral("/Etk.blk");
    const QString elsewhere = env.FilePath(QStringLiteral("Etk.blk"));
    // Only the file outside the launcher folder is written. In its row openconfig= is added; for
    // the project file beside the launcher it is not.
    WriteBytes(elsewhere, "<BRENLOW/>");
    const struct {
        const char* Name;
        QStringList Argv;
        QString BLKName;
        QString ViewerConfig;
        bool AdminStart;
        int Port;
        QString Context;
        bool OpenConfig;  // "openconfig=" added for the project file
    } rows[] = {
        {"ProjectFileBesideTheLauncher", {}, besideTheLauncher, QString(), false, 1031, QStringLiteral("catalogOffline1031"), false},
        {"ProjectFileElsewhere", {}, elsewhere, QString(), false, 1031, QStringLiteral("catalogOffline1031"), true},
        // The first argument names the project file: Java finds it there.
        {"FirstArgumentIsTheProjectFile", QStringList{elsewhere}, elsewhere, QString(), false, 1031,
         QStringLiteral("catalogOffline1031"), false},
        {"ViewerConfigurationFile", {}, elsewhere, QStringLiteral("/etc/viewer.xml"), false, 1031,
         QStringLiteral("catalogOffline1031"), false},
        {"AdminStart", Strings({"admin=true"}), elsewhere, QString(), true, 1031, QStringLiteral("catalogOffline1031"), false},
        {"GivenPortAndContext", Strings({"embeddedWebAppPort=4711", "embeddedWebAppContext=ctx"}), elsewhere, QString(), false, 4711,
         QString(), true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        TJavaStartFacts facts;
        facts.ExeDir = exeDir;
        facts.BLKName = row.BLKName;
        facts.ViewerConfigFileName = row.ViewerConfig;
        facts.AdminStart = row.AdminStart;
        // GivenPort is read from the same arguments the launcher receives, with exeDir standing as
        // the program entry.
        facts.GivenPort = TJettyStartParams(QStringList{exeDir} + row.Argv).GetParamValue(QStringLiteral("embeddedWebAppPort="));
        const TJavaCommandLine java = Completed(exeDir + QStringLiteral("/RQCatalog"), row.Argv, facts);
        EXPECT_EQ(java.Port, row.Port);
        // When port and context are both given, Context stays empty and Port takes the given 4711.
        EXPECT_EQ(java.Context, row.Context);
        EXPECT_EQ(TJettyStartParams::HasEntryStartingWith(java.Args, QStringLiteral("openconfig=")), row.OpenConfig);
        // Port and context each appear exactly once, whether they were given or added, so Complete
        // never adds a second copy.
        EXPECT_EQ(java.Args.filter(QStringLiteral("embeddedWebAppPort=")).size(), 1);
        EXPECT_EQ(java.Args.filter(QStringLiteral("embeddedWebAppContext=")).size(), 1);
    }
}

}  // namespace
