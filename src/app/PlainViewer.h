// PlainViewer.h: the launcher's main window until the real browser window takes over: the host with
// a plain browser view filling it, navigated to the start URL once the Java server answers, and the
// logging object the host writes through. GUI thread only; raises nothing.
#pragma once
#include "host/Jetty.Starter.Classes.h"
#include "host/Jetty.Starter.Intf.h"
#include "logging/BLBaseClasses.h"

class QWebEngineView;

// Writes the host's entries under the window's class name to the process-wide log and, so that a
// run without a log file can still be followed, as "RQCatalog: " lines to standard error.
class TPlainViewerLog : public TBLBaseLoggingObject, public IJettyStartController {
public:
    TBLBaseLoggingObject& GetLogger() override { return *this; }
    const std::type_info& GetLogOwner() const override;
    void LogWarning(const QString& ProcName, const QString& MessageStr) override;
    void LogWorkflow(const QString& ProcName, const QString& MessageStr) override;
    void LogError(const QString& ProcName, const QString& MessageStr, bool WithStacktrace) override;

private:
    void Echo(const QString& ProcName, const QString& MessageStr);
};

class TPlainViewer : public TJettyStarterFormBase {
    Q_OBJECT
public:
    TPlainViewer(QWidget* AOwner, int ReadyTimeLimit, const QStringList& ParamStr);

    bool DoNavigate() override;
    void NavigateBrowser() override;
    QString GetBrowserWindowHandle() override;

private:
    void OnTitleChanged(const QString& Title);

    QWebEngineView* FBrowser = nullptr;  // child widget, made by the first navigation
};
