// Jetty.Starter.StartURL.h: the address the browser is sent to once the catalogue's server answers.
// TJettyStartURL holds what the start URL is made of (port, context path, the Java application's
// arguments, languages, design, window id, navigation arguments) and writes the base URL, the query
// of arguments and the whole start URL. Values only; any thread.
#pragma once
#include <QString>
#include <QStringList>
#include <functional>

class TJettyStartURL {
public:
    int Port = 0;
    QString Context;          // the web application's context path
    QStringList Args;         // the Java application's arguments; all but the non-URL ones go into the query
    QStringList NaviParams;   // appended as they stand
    bool AdminStart = false;  // an administrative or pack-and-go start has the fixed part only
    bool PackAndGo = false;
    // Asked only when the URL carries the locale: reading it may settle the configuration's language.
    std::function<QString()> ViewerLanguage;
    QString DBLang;
    QString DocuLang;
    QString ViewerDesign;
    bool StartTheme = false;  // the design is a theme
    quint64 WindowId = 0;     // the catalogue window's id, for the page to find its window
    QString SubstDrive;       // a drive mapped for the Java path; then the URL names the launcher's folder
    QString ExeDir;           // the launcher's folder

    // "http://localhost:<port>/<context>".
    QString GetBaseURL() const;
    // The query the Java application's arguments make, each value URL-encoded without its quoting.
    QString GetUrlArgs() const;
    QString GetStartURL() const;

    // Letters, digits and !$'()*-._@ stay, a blank becomes "+", every other byte of the UTF-8 form
    // "%XX".
    static QString UrlEncode(const QString& Value);
};
