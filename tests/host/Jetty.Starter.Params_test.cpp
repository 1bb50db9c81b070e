// The command-line grammar: how the process arguments are read from the raw command line and sorted
// into the Java virtual-machine options, the Java application's arguments and the navigation
// arguments, and the values single arguments give.
#include <QUrl>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "host/Jetty.Starter.Params.h"

namespace {

// The process arguments of a launcher in /opt/cat with Args after the program.
TJettyStartParams Params(const QStringList& Args) {
    return TJettyStartParams(QStringList{QStringLiteral("/opt/cat/RQCatalog")} + Args);
}

TEST(TJettyStartParams, ParseCommandLineSortsTheArguments) {
    struct TRow {
        const char* Name;
        QStringList Argv;
        QStringList CommandLine, StartParams, Args, NaviParams;
        int Width = 0, Height = 0;
        std::optional<TEmbeddedWebAppBrowserMode> Mode = std::nullopt;
        std::optional<QString> Context = std::nullopt;
        std::optional<QString> Port = std::nullopt;
    };
    const TRow rows[] = {
        {"VmOptions", Strings({"-Xmx2g", "-Dfoo=bar", "-X:foo", "-D:foo", "-splash:", "-splash:pic.png"}),
         Strings({"-Xmx2g", "-Dfoo=bar", "-X:foo", "-D:foo", "-splash:", "-splash:pic.png"}), Strings({"-Xmx2g", "-Dfoo=bar", "-splash:"}),
         Strings({"-X:foo", "-D:foo", "-splash:pic.png", "embeddedWebAppBrowserMode=none"}), {}},
        {"ArgsMarkerInAnyCase", Strings({"-ARGS", "a=1"}), Strings({"-ARGS", "a=1"}), {}, Strings({"a=1", "embeddedWebAppBrowserMode=none"}), {}},
        {"NonForwardedSwitches", Strings({"-theme=dark", "-forcerestart", "theme=dark"}), Strings({"theme=dark"}), {},
         Strings({"theme=dark", "embeddedWebAppBrowserMode=none"}), {}},
        {"LastMobileWinsAtTheEnd", Strings({"mobile=true", "mobile=false"}), Strings({"mobile=true", "mobile=false"}), {},
         Strings({"embeddedWebAppBrowserMode=none", "mobile=false"}), {}},
        {"SizeWithComma", Strings({"size=1024,768"}), {}, {}, Strings({"embeddedWebAppBrowserMode=none"}), {}, 1024, 768},
        {"SizeWithoutComma", Strings({"size=800"}), {}, {}, Strings({"embeddedWebAppBrowserMode=none"}), {}, 0, 800},
        {"SizeNotANumber", Strings({"size=wide,high"}), {}, {}, Strings({"embeddedWebAppBrowserMode=none"}), {}, 0, 0},
        {"BrowserModeIsCaseSensitive", Strings({"embeddedWebAppBrowserMode=Window"}), Strings({"embeddedWebAppBrowserMode=Window"}), {},
         Strings({"embeddedWebAppBrowserMode=none"}), {}},
        {"BrowserModeFullscreen", Strings({"embeddedWebAppBrowserMode=fullscreen"}), Strings({"embeddedWebAppBrowserMode=fullscreen"}), {},
         Strings({"embeddedWebAppBrowserMode=none"}), {}, 0, 0, TEmbeddedWebAppBrowserMode::bmFullScreen},
        {"NavigationArgumentInBothLists", Strings({"k_vari=4711"}), Strings({"k_vari=4711"}), {},
         Strings({"k_vari=4711", "embeddedWebAppBrowserMode=none"}), Strings({"k_vari=4711"})},
        // "k_lfdnr=" stands twice in the prefix table.
        {"DoubledPrefixTwice", Strings({"k_lfdnr=3"}), Strings({"k_lfdnr=3"}), {}, Strings({"k_lfdnr=3", "embeddedWebAppBrowserMode=none"}),
         Strings({"k_lfdnr=3", "k_lfdnr=3"})},
        {"SearchValueMatchesTwoPrefixes", Strings({"search_value_1=x"}), Strings({"search_value_1=x"}), {},
         Strings({"search_value_1=x", "embeddedWebAppBrowserMode=none"}), Strings({"search_value_1=x", "search_value_1=x"})},
        {"QuotedPathKeepsItsQuotes", Strings({"/data/My Catalogue/Etk.blk"}), Strings({"\"/data/My Catalogue/Etk.blk\""}), {},
         Strings({"\"/data/My Catalogue/Etk.blk\"", "embeddedWebAppBrowserMode=none"}), {}},
        // A value with a blank is quoted after its key, so the key's prefix still matches.
        {"QuotedValueKeepsItsKey", Strings({"customstart=a b", "openconfig=/My \"Cat\"/Etk.blk"}),
         Strings({"customstart=\"a b\"", "openconfig=\"/My \"\"Cat\"\"/Etk.blk\""}), {},
         Strings({"customstart=\"a b\"", "openconfig=\"/My \"\"Cat\"\"/Etk.blk\"", "embeddedWebAppBrowserMode=none"}),
         Strings({"customstart=a b"})},
        {"ContextGoesToArgs", Strings({"embeddedWebAppContext=ctx", "embeddedWebAppFoo=1"}),
         Strings({"embeddedWebAppContext=ctx", "embeddedWebAppFoo=1"}), {}, Strings({"embeddedWebAppContext=ctx", "embeddedWebAppBrowserMode=none"}), {},
         0, 0, std::nullopt, QStringLiteral("ctx")},
        // The port is the value as the process got it: the window checks it before it takes it.
        {"PortGoesToArgs", Strings({"embeddedWebAppPort='4711'"}), Strings({"embeddedWebAppPort='4711'"}), {},
         Strings({"embeddedWebAppPort='4711'", "embeddedWebAppBrowserMode=none"}), {}, 0, 0, std::nullopt, std::nullopt,
         QStringLiteral("4711")},
        {"OwnParamsSkipped", Strings({"-AppName:x"}), Strings({"-AppName:x"}), {}, Strings({"embeddedWebAppBrowserMode=none"}), {}},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        const TJettyCommandLine parsed = Params(row.Argv).ParseCommandLine();
        EXPECT_EQ(parsed.CommandLine, row.CommandLine);
        EXPECT_EQ(parsed.StartParams, row.StartParams);
        EXPECT_EQ(parsed.Args, row.Args);
        EXPECT_EQ(parsed.NaviParams, row.NaviParams);
        EXPECT_EQ(parsed.Width, row.Width);
        EXPECT_EQ(parsed.Height, row.Height);
        EXPECT_EQ(parsed.BrowserMode, row.Mode);
        EXPECT_EQ(parsed.Context, row.Context);
        EXPECT_EQ(parsed.Port, row.Port);
    }
}

// Every argument survives the raw command line exactly: quoted where it holds a character at or below
// the blank or a double quote, and read back by the rules Java's command line is split with. Before,
// "two words" (with its quotes) reached Java as two words", and a tab or line break split an argument,
// so that a piece beginning with -X or -D became an option of the Java VM.
TEST(TJettyStartParams, ArgumentsRoundTripThroughTheRawCommandLine) {
    const struct {
        const char* Name;
        QStringList Argv;
    } rows[] = {
        {"Plain", Strings({"k_vari=4711", "-Xmx1g", "/data/Etk.blk"})},
        {"Blanks", Strings({"two words", "customstart=a b", " leading", "trailing "})},
        {"QuotesAround", Strings({"\"two words\"", "\"/path/Etk.blk\"", "k_vari=\"x y\""})},
        {"QuotesInside", Strings({"a\"b", "\"", "\"\"", "a\"\"b", "say \"hi\" now"})},
        {"TabsAndLineBreaks", Strings({"a\tb", "k_vari=1\t-Dfoo=bar", "x\n-XX:OnOutOfMemoryError=touch /tmp/x", "\r\n"})},
        {"ControlCharacters", Strings({"\x01", "a\x1f" "b"})},
        {"Backslashes", Strings({"C:\\dir\\", "a\\\"b", "\\\"", "\\\\", "end \\\\", "\\\\server\\share x"})},
        {"NonAscii", Strings({"Ölpumpe Ä", "日本語", "naïve\tcafé"})},
        {"EmptyArgument", Strings({"", "after empty"})},
        {"KeyNeedingQuotes", Strings({"my key=v", "\"k\"=v w"})},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        const QStringList raw = TJettyStartParams::RawArguments(QStringList{QStringLiteral("/opt/my cat/RQCatalog")} + row.Argv);
        ASSERT_EQ(raw.size(), row.Argv.size()) << raw.join(QLatin1Char('|')).toStdString();
        for (qsizetype i = 0; i < raw.size(); ++i)
            EXPECT_EQ(TJettyStartParams::DecodeArgument(raw.at(i)), row.Argv.at(i)) << raw.at(i).toStdString();
        // Only an argument that itself begins with -X or -D is an option of the Java VM.
        for (const QString& option : Params(row.Argv).ParseCommandLine().StartParams) {
            const QString given = TJettyStartParams::DecodeArgument(option);
            EXPECT_TRUE(row.Argv.contains(given)) << given.toStdString();
        }
    }
}

// A desktop's %U gives a file as a file:// URI: the launcher takes the path it names, so the project
// file of a double-clicked catalogue is found as if its path had been given.
TEST(TJettyStartParams, FileUriArgumentsStandForThePathTheyName) {
    const struct {
        const char* Name;
        QString Given;
        QString Taken;
    } rows[] = {
        {"Encoded", QStringLiteral("file:///data/My%20Cat/Etk.blk"), QStringLiteral("/data/My Cat/Etk.blk")},
        {"Localhost", QStringLiteral("file://localhost/data/Etk.blk"), QStringLiteral("/data/Etk.blk")},
        {"SchemeCase", QStringLiteral("FILE:///data/%C3%96l/Etk.blk"), QStringLiteral("/data/Öl/Etk.blk")},
        {"OtherHost", QStringLiteral("file://server/share/Etk.blk"), QStringLiteral("file://server/share/Etk.blk")},
        {"OtherScheme", QStringLiteral("https://example.invalid/a%20b"), QStringLiteral("https://example.invalid/a%20b")},
        {"NotAtTheStart", QStringLiteral("blk=file:///data/Etk.blk"), QStringLiteral("blk=file:///data/Etk.blk")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        const QStringList raw = TJettyStartParams::RawArguments({QStringLiteral("/opt/RQCatalog"), row.Given});
        ASSERT_EQ(raw.size(), 1);
        EXPECT_EQ(TJettyStartParams::DecodeArgument(raw.first()), row.Taken);
    }
}

TEST(TJettyStartParams, GetParamValueRemovesOnePairOfSingleQuotes) {
    const TJettyStartParams params = Params(Strings({"custompath='/a ''b'''", "variant=x", "variant=y"}));
    EXPECT_EQ(params.GetParamValue(QStringLiteral("custompath=")), QStringLiteral("/a 'b'"));
    EXPECT_EQ(params.GetParamValue(QStringLiteral("variant=")), QStringLiteral("x"));
    EXPECT_EQ(params.GetParamValue(QStringLiteral("missing=")), QString());
}

// The folders and files single arguments name: the first hit counts, single quotes go.
TEST(TJettyStartParams, CustomPathAndViewerConfigFile) {
    const struct {
        const char* Name;
        QStringList Argv;
        std::optional<QString> CustomPath;
        QString ViewerConfig;
    } rows[] = {
        {"None", Strings({"k_vari=1"}), std::nullopt, QString()},
        {"CustomPath", Strings({"custompath='/my custom'", "custompath=/other"}), QStringLiteral("/my custom"), QString()},
        {"SwingStartupArgs", Strings({"-DswingStartupArgs=custompath=/c"}), QStringLiteral("/c"), QString()},
        {"ConfigFileInAnyCase", Strings({"-DBL_CONFIGFILE= /etc/viewer.xml "}), std::nullopt, QStringLiteral("/etc/viewer.xml")},
        {"ConfigFileWithoutValue", Strings({"-dbl_configfile"}), std::nullopt, QString()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        const TJettyStartParams params = Params(row.Argv);
        EXPECT_EQ(params.GetCustomPath(), row.CustomPath);
        EXPECT_EQ(params.GetViewerConfigFileName(), row.ViewerConfig);
    }
}

}  // namespace
