// The browser host control on the real engine, rendering offscreen: creation, the event order of a
// navigation, what the control builds where the engine does nothing by itself, and its safety rules.
// Pages come from a tiny HTTP server inside the test.
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintPreviewDialog>
#include <QProcess>
#include <QShortcut>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <tuple>

#include "FindHighlight.h"
#include "TestSupport.h"
#include "browser/KVT.EdgeBrowser.h"
#include "platform/ProcessHandle.h"

namespace {

using namespace std::chrono_literals;

// Everything that waits for the engine to start, load, paint or answer uses this limit instead of
// WaitFor's 10-second default.
constexpr auto EngineWait = 30s;

// The text is wrapped in a one-element JSON array, serialised compactly and stripped of its
// brackets, leaving a quoted and escaped JavaScript string literal: a"b becomes ["a\"b"], then
// "a\"b".
QString JsonQuote(const QString& Text) {
    const QByteArray array = QJsonDocument(QJsonArray{Text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// A one-page PDF whose document title is Title; the engine's viewer shows that title.
QByteArray PdfDocument(const QString& Title) {
    // The buffer must be open before the writer uses it as its device.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // Writer and painter live in this block: their destruction ends the painting and completes
        // the PDF before the buffer's data is read below.
        QPdfWriter writer(&buffer);
        writer.setTitle(Title);
        QPainter painter(&writer);
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 24));
        painter.drawText(QPoint(300, 600), Title);
    }
    return buffer.data();
}

// Answers GET requests from a fixed table of paths; unknown paths get 404.
class TPageServer : public QObject {
public:
    // A page table entry; an entry given only a body is served as UTF-8 HTML with status 200.
    struct TPage {
        QByteArray Body;
        QByteArray Headers = "Content-Type: text/html; charset=utf-8\r\n";
        int Status = 200;
    };

    // listen without a port takes any free loopback port, so Url asks the server for the port it
    // got. Each accepted socket answers on readyRead and deletes itself after the client
    // disconnects.
    TPageServer() {
        FServer.listen(QHostAddress::LocalHost);
        connect(&FServer, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = FServer.nextPendingConnection()) {
                // The socket is the connection's context object, so the connection goes away with
                // the socket.
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Answer(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    void Add(const QByteArray& Path, const TPage& Page) { FPages[Path] = Page; }
    void Add(const QByteArray& Path, const QByteArray& Html) { FPages[Path] = TPage{Html}; }
    // The value of Header in the first request for Path; null when there was none.
    QByteArray HeaderOf(const QByteArray& Path, const QByteArray& Header) const {
        for (const QByteArray& request : FReceived) {
            const QList<QByteArray> lines = request.split('\n');
            if (lines.value(0).split(' ').value(1) != Path)
                continue;
            for (const QByteArray& line : lines)
                if (line.toLower().startsWith(Header.toLower() + ':'))
                    return line.mid(Header.size() + 1).trimmed();
            // The request was found but lacks the header: an empty but non-null array, so callers
            // can tell it apart from the null returned when no request for Path arrived.
            return QByteArray("");
        }
        return {};
    }
    QString Url(const QString& Path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(FServer.serverPort()).arg(Path);
    }

private:
    // Data is collected per socket until the blank line that ends the headers; no request body is
    // read, which suits the GETs this server handles. Only a complete request is recorded and
    // answered.
    void Answer(QTcpSocket* Socket) {
        QByteArray& request = FRequests[Socket];
        request += Socket->readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        const QByteArray path = request.split(' ').value(1);
        FReceived.append(request);
        FRequests.remove(Socket);
        const auto it = FPages.constFind(path);
        // An unknown path gets a 404 page titled "Missing".
        const TPage page =
            it != FPages.cend() ? *it : TPage{"<title>Missing</title>", "Content-Type: text/html\r\n", 404};
        // Every answer carries a Content-Length and Connection: close, and the socket is closed
        // after writing, so each connection serves exactly one request; "X" is the reason phrase.
        QByteArray answer = "HTTP/1.1 " + QByteArray::number(page.Status) + " X\r\n" + page.Headers +
                            "Content-Length: " + QByteArray::number(page.Body.size()) +
                            "\r\nConnection: close\r\n\r\n" + page.Body;
        Socket->write(answer);
        Socket->disconnectFromHost();
    }

    QTcpServer FServer;
    QHash<QByteArray, TPage> FPages;
    // Partial requests per socket, removed once a request is complete.
    QHash<QTcpSocket*, QByteArray> FRequests;
    QList<QByteArray> FReceived;  // every complete request, in order
};

// Each test gets its own temporary environment, page server and owner window, with the browser
// filling the owner and no view created yet.
class TCustomEdgeBrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        FServer.Add("/plain.html",
                    "<html><head><title>Plain Page</title></head><body><h1>Plain</h1>"
                    "<p>A page served to the browser control.</p></body></html>");
        FServer.Add("/second.html", "<title>Second Page</title><p>second</p>");
        FServer.Add("/opener.html", "<title>Opener</title><a id=l target=_blank href=/plain.html>new</a>");
        FServer.Add("/download.bin", TPageServer::TPage{QByteArray("0123456789", 10),
                                                        "Content-Type: application/octet-stream\r\n"
                                                        "Content-Disposition: attachment; filename=\"parts.bin\"\r\n"});
        FServer.Add("/manual.pdf",
                    TPageServer::TPage{PdfDocument(QStringLiteral("Parts Manual")), "Content-Type: application/pdf\r\n"});
        FServer.Add("/sheet.pdf", TPageServer::TPage{PdfDocument(QStringLiteral("Data Sheet")),
                                                     "Content-Type: application/pdf\r\n"
                                                     "Content-Disposition: attachment; filename=\"sheet.pdf\"\r\n"});
        FServer.Add("/frames.html", "<title>Frames</title><iframe src=/second.html></iframe>");
        FServer.Add("/cookie.html", TPageServer::TPage{"<title>Cookie</title>",
                                                       "Content-Type: text/html\r\nSet-Cookie: lang=de; Path=/\r\n"});
        FServer.Add("/image.html", "<title>Image</title><img id=p src=/part.png onerror=\"document.title='blocked'\">");
        FServer.Add("/keys.html",
                    "<title>Keys</title><input id=i autofocus><script>window.keys=[];"
                    "document.addEventListener('keydown',e=>window.keys.push(e.key));</script>");
        // With zero layout margins the browser gets the owner's full 800 by 600 client area, which
        // SizeRatioScalesTheView relies on.
        FOwner.resize(800, 600);
        auto* layout = new QVBoxLayout(&FOwner);
        layout->setContentsMargins(0, 0, 0, 0);
        FBrowser = new TKEdgeBrowser(&FOwner);
        layout->addWidget(FBrowser);
        // Downloads land below the temporary environment, never in the real home folder.
        FBrowser->SetDownloadFolder(FEnvironment.FilePath(QStringLiteral("downloads")));
        // Counts completions and keeps the last result, so tests can check that creation completes
        // exactly once.
        FBrowser->SetOnCreateWebViewCompleted([this](TCustomEdgeBrowser*, HRESULT Result) {
            ++FCompletions;
            FCreationResult = Result;
        });
        FOwner.show();
    }

    // Creates the view and shows Path; true when the page finished loading.
    bool ShowPage(const QString& Path) {
        // The view is created only when missing, so table rows that close it get a new one while
        // other rows reuse the current view.
        if (!FBrowser->WebViewCreated()) {
            FBrowser->CreateWebView();
            if (!WaitFor([&] { return FBrowser->WebViewCreated(); }, EngineWait))
                return false;
        }
        return Load(Path);
    }

    // The slot is connected before Navigate so a fast finish is not missed, and disconnected
    // afterwards because it writes to the local done, which is gone once Load returns. The lambda
    // ignores loadFinished's ok flag, so a failed load also counts as finished.
    bool Load(const QString& Path) {
        bool done = false;
        auto* page = FBrowser->DefaultInterface();
        const auto connection = QObject::connect(page, &QWebEnginePage::loadFinished, page, [&] { done = true; });
        FBrowser->Navigate(FServer.Url(Path));
        const bool finished = WaitFor([&] { return done; }, EngineWait);
        QObject::disconnect(connection);
        return finished;
    }

    // The handler captures locals by reference, so it is removed again before returning. The
    // result is the JSON text the engine reports, or empty when nothing came within EngineWait,
    // which the EXPECT records as a failure.
    QString RunScript(const QString& Script) {
        QString result;
        bool done = false;
        FBrowser->SetOnExecuteScript([&](TCustomEdgeBrowser*, HRESULT, const QString& Json) {
            result = Json;
            done = true;
        });
        FBrowser->ExecuteScript(Script);
        EXPECT_TRUE(WaitFor([&] { return done; }, EngineWait)) << Script.toStdString();
        FBrowser->SetOnExecuteScript({});
        return result;
    }

    // The print preview once it is shown; null when none came.
    QPrintPreviewDialog* ShownPrintPreview() {
        QPrintPreviewDialog* preview = nullptr;
        WaitFor(
            [&] {
                preview = FBrowser->findChild<QPrintPreviewDialog*>(QStringLiteral("PrintUI"));
                return preview != nullptr && preview->isVisible();
            },
            EngineWait);
        return preview != nullptr && preview->isVisible() ? preview : nullptr;
    }

    // Gives the page the keyboard focus; its focus widget, which gets the keys, or null.
    QWidget* FocusPage() {
        FOwner.activateWindow();
        FBrowser->SetFocus();
        QWidget* proxy = FBrowser->ControllerInterface()->focusProxy();
        return proxy != nullptr && WaitFor([&] { return proxy->hasFocus(); }) ? proxy : nullptr;
    }

    // Popup windows are top-level widgets, not children of the browser, so they are found through
    // the application by their object name; hidden ones do not count.
    static QList<QWidget*> Popups() {
        QList<QWidget*> popups;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->objectName() == QLatin1String("EdgePopup") && widget->isVisible())
                popups.append(widget);
        return popups;
    }

    // Members are destroyed in reverse order: the owner and its browser go first, then the server,
    // and the environment is restored last.
    TTempEnvironment FEnvironment;
    TPageServer FServer;
    QWidget FOwner;
    // Owned by FOwner through the parent relation.
    TKEdgeBrowser* FBrowser = nullptr;  // child of FOwner
    int FCompletions = 0;
    // Nothing reported yet until the completion handler writes here.
    HRESULT FCreationResult = -1;
};

// A second CreateWebView during creation starts no second cycle; the completion arrives only from
// the event loop, exactly once, and CloseWebView returns the control to None with an empty
// location.
TEST_F(TCustomEdgeBrowserTest, CreationCompletesLaterAndOnlyOnce) {
    EXPECT_EQ(FBrowser->BrowserControlState(), TBrowserControlState::None);
    FBrowser->CreateWebView();
    FBrowser->CreateWebView();  // while creating: no second cycle
    EXPECT_EQ(FBrowser->BrowserControlState(), TBrowserControlState::Creating);
    EXPECT_EQ(FCompletions, 0) << "completion must come from the event loop, not from the call";
    ASSERT_TRUE(WaitFor([&] { return FCompletions > 0; }, EngineWait));
    // Watching 300 ms after the first completion catches a late duplicate.
    EXPECT_TRUE(HoldsThroughout([&] { return FCompletions == 1; }, 300ms, "a single completion"));
    EXPECT_EQ(FCreationResult, TEdgeHResult::S_OK);
    EXPECT_EQ(FBrowser->BrowserControlState(), TBrowserControlState::Created);
    EXPECT_TRUE(FBrowser->WebViewCreated());
    EXPECT_FALSE(FBrowser->BrowserVersionInfo().isEmpty());

    FBrowser->CloseWebView();
    EXPECT_EQ(FBrowser->BrowserControlState(), TBrowserControlState::None);
    EXPECT_FALSE(FBrowser->WebViewCreated());
    EXPECT_EQ(FBrowser->LocationURL(), QString());
}

// Navigate before creation returns false yet starts creation and remembers the URI, which is shown
// once the view exists.
TEST_F(TCustomEdgeBrowserTest, NavigateBeforeCreationShowsTheUriOnceCreated) {
    EXPECT_FALSE(FBrowser->Navigate(FServer.Url(QStringLiteral("/plain.html"))));
    EXPECT_EQ(FBrowser->BrowserControlState(), TBrowserControlState::Creating);
    ASSERT_TRUE(WaitFor([&] { return FBrowser->DocumentTitle() == QLatin1String("Plain Page"); }, EngineWait));
    EXPECT_EQ(FBrowser->LocationURL(), FServer.Url(QStringLiteral("/plain.html")));

    // A new creation cycle shows the same page again, without passing through None.
    bool sawNone = false;
    // Replaces the fixture's handler so that every completion of the new cycle can check the state
    // it sees.
    FBrowser->SetOnCreateWebViewCompleted([&](TCustomEdgeBrowser* Sender, HRESULT) {
        ++FCompletions;
        sawNone = sawNone || Sender->BrowserControlState() == TBrowserControlState::None;
    });
    // The ratio is changed first so that its reset to 1.0 by the new creation cycle is observable.
    FBrowser->SetSizeRatio(0.5);
    FBrowser->ReinitializeWebView();
    EXPECT_NE(FBrowser->BrowserControlState(), TBrowserControlState::None);
    ASSERT_TRUE(WaitFor([&] { return FBrowser->DocumentTitle() == QLatin1String("Plain Page"); }, EngineWait));
    EXPECT_FALSE(sawNone);
    EXPECT_DOUBLE_EQ(FBrowser->SizeRatio(), 1.0) << "every creation starts at the full client area";
}

// Whitespace alone still starts creation but is not kept as a URI, so the new view stays without a
// location for the whole 300 ms.
TEST_F(TCustomEdgeBrowserTest, BlankUriBeforeCreationIsNotRemembered) {
    EXPECT_FALSE(FBrowser->Navigate(QStringLiteral("   ")));
    ASSERT_TRUE(WaitFor([&] { return FBrowser->WebViewCreated(); }, EngineWait));
    EXPECT_TRUE(HoldsThroughout([&] { return FBrowser->LocationURL().isEmpty(); }, 300ms, "no location"));
}

// Each row prepares a fresh control, starts creation and expects the row's code in the completion
// event and in LastErrorCode, with the control left in Failed.
TEST_F(TCustomEdgeBrowserTest, CreationFailuresReportTheirCode) {
    struct Row {
        const char* Name;
        std::function<void(TCustomEdgeBrowser*)> Prepare;
        HRESULT Expected;
    };
    const QString emptyRuntime = FEnvironment.FilePath(QStringLiteral("EmptyRuntime"));
    QDir().mkpath(emptyRuntime);
    const Row rows[] = {
        {"runtime folder without the engine's helper program",
         [&](TCustomEdgeBrowser* B) { B->SetBrowserExecutableFolder(emptyRuntime); }, TEdgeHResult::E_FILENOTFOUND},
        {"engine older than the compatible version",
         [](TCustomEdgeBrowser* B) { B->SetTargetCompatibleBrowserVersion(QStringLiteral("999.0.0.0")); },
         TEdgeHResult::E_FILENOTFOUND},
        {"remote-debugging port asked for",
         [](TCustomEdgeBrowser* B) {
             B->SetAdditionalBrowserArguments(QStringLiteral("--remote-debugging-port=9222"));
         },
         TEdgeHResult::E_ACCESSDENIED},
        {"user-data folder that cannot be made",
         [&](TCustomEdgeBrowser* B) {
             // A plain file named "file" makes "file/data" impossible to create as a folder.
             WriteBytes(FEnvironment.FilePath(QStringLiteral("file")), "x");
             B->SetUserDataFolder(FEnvironment.FilePath(QStringLiteral("file/data")));
         },
         TEdgeHResult::E_PATHNOTFOUND},
    };
    // The per-row browser lives on the stack as a child of FOwner and is destroyed at the end of
    // each iteration.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        TKEdgeBrowser browser(&FOwner);
        // Stays 0 until the completion event arrives, which is what the wait below watches.
        HRESULT reported = 0;
        browser.SetOnCreateWebViewCompleted([&](TCustomEdgeBrowser*, HRESULT Result) { reported = Result; });
        row.Prepare(&browser);
        browser.CreateWebView();
        ASSERT_TRUE(WaitFor([&] { return reported != 0; }, EngineWait));
        EXPECT_EQ(reported, row.Expected);
        EXPECT_EQ(browser.LastErrorCode(), row.Expected);
        EXPECT_EQ(browser.BrowserControlState(), TBrowserControlState::Failed);
        // After a failure only a re-initialisation starts again.
        EXPECT_FALSE(browser.Navigate(FServer.Url(QStringLiteral("/plain.html"))));
        EXPECT_EQ(browser.BrowserControlState(), TBrowserControlState::Failed);
    }
}

// Records every event of one navigation from the plain page to the second page and compares the
// full sequence; the NavigationStarting id must reappear in ContentLoading.
TEST_F(TCustomEdgeBrowserTest, NavigationEventsComeInTheOrderOfTheWindowsRuntime) {
    ASSERT_TRUE(ShowPage(QStringLiteral("/plain.html")));
    QStringList events;
    quint64 startingId = 0;
    quint64 loadingId = 0;
    // Handlers are set only after the first page has loaded, so the list holds the second
    // navigation alone.
    FBrowser->SetOnNavigationStarting([&](TCustomEdgeBrowser*, TNavigationStartingEventArgs& Args) {
        events << QStringLiteral("Starting");
        startingId = Args.NavigationId;
    });
    FBrowser->SetOnSourceChanged([&](TCustomEdgeBrowser*, bool IsNew) {
        events << (IsNew ? QStringLiteral("SourceChanged(new)") : QStringLiteral("SourceChanged(same)"));
    });
    FBrowser->SetOnContentLoading([&](TCustomEdgeBrowser*, bool, quint64 Id) {
        events << QStringLiteral("ContentLoading");
        loadingId = Id;
    });
    FBrowser->SetOnHistoryChanged([&](TCustomEdgeBrowser*) { events << QStringLiteral("HistoryChanged"); });
    // Only the second page's title counts, so title changes of the earlier page cannot enter the
    // list.
    FBrowser->SetOnDocumentTitleChanged([&](TCustomEdgeBrowser*, const QString& Title) {
        if (Title == QLatin1String("Second Page"))
            events << QStringLiteral("Title");
    });
    FBrowser->SetOnNavigationCompleted([&](TCustomEdgeBrowser*, bool Success, int) {
        events << (Success ? QStringLiteral("Completed(ok)") : QStringLiteral("Completed(failed)"));
    });
    ASSERT_TRUE(Load(QStringLiteral("/second.html")));
    // Load returns at the engine's loadFinished, and NavigationCompleted may follow later, hence
    // this extra wait before comparing.
    ASSERT_TRUE(WaitFor([&] { return events.contains(QStringLiteral("Completed(ok)")); }, EngineWait));
    EXPECT_EQ(events, QStringList({"Starting", "SourceChanged(new)", "ContentLoading", "HistoryChanged", "Title",
                                   "Completed(ok)"}));
    EXPECT_NE(startingId, 0u);
    EXPECT_EQ(loadingId, startingId);

    // A fragment move keeps the document.
    events.clear();
    // A hash change stays in the same document: only SourceChanged with IsNew false and
    // HistoryChanged are expected, with no Starting or Completed.
    RunScript(QStringLiteral("location.hash='#part'"));
    ASSERT_TRUE(WaitFor([&] { return events.size() >= 2; }, EngineWait));
    EXPECT_EQ(events, QStringList({"SourceChanged(same)", "HistoryChanged"}));
}

// The handler cancels only the second page, so the plain page stays. Navigate still returns true,
// because the cancel comes later from the event, and completion reports failure with
// OperationCanceled.
TEST_F(TCustomEdgeBrowserTest, CancelInNavigationStartingStopsTheNavigation) {
    ASSERT_TRUE(ShowPage(QStringLiteral("/plain.html")));
    bool completed = false;
    bool success = true;
    int status = -1;
    FBrowser->SetOnNavigationStarting([](TCustomEdgeBrowser*, TNavigationStartingEventArgs& Args) {
        Args.Cancel = Args.Uri.endsWith(QLatin1String("/second.html"));
    });
    FBrowser->SetOnNavigationCompleted([&](TCustomEdgeBrowser*, bool IsSuccess, int WebErrorStatus) {
        completed = true;
        success = IsSuccess;
        status = WebErrorStatus;
    });
    EXPECT_TRUE(FBrowser->Navigate(FServer.Url(QStringLiteral("/second.html"))));
    ASSERT_TRUE(WaitFor([&] { return completed; }, EngineWait));
    EXPECT_FALSE(success);
    EXPECT_EQ(status, TWebErrorStatus::OperationCanceled);
    EXPECT_EQ(FBrowser->DocumentTitle(), QStringLiteral("Plain Page"));
    EXPECT_EQ(FBrowser->LocationURL(), FServer.Url(QStringLiteral("/plain.html")));
}

// Each row first reloads the plain page, so a title change shows that the row's URI was shown;
// refused rows must make Navigate return false with E_ACCESSDENIED.
TEST_F(TCustomEdgeBrowserTest, SchemesOtherThanWebAndDataAreRefused) {
    ASSERT_TRUE(ShowPage(QStringLiteral("/plain.html")));
    WriteBytes(FEnvironment.FilePath(QStringLiteral("local.html")), "<title>Local File</title>");
    struct Row {
        const char* Name;
        QString Uri;
        bool Shown;
    };
    const Row rows[] = {
        {"local file", QUrl::fromLocalFile(FEnvironment.FilePath(QStringLiteral("local.html"))).toString(), false},
        {"engine page", QStringLiteral("chrome://version"), false},
        {"view source", QStringLiteral("view-source:") + FServer.Url(QStringLiteral("/second.html")), false},
        {"data", QStringLiteral("data:text/html,<title>Data Page</title>"), true},
        {"http", FServer.Url(QStringLiteral("/second.html")), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        ASSERT_TRUE(Load(QStringLiteral("/plain.html")));
        EXPECT_EQ(FBrowser->Navigate(row.Uri), row.Shown);
        if (row.Shown) {
            EXPECT_TRUE(WaitFor([&] { return FBrowser->DocumentTitle() != QLatin1String("Plain Page"); }, EngineWait));
            continue;
        }
        EXPECT_EQ(FBrowser->LastErrorCode(), TEdgeHResult::E_ACCESSDENIED);
        // The page itself may not go there either; nothing is asked for these schemes.
        TRecordingPresenter presenter;
        bool started = false;
        FBrowser->SetOnNavigationStarting([&](TCustomEdgeBrowser*, TNavigationStartingEventArgs&) { started = true; });
        // JsonQuote turns the URI into a JavaScript string literal, so the script sets
        // location.href exactly to the row's URI.
        RunScript(QStringLiteral("location.href=%1").arg(JsonQuote(row.Uri)));
        EXPECT_TRUE(HoldsThroughout(
            [&] { return !started && FBrowser->DocumentTitle() == QLatin1String("Plain Page"); }, 500ms,
            "no navigation away from the plain page"));
        // The handler captures the row's local started, so it is removed before that variable goes
        // out of scope.
        FBrowser->SetOnNavigationStarting({});
        EXPECT_TRUE(presenter.Messages().empty());
    }
}

// A scheme the control does not handle leads to a question naming the URI with No as the default;
// the scripted No keeps the plain page.
TEST_F(TCustomEdgeBrowserTest, UnknownSchemeLinksLeaveOnlyWhenTheUserAgrees) {
    ASSERT_TRUE(ShowPage(QStringLiteral("/plain.html")));
    TRecordingPresenter presenter;
    presenter.ScriptAnswer(TPresenterAnswer::No);
    RunScript(QStringLiteral("location.href='mailto:parts@example.invalid'"));
    ASSERT_TRUE(WaitFor([&] { return !presenter.Messages().empty(); }, EngineWait));
    EXPECT_TRUE(presenter.Messages().front().Text.contains(QLatin1String("mailto:parts@example.invalid")));
    EXPECT_EQ(presenter.Messages().front().DefaultAnswer, TPresenterAnswer::No);
    EXPECT_EQ(FBrowser->DocumentTitle(), QStringLiteral("Plain Page"));
}

// Per row, window.open must report the requested URI; a handler that sets Handled keeps the engine
// from opening a popup for 500 ms, otherwise one popup showing the plain page appears.
TEST_F(TCustomEdgeBrowserTest, NewWindowRequests) {
    struct Row {
        const char* Name;
        bool Handled;
        bool PopupExpected;
    };
    const Row rows[] = {
        {"left to the engine: a popup window shows it", false, true},
        {"handled by the host: nothing opens", true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        ASSERT_TRUE(ShowPage(QStringLiteral("/opener.html")));
        QString requested;
        FBrowser->SetOnNewWindowRequested([&](TCustomEdgeBrowser*, TNewWindowRequestedEventArgs& Args) {
            requested = Args.Uri;
            Args.Handled = row.Handled;
        });
        // Ending with 0 makes the script's value a number instead of the opened window.
        RunScript(QStringLiteral("window.open('/plain.html','_blank'); 0"));
        ASSERT_TRUE(WaitFor([&] { return !requested.isEmpty(); }, EngineWait));
        EXPECT_EQ(requested, FServer.Url(QStringLiteral("/plain.html")));
        if (row.PopupExpected) {
            ASSERT_TRUE(WaitFor([&] { return Popups().size() == 1 && Popups().front()->windowTitle() == "Plain Page"; },
                                EngineWait));
        } else {
            EXPECT_TRUE(HoldsThroughout([] { return Popups().isEmpty(); }, 500ms, "no popup"));
        }
        // Closing the view also makes the next row's ShowPage create a new one.
        FBrowser->CloseWebView();  // closes the popups with the view
        EXPECT_TRUE(WaitFor([&] { return Popups().isEmpty(); }));
    }
}

// Each script's value comes back as JSON text; undefined is reported as null.
TEST_F(TCustomEdgeBrowserTest, ScriptResultsArriveAsJson) {
    ASSERT_TRUE(ShowPage(QStringLiteral("/plain.html")));
    struct Row {
        const char* Name;
        QString Script;
        QString Json;
    };
    const Row rows[] = {
        {"number", "1+1", "2"},
        {"string", "'ab' + 'c'", "\"abc\""},
        {"object", "({a: 1, b: [true]})", "{\"a\":1,\"b\":[true]}"},
        {"undefined", "undefined", "null"},
        {"document", "document.title", "\"Plain Page\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(RunScript(row.Script), row.Json);
    }
}

// The file name comes from the Content-Disposition header of /download.bin. The notice must
// mention the saved path and stay visible.
TEST_F(TCustomEdgeBrowserTest, DownloadsAreSavedWithANotice) {
    ASSERT_TRUE(ShowPage(QStringLiteral("/plain.html")));
    QString starting;
    FBrowser->SetOnDownloadStarting(
        [&](TCustomEdgeBrowser*, TDownloadStartingEventArgs& Args) { starting = Args.Uri; });
    const QString saved = QDir(FBrowser->DownloadFolder()).filePath(QStringLiteral("parts.bin"));
    FBrowser->Navigate(FServer.Url(QStringLiteral("/download.bin")));
    ASSERT_TRUE(
        WaitFor([&] { return FBrowser->DownloadNoticeText().contains(QLatin1String("gespeichert")); }, EngineWait))
        << FBrowser->DownloadNoticeText().toStdString();
    EXPECT_EQ(starting, FServer.Url(QStringLiteral("/download.bin")));
    EXPECT_EQ(ReadBytes(saved), QByteArray("0123456789"));
    EXPECT_TRUE(FBrowser->DownloadNoticeText().contains(saved));
    EXPECT_TRUE(FBrowser->findChild<QLabel*>(QStringLiteral("DownloadNotice"))->isVisible());
    QDir().mkpath(QStringLiteral(BL_SCREENSHOTS_DIR));
    FBrowser->grab().save(QStringLiteral(BL_SCREENSHOTS_DIR "/browser_download_notice.png"));

    // A second download of the same name does not overwrite the first.
    FBrowser->Navigate(FServer.Url(QStringLiteral("/download.bin")));
    const QString second = QDir(FBrowser->DownloadFolder()).filePath(QStringLiteral("parts (1).bin"));
    ASSERT_TRUE(WaitFor([&] { return FBrowser->DownloadNoticeText().contains(second); }, EngineWait));
}

// PDFs were always saved as downloads: the engine shows them only with its plug-ins switched on.
TEST_F(TCustomEdgeBrowserTest, PdfsShowInTheViewerUnlessSentAsAttachment) {
    // Inline PDFs must show in the engine's viewer, in the window or in a popup, with no download
    // for 500 ms; a PDF sent with an attachment disposition is saved as sheet.pdf instead.
    struct Row {
        const char* Name;
        QString Path;
        bool InPopup;
        QString ViewerTitle;  // empty: saved as a download instead
    };
    const Row rows[] = {
        {"PDF link in the window", "/manual.pdf", false, "Parts Manual"},
        {"PDF in a popup window", "/manual.pdf", true, "Parts Manual"},
        {"PDF sent as an attachment", "/sheet.pdf", false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        ASSERT_TRUE(ShowPage(QStringLiteral("/opener.html")));
        QString downloaded;
        FBrowser->SetOnDownloadStarting(
            [&](TCustomEdgeBrowser*, TDownloadStartingEventArgs& Args) { downloaded = Args.Uri; });
        if (row.InPopup)
            RunScript(QStringLiteral("window.open('%1','_blank'); 0").arg(row.Path));
        else
            FBrowser->Navigate(FServer.Url(row.Path));
        // The viewer shows the document's own title once it has read the file.
        const auto shownTitle = [&] {
            if (!row.InPopup)
                return FBrowser->DocumentTitle();
            return Popups().size() == 1 ? Popups().front()->windowTitle() : QString();
        };
        if (row.ViewerTitle.isEmpty()) {
            EXPECT_TRUE(Eventually([&] { return downloaded; }, FServer.Url(row.Path), EngineWait));
            EXPECT_TRUE(Eventually([&] { return QFileInfo::exists(QDir(FBrowser->DownloadFolder()).filePath("sheet.pdf")); },
                                   true, EngineWait));
        } else {
            EXPECT_TRUE(Eventually(shownTitle, row.ViewerTitle, EngineWait));
            EXPECT_TRUE(HoldsThroughout([&] { return downloaded.isEmpty(); }, 500ms, "no download"))
                << downloaded.toStdString();
            if (!row.InPopup) {
                // The viewer's dark tool bar at the top, once it has painted.
                QImage shot;
                // A pixel near the top left darker than grey 80 means the viewer's dark tool bar
                // has painted; the shot from the last poll is kept for saving.
                EXPECT_TRUE(WaitFor([&] { return qGray((shot = FBrowser->grab().toImage()).pixel(10, 10)) < 80; },
                                    EngineWait));
                QDir().mkpath(QStringLiteral(BL_SCREENSHOTS_DIR));
                shot.save(QStringLiteral(BL_SCREENSHOTS_DIR "/browser_pdf_viewer.png"));
            }
        }
        FBrowser->SetOnDownloadStarting({});
        FBrowser->CloseWebView();  // closes the popups with the view
        EXPECT_TRUE(WaitFor([&] { return Popups().isEmpty(); }));
    }
}

// A handler answer of Allow grants without asking anyone; Default leaves the decision to the user
// through the presenter. The page's requestPermission result, "granted" or "denied", becomes the
// document title.
TEST_F(TCustomEdgeBrowserTest, PermissionRequestsAreAlwaysAnswered) {
    struct Row {
        const char* Name;
        int HandlerState;     // what the handler sets
        int PresenterAnswer;  // what the user answers when asked
        QString Result;
        size_t Questions;
    };
    // In the first row the scripted No is never used, since no question is expected.
    const Row rows[] = {
        {"host allows", TPermissionState::Allow, TPresenterAnswer::No, "granted", 0},
        {"host leaves it, user allows", TPermissionState::Default, TPresenterAnswer::Yes, "granted", 1},
        {"host leaves it, user refuses", TPermissionState::Default, TPresenterAnswer::No, "denied", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        // Each row starts on a fresh view so that no earlier answer is remembered.
        FBrowser->CloseWebView();  // a fresh page remembers no earlier answer
        ASSERT_TRUE(ShowPage(QStringLiteral("/plain.html")));
        TRecordingPresenter presenter;
        presenter.ScriptAnswer(row.PresenterAnswer);
        int kind = -1;
        FBrowser->SetOnPermissionRequested([&](TCustomEdgeBrowser*, TPermissionRequestedEventArgs& Args) {
            kind = Args.PermissionKind;
            Args.State = row.HandlerState;
        });
        RunScript(QStringLiteral("Notification.requestPermission().then(r => document.title = r); 0"));
        ASSERT_TRUE(WaitFor([&] { return FBrowser->DocumentTitle() != QLatin1String("Plain Page"); }, EngineWait));
        EXPECT_EQ(FBrowser->DocumentTitle(), row.Result);
        EXPECT_EQ(kind, TPermissionKind::Notifications);
        EXPECT_EQ(presenter.Messages().size(), row.Questions);
    }
}

// Keys pressed in the page go to the focus widget the engine owns; the owner's F5, Alt+Left and
// Alt+Right shortcuts must still fire exactly once each, checked together as one tuple.
TEST_F(TCustomEdgeBrowserTest, KeysPressedInThePageReachTheOwnersShortcuts) {
    int reloads = 0;
    int backs = 0;
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), &FOwner);
    QObject::connect(f5, &QShortcut::activated, &FOwner, [&] { ++reloads; });
    auto* back = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Left), &FOwner);
    QObject::connect(back, &QShortcut::activated, &FOwner, [&] { ++backs; });
    int forwards = 0;
    auto* forward = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Right), &FOwner);
    QObject::connect(forward, &QShortcut::activated, &FOwner, [&] { ++forwards; });
    ASSERT_TRUE(ShowPage(QStringLiteral("/keys.html")));
    FOwner.activateWindow();
    FBrowser->SetFocus();
    QWidget* proxy = FBrowser->ControllerInterface()->focusProxy();
    ASSERT_NE(proxy, nullptr);
    ASSERT_TRUE(WaitFor([&] { return proxy->hasFocus(); }));
    // Keys go to the page's focus widget the way the window system delivers them.
    QTest::keyClick(proxy, Qt::Key_F5);
    QTest::keyClick(proxy, Qt::Key_Left, Qt::AltModifier);
    QTest::keyClick(proxy, Qt::Key_Right, Qt::AltModifier);
    EXPECT_TRUE(Eventually([&] { return std::tuple(reloads, backs, forwards); }, std::tuple(1, 1, 1)))
        << "reloads, backs, forwards";
}

// Ctrl+wheel as the window system delivers it to the widget under the pointer: one notch per Steps.
void CtrlWheel(QWidget* Target, int Steps) {
    // Each notch is an angle delta of 120 in y at the widget's centre, positive for up:
    // CtrlWheel(proxy, -3) sends three events of -120. sendEvent delivers synchronously.
    const QPointF at(Target->width() / 2.0, Target->height() / 2.0);
    for (int i = 0; i < qAbs(Steps); ++i) {
        QWheelEvent wheel(at, Target->mapToGlobal(at), QPoint(), QPoint(0, Steps > 0 ? 120 : -120), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(Target, &wheel);
    }
}

// Zoom by keys and Ctrl+wheel in browsers' steps, each change announced; ZoomControlEnabled off, none
// of them zooms (the engine's own Ctrl+wheel zoom included).
TEST_F(TCustomEdgeBrowserTest, ZoomKeysAndCtrlWheelChangeTheZoomFactor) {
    // From 1.0, Ctrl+Plus, Ctrl+= and Ctrl+Minus step through 1.1, 1.25, 1.1 and Ctrl+0 returns to
    // 1.0. Two wheel notches up give 1.1, 1.25; three down give 1.1, 1.0, 0.9, so the final factor
    // is 0.9.
    ASSERT_TRUE(ShowPage(QStringLiteral("/keys.html")));
    QList<double> factors;
    FBrowser->SetOnZoomFactorChanged([&](TCustomEdgeBrowser*, double Factor) { factors << Factor; });
    QWidget* proxy = FocusPage();
    ASSERT_NE(proxy, nullptr);
    const auto keys = [&] {
        QTest::keyClick(proxy, Qt::Key_Plus, Qt::ControlModifier);
        QTest::keyClick(proxy, Qt::Key_Equal, Qt::ControlModifier);
        QTest::keyClick(proxy, Qt::Key_Minus, Qt::ControlModifier);
        QTest::keyClick(proxy, Qt::Key_0, Qt::ControlModifier);
    };
    const auto wheel = [&] {
        CtrlWheel(proxy, 2);
        CtrlWheel(proxy, -3);
    };
    const struct {
        const char* Name;
        bool Enabled;
        std::function<void()> Input;
        QList<double> Factors;
        double Final;
    } rows[] = {
        {"keys", true, keys, {1.1, 1.25, 1.1, 1.0}, 1.0},
        {"Ctrl+wheel", true, wheel, {1.1, 1.25, 1.1, 1.0, 0.9}, 0.9},
        {"keys, zoom control off", false, keys, {}, 1.0},
        {"Ctrl+wheel, zoom control off", false, wheel, {}, 1.0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        // The reset comes before the list is cleared, so an announcement of the reset itself is
        // not counted for the row.
        FBrowser->SetZoomFactor(1.0);
        factors.clear();
        FBrowser->SetZoomControlEnabled(row.Enabled);
        row.Input();
        EXPECT_TRUE(Eventually([&] { return factors; }, row.Factors));
        // The page's own zoom factor is watched for 500 ms, which catches the engine zooming by
        // itself while zoom control is off.
        EXPECT_TRUE(HoldsThroughout(
            [&] { return qFuzzyCompare(FBrowser->DefaultInterface()->zoomFactor(), row.Final); }, 500ms,
            "the page keeps the zoom factor"))
            << FBrowser->DefaultInterface()->zoomFactor();
    }
}

// Ctrl+P opens the print preview, Ctrl+R reloads the page once, as in browsers.
TEST_F(TCustomEdgeBrowserTest, PrintAndReloadKeys) {
    // Ctrl+R must start exactly one navigation, watched for 300 ms; after the reload the focus
    // widget is looked up again before Ctrl+P.
    ASSERT_TRUE(ShowPage(QStringLiteral("/keys.html")));
    int starts = 0;
    FBrowser->SetOnNavigationStarting([&](TCustomEdgeBrowser*, TNavigationStartingEventArgs&) { ++starts; });
    QWidget* proxy = FocusPage();
    ASSERT_NE(proxy, nullptr);
    QTest::keyClick(proxy, Qt::Key_R, Qt::ControlModifier);
    EXPECT_TRUE(Eventually([&] { return starts; }, 1)) << "Ctrl+R reloads";
    EXPECT_TRUE(HoldsThroughout([&] { return starts == 1; }, 300ms, "one reload"));
    ASSERT_TRUE(WaitFor([&] { return !FBrowser->DefaultInterface()->isLoading(); }, EngineWait));
    proxy = FocusPage();
    ASSERT_NE(proxy, nullptr);
    QTest::keyClick(proxy, Qt::Key_P, Qt::ControlModifier);
    QPrintPreviewDialog* preview = ShownPrintPreview();
    ASSERT_NE(preview, nullptr) << "Ctrl+P shows the print preview";
    preview->close();
}

// Ctrl+F opens the find bar, typing finds, F3 / Return and Shift+F3 step through the hits with their
// count, Escape closes the bar, clears the highlight and gives the page the focus back.
TEST_F(TCustomEdgeBrowserTest, FindBarCountsAndStepsThroughTheHits) {
    // "pumpe" occurs four times regardless of case: inside "Kreiselpumpe" in the heading and once
    // in each of the three paragraphs.
    FServer.Add("/pump.html",
                "<html><head><title>Pump</title><style>body{font:16px sans-serif;margin:24px}</style></head><body>"
                "<h1>Kreiselpumpe DP200</h1><p>Die Pumpe f\xc3\xb6rdert Wasser.</p><p>Ersatzteile der Pumpe:"
                " Laufrad, Geh\xc3\xa4use, Dichtung.</p><p>Pumpe einbauen.</p></body></html>");
    ASSERT_TRUE(ShowPage(QStringLiteral("/pump.html")));
    QWidget* proxy = FocusPage();
    ASSERT_NE(proxy, nullptr);
    auto* bar = FBrowser->findChild<QWidget*>(QStringLiteral("FindBar"));
    auto* edit = FBrowser->findChild<QLineEdit*>(QStringLiteral("FindText"));
    auto* hits = FBrowser->findChild<QLabel*>(QStringLiteral("FindHits"));
    ASSERT_TRUE(bar && edit && hits);
    EXPECT_FALSE(bar->isVisible());

    QTest::keyClick(proxy, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return bar->isVisible() && edit->hasFocus(); }));
    EXPECT_EQ(edit->placeholderText(), QStringLiteral("Auf der Seite suchen"));
    QTest::keyClicks(edit, QStringLiteral("pumpe"));
    // Typing selects the first hit; F3 and Return move forward, Shift+F3 moves back: 1, 2, 3, then
    // 2 of 4.
    const struct {
        const char* Name;
        std::function<void()> Key;
        const char* Hits;
    } rows[] = {
        {"typed", [] {}, "1 von 4"},
        {"F3", [&] { QTest::keyClick(edit, Qt::Key_F3); }, "2 von 4"},
        {"Return", [&] { QTest::keyClick(edit, Qt::Key_Return); }, "3 von 4"},
        {"Shift+F3", [&] { QTest::keyClick(edit, Qt::Key_F3, Qt::ShiftModifier); }, "2 von 4"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Name);
        row.Key();
        EXPECT_TRUE(Eventually([&] { return hits->text(); }, QString::fromUtf8(row.Hits)));
    }
    const QString shot = FEnvironment.FilePath(QStringLiteral("page.png"));
    int captured = -1;
    FBrowser->SetOnCapturePreviewCompleted([&](TCustomEdgeBrowser*, HRESULT Result) { captured = Result; });
    // Captures the page to a PNG and counts highlight pixels in it; -1 when the capture did not
    // complete in time.
    const auto highlighted = [&] {
        captured = -1;
        FBrowser->CapturePreview(shot, TPreviewFormat::PNG);
        return WaitFor([&] { return captured != -1; }) ? HighlightedPixels(QImage(shot)) : -1;
    };
    EXPECT_TRUE(WaitFor([&] { return highlighted() > 0; }, EngineWait)) << "hits are highlighted";
    QDir().mkpath(QStringLiteral(BL_SCREENSHOTS_DIR));
    EXPECT_TRUE(FOwner.grab().save(QStringLiteral(BL_SCREENSHOTS_DIR "/find_bar.png")));

    // "pumpex" has no hits; Backspace returns to four hits, counting again from the first.
    QTest::keyClicks(edit, QStringLiteral("x"));
    EXPECT_TRUE(Eventually([&] { return hits->text(); }, QStringLiteral("Keine Treffer")));
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_TRUE(Eventually([&] { return hits->text(); }, QStringLiteral("1 von 4")));

    // Escape must hide the bar, give the page's focus widget the focus and remove the highlight
    // from the page.
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_TRUE(WaitFor([&] { return !bar->isVisible() && FBrowser->ControllerInterface()->focusProxy()->hasFocus(); }));
    EXPECT_TRUE(WaitFor([&] { return highlighted() == 0; }, EngineWait)) << "the highlight is cleared";
    // F3 in the page brings the bar back on the last search.
    QTest::keyClick(FBrowser->ControllerInterface()->focusProxy(), Qt::Key_F3);
    EXPECT_TRUE(WaitFor([&] { return bar->isVisible() && edit->text() == QLatin1String("pumpe"); }));
}

// The engine speaks the control's language: Accept-Language of every request, for a new view.
TEST_F(TCustomEdgeBrowserTest, LanguageIsSentAsAcceptLanguage) {
    // Each row closes the view and creates a new one in its language; distinct paths let HeaderOf
    // find the request of this row alone.
    const struct {
        const char* Language;
        const char* Path;
        QByteArray AcceptLanguage;
    } rows[] = {{"de", "/de.html", "de"}, {"fr", "/fr.html", "fr"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Language);
        FServer.Add(row.Path, "<title>Language</title>");
        FBrowser->CloseWebView();
        FBrowser->SetLanguage(QString::fromLatin1(row.Language));
        ASSERT_TRUE(ShowPage(QString::fromLatin1(row.Path)));
        EXPECT_EQ(FServer.HeaderOf(row.Path, "Accept-Language"), row.AcceptLanguage);
    }
}

// The page's context menu is in the display language (German here, the program's first language).
TEST_F(TCustomEdgeBrowserTest, ContextMenuSpeaksTheDisplayLanguage) {
    ASSERT_TRUE(ShowPage(QStringLiteral("/plain.html")));
    // A second page in the history makes the engine offer Back in the menu.
    ASSERT_TRUE(Load(QStringLiteral("/second.html")));  // so that Back is offered
    QWidget* proxy = FocusPage();
    ASSERT_NE(proxy, nullptr);
    QMenu* menu = nullptr;
    // The engine asks for the menu once the page has seen the click.
    ASSERT_TRUE(WaitFor(
        [&] {
            QTest::mouseClick(proxy, Qt::RightButton, {}, QPoint(300, 300));
            return WaitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; },
                           1s);
        },
        EngineWait));
    QStringList texts;
    for (const QAction* action : menu->actions())
        if (!action->isSeparator())
            texts << action->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Zur\u00fcck"))) << texts.join(QLatin1String(", ")).toStdString();
    EXPECT_FALSE(texts.contains(QStringLiteral("Back"))) << texts.join(QLatin1String(", ")).toStdString();
    QDir().mkpath(QStringLiteral(BL_SCREENSHOTS_DIR));
    QImage shot = FOwner.grab().toImage();
    {
        QPainter painter(&shot);
        // The menu is a top-level popup that the owner's grab does not contain, so it is painted
        // in at its position mapped into the owner.
        painter.drawPixmap(FOwner.mapFromGlobal(menu->pos()), menu->grab());
    }
    EXPECT_TRUE(shot.save(QStringLiteral(BL_SCREENSHOTS_DIR "/context_menu.png")));
    menu->close();
}

// A program in German or Russian shows the engine's texts (the context menu's actions) in its
// language, as Debian ships Qt's catalogue of them, and pages get its locale; for French there is no
// such catalogue, so they stay English there. Each language needs a process of its own: the
// engine takes its locale once.
TEST(EngineLanguage, TheEngineSpeaksTheProgramsLanguage) {
    // Each language runs the helper program in its own process; its output holds a "locale" line
    // with the page locale as JSON and a "back" line with the context menu's Back text, separated
    // by a tab.
    const struct {
        const char* Language;
        const char* Locale;
        const char* Back;
    } rows[] = {{"de", "\"de\"", "Zur\xc3\xbc" "ck"},
                {"ru", "\"ru\"", "\xd0\x9d\xd0\xb0\xd0\xb7\xd0\xb0\xd0\xb4"},
                {"fr", "\"fr\"", "Back"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Language);
        QProcess helper;
        helper.start(QStringLiteral(BL_HELPERS_DIR "/browser_enginelanguage"), {QString::fromLatin1(row.Language)});
        // Starting the engine from scratch in each helper can take longer than EngineWait, hence
        // the 60-second limit.
        ASSERT_TRUE(helper.waitForFinished(60000));
        EXPECT_EQ(helper.exitCode(), 0) << helper.readAllStandardError().toStdString();
        const QString out = QString::fromUtf8(helper.readAllStandardOutput());
        EXPECT_TRUE(out.contains(QStringLiteral("locale\t") + QString::fromUtf8(row.Locale) + QLatin1Char('\n')))
            << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("back\t") + QString::fromUtf8(row.Back) + QLatin1Char('\n')))
            << out.toStdString();
    }
}

// The page went grey with no word: the control says what happened until the page is reloaded.
TEST_F(TCustomEdgeBrowserTest, RenderProcessDeathIsReportedAndNoticedUntilTheReload) {
    // The process reported by BrowserProcessID is killed from outside; the control must report
    // RenderProcessExited and cover its whole area with the notice until Refresh brings a new
    // process and the page back.
    ASSERT_TRUE(ShowPage(QStringLiteral("/plain.html")));
    auto* notice = FBrowser->findChild<QLabel*>(QStringLiteral("PageGoneNotice"));
    ASSERT_NE(notice, nullptr);
    EXPECT_FALSE(notice->isVisible());
    int kind = -1;
    FBrowser->SetOnProcessFailed([&](TCustomEdgeBrowser*, int Kind) { kind = Kind; });
    const qint64 pid = FBrowser->BrowserProcessID();
    ASSERT_NE(pid, 0);
    Platform::TProcessHandle renderer;
    ASSERT_TRUE(renderer.Open(pid));
    ASSERT_TRUE(renderer.Kill());
    ASSERT_TRUE(WaitFor([&] { return kind >= 0; }, EngineWait));
    EXPECT_EQ(kind, TProcessFailedKind::RenderProcessExited);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text(), QStringLiteral("Die Seite wurde unerwartet beendet. F5 lädt sie neu."));
    EXPECT_EQ(notice->geometry(), FBrowser->rect());
    QDir().mkpath(QStringLiteral(BL_SCREENSHOTS_DIR));
    EXPECT_TRUE(FOwner.grab().save(QStringLiteral(BL_SCREENSHOTS_DIR "/page_gone_notice.png")));
    // The control goes on: a reload (the main window's F5) brings a new render process and the page.
    ASSERT_TRUE(FBrowser->Refresh());
    EXPECT_TRUE(WaitFor(
        [&] {
            return FBrowser->BrowserProcessID() != 0 && FBrowser->BrowserProcessID() != pid && !notice->isVisible() &&
                   FBrowser->DocumentTitle() == QLatin1String("Plain Page");
        },
        EngineWait))
        << "notice shown " << notice->isVisible();
}

// Without a view CloseBrowserProcess does nothing; with one, the process must exit within 5 s and
// the control return to None.
TEST_F(TCustomEdgeBrowserTest, CloseBrowserProcessEndsTheRenderProcess) {
    FBrowser->CloseBrowserProcess();  // without a view: touches nothing
    ASSERT_TRUE(ShowPage(QStringLiteral("/plain.html")));
    const qint64 pid = FBrowser->BrowserProcessID();
    ASSERT_NE(pid, 0);
    Platform::TProcessHandle renderer;
    ASSERT_TRUE(renderer.Open(pid));
    FBrowser->CloseBrowserProcess();
    EXPECT_TRUE(renderer.WaitForExit(5s));
    EXPECT_EQ(FBrowser->BrowserControlState(), TBrowserControlState::None);
}

// The browser's client area is the owner's 800 by 600, so a ratio of 0.5 gives a view geometry of
// 400 by 300 at the origin.
TEST_F(TCustomEdgeBrowserTest, SizeRatioScalesTheView) {
    ASSERT_TRUE(ShowPage(QStringLiteral("/plain.html")));
    FBrowser->SetSizeRatio(0.5);
    const QRect client = FBrowser->rect();
    EXPECT_EQ(FBrowser->ControllerInterface()->geometry(),
              QRect(0, 0, qRound(client.width() * 0.5), qRound(client.height() * 0.5)));
}

// The page itself reports about:blank, but LocationURL hides it, just as before any view exists.
TEST_F(TCustomEdgeBrowserTest, LocationUrlHidesTheBlankPage) {
    EXPECT_EQ(FBrowser->LocationURL(), QString());
    ASSERT_TRUE(ShowPage(QStringLiteral("/plain.html")));
    bool done = false;
    auto* page = FBrowser->DefaultInterface();
    QObject::connect(page, &QWebEnginePage::loadFinished, page, [&] { done = true; });
    FBrowser->Navigate(QStringLiteral("about:blank"));
    ASSERT_TRUE(WaitFor([&] { return done; }, EngineWait));
    EXPECT_EQ(page->url(), QUrl(QStringLiteral("about:blank")));
    EXPECT_EQ(FBrowser->LocationURL(), QString());
}

// Settings raise EEdgeError while there is no view. After creation they work, and
// SubscribeToCDPEvent records E_NOINTERFACE instead of raising.
TEST_F(TCustomEdgeBrowserTest, SettingsWithoutViewRaise) {
    EXPECT_THROW(FBrowser->ScriptEnabled(), EEdgeError);
    EXPECT_THROW(FBrowser->SetBuiltInErrorPageEnabled(false), EEdgeError);
    ASSERT_TRUE(ShowPage(QStringLiteral("/plain.html")));
    FBrowser->SetBuiltInErrorPageEnabled(false);
    EXPECT_FALSE(FBrowser->BuiltInErrorPageEnabled());
    FBrowser->SubscribeToCDPEvent(QStringLiteral("Page.loadEventFired"));
    EXPECT_EQ(FBrowser->LastErrorCode(), TEdgeHResult::E_NOINTERFACE);
}

TEST_F(TCustomEdgeBrowserTest, WindowPrintShowsAPrintPreview) {
    ASSERT_TRUE(ShowPage(QStringLiteral("/plain.html")));
    // setTimeout defers the print, so the script's result comes back before printing starts.
    RunScript(QStringLiteral("setTimeout(() => window.print(), 0); 0"));
    QPrintPreviewDialog* preview = ShownPrintPreview();
    ASSERT_NE(preview, nullptr);
    preview->close();
}

// Captures are repeated until the heading's colour shows: #1a4d80 has blue 128 against red 26,
// more than the 60 the check needs, while the grey borders and black text do not pass.
TEST_F(TCustomEdgeBrowserTest, ScreenshotOfAPage) {
    FServer.Add("/catalogue.html",
                "<html><head><title>Parts</title><style>body{font-family:sans-serif;margin:24px}"
                "h1{color:#1a4d80}td,th{border:1px solid #999;padding:4px 10px}</style></head><body>"
                "<h1>Kreiselpumpe DP200</h1><table><tr><th>Pos.</th><th>Teil</th><th>Menge</th></tr>"
                "<tr><td>1</td><td>Gehäuse</td><td>1</td></tr><tr><td>2</td><td>Laufrad</td><td>1</td></tr>"
                "</table></body></html>");
    ASSERT_TRUE(ShowPage(QStringLiteral("/catalogue.html")));
    QDir().mkpath(QStringLiteral(BL_SCREENSHOTS_DIR));
    const QString file = QStringLiteral(BL_SCREENSHOTS_DIR "/browser_control.png");
    HRESULT captured = -1;
    FBrowser->SetOnCapturePreviewCompleted([&](TCustomEdgeBrowser*, HRESULT Result) { captured = Result; });
    // The engine paints a moment after the load has finished: capture until the blue heading shows.
    const auto headingCaptured = [&] {
        captured = -1;
        FBrowser->CapturePreview(file, TPreviewFormat::PNG);
        if (!WaitFor([&] { return captured != -1; }) || captured != TEdgeHResult::S_OK)
            return false;
        const QImage shot(file);
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (const QRgb pixel = shot.pixel(x, y); qBlue(pixel) > qRed(pixel) + 60)
                    return true;
        return false;
    };
    ASSERT_TRUE(WaitFor(headingCaptured, EngineWait)) << "last capture result " << captured;
    QImage image(file);
    ASSERT_FALSE(image.isNull());
    // The capture has the view's size in device pixels.
    EXPECT_EQ(image.size(), FBrowser->ControllerInterface()->size() * image.devicePixelRatio());

    // A folder that does not exist records the failure and raises no event.
    captured = -1;
    // A missing folder must set E_PATHNOTFOUND and raise no capture event within 200 ms.
    FBrowser->CapturePreview(FEnvironment.FilePath(QStringLiteral("missing/shot.png")), TPreviewFormat::PNG);
    EXPECT_EQ(FBrowser->LastErrorCode(), TEdgeHResult::E_PATHNOTFOUND);
    EXPECT_TRUE(HoldsThroughout([&] { return captured == -1; }, 200ms, "no capture event"));
}

TEST_F(TCustomEdgeBrowserTest, PageMessagesFramesCookiesAndDialogsReachTheHost) {
    ASSERT_TRUE(ShowPage(QStringLiteral("/plain.html")));
    QString message;
    FBrowser->SetOnWebMessageReceived([&](TCustomEdgeBrowser*, TWebMessageReceivedEventArgs& Args) {
        message = Args.WebMessageAsJson;
        QString text;
        EXPECT_FALSE(Args.TryGetWebMessageAsString(text));
    });
    // An object message arrives as JSON; TryGetWebMessageAsString fails in the handler because the
    // message is not a string.
    RunScript(QStringLiteral("window.chrome.webview.postMessage({part: 'DP200', count: 2}); 0"));
    ASSERT_TRUE(WaitFor([&] { return !message.isEmpty(); }, EngineWait));
    EXPECT_EQ(message, QStringLiteral("{\"part\":\"DP200\",\"count\":2}"));

    QString frameStarted;
    bool frameCompleted = false;
    FBrowser->SetOnFrameNavigationStarting(
        [&](TCustomEdgeBrowser*, TNavigationStartingEventArgs& Args) { frameStarted = Args.Uri; });
    FBrowser->SetOnFrameNavigationCompleted(
        [&](TCustomEdgeBrowser*, bool IsSuccess, int) { frameCompleted = IsSuccess; });
    // The iframe's own navigation is reported through the frame events with the frame's URI, not
    // through the page's events.
    ASSERT_TRUE(Load(QStringLiteral("/frames.html")));
    ASSERT_TRUE(WaitFor([&] { return frameCompleted; }, EngineWait));
    EXPECT_EQ(frameStarted, FServer.Url(QStringLiteral("/second.html")));

    QList<QNetworkCookie> cookies;
    bool cookiesDone = false;
    FBrowser->SetOnCookiesCompleted([&](TCustomEdgeBrowser*, const QList<QNetworkCookie>& Cookies) {
        cookies = Cookies;
        cookiesDone = true;
    });
    ASSERT_TRUE(Load(QStringLiteral("/cookie.html")));
    // The cookie store reports a new cookie a moment after the page has loaded.
    ASSERT_TRUE(WaitFor(
        [&] {
            // The flag is reset before each request, so only the answer to this GetCookies is
            // seen.
            cookiesDone = false;
            EXPECT_EQ(FBrowser->GetCookies(), TEdgeHResult::S_OK);
            return WaitFor([&] { return cookiesDone; }) && !cookies.isEmpty();
        },
        EngineWait));
    ASSERT_EQ(cookies.size(), 1);
    EXPECT_EQ(cookies.front().name(), QByteArray("lang"));

    // Default dialogs go through the presenter; with them switched off the handler answers.
    TRecordingPresenter presenter;
    // alert goes through the presenter and the script goes on to return 1; with default dialogs
    // off the handler answers prompt with its default text plus "-2", so "M10" becomes "M10-2",
    // and the presenter count stays at one.
    EXPECT_EQ(RunScript(QStringLiteral("alert('Hinweis'); 1")), QStringLiteral("1"));
    ASSERT_EQ(presenter.Messages().size(), 1u);
    EXPECT_EQ(presenter.Messages().front().Text, QStringLiteral("Hinweis"));
    FBrowser->SetDefaultScriptDialogsEnabled(false);
    FBrowser->SetOnScriptDialogOpening([](TCustomEdgeBrowser*, TScriptDialogOpeningEventArgs& Args) {
        Args.ResultText = Args.DefaultText + QStringLiteral("-2");
        Args.Accept();
    });
    EXPECT_EQ(RunScript(QStringLiteral("prompt('Menge?', 'M10')")), QStringLiteral("\"M10-2\""));
    EXPECT_EQ(presenter.Messages().size(), 1u);
}

// Only requests matching the filter's pattern and image context reach the handler, so the page
// itself is not seen; blocking the image fires its onerror, which sets the title to "blocked".
TEST_F(TCustomEdgeBrowserTest, WebResourceFiltersChooseWhatTheHandlerSees) {
    ASSERT_TRUE(ShowPage(QStringLiteral("/plain.html")));
    QStringList seen;
    FBrowser->SetOnWebResourceRequested([&](TCustomEdgeBrowser*, TWebResourceRequestedEventArgs& Args) {
        seen << Args.Uri;
        Args.Block = true;
    });
    FBrowser->AddWebResourceRequestedFilter(QStringLiteral("*/part.png"), TWebResourceContext::Image);
    ASSERT_TRUE(Load(QStringLiteral("/image.html")));
    ASSERT_TRUE(WaitFor([&] { return FBrowser->DocumentTitle() == QLatin1String("blocked"); }, EngineWait));
    EXPECT_EQ(seen, QStringList({FServer.Url(QStringLiteral("/part.png"))}));
}

// PrintToPDF returning true only starts the job; success comes with the completion event, and the
// file must begin with the PDF signature "%PDF".
TEST_F(TCustomEdgeBrowserTest, PrintToPdfWritesTheFile) {
    ASSERT_TRUE(ShowPage(QStringLiteral("/plain.html")));
    bool done = false;
    bool successful = false;
    FBrowser->SetOnPrintToPDFCompleted([&](TCustomEdgeBrowser*, HRESULT, bool IsSuccessful) {
        done = true;
        successful = IsSuccessful;
    });
    const QString file = FEnvironment.FilePath(QStringLiteral("page.pdf"));
    ASSERT_TRUE(FBrowser->PrintToPDF(file, FBrowser->CreatePrintSettings()));
    ASSERT_TRUE(WaitFor([&] { return done; }, EngineWait));
    EXPECT_TRUE(successful);
    EXPECT_TRUE(ReadBytes(file).startsWith("%PDF"));
}

}  // namespace
