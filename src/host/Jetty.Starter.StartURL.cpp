/*
 * Builds the browser's start address from TJettyStartURL's fields. The query takes the Java
 * application's arguments minus the non-URL ones, each decoded from its raw quoting and then
 * URL-encoded, followed by the fixed part. Language, design, window id, folder and navigation
 * parameters are added only for an ordinary start. Prefix tests and tables come from
 * TJettyStartParams.
 */
#include "host/Jetty.Starter.StartURL.h"

#include "host/Jetty.Starter.Params.h"

QString TJettyStartURL::GetBaseURL() const {
    return QStringLiteral("http://localhost:%1/%2").arg(QString::number(Port), Context);
}

QString TJettyStartURL::UrlEncode(const QString& Value) {
    static const QByteArray kept = QByteArrayLiteral("!$'()*-.@_");
    QString result;
    for (const char c : Value.toUtf8()) {
        const auto u = static_cast<unsigned char>(c);
        // Tested on the unsigned byte, so every byte of a multi-byte UTF-8 character is
        // percent-encoded: "é" (C3 A9) becomes "%C3%A9".
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || kept.contains(c))
            result += QLatin1Char(c);
        else if (c == ' ')
            result += QLatin1Char('+');
        else
            result += QStringLiteral("%%1").arg(u, 2, 16, QLatin1Char('0')).toUpper();
    }
    return result;
}

QString TJettyStartURL::GetUrlArgs() const {
    if (Args.isEmpty())
        return {};
    const QStringList nonUrlArgs = TJettyStartParams::NonUrlArgsTable();
    QString result;
    for (const QString& e : Args) {
        if (TJettyStartParams::StartsWithAny(e, nonUrlArgs))
            continue;
        // The value as it was given: the raw quoting of the command line is no part of it.
        const QString given = TJettyStartParams::DecodeArgument(e);
        // The search starts at 1, so a leading "=" is no separator. Only the value is encoded and
        // the key stays as given: "name=a b" gives "name=a+b".
        const qsizetype eq = given.indexOf(QLatin1Char('='), 1);
        if (eq < 0)
            result += UrlEncode(given);
        else
            result += given.left(eq + 1) + UrlEncode(given.mid(eq + 1));
        result += QLatin1Char('&');
    }
    // Drops the trailing "&". When every argument was skipped the result stays empty.
    result.chop(1);
    return result;
}

QString TJettyStartURL::GetStartURL() const {
    QString url = QStringLiteral("%1/app?%2&forcerestart=true&invisibleToolbarButton=mobileKeyboard&j2ee_offline_app_id=%3&")
                      .arg(GetBaseURL(), GetUrlArgs(), Context);
    // Returns before ViewerLanguage is ever called.
    if (AdminStart || PackAndGo)
        return url;
    // A "language=" argument suppresses all three language parameters.
    if (!TJettyStartParams::HasEntryStartingWith(Args, QStringLiteral("language="))) {
        if (!TJettyStartParams::HasEntryStartingWith(Args, QStringLiteral("locale=")))
            url += QStringLiteral("&locale=") + ViewerLanguage().toLower();
        if (!TJettyStartParams::HasEntryStartingWith(Args, QStringLiteral("partLang=")))
            url += QStringLiteral("&partLang=") + DBLang.toLower();
        if (!TJettyStartParams::HasEntryStartingWith(Args, QStringLiteral("docuLang=")))
            url += QStringLiteral("&docuLang=") + DocuLang.toLower();
    }
    if (!TJettyStartParams::HasEntryStartingWith(Args, QStringLiteral("theme=")) && !TJettyStartParams::HasEntryStartingWith(Args, QStringLiteral("design=")))
        url += (StartTheme ? QStringLiteral("&theme=") : QStringLiteral("&design=")) + UrlEncode(ViewerDesign);
    url += QStringLiteral("&catalogWindowId=") + QString::number(WindowId);
    if (!SubstDrive.isEmpty())
        url += QStringLiteral("&orgPath=") + UrlEncode(ExeDir + QLatin1Char('/'));
    // Navigation arguments go in unencoded, as given.
    for (const QString& navi : std::as_const(NaviParams))
        url += QLatin1Char('&') + navi;
    return url;
}
