/*
 * Turns the browser engine's load failures into the Windows-style WebErrorStatus numbers and into
 * a text for the log. Each function is a pure mapping from the engine's error domain and code, so
 * it can be called from any thread.
 */
#include "browser/KVT.Edge.Codes.h"

#include <QWebEngineLoadingInfo>

int WebErrorStatusOf(int ErrorDomain, int ErrorCode) {
    // An HTTP status such as 404 is not a network error number, so it is not matched against the
    // cases below. A code of 0 names no error, and both give Unknown.
    if (ErrorDomain == QWebEngineLoadingInfo::HttpStatusCodeDomain || ErrorCode == 0)
        return TWebErrorStatus::Unknown;
    switch (ErrorCode) {
    case -102:
        return TWebErrorStatus::CannotConnect;
    case -105:
        return TWebErrorStatus::HostNameNotResolved;
    case -7:
    case -118:
        return TWebErrorStatus::Timeout;
    // The viewer's start-page check treats OperationCanceled as a start page that did not fail, so
    // this case must stay mapped.
    case -3:
        return TWebErrorStatus::OperationCanceled;
    case -101:
        return TWebErrorStatus::ConnectionReset;
    case -103:
        return TWebErrorStatus::ConnectionAborted;
    case -106:
        return TWebErrorStatus::Disconnected;
    case -109:
        return TWebErrorStatus::ServerUnreachable;
    case -310:
        return TWebErrorStatus::RedirectFailed;
    case -320:
        return TWebErrorStatus::ErrorHttpInvalidServerResponse;
    case -200:
        return TWebErrorStatus::CertificateCommonNameIsIncorrect;
    case -201:
        return TWebErrorStatus::CertificateExpired;
    case -202:
        return TWebErrorStatus::CertificateIsInvalid;
    case -206:
        return TWebErrorStatus::CertificateRevoked;
    // Any unlisted code, for example -1, gives Unknown, the same as an HTTP status.
    default:
        return TWebErrorStatus::Unknown;
    }
}

QString NavigationErrorText(int ErrorDomain, int ErrorCode, const QString& ErrorString) {
    // For an HTTP status the engine's error string is a fragment of its error page: the status
    // number says more.
    if (ErrorDomain == QWebEngineLoadingInfo::HttpStatusCodeDomain)
        return QStringLiteral("HTTP %1").arg(ErrorCode);
    // With an empty engine string the bare number is the text, e.g. code -105 gives "-105".
    return ErrorString.isEmpty() ? QString::number(ErrorCode) : ErrorString;
}
