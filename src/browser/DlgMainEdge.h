// DlgMainEdge.h: TOfflineViewerEdge, the main window. Over the host window base it shows the
// catalogue's web application in one browser control filling the window under a title band with back
// and forward buttons, maps F5 and Alt+Left/Right to the browser's history, opens links that leave
// the local application in the user's default browser and writes one log line for every browser
// event. GUI thread only.
#pragma once
#include <QFuture>
#include <QPointer>

#include "browser/KVT.EdgeBrowser.h"
#include "host/Jetty.Starter.Classes.h"
#include "splash/BImageModule.h"

class QToolButton;

class TOfflineViewerEdge : public TJettyStarterFormBase {
    Q_OBJECT
public:
    // ReadyTimeLimit and ParamStr as for the host window base (tests shorten the one, give the other).
    explicit TOfflineViewerEdge(QWidget* AOwner = nullptr, int ReadyTimeLimit = DefaultReadyTimeLimit,
                                const QStringList& ParamStr = {});
    ~TOfflineViewerEdge() override;

    bool DoNavigate() override;
    void NavigateBrowser() override;
    QString GetBrowserWindowHandle() override;

    // The browser engine's check, run beside the start: the browser is created only once it has passed.
    // Without one (tests), the engine counts as checked.
    void SetEngineCheck(QFuture<bool> Check) { FEngineCheck = std::move(Check); }

    virtual void UpdateHistoryButtons();
    TKEdgeBrowser* EdgeBrowser() const { return FEdgeBrowser; }
    QToolButton* HistoryButton(int Index) const;

private:
    void FormCreate();
    void CreateBrowser(bool ReinitializeWebView);
    // The engine's check has answered: the browser is made ready, or the start ends.
    void EngineChecked(bool Passed);
    void ConnectBrowserEvents();
    // Index 0 = back, 1 = forward.
    void DrawHistoryButton(QToolButton& Button, int Index);
    void HistoryBackClick();
    void HistoryForwardClick();
    void InstallKeys();
    void RefreshKey();
    void HistoryKey(bool Forward);
    void OpenExternalLink(TNewWindowRequestedEventArgs& Args);
    void LogBrowserEvent(const QString& Label, const QString& Text);
    // The start page's first top-level navigation has completed.
    void StartPageCompleted(TCustomEdgeBrowser* Sender, bool IsSuccess, int WebErrorStatus);

    QWidget* TitleBarPanel = nullptr;       // child
    QToolButton* FForwardButton = nullptr;  // child of the title band; custom button 0
    QToolButton* FBackButton = nullptr;     // child of the title band; custom button 1
    TPngImageList Imagelist;
    QPointer<TKEdgeBrowser> FEdgeBrowser;   // child; null until CreateBrowser
    bool FIsRedirected = false;
    QString FNavigationUri;            // URI of the last top-level navigation start
    bool FStartPageCompleted = false;  // the first top-level navigation has completed
    QFuture<bool> FEngineCheck;
};
