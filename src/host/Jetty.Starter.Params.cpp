/*
 * Turns the process arguments (entry 0 is the program path) into the lists of a catalogue start.
 * RawArguments quotes each argument and re-splits the joined text, and ParseCommandLine sorts the
 * result into virtual-machine options, Java arguments, navigation parameters, window size, port,
 * context and browser mode. The Get…Value readers look at the unquoted original arguments instead.
 * Static helpers do the Windows-style quoting and splitting, keep the prefix tables and build the
 * help text from them.
 */
#include "host/Jetty.Starter.Params.h"

#include <QUrl>

#include <algorithm>
#include <utility>

#include "host/SingleInstance.h"

namespace {

// One pair of surrounding single quotes goes; doubled single quotes inside become one.
QString DequoteSingle(const QString& Value) {
    // For example, 'it''s' gives it's. A lone quote character stays as it is because it needs at
    // least two characters.
    if (Value.size() >= 2 && Value.startsWith(QLatin1Char('\'')) && Value.endsWith(QLatin1Char('\''))) {
        QString inner = Value.mid(1, Value.size() - 2);
        return inner.replace(QStringLiteral("''"), QStringLiteral("'"));
    }
    return Value;
}

// The raw splitting of the command line: characters at or below the blank separate outside double
// quotes, and the quotes stay in the argument. Unlike the Windows runtime, pairs of double quotes
// before an argument are not skipped: the raw text is built here from the real arguments, and the skip
// ate the opening of an argument that begins with a quote and dropped empty arguments.
QStringList SplitRaw(const QString& Text) {
    QStringList result;
    qsizetype i = 0;
    while (i < Text.size()) {
        // Control characters count as separators here too, not only the blank.
        while (i < Text.size() && Text.at(i) <= QLatin1Char(' '))
            ++i;
        if (i >= Text.size())
            break;
        QString arg;
        bool inQuotes = false;
        // Blanks inside double quotes stay in the argument; an unbalanced quote takes the rest of
        // the text into one argument.
        while (i < Text.size() && (inQuotes || Text.at(i) > QLatin1Char(' '))) {
            if (Text.at(i) == QLatin1Char('"'))
                inQuotes = !inQuotes;
            arg += Text.at(i);
            ++i;
        }
        result.append(arg);
    }
    return result;
}

// The names of a table, wrapped for a terminal of 80 columns and indented; names that stand twice
// are listed once.
QString WrappedNames(QStringList Names) {
    // removeDuplicates keeps the first occurrence, so the table order stays.
    Names.removeDuplicates();
    QString result;
    QString line = QStringLiteral("   ");
    for (const QString& name : std::as_const(Names)) {
        // Each line starts with three blanks and every name adds a blank before it, so names are
        // indented by four. A name that does not fit starts a new line, but a single overlong name
        // is still written whole.
        if (line.size() + 1 + name.size() > 79) {
            result += line + QLatin1Char('\n');
            line = QStringLiteral("   ");
        }
        line += QLatin1Char(' ') + name;
    }
    // The last line is always added, so an empty table gives a line of blanks.
    return result + line + QLatin1Char('\n');
}

}  // namespace

TJettyStartParams::TJettyStartParams(QStringList ParamStr) : FParamStr(std::move(ParamStr)) {}

// ---- Raw command line ----

// Text in double quotes as the Windows rules read it back exactly: inner quotes doubled, and a run of
// backslashes doubled where a quote follows it.
QString TJettyStartParams::InDoubleQuotes(QStringView Text) {
    QString result(QLatin1Char('"'));
    qsizetype backslashes = 0;  // the run just written
    for (const QChar c : Text) {
        // Example: a\"b becomes "a\\""b", and SplitParameters reads that back as a\"b.
        if (c == QLatin1Char('"'))
            result += QString(backslashes, QLatin1Char('\\')) + QStringLiteral("\"\"");
        else
            result += c;
        backslashes = c == QLatin1Char('\\') ? backslashes + 1 : 0;
    }
    return result + QString(backslashes, QLatin1Char('\\')) + QLatin1Char('"');
}

// The Windows rules for a parameter string: blanks outside double quotes separate; quotes group and
// are removed; 2n backslashes before a quote give n and the quote counts, 2n+1 give n and a literal
// quote; a doubled quote inside quotes is a literal one.
QStringList TJettyStartParams::SplitParameters(const QString& Text) {
    QStringList result;
    QString current;
    bool inQuotes = false;
    bool hasArgument = false;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar c = Text.at(i);
        if (c == QLatin1Char('\\')) {
            qsizetype n = 0;
            // The run is consumed here; the for loop's ++i would skip one character more, hence
            // the --i below.
            while (i < Text.size() && Text.at(i) == QLatin1Char('\\')) {
                ++n;
                ++i;
            }
            if (i < Text.size() && Text.at(i) == QLatin1Char('"')) {
                current += QString(n / 2, QLatin1Char('\\'));
                if (n % 2 == 1) {
                    current += QLatin1Char('"');
                } else {
                    // With an even run the quote is read by the next loop round, which moves i
                    // back onto it.
                    --i;  // the quote is handled by the next round
                }
            } else {
                current += QString(n, QLatin1Char('\\'));
                --i;
            }
            // A run of backslashes makes an argument even when nothing else follows.
            hasArgument = true;
        } else if (c == QLatin1Char('"')) {
            // Inside quotes, "" gives one literal quote and the quoting continues.
            if (inQuotes && i + 1 < Text.size() && Text.at(i + 1) == QLatin1Char('"')) {
                current += QLatin1Char('"');
                ++i;
            } else {
                inQuotes = !inQuotes;
            }
            // Setting the flag lets "" outside quotes give an empty argument.
            hasArgument = true;
        } else if ((c == QLatin1Char(' ') || c == QLatin1Char('\t')) && !inQuotes) {
            // Several separators in a row give no empty arguments.
            if (hasArgument)
                result.append(current);
            current.clear();
            hasArgument = false;
        } else {
            current += c;
            hasArgument = true;
        }
    }
    if (hasArgument)
        result.append(current);
    return result;
}

// Any character at or below the blank or a double quote makes an argument quoted: a tab or line break
// left bare split it, and a piece beginning with -X or -D became an option of the Java VM.
QString TJettyStartParams::QuoteArgument(const QString& Value) {
    // An empty value counts as needing quotes, so it survives as "".
    const auto needsQuotes = [](QStringView Text) {
        return Text.isEmpty() ||
               std::any_of(Text.begin(), Text.end(), [](QChar c) { return c <= QLatin1Char(' ') || c == QLatin1Char('"'); });
    };
    if (!needsQuotes(Value))
        return Value;
    const qsizetype eq = Value.indexOf(QLatin1Char('='));
    // A plain name= part stays bare, so prefix tests still match. For example, openconfig=C:\My
    // Dir\x.blk becomes openconfig="C:\My Dir\x.blk". A value starting with = is quoted whole.
    const qsizetype split = eq > 0 && !needsQuotes(QStringView(Value).left(eq)) ? eq + 1 : 0;
    return Value.left(split) + InDoubleQuotes(QStringView(Value).mid(split));
}

// For one quoted argument this gives the text QuoteArgument started from; unquoted pieces are
// joined with single blanks.
QString TJettyStartParams::DecodeArgument(const QString& Raw) { return SplitParameters(Raw).join(QLatin1Char(' ')); }

QStringList TJettyStartParams::RawArguments(const QStringList& ParamStr) {
    QStringList quoted;
    for (const QString& a : ParamStr) {
        QUrl url(a, QUrl::StrictMode);
        // Only a valid file: URL to a local file without a host, or with localhost, is replaced by
        // its local path.
        const bool localFile = a.startsWith(QLatin1String("file:"), Qt::CaseInsensitive) && url.isValid() && url.isLocalFile() &&
                               (url.host().isEmpty() || url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0);
        url.setHost(QString());  // "localhost" would make a network path of it
        quoted.append(QuoteArgument(localFile ? url.toLocalFile() : a));
    }
    // Re-splitting the joined text makes each quoted argument one raw entry that keeps its quotes.
    QStringList raw = SplitRaw(quoted.join(QLatin1Char(' ')));
    if (!raw.isEmpty())
        raw.removeFirst();  // the program path
    return raw;
}

// ---- Tables and help ----

QStringList TJettyStartParams::NonUrlArgsTable() {
    return {QStringLiteral("embeddedWebAppPort="), QStringLiteral("embeddedWebAppContext="),
            QStringLiteral("embeddedWebAppBrowserMode")};
}

QStringList TJettyStartParams::OwnParamsTable() {
    // ParseCommandLine skips arguments starting with these, so they never reach Java.
    return {QStringLiteral("size="), QStringLiteral("-AppName:")};
}

QStringList TJettyStartParams::NaviArgsTable() {
    // Entries ending in = are name prefixes; search_value_ and search_ are followed by a name,
    // which the help shows as <n>=<v>.
    return {
        QStringLiteral("k_vari_top="), QStringLiteral("k_ver_top="), QStringLiteral("k_vari="), QStringLiteral("k_ver="),
        QStringLiteral("k_lfdnr="), QStringLiteral("nav_path="), QStringLiteral("nav_path_short="),
        QStringLiteral("highlight_nav_path="), QStringLiteral("k_knoten_top="), QStringLiteral("k_knver_top="),
        QStringLiteral("k_sprach_top="), QStringLiteral("k_lfdnr_top="), QStringLiteral("k_knoten="),
        QStringLiteral("k_knver="), QStringLiteral("k_sprach="), QStringLiteral("k_lfdnr="),
        QStringLiteral("es_key_top="), QStringLiteral("es_keyver_top="), QStringLiteral("es_lfdnr_top="),
        QStringLiteral("es_schema="), QStringLiteral("es_schemaver="), QStringLiteral("es_itemtype="),
        QStringLiteral("es_itemid="), QStringLiteral("startSearch="), QStringLiteral("search_value_"),
        QStringLiteral("entry_s_knoten_top="), QStringLiteral("entry_s_ver_top="), QStringLiteral("s_knoten_top="),
        QStringLiteral("s_ver_top="), QStringLiteral("startExtNavSearch="), QStringLiteral("search_"),
        QStringLiteral("expandExtNavResult="), QStringLiteral("autoJump="), QStringLiteral("hideExtNavPage="),
        QStringLiteral("serNoHiddenCol="), QStringLiteral("customstart="), QStringLiteral("entry_s_knoten_top="),
        QStringLiteral("entry_s_ver_top=")};
}

QStringList TJettyStartParams::GetNonForwardedSwitches() {
    QStringList result;
    for (const char* name : {"mappennummern", "mappennummernPrint", "catalogWindowId", "j2ee_offline_app_id",
                             "invisibleToolbarButton", "forcerestart", "theme"})
        result.append(QLatin1Char('-') + QLatin1String(name));
    return result;
}

QString TJettyStartParams::CommandLineHelp() {
    QStringList navigation;
    for (const QString& name : NaviArgsTable())
        navigation.append(name.endsWith(QLatin1Char('=')) ? name + QStringLiteral("<v>") : name + QStringLiteral("<n>=<v>"));
    return QStringLiteral(
               "Usage: RQCatalog [argument ...]\n"
               "Opens the offline parts catalogue of the launcher's folder: starts its Java application on a free\n"
               "local port, shows a splash while it starts and then shows the catalogue in a window. The launcher\n"
               "ends with the Java application's exit code.\n"
               "\n"
               "The launcher's own arguments (never handed to Java):\n"
               "  -AppName:<name>      a second start with the same name (same user and display) hands its\n"
               "                       arguments to the running window, which comes to the front; also /AppName:\n"
               "  size=<w>,<h>         client size of the window in pixels; no display mode is applied\n"
               "  embeddedWebAppBrowserMode=window|fullscreen|none\n"
               "                       centred window, maximised window, or no window at all\n"
               "  --help               this text\n"
               "  --version            the launcher's version\n"
               "\n"
               "Arguments for the Java application (all others also go into the start URL):\n"
               "  embeddedWebAppPort=<port>     the server's port (default: the first free one from 1030)\n"
               "  embeddedWebAppContext=<path>  the web application's context path\n"
               "  <file>.blk, blk=<file>, openconfig=<file>\n"
               "                       the project file (default: Etk.blk beside the launcher)\n"
               "  variant=<name>       the catalogue variant whose start picture is shown\n"
               "  language=<l>, locale=<l>, partLang=<l>, docuLang=<l>, theme=<t>, design=<d>\n"
               "                       languages and design of the start page (default: from the catalogue)\n"
               "  mobile=<v>           the last one counts\n"
               "  admin=true, PackAndGoExport=true\n"
               "                       administrative start, pack-and-go export (no splash)\n"
               "  -X<option>, -D<name>=<value>, -splash:\n"
               "                       Java virtual-machine options\n"
               "  -args                dropped\n"
               "  <anything else>      handed to the Java application as it is\n"
               "\n"
               "Navigation arguments (also taken over by a running window from a second start):\n") +
           WrappedNames(navigation) +
           QStringLiteral("\n"
                          "Never taken over from the command line:\n") +
           WrappedNames(GetNonForwardedSwitches()) +
           QStringLiteral("\n"
                          "Environment: BL_DIALOGS=auto answers every message on standard error; "
                          "BL_SERVER_READY_SECONDS=<s>\n"
                          "limits the wait for the Java application's server.\n");
}

// ---- List operations ----

int TJettyStartParams::IndexOfContaining(const QStringList& List, const QString& Text) {
    // This tests for a substring, not a prefix, and returns the first match or -1.
    for (int i = 0; i < List.size(); ++i)
        if (List.at(i).contains(Text))
            return i;
    return -1;
}

bool TJettyStartParams::HasEntryStartingWith(const QStringList& List, const QString& Prefix) {
    for (const QString& e : List)
        if (e.startsWith(Prefix))
            return true;
    return false;
}

void TJettyStartParams::DeleteEntryStartingWith(QStringList& List, const QString& Prefix) {
    // Only the first matching entry goes.
    for (int i = 0; i < List.size(); ++i)
        if (List.at(i).startsWith(Prefix)) {
            List.removeAt(i);
            return;
        }
}

bool TJettyStartParams::StartsWithAny(const QString& Entry, const QStringList& Prefixes) {
    return std::any_of(Prefixes.begin(), Prefixes.end(), [&Entry](const QString& p) { return Entry.startsWith(p); });
}

// ---- Parameter values ----

QString TJettyStartParams::GetParamValue(const QString& Prefix) const {
    // Starting at 1 skips the program path. The first match wins, and its value loses one pair of
    // single quotes.
    for (int i = 1; i < FParamStr.size(); ++i)
        if (FParamStr.at(i).startsWith(Prefix))
            return DequoteSingle(FParamStr.at(i).mid(Prefix.size()));
    return {};
}

QString TJettyStartParams::GetViewerConfigFileName() const {
    for (int i = 1; i < FParamStr.size(); ++i) {
        const QString& a = FParamStr.at(i);
        // The prefix is matched without regard to case, and the value is the trimmed text after
        // the first =. An entry without = gives an empty string.
        if (a.toLower().startsWith(QStringLiteral("-dbl_configfile"))) {
            const qsizetype eq = a.indexOf(QLatin1Char('='));
            return eq < 0 ? QString() : a.mid(eq + 1).trimmed();
        }
    }
    return {};
}

std::optional<QString> TJettyStartParams::GetCustomPath() const {
    for (int i = 1; i < FParamStr.size(); ++i) {
        const QString& a = FParamStr.at(i);
        // 11 and 30 are the lengths of the two prefixes. The optional tells a missing switch from
        // an empty value.
        if (a.startsWith(QStringLiteral("custompath=")))
            return DequoteSingle(a.mid(11));
        if (a.startsWith(QStringLiteral("-DswingStartupArgs=custompath=")))
            return DequoteSingle(a.mid(30));
    }
    return std::nullopt;
}

// ---- Sorting the arguments ----

int TJettyStartParams::NaviArgsMatched(const QString& Entry) {
    const QStringList table = NaviArgsTable();
    // Counts every table prefix the entry starts with, duplicates included. For example,
    // search_value_x matches both search_value_ and search_, which gives 2.
    return static_cast<int>(std::count_if(table.begin(), table.end(), [&Entry](const QString& navi) { return Entry.startsWith(navi); }));
}

TJettyCommandLine TJettyStartParams::ParseCommandLine() const {
    TJettyCommandLine result;
    const QStringList nonForwarded = GetNonForwardedSwitches();
    // The filter runs on the raw, still quoted entries.
    for (const QString& a : RawArguments(FParamStr))
        if (!StartsWithAny(a, nonForwarded))
            result.CommandLine.append(a);
    // The size entry is taken out before sorting, so it reaches no list.
    ReadSizeParam(result.CommandLine, result.Width, result.Height);
    const QStringList ownParams = OwnParamsTable();
    QString mobile;
    for (const QString& e : std::as_const(result.CommandLine)) {
        // The single-instance switch in every spelling and quoting it is recognised in ("-AppName:My Cat"
        // stands in quotes here), not only the table's.
        if (StartsWithAny(e, ownParams) || IsSwitch(DecodeArgument(e), QStringLiteral("AppName:")) ||
            e.toLower() == QStringLiteral("-args"))
            continue;
        // Only the last mobile= is kept; it is appended after the browser mode at the end.
        if (e.startsWith(QStringLiteral("mobile="))) {
            mobile = e;
            continue;
        }
        // The navigation part of the URL carries the argument as given, not its quoting.
        for (int n = NaviArgsMatched(e); n > 0; --n)
            result.NaviParams.append(DecodeArgument(e));
        // Of the embeddedWeb entries, only port and context go to Args. Port and context values
        // come from the first original argument, unquoted, and an unknown browser mode leaves the
        // default.
        if (e.startsWith(QStringLiteral("embeddedWeb"))) {
            if (e.startsWith(QStringLiteral("embeddedWebAppPort=")) || e.startsWith(QStringLiteral("embeddedWebAppContext=")))
                result.Args.append(e);
            if (e.startsWith(QStringLiteral("embeddedWebAppPort="))) {
                result.Port = GetParamValue(QStringLiteral("embeddedWebAppPort="));
            } else if (e.startsWith(QStringLiteral("embeddedWebAppContext="))) {
                result.Context = GetParamValue(QStringLiteral("embeddedWebAppContext="));
            } else if (e.startsWith(QStringLiteral("embeddedWebAppBrowserMode="))) {
                const QString mode = GetParamValue(QStringLiteral("embeddedWebAppBrowserMode="));
                if (mode == QStringLiteral("window"))
                    result.BrowserMode = TEmbeddedWebAppBrowserMode::bmWindow;
                else if (mode == QStringLiteral("fullscreen"))
                    result.BrowserMode = TEmbeddedWebAppBrowserMode::bmFullScreen;
                else if (mode == QStringLiteral("none"))
                    result.BrowserMode = TEmbeddedWebAppBrowserMode::bmNone;
            }
            continue;
        }
        // -X: and -D: stay Java arguments, and -splash: counts only when it stands alone.
        const bool vmOption = (e.startsWith(QStringLiteral("-X")) && !e.startsWith(QStringLiteral("-X:"))) ||
                              (e.startsWith(QStringLiteral("-D")) && !e.startsWith(QStringLiteral("-D:"))) ||
                              e == QStringLiteral("-splash:");
        (vmOption ? result.StartParams : result.Args).append(e);
    }
    // Whatever mode was given, Args always gets embeddedWebAppBrowserMode=none.
    result.Args.append(QStringLiteral("embeddedWebAppBrowserMode=none"));
    if (!mobile.isEmpty())
        result.Args.append(mobile);
    return result;
}

void TJettyStartParams::ReadSizeParam(QStringList& CommandLine, int& Width, int& Height) {
    Width = 0;
    Height = 0;
    // The first entry containing size= is used and removed. size=800,600 gives 800 and 600, and
    // size=600 gives width 0 and height 600.
    const int i = IndexOfContaining(CommandLine, QStringLiteral("size="));
    if (i < 0)
        return;
    const QString v = CommandLine.at(i).mid(5);
    CommandLine.removeAt(i);
    const qsizetype comma = v.indexOf(QLatin1Char(','));
    bool ok = false;
    if (comma >= 0) {
        const int w = v.left(comma).toInt(&ok);
        Width = ok ? w : 0;
    }
    // Without a comma the whole text is the height; any part that is not a number gives 0.
    const int h = (comma >= 0 ? v.mid(comma + 1) : v).toInt(&ok);
    Height = ok ? h : 0;
}
