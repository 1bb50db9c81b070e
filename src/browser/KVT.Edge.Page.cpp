/*
 * TEdgePage sits between the engine and its host. It lets navigations of shown schemes through as
 * the NavigationStarting signal, refuses every other scheme, and offers main-frame links of
 * schemes the engine does not serve to the desktop after asking. Permission requests and
 * JavaScript dialogs go first to host signals and otherwise to presenter questions. Console
 * messages that the scripts of InstallBridge write with fixed prefixes become the FrameLoaded and
 * WebMessagePosted signals. TEdgeRequestInterceptor matches each request against wildcard filters
 * per resource context and lets its callback add headers, block or redirect. Without a host (FHost
 * empty) the page refuses or denies everything.
 */
#include "browser/KVT.Edge.Page.h"

#include <QRegularExpression>
#include <QStringList>
#include <QWebEngineNavigationRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

#include "browser/KVT.Edge.OutsideLinks.h"
#include "errors/EtkDialogs.h"
#include "errors/_LanguageDLL.h"
#include "util/Presenter.h"

namespace {

// Pages report what the engine has no signal for through console messages with these prefixes.
const QLatin1StringView FrameLoadedPrefix("\x01kvt-frame-loaded:");
// Both prefixes start with the byte 0x01. InstallBridge writes it into the scripts as the
// JavaScript escape \x01, so the console hands back the raw byte and startsWith matches.
const QLatin1StringView WebMessagePrefix("\x01kvt-web-message:");

// Schemes the engine itself serves: they are refused without asking, since no desktop program
// should receive them either.
bool IsEngineScheme(const QString& Scheme) {
    // The comparison is exact, so the scheme must already be lower case, as
    // HandleNavigationRequest makes it. A link of one of these schemes, ftp included, is dropped
    // without a question.
    static const QStringList schemes = {"file",     "qrc",         "chrome", "chrome-error", "chrome-untrusted",
                                        "devtools", "view-source", "blob",   "filesystem",   "javascript",
                                        "ws",       "wss",         "ftp"};
    return schemes.contains(Scheme);
}

// Feeds TPermissionRequestedEventArgs. Audio-and-video capture counts as Camera. Desktop capture,
// mouse lock and every other feature fall to UnknownPermission.
int PermissionKindOf(QWebEnginePage::Feature Feature) {
    switch (Feature) {
    case QWebEnginePage::Notifications:
        return TPermissionKind::Notifications;
    case QWebEnginePage::Geolocation:
        return TPermissionKind::Geolocation;
    case QWebEnginePage::MediaAudioCapture:
        return TPermissionKind::Microphone;
    case QWebEnginePage::MediaVideoCapture:
    case QWebEnginePage::MediaAudioVideoCapture:
        return TPermissionKind::Camera;
    default:
        return TPermissionKind::UnknownPermission;
    }
}

// The feature's wording for the permission question. A feature not listed here reaches the final
// return and yields an empty string.
QString PermissionText(QWebEnginePage::Feature Feature) {
    switch (Feature) {
    case QWebEnginePage::Notifications:
        return Translate(QStringLiteral("!!Benachrichtigungen anzeigen"));
    case QWebEnginePage::Geolocation:
        return Translate(QStringLiteral("!!Standort abfragen"));
    case QWebEnginePage::MediaAudioCapture:
        return Translate(QStringLiteral("!!Mikrofon verwenden"));
    case QWebEnginePage::MediaVideoCapture:
        return Translate(QStringLiteral("!!Kamera verwenden"));
    case QWebEnginePage::MediaAudioVideoCapture:
        return Translate(QStringLiteral("!!Kamera und Mikrofon verwenden"));
    case QWebEnginePage::DesktopVideoCapture:
    case QWebEnginePage::DesktopAudioVideoCapture:
        return Translate(QStringLiteral("!!Bildschirm aufnehmen"));
    case QWebEnginePage::MouseLock:
        return Translate(QStringLiteral("!!Mauszeiger festhalten"));
    }
    return {};
}

// Main frames and subframes both count as Document, and every worker kind counts as Script. Any
// other type, for example a prefetch, is Other and only matches filters set for All or Other.
int ResourceContextOf(QWebEngineUrlRequestInfo::ResourceType Type) {
    using R = QWebEngineUrlRequestInfo;
    switch (Type) {
    case R::ResourceTypeMainFrame:
    case R::ResourceTypeSubFrame:
        return TWebResourceContext::Document;
    case R::ResourceTypeStylesheet:
        return TWebResourceContext::Stylesheet;
    case R::ResourceTypeImage:
    case R::ResourceTypeFavicon:
        return TWebResourceContext::Image;
    case R::ResourceTypeMedia:
        return TWebResourceContext::Media;
    case R::ResourceTypeFontResource:
        return TWebResourceContext::Font;
    case R::ResourceTypeScript:
    case R::ResourceTypeWorker:
    case R::ResourceTypeSharedWorker:
    case R::ResourceTypeServiceWorker:
        return TWebResourceContext::Script;
    case R::ResourceTypeXhr:
        return TWebResourceContext::XmlHttpRequest;
    case R::ResourceTypePing:
        return TWebResourceContext::Ping;
    case R::ResourceTypeCspReport:
        return TWebResourceContext::CspViolationReport;
    default:
        return TWebResourceContext::Other;
    }
}

// Builds one injected script. World decides whether page scripts can see it, and SubFrames whether
// it also runs in frames.
QWebEngineScript MakeScript(const QString& Name, const QString& Source, QWebEngineScript::InjectionPoint Point,
                            quint32 World, bool SubFrames) {
    QWebEngineScript script;
    script.setName(Name);
    script.setSourceCode(Source);
    script.setInjectionPoint(Point);
    script.setWorldId(World);
    script.setRunsOnSubFrames(SubFrames);
    return script;
}

}  // namespace

// Only these schemes are shown inside the browser, and the match is exact. "HTTP" must be
// lower-cased first or it counts as a link leaving for the desktop.
bool IsShownScheme(const QString& Scheme) {
    return Scheme == QLatin1String("http") || Scheme == QLatin1String("https") || Scheme == QLatin1String("about") ||
           Scheme == QLatin1String("data");
}

TEdgePage::TEdgePage(QWebEngineProfile* Profile, QObject* Host, bool IsPopup, QObject* AOwner)
    : QWebEnginePage(Profile, AOwner), FHost(Host), FIsPopup(IsPopup) {
    // Under this policy every link of an unknown scheme comes to navigationRequested, where the
    // page refuses it and asks the user; the engine would otherwise hand it to the desktop itself
    // (or, with the stricter policies, drop it without a word).
    settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowAllUnknownUrlSchemes);
    settings()->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
    settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    // The engine shows PDFs in its own viewer only with plug-ins on; without them every PDF,
    // link or start page, was saved as a download. A server that sends one as an attachment
    // still gets it downloaded.
    settings()->setAttribute(QWebEngineSettings::PluginsEnabled, true);
    // Turns on the engine's built-in PDF viewer.
    settings()->setAttribute(QWebEngineSettings::PdfViewerEnabled, true);
    // Both handlers decide without a host too. Navigations are refused and permissions denied when
    // FHost is empty.
    connect(this, &QWebEnginePage::navigationRequested, this, &TEdgePage::HandleNavigationRequest);
    connect(this, &QWebEnginePage::featurePermissionRequested, this, &TEdgePage::HandlePermissionRequest);
}

// Call before pages load: the scripts only reach documents created after insertion.
void TEdgePage::InstallBridge() {
    // No engine signal reports a finished subframe, and pages have no message channel to the host:
    // small scripts report both through console messages.
    scripts().insert(MakeScript(
        QStringLiteral("kvt-frame-loaded"),
        QStringLiteral("(function(){if(window===window.top)return;"
                       "var ok=location.protocol!=='chrome-error:';"
                       "var report=function(){console.log('%1'+(ok?'1':'0'));};"
                       "if(document.readyState==='complete')report();else window.addEventListener('load',report);})();")
            .arg(QString(FrameLoadedPrefix).replace(QLatin1String("\x01"), QLatin1String("\\x01"))),
        QWebEngineScript::DocumentReady, QWebEngineScript::ApplicationWorld, true));
    // Runs in the main world at document creation and in the top frame only, so the page's own
    // scripts find window.chrome.webview.postMessage before they run. postMessage({a:1}) logs the
    // prefix plus {"a":1}.
    scripts().insert(MakeScript(
        QStringLiteral("kvt-web-message"),
        QStringLiteral("(function(){window.chrome=window.chrome||{};window.chrome.webview=window.chrome.webview||{};"
                       "window.chrome.webview.postMessage=function(m){console.log('%1'+JSON.stringify(m));};})();")
            .arg(QString(WebMessagePrefix).replace(QLatin1String("\x01"), QLatin1String("\\x01"))),
        QWebEngineScript::DocumentCreation, QWebEngineScript::MainWorld, false));
}

void TEdgePage::HandleNavigationRequest(QWebEngineNavigationRequest& Request) {
    // Without a host no navigation is allowed.
    if (!FHost) {
        Request.reject();
        return;
    }
    const QUrl url = Request.url();
    const QString scheme = url.scheme().toLower();
    // Every scheme that is not shown is rejected here. Only a main-frame link of a scheme the
    // engine does not serve is offered outside: "mailto:x" in the main frame brings the question,
    // while "tel:" in a subframe or any "file:" link just stops.
    if (!IsShownScheme(scheme)) {
        // Links of schemes the desktop may know (mail, telephone, other programs) leave only when the
        // user agrees; the engine would hand them over without asking.
        if (!IsEngineScheme(scheme) && Request.isMainFrame())
            OpenLinkOutside(url.toString(), TOutsideLinkQuestion::olqAlways, FHost.data(),
                            [](const QString& ErrorText) {
                                // Runs later on the GUI thread, and only while FHost still exists,
                                // since FHost is the Context.
                                ShowError(Translate(QStringLiteral("!!Der Link konnte nicht geöffnet werden:")) +
                                          QLatin1Char('\n') + ErrorText);
                            });
        Request.reject();
        return;
    }
    // The request goes by reference, so connected handlers can still accept or reject it before
    // this returns.
    emit NavigationStarting(Request);
}

void TEdgePage::HandlePermissionRequest(const QUrl& Origin, QWebEnginePage::Feature Feature) {
    // Without a host every request is denied at once.
    if (!FHost) {
        setFeaturePermission(Origin, Feature, PermissionDeniedByUser);
        return;
    }
    TPermissionRequestedEventArgs args;
    args.Uri = Origin.toString();
    args.PermissionKind = PermissionKindOf(Feature);
    emit PermissionRequested(args);
    // A handler answers by setting State. Default means no handler decided, and then the user is
    // asked.
    if (args.State != TPermissionState::Default) {
        setFeaturePermission(Origin, Feature,
                             args.State == TPermissionState::Allow ? PermissionGrantedByUser : PermissionDeniedByUser);
        return;
    }
    // The engine leaves an unanswered request pending for ever: ask the user, after the signal.
    QPointer<QWebEnginePage> page = this;
    // Queued on the host so the question runs after this signal handler has returned. The QPointer
    // skips the answer if the page was deleted while the question was open.
    QMetaObject::invokeMethod(
        FHost.data(),
        [page, Origin, Feature] {
            TPresenterMessage message;
            message.Kind = TPresenterKind::pkQuestion;
            message.Text = Translate(QStringLiteral("!!Die Seite %s möchte: %s. Erlauben?"));
            // The two %s placeholders are filled in order: the origin first, then the feature's
            // text.
            message.Text.replace(message.Text.indexOf(QLatin1String("%s")), 2, Origin.toDisplayString());
            message.Text.replace(message.Text.indexOf(QLatin1String("%s")), 2, PermissionText(Feature));
            message.DefaultAnswer = TPresenterAnswer::No;
            const bool allowed = CurrentPresenter().Present(message) == TPresenterAnswer::Yes;
            if (page)
                page->setFeaturePermission(Origin, Feature,
                                           allowed ? PermissionGrantedByUser : PermissionDeniedByUser);
        },
        Qt::QueuedConnection);
}

// Returns whether the dialog was accepted. A host handler that sets handled decides through
// Args.Accepted(). Otherwise an alert is only shown and counts as accepted, and confirm and prompt
// become an OK/Cancel question defaulting to OK.
bool TEdgePage::ScriptDialog(TScriptDialogOpeningEventArgs& Args) {
    if (!FHost)
        return false;
    bool handled = false;
    emit ScriptDialogOpening(Args, handled);
    if (handled)
        return Args.Accepted();
    // The default dialogs go through the presenter, so an unattended run answers them and never hangs.
    TPresenterMessage message;
    message.Text = Args.Message;
    message.Title = Args.Uri;
    if (Args.Kind == TScriptDialogKind::Alert) {
        message.Kind = TPresenterKind::pkInformation;
        CurrentPresenter().Present(message);
        return true;
    }
    message.Kind = TPresenterKind::pkQuestion;
    message.Buttons = {{TPresenterAnswer::Ok, Translate(QStringLiteral("!!OK")), true},
                       {TPresenterAnswer::Cancel, Translate(QStringLiteral("!!Abbrechen")), true}};
    message.DefaultAnswer = TPresenterAnswer::Ok;
    return CurrentPresenter().Present(message) == TPresenterAnswer::Ok;
}

void TEdgePage::javaScriptAlert(const QUrl& SecurityOrigin, const QString& Message) {
    TScriptDialogOpeningEventArgs args;
    args.Uri = SecurityOrigin.toString();
    args.Kind = TScriptDialogKind::Alert;
    args.Message = Message;
    ScriptDialog(args);
}

bool TEdgePage::javaScriptConfirm(const QUrl& SecurityOrigin, const QString& Message) {
    TScriptDialogOpeningEventArgs args;
    args.Uri = SecurityOrigin.toString();
    args.Kind = TScriptDialogKind::Confirm;
    args.Message = Message;
    return ScriptDialog(args);
}

bool TEdgePage::javaScriptPrompt(const QUrl& SecurityOrigin, const QString& Message, const QString& DefaultValue,
                                 QString* Result) {
    TScriptDialogOpeningEventArgs args;
    args.Uri = SecurityOrigin.toString();
    args.Kind = TScriptDialogKind::Prompt;
    args.Message = Message;
    args.DefaultText = DefaultValue;
    // Preset to the default, so a prompt answered through the presenter, which cannot edit the
    // text, returns DefaultValue when accepted.
    args.ResultText = DefaultValue;
    const bool accepted = ScriptDialog(args);
    if (accepted && Result)
        *Result = args.ResultText;
    return accepted;
}

void TEdgePage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel Level, const QString& Message, int LineNumber,
                                         const QString& SourceID) {
    // Only a non-popup page with a host decodes the bridge messages. In popups they pass on to the
    // engine's default handling like any other console line.
    if (FHost && !FIsPopup && Message.startsWith(FrameLoadedPrefix)) {
        // Everything after the prefix is the script's flag: "1" gives true, anything else false.
        emit FrameLoaded(Message.mid(FrameLoadedPrefix.size()) == QLatin1String("1"));
        return;
    }
    if (FHost && !FIsPopup && Message.startsWith(WebMessagePrefix)) {
        emit WebMessagePosted(Message.mid(WebMessagePrefix.size()));
        return;
    }
    QWebEnginePage::javaScriptConsoleMessage(Level, Message, LineNumber, SourceID);
}

TEdgeRequestInterceptor::TEdgeRequestInterceptor(QObject* AOwner) : QWebEngineUrlRequestInterceptor(AOwner) {}

void TEdgeRequestInterceptor::AddFilter(const QString& Pattern, int ResourceContext) {
    // Duplicates are allowed; RemoveFilter then removes every equal entry at once.
    FResourceFilters.push_back({Pattern, ResourceContext});
}

bool TEdgeRequestInterceptor::RemoveFilter(const QString& Pattern, int ResourceContext) {
    // Both the pattern and the context must match. Returns true when at least one filter was
    // removed.
    return std::erase_if(FResourceFilters, [&](const TResourceFilter& Filter) {
               return Filter.Pattern == Pattern && Filter.ResourceContext == ResourceContext;
           }) > 0;
}

bool TEdgeRequestInterceptor::FilterMatches(const QUrl& Url, int ResourceContext) const {
    const QString text = Url.toString();
    for (const TResourceFilter& filter : FResourceFilters) {
        if (filter.ResourceContext != TWebResourceContext::All && filter.ResourceContext != ResourceContext)
            continue;
        const QRegularExpression pattern(QRegularExpression::anchoredPattern(
            QRegularExpression::escape(filter.Pattern).replace(QLatin1String("\\*"), QLatin1String(".*"))));
        if (pattern.match(text).hasMatch())
            return true;
    }
    return false;
}

void TEdgeRequestInterceptor::interceptRequest(QWebEngineUrlRequestInfo& Info) {
    // Without a callback, requests pass untouched and the filters are not even checked.
    if (!FOnRequest)
        return;
    const int context = ResourceContextOf(Info.resourceType());
    if (!FilterMatches(Info.requestUrl(), context))
        return;
    TWebResourceRequestedEventArgs args;
    args.Uri = Info.requestUrl().toString();
    args.Method = QString::fromLatin1(Info.requestMethod());
    args.ResourceContext = context;
    FOnRequest(args);
    // The callback's headers are applied first. Blocking then wins over a redirect, and an invalid
    // RedirectUri means no redirect.
    for (auto it = args.RequestHeaders.cbegin(); it != args.RequestHeaders.cend(); ++it)
        Info.setHttpHeader(it.key(), it.value());
    if (args.Block)
        Info.block(true);
    else if (args.RedirectUri.isValid())
        Info.redirect(args.RedirectUri);
}
