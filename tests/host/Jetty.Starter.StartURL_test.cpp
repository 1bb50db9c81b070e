// The start URL: the URL encoding, the query the Java application's arguments make, and what the
// start URL adds for languages, design, window and navigation.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "host/Jetty.Starter.Params.h"
#include "host/Jetty.Starter.StartURL.h"

namespace {


// Each row traces one rule of UrlEncode. Letters, digits and the marks !$'()*-.@_ pass through
// unchanged. A blank becomes '+'. Every other ASCII mark is percent-encoded, and that includes '~'
// (%7E) and '+' itself (%2B). Non-ASCII letters are encoded byte by byte from their UTF-8 form:
// 'Ö' gives the two bytes %C3%96 and '€' gives the three bytes %E2%82%AC.
TEST(TJettyStartURL, UrlEncode) {
    const struct {
        const char* Name;
        QString Value;
        QString Expected;
    } rows[] = {
        {"LettersAndDigits", QStringLiteral("AZaz09"), QStringLiteral("AZaz09")},
        {"KeptMarks", QStringLiteral("!$'()*-.@_"), QStringLiteral("!$'()*-.@_")},
        {"Blank", QStringLiteral("a b"), QStringLiteral("a+b")},
        {"Reserved", QStringLiteral("/?&=~+\""), QStringLiteral("%2F%3F%26%3D%7E%2B%22")},
        {"Umlaut", QStringLiteral("Ölpumpe"), QStringLiteral("%C3%96lpumpe")},
        {"ThreeBytes", QStringLiteral("€"), QStringLiteral("%E2%82%AC")},
    };
    for (const auto& row : rows) {
        // SCOPED_TRACE adds the row name to any failure, so a failing row can be told apart inside
        // the loop.
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(TJettyStartURL::UrlEncode(row.Value), row.Expected);
    }
}

TEST(TJettyStartURL, GetStartURLBuildsTheQuery) {
    constexpr quint64 WindowId = 4242;
    // Every start URL begins with this part: port and context, then "/app?", then GetUrlArgs in
    // %1, then the fixed switches and the app id. It ends with '&', and the tails start with '&',
    // so a plain start reads "&&locale=...".
    const QString fixed = QStringLiteral(
        "http://localhost:1030/catalogOffline1030/app?%1&forcerestart=true&invisibleToolbarButton=mobileKeyboard"
        "&j2ee_offline_app_id=catalogOffline1030&");
    const struct {
        const char* Name;
        QStringList Argv;
        bool Admin;
        bool Theme;
        QString Query;  // GetUrlArgs
        QString Tail;   // after the fixed part; %1: the window id
    } rows[] = {
        {"NoArguments", {}, false, false, QStringLiteral("mobile=false"),
         QStringLiteral("&locale=de&partLang=de&docuLang=de&design=Flat&catalogWindowId=%1")},
        {"LanguageGiven", Strings({"language=en"}), false, false, QStringLiteral("language=en&mobile=false"),
         QStringLiteral("&design=Flat&catalogWindowId=%1")},
        {"ThemeGiven", Strings({"theme=dark"}), false, false, QStringLiteral("theme=dark&mobile=false"),
         QStringLiteral("&locale=de&partLang=de&docuLang=de&catalogWindowId=%1")},
        {"ThemeDesign", {}, false, true, QStringLiteral("mobile=false"),
         QStringLiteral("&locale=de&partLang=de&docuLang=de&theme=Flat&catalogWindowId=%1")},
        {"AdminStartHasOnlyTheFixedPart", Strings({"admin=true", "k_vari=1"}), true, false,
         QStringLiteral("admin=true&k_vari=1&mobile=false"), QString()},
        {"NavigationArgumentTwice", Strings({"k_vari=4711"}), false, false, QStringLiteral("k_vari=4711&mobile=false"),
         QStringLiteral("&locale=de&partLang=de&docuLang=de&design=Flat&catalogWindowId=%1&k_vari=4711")},
        {"BlankEncodedOnlyInTheQuery", Strings({"customstart=a b"}), false, false, QStringLiteral("customstart=a+b&mobile=false"),
         QStringLiteral("&locale=de&partLang=de&docuLang=de&design=Flat&catalogWindowId=%1&customstart=a b")},
        {"QuotedValueEncodedWithoutQuotes", Strings({"/my dir/Etk.blk", "openconfig=/x y"}), false, false,
         QStringLiteral("%2Fmy+dir%2FEtk.blk&openconfig=%2Fx+y&mobile=false"),
         QStringLiteral("&locale=de&partLang=de&docuLang=de&design=Flat&catalogWindowId=%1")},
        {"LocaleGiven", Strings({"locale=fr"}), false, false, QStringLiteral("locale=fr&mobile=false"),
         QStringLiteral("&partLang=de&docuLang=de&design=Flat&catalogWindowId=%1")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        // The catalogue program path goes first, in the place of argv[0], so that ParseCommandLine
        // sees the same shape of list the launcher gets.
        const TJettyCommandLine parsed = TJettyStartParams(QStringList{QStringLiteral("/opt/cat/RQCatalog")} + row.Argv).ParseCommandLine();
        TJettyStartURL url;
        url.Args = parsed.Args;
        // These three mirror what the launcher appends. The expected queries show that only
        // mobile=false reaches GetUrlArgs; port and context do not.
        url.Args.append(QStringLiteral("embeddedWebAppPort=1030"));
        url.Args.append(QStringLiteral("embeddedWebAppContext=catalogOffline1030"));
        url.Args.append(QStringLiteral("mobile=false"));
        url.NaviParams = parsed.NaviParams;
        url.Port = 1030;
        url.Context = QStringLiteral("catalogOffline1030");
        url.AdminStart = row.Admin;
        // Counting the calls checks that ViewerLanguage is asked only when the tail really carries
        // locale=.
        int languageAsked = 0;
        url.ViewerLanguage = [&languageAsked] {
            ++languageAsked;
            return QStringLiteral("DE");
        };
        // The language fields are given in upper case; the URL sends them in lower case ("DE"
        // becomes "de").
        url.DBLang = QStringLiteral("DE");
        url.DocuLang = QStringLiteral("DE");
        url.ViewerDesign = QStringLiteral("Flat");
        url.StartTheme = row.Theme;
        url.WindowId = WindowId;
        EXPECT_EQ(url.GetUrlArgs(), row.Query);
        // arg() is applied only when the tail holds the placeholder, because the admin row's tail
        // is empty.
        const QString tail = row.Tail.contains(QStringLiteral("%1")) ? row.Tail.arg(WindowId) : row.Tail;
        EXPECT_EQ(url.GetStartURL(), fixed.arg(row.Query) + tail);
        // The language is expected to be asked exactly once when "&locale=" is in the tail, and
        // never otherwise.
        EXPECT_EQ(languageAsked, tail.contains(QStringLiteral("&locale=")) ? 1 : 0) << "the language is asked only for the URL";
    }
}

// While a drive is mapped for the Java path, the URL names the launcher's own folder.
TEST(TJettyStartURL, OrgPathWhileADriveIsMapped) {
    TJettyStartURL url;
    url.Port = 1030;
    url.Context = QStringLiteral("ctx");
    // language= and theme= are given, so locale, partLang, docuLang and design all drop out. The
    // URL then ends in "&&catalogWindowId=7" without ViewerLanguage ever being set.
    url.Args = Strings({"language=en", "theme=dark"});
    url.ExeDir = QStringLiteral("/opt/my cat");
    url.WindowId = 7;
    const QString fixed = QStringLiteral("http://localhost:1030/ctx/app?language=en&theme=dark&forcerestart=true&invisibleToolbarButton=mobileKeyboard"
                                         "&j2ee_offline_app_id=ctx&&catalogWindowId=7");
    EXPECT_EQ(url.GetStartURL(), fixed);
    url.SubstDrive = QStringLiteral("Z:");
    // Once SubstDrive is non-empty, orgPath is appended: ExeDir is encoded with a trailing slash
    // added, so "/opt/my cat" becomes "%2Fopt%2Fmy+cat%2F".
    EXPECT_EQ(url.GetStartURL(), fixed + QStringLiteral("&orgPath=%2Fopt%2Fmy+cat%2F"));
}

}  // namespace
