// KVT.Edge.Helper.h: which browser engine runtime the program uses, whether the engine comes up at
// all, and the folder in which this process's browsers keep their data. The runtime is the installed
// Qt WebEngine, else a runtime folder "Edge" beside the program (copied to a per-user folder first
// when the program lies on a network file system). A runtime folder holds the helper executable
// "QtWebEngineProcess" and may hold "resources" and "qtwebengine_locales"; the launcher's own engine
// is pointed at the chosen one before any engine object exists. The engine test runs in a child process
// (RQCatalogEngineCheck), because an engine that cannot start aborts the process that tries.
// All operations are class operations on process-wide state and run on the GUI thread. Only
// AskAndStartInstall raises (the program's temporary folder cannot be written).
#pragma once
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <chrono>
#include <memory>

#include <QWidget>

#include "browser/KVT.Edge.Codes.h"

// Outcomes of the engine test, logged as "CreateWebViewCompleted $XXXXXXXX".
constexpr qint32 EngineCheckOk = TEdgeHResult::S_OK;  // the probe page loaded
// The engine started but the probe page did not load.
constexpr qint32 EngineCheckLoadFailed = TEdgeHResult::E_FAIL;
constexpr qint32 EngineCheckRenderProcessFailed = TEdgeHResult::E_PROCESSABORTED;
// The check program ended without a verdict; the engine aborted it while starting (helper
// executable or resources missing, no display, refused sandbox).
constexpr qint32 EngineCheckEngineAborted = TEdgeHResult::E_UNEXPECTED;
// The check program could not be started.
constexpr qint32 EngineCheckProgramMissing = TEdgeHResult::E_FILENOTFOUND;

// Why the last engine test failed. Not installed: no helper executable or no resources where the
// chosen runtime should hold them, so installing the engine package helps. Failed to start: the
// engine is there but did not come up, and installing would not help.
enum class TEngineFailure : int { efNone = 0, efNotInstalled = 1, efFailedToStart = 2 };

class TEdgeHelper {
public:
    TEdgeHelper() = delete;

    // Call before the application object exists. Without a GPU render node OpenGL is a software
    // rasteriser that maps about 60 MiB of libraries into the process and draws slower than Qt's own
    // software renderer, so then the window system's OpenGL and Qt Quick's scene graph (the engine's
    // compositor) are switched to software; values the user set are kept. TryGetLocation logs it.
    static void ChooseRendering();
    // Locates the runtime once (later calls return at once when one was found) and logs the choice.
    // Call after the application object exists: a copy to the per-user folder shows a notice window.
    static void TryGetLocation();
    // The runtime folder (holding QtWebEngineProcess) every browser is given; empty = none found.
    static QString EdgeRuntimePath();
    // Points the engine of this process, and of the processes it starts, at the runtime in Folder: its
    // helper executable, and its resources and locales when it ships them. The engine reads these
    // once, when it starts: call before any engine object exists. Returns the "NAME=value" set.
    static QStringList PointEngineAt(const QString& Folder);
    // The per-user copy CopyFolder of the runtime in Source, for a program on a network file system.
    // The current copy is used when it is complete and not older than Source; otherwise a new copy is
    // made in a folder of its own beside CopyFolder (with the notice window), marked complete once
    // every file is there, and CopyFolder, a link, is switched to it in one step. The copy returned is
    // marked as used by this process until it ends, so that another instance's refresh never removes
    // it; copies no process uses (half copies of runs that died among them) are removed. Empty when
    // no copy could be made.
    static QString UseRuntimeCopy(const QString& Source, const QString& CopyFolder);

    // The per-user program folder: roaming application data + "/Orvanta/" + the program's name,
    // or ProgramData + "/OrvantaService/" + the name for accounts whose roaming folder lies in the
    // system folder.
    static QString GetUserAppFolder();
    // This process's user-data folder "<user folder>/Edge/{GUID}", created on first use, owner-only
    // (0700) and marked as in use for the life of the process, so that the clean-up of other
    // processes leaves it alone. It is removed at program end.
    static QString GetCacheDir();
    // Empties the user-data folder (each new browser starts with empty data). The folder itself and
    // its in-use mark stay until program end.
    static void ClearCache();

    // Whether the runtime in Source is newer than the one in Dest (a stale per-user copy).
    static bool EdgeVersionChanged(const QString& Source, const QString& Dest);
    // The version of the runtime in Folder, read from the name of the engine library it ships
    // (libQt6WebEngineCore.so.6.4.2 -> "6.4.2"), in Folder or Folder/lib; empty when there is none.
    static QString RuntimeVersionText(const QString& Folder);
    // -1, 0 or 1; commas count as dots, numeric parts compare as numbers ("1.2.9" < "1.2.10").
    static int CompareVersions(const QString& Version1, const QString& Version2);

    static constexpr auto CanUseEdgeLimit = std::chrono::seconds(30);
    // Whether a browser comes up: runs the check program with a hidden probe page, keeping the event
    // loop running, and gives up after Limit. The answer is kept; ForceCheck tests again.
    static bool CanUseEdge(bool ForceCheck, std::chrono::milliseconds Limit = CanUseEdgeLimit);
    // The last test's outcome: 1 while it ran or when it timed out, else one of the EngineCheck codes.
    static qint32 EdgeCreateResult();
    static TEngineFailure EngineFailure();
    // For a failed start, why, translated: the folder or variable at fault, else the engine's own last
    // lines. Empty otherwise.
    static QString EngineFailureCause();
    // The helper executable and the resources folder the engine of this process will use.
    static QString EngineProcessPath();
    static QString EngineResourcesPath();
    // Where the check program lies; by default beside the running program.
    static QString EngineCheckProgram();
    static void SetEngineCheckProgram(const QString& FileName);

    // Asks (Text as main instruction) whether to fetch the installation help of the engine; on yes
    // downloads InstallURL() into a new private temporary folder and opens it (or starts it, when it
    // is a program, and waits for it with WaitUntilInstalled).
    static void AskAndStartInstall(const QString& Text, bool WaitUntilInstalled);
    // The download link: the registry value "EngineInstallURL" under "SOFTWARE\Brenlow\Viewer" of
    // the current user, else of the machine, else the built-in page that explains how to install the
    // engine package.
    static QString InstallURL();

    // The borderless notice shown while the runtime is copied; the caller releases it.
    static std::unique_ptr<QWidget> ShowNoticeWindow(const QString& Text);
};

// Removes the browser data folders of earlier runs of this program ("<user folder>/Edge" and its
// older place under "Brenlow"), but never the folder of a live process (its own included): each
// process keeps its folder marked while it runs. Engine profiles that earlier versions left in the
// engine's default place go too, unless their run still lives. Links are removed, never followed.
// Run at start, in a second instance and at exit.
void ClearEdgeDataFolders();
