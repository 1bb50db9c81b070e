// KVT.Edge.Codes.h: the numbers the browser control reports. HRESULT-like result codes (recorded in
// LastErrorCode, passed to OnCreateWebViewCompleted and the completion events, written by the engine
// test as "$XXXXXXXX"), and the engine enumerations its events pass on, numbered as the Windows
// browser runtime numbers them; plus the translation of the engine's load errors into those numbers
// and into a text for the log. Used by the control, its page, downloads and the engine test.
// Pure values and functions: any thread, nothing raised.
#pragma once
#include <QString>
#include <QtGlobal>

using HRESULT = qint32;

// The codes the control records. Failures of the engine that have no code of their own are mapped
// onto the nearest Windows code, so callers that compare against those keep working:
namespace TEdgeHResult {
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
// The operation needs an engine interface this engine does not offer.
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
// The request was stopped (a navigation refused by a handler).
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004);
// Any other failure: a write the engine did not accept, a capture that could not be saved.
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
// The engine cannot be used in this process: no application object or no display.
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFF);
// A URI that does not parse.
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
// Refused for safety: a navigation to a scheme the control does not show, or an engine started
// with a remote-debugging port.
constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005);
// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND): the runtime folder lacks the engine's helper program, or
// the engine is older than TargetCompatibleBrowserVersion (the code the Windows runtime gives then).
constexpr HRESULT E_FILENOTFOUND = static_cast<HRESULT>(0x80070002);
// HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND): the user-data folder cannot be created.
constexpr HRESULT E_PATHNOTFOUND = static_cast<HRESULT>(0x80070003);
// HRESULT_FROM_WIN32(ERROR_PROCESS_ABORTED): the engine's render process ended.
constexpr HRESULT E_PROCESSABORTED = static_cast<HRESULT>(0x8007042B);
inline bool Succeeded(HRESULT Value) { return Value >= 0; }
}  // namespace TEdgeHResult

namespace TWebErrorStatus {
constexpr int Unknown = 0, CertificateCommonNameIsIncorrect = 1, CertificateExpired = 2,
              ClientCertificateContainsErrors = 3, CertificateRevoked = 4, CertificateIsInvalid = 5,
              ServerUnreachable = 6, Timeout = 7, ErrorHttpInvalidServerResponse = 8, ConnectionAborted = 9,
              ConnectionReset = 10, Disconnected = 11, CannotConnect = 12, HostNameNotResolved = 13,
              OperationCanceled = 14, RedirectFailed = 15, UnexpectedError = 16;
}
namespace TProcessFailedKind {
constexpr int BrowserProcessExited = 0, RenderProcessExited = 1, RenderProcessUnresponsive = 2;
}
namespace TPrintStatus {
constexpr int Succeeded = 0, PrinterUnavailable = 1, OtherError = 2;
}
namespace TPermissionKind {
constexpr int UnknownPermission = 0, Microphone = 1, Camera = 2, Geolocation = 3, Notifications = 4, OtherSensors = 5,
              ClipboardRead = 6;
}
namespace TPermissionState {
constexpr int Default = 0, Allow = 1, Deny = 2;
}
namespace TScriptDialogKind {
constexpr int Alert = 0, Confirm = 1, Prompt = 2, Beforeunload = 3;
}
namespace TWebResourceContext {
constexpr int All = 0, Document = 1, Stylesheet = 2, Image = 3, Media = 4, Font = 5, Script = 6, XmlHttpRequest = 7,
              Fetch = 8, TextTrack = 9, EventSource = 10, Websocket = 11, Manifest = 12, SignedExchange = 13, Ping = 14,
              CspViolationReport = 15, Other = 16;
}

// The WebErrorStatus of a failed load, from the engine's error domain and code (a
// QWebEngineLoadingInfo::ErrorDomain and a network error number); Unknown for an HTTP status.
int WebErrorStatusOf(int ErrorDomain, int ErrorCode);

// Why a load failed, as the engine names it ("net::ERR_CONNECTION_REFUSED", "HTTP 500").
QString NavigationErrorText(int ErrorDomain, int ErrorCode, const QString& ErrorString);
