// Jetty.Starter.Params.h: the launcher's command-line grammar. TJettyStartParams holds the process
// arguments and sorts them into the Java virtual-machine options, the Java application's arguments
// and the navigation arguments of the start URL; its static helpers read and write the raw command
// line and hold the prefix tables and the "--help" text. Values only: no window, no socket, no
// process; usable on any thread.
#pragma once
#include <QString>
#include <QStringList>
#include <optional>

enum class TEmbeddedWebAppBrowserMode : int { bmUnknown = 0, bmNone = 1, bmWindow = 2, bmFullScreen = 3 };

// What ParseCommandLine makes of the arguments.
struct TJettyCommandLine {
    QStringList CommandLine;  // the raw arguments taken over, "size=" taken out
    QStringList StartParams;  // Java virtual-machine options
    QStringList Args;         // the Java application's arguments
    QStringList NaviParams;   // navigation arguments for the URL
    int Width = 0;            // requested client size from "size=", 0 when none
    int Height = 0;
    std::optional<TEmbeddedWebAppBrowserMode> BrowserMode;  // a known "embeddedWebAppBrowserMode=" value
    std::optional<QString> Context;                         // "embeddedWebAppContext=" given
    std::optional<QString> Port;                            // "embeddedWebAppPort=" given: its value
};

class TJettyStartParams {
public:
    // ParamStr: the process arguments, program first.
    explicit TJettyStartParams(QStringList ParamStr);

    const QStringList& ParamStr() const { return FParamStr; }

    TJettyCommandLine ParseCommandLine() const;
    // The value of the first argument that begins with Prefix, one pair of single quotes removed;
    // empty when none.
    QString GetParamValue(const QString& Prefix) const;
    // The viewer configuration file "-dbl_configfile=" names; empty when none.
    QString GetViewerConfigFileName() const;
    // The customising folder "custompath=" or "-DswingStartupArgs=custompath=" names, if any.
    std::optional<QString> GetCustomPath() const;

    // "size=<w>,<h>": the first entry that holds "size=" is taken out of CommandLine; no number reads 0.
    static void ReadSizeParam(QStringList& CommandLine, int& Width, int& Height);
    // How many entries of the navigation table Entry begins with (three entries stand twice, and
    // "search_value_" also begins with "search_"): the argument stands that often in the URL.
    static int NaviArgsMatched(const QString& Entry);

    // The arguments as the raw command line holds them (QuoteArgument each), the quotes kept. A
    // file:// URI of this machine (what a desktop's %U gives for a file) stands for the path it names.
    static QStringList RawArguments(const QStringList& ParamStr);
    // An argument as the raw command line writes it: unchanged unless it is empty or holds a character
    // at or below the blank or a double quote; then in double quotes (after "key=" when the key needs
    // none), inner quotes doubled and backslashes before a quote doubled, so DecodeArgument gives it
    // back exactly.
    static QString QuoteArgument(const QString& Value);
    // One raw argument read by the rules the Java command line is split with: quotes group and go.
    static QString DecodeArgument(const QString& Raw);
    // A parameter text split as the Java runtime splits its command line (see DecodeArgument).
    static QStringList SplitParameters(const QString& Text);
    // Text in double quotes so that SplitParameters reads it back exactly.
    static QString InDoubleQuotes(QStringView Text);

    // The list operations of the command-line grammar; every test is case-sensitive.
    static int IndexOfContaining(const QStringList& List, const QString& Text);
    static bool HasEntryStartingWith(const QStringList& List, const QString& Prefix);
    static void DeleteEntryStartingWith(QStringList& List, const QString& Prefix);
    static bool StartsWithAny(const QString& Entry, const QStringList& Prefixes);

    // The tables of the grammar: arguments kept out of the URL, arguments the launcher consumes,
    // navigation prefixes, and switches never taken over.
    static QStringList NonUrlArgsTable();
    static QStringList OwnParamsTable();
    static QStringList NaviArgsTable();
    static QStringList GetNonForwardedSwitches();
    // What "--help" prints: the launcher's arguments, from the tables above.
    static QString CommandLineHelp();

private:
    QStringList FParamStr;  // process arguments, program first
};
