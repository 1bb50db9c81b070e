#include "browser/KVT.Edge.Helper.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLibraryInfo>
#include <QPalette>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QScopeGuard>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include "browser/KVT.Web.Classes.h"
#include "errors/EtkDialogs.h"
#include "errors/_LanguageDLL.h"
#include "logging/BLLogging.h"
#include "platform/ChildProcess.h"
#include "platform/DesktopOpen.h"
#include "platform/FileSystemInfo.h"
#include "platform/FolderInUse.h"
#include "platform/GraphicsInfo.h"
#include "platform/KnownFolders.h"
#include "platform/PrivateTemp.h"
#include "platform/ProcessInfo.h"
#include "platform/Registry.h"
#include "util/_4all.h"

namespace {

constexpr auto EngineProcessName = "QtWebEngineProcess";
constexpr auto CheckProgramName = "RQCatalogEngineCheck";
// Written into a runtime copy once every file is there: a copy without it is a half copy.
constexpr auto CopyCompleteName = ".complete";
// The page that explains how to install the engine package on Debian.
constexpr auto DefaultInstallURL = "https://packages.debian.org/bookworm/libqt6webenginecore6-bin";
// Messages break lines as Windows does: the dialogs take CR LF, not LF alone, for a line break.
constexpr auto LineBreak = QLatin1String("\r\n");
// How many of the check program's last output lines a failed start shows: the engine's own complaint
// ("could not find it", "no Qt platform plugin") takes up to three.
constexpr int EngineOutputLines = 3;

struct TEdgeState {
    QString EdgeRuntimePath;
    bool Located = false;  // TryGetLocation ran
    QString EdgeCacheDir;
    quint8 EdgeTestResult = 0;  // 0 not tested, 1 usable, 2 not usable
    bool EdgeTestRunning = false;
    qint32 EdgeCreateResult = 0;
    TEngineFailure EngineFailure = TEngineFailure::efNone;
    QString EngineFailureCause;  // translated
    QString CheckProgram;  // empty: beside the program
    Platform::TFolderInUseMark CacheMark;
    Platform::TFolderInUseMark RuntimeCopyMark;  // the per-user runtime copy this process runs from
    QString Rendering = QStringLiteral("OpenGL");  // what ChooseRendering chose, for the log
    // Program end: the browsers are gone, so the data folder goes (its mark last).
    ~TEdgeState() { CacheMark.RemoveAndRelease(); }
};

TEdgeState& State() {
    static TEdgeState state;
    return state;
}

// The installed engine: where Qt looks for its helper executable, the environment first.
QString InstalledRuntimeFolder() {
    const QString fromEnvironment = qEnvironmentVariable("QTWEBENGINEPROCESS_PATH");
    if (!fromEnvironment.isEmpty())
        return QFileInfo(fromEnvironment).absolutePath();
    const QString folder = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath);
    if (QFileInfo(folder + u'/' + QLatin1String(EngineProcessName)).isExecutable())
        return folder;
    return {};
}

// Copies Source into the new folder Dest. Files behind links are copied as files.
bool CopyTree(const QString& Source, const QString& Dest) {
    if (!QDir().mkpath(Dest))
        return false;
    QDirIterator it(Source, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    const QDir source(Source);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = Dest + u'/' + source.relativeFilePath(path);
        const QFileInfo info = it.fileInfo();
        if (info.isDir() && !info.isSymLink()) {
            if (!QDir().mkpath(target))
                return false;
        } else if (!QFile::copy(path, target)) {
            return false;
        }
    }
    return true;
}

bool IsCompleteCopy(const QString& Folder) {
    return QFileInfo(Folder + u'/' + QLatin1String(CopyCompleteName)).isFile();
}

// Removes the copies beside CopyFolder ("EdgeRT.*") that no live process uses, Keep excepted.
void RemoveUnusedRuntimeCopies(const QString& CopyFolder, const QString& Keep) {
    const QFileInfo copy(CopyFolder);
    const QDir parent = copy.dir();
    const auto entries = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;
    for (const QString& name : parent.entryList({copy.fileName() + QStringLiteral(".*")}, entries)) {
        const QString path = parent.filePath(name);
        if (path != Keep)
            (void)Platform::RemoveFolderUnlessInUse(path);
    }
}

QString InstallerFileName(const QString& URL) {
    const QString name = QUrl(URL).fileName();
    if (name.contains(u'.'))
        return name;
    return QStringLiteral("EngineInstallation.html");
}

// Reads the verdict file of the check program: "result=<hex>" and "version=<text>".
bool ReadVerdict(const QString& FileName, qint32& Result, QString& Version) {
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bool found = false;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("result=")) {
            bool ok = false;
            const quint32 value = line.mid(7).toUInt(&ok, 16);
            if (ok) {
                Result = static_cast<qint32>(value);
                found = true;
            }
        } else if (line.startsWith("version=")) {
            Version = QString::fromUtf8(line.mid(8));
        }
    }
    return found;
}

// The last different lines of what the check program wrote: the engine names there what it missed.
// Each helper process it starts repeats the same complaint.
QString LastLines(const QString& FileName) {
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // The engine's own log prefix "[pid:tid:date/time:FATAL:file(line)] " is one long word that the
    // message would cut off; its level is what tells the user something.
    static const QRegularExpression enginePrefix(QStringLiteral("^\\[\\d+:\\d+:\\d+/[\\d.]+:([A-Z]+):[^\\]]*\\]\\s*"));
    QStringList last;
    for (auto line = lines.crbegin(); line != lines.crend() && last.size() < EngineOutputLines; ++line) {
        const QString text = QString(*line).replace(enginePrefix, QStringLiteral("\\1: ")).trimmed();
        if (!text.isEmpty() && !last.contains(text))
            last.prepend(text);
    }
    return last.join(LineBreak);
}

// The temporary folder, named with the variable it came from.
QString TempFolderCause(const QString& Folder, const QString& Error) {
    const QString text =
        qEnvironmentVariableIsEmpty("TMPDIR")
            ? Translate(QStringLiteral("!!Der temporäre Ordner \"%s\" fehlt oder ist nicht beschreibbar."))
            : Translate(QStringLiteral(
                  "!!Der temporäre Ordner \"%s\" aus der Umgebungsvariable TMPDIR fehlt oder ist nicht beschreibbar."));
    return QString(text).replace(QLatin1String("%s"), Folder) + LineBreak + Error;
}

// Runs the check program; EdgeCreateResult stays 1 when it gave no verdict within Limit. Returns why
// the engine did not come up, when something other than the engine itself can be named.
QString RunEngineCheck(std::chrono::milliseconds Limit, QString& Version) {
    using namespace std::chrono_literals;
    TEdgeState& state = State();
    const auto fail = [&state](qint32 Result, const QString& Cause) {
        state.EdgeCreateResult = Result;
        AddToLog(QStringLiteral("CreateWebViewCompleted ") + DollarHex8(static_cast<quint32>(state.EdgeCreateResult)));
        AddToLog(QStringLiteral("TEdgeHelper.CanUseEdge: ") + Cause);
        return Cause;
    };
    // Linux paths are bytes: a folder name that is not UTF-8 cannot be given to the check program.
    if (!Platform::ExecutablePathIsExact())
        return fail(EngineCheckProgramMissing,
                    Translate(QStringLiteral("!!Der Name des Programmordners ist kein gültiges UTF-8; die Dateien "
                                             "darin werden nicht gefunden. Bitte benennen Sie den Ordner um:")) +
                        LineBreak + Platform::ExecutableFolder());
    const QString tempFolder = Platform::UserTempFolder();
    const Platform::TPrivateTempFolder folder(tempFolder);
    if (folder.Path().isEmpty())
        return fail(EngineCheckProgramMissing, TempFolderCause(tempFolder, folder.Status().ErrorText));
    const QString verdictFile = folder.Path() + QStringLiteral("/verdict");
    QStringList arguments{QStringLiteral("--result"), verdictFile, QStringLiteral("--limit-ms"),
                          QString::number((Limit + 5s).count())};
    if (!state.EdgeRuntimePath.isEmpty())
        arguments << QStringLiteral("--runtime") << state.EdgeRuntimePath;
    Platform::TChildProcess child;
    Platform::TChildProcessOptions options;
    options.OutputFile = folder.Path() + QStringLiteral("/output");
    const QString program = TEdgeHelper::EngineCheckProgram();
    if (const Platform::TResult started = child.Start(program, arguments, {}, options); !started)
        return fail(EngineCheckProgramMissing,
                    Translate(QStringLiteral("!!Das Prüfprogramm der Browser-Engine kann nicht gestartet werden:")) +
                        LineBreak + program + QStringLiteral(" (") + started.ErrorText + u')');
    const auto deadline = std::chrono::steady_clock::now() + Limit;
    // The event loop keeps running while we wait, as the Windows engine needed it to.
    while (!child.WaitForExit(10ms)) {
        QCoreApplication::processEvents();
        if (std::chrono::steady_clock::now() >= deadline) {
            AddToLog(QStringLiteral("TOfflineViewerEdge.CanUseEdge: Timout for loading"));
            (void)child.Terminate(1);
            const QString lines = LastLines(options.OutputFile);
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(Limit).count();
            return Translate(QStringLiteral("!!Die Browser-Engine hat nicht innerhalb von %d Sekunden geantwortet."))
                       .replace(QLatin1String("%d"), QString::number(seconds)) +
                   (lines.isEmpty() ? QString() : LineBreak + lines);
        }
    }
    qint32 result = EngineCheckEngineAborted;
    if (!ReadVerdict(verdictFile, result, Version))
        AddToLog(QStringLiteral("TEdgeHelper.CanUseEdge: %1 %2").arg(QLatin1String(CheckProgramName), child.ExitStatus().Text()));
    state.EdgeCreateResult = result;
    AddToLog(QStringLiteral("CreateWebViewCompleted ") + DollarHex8(static_cast<quint32>(result)));
    if (result == EngineCheckOk)
        return {};
    const QString lines = LastLines(options.OutputFile);
    AddToLog(QStringLiteral("TEdgeHelper.CanUseEdge: ") + lines);
    return Translate(QStringLiteral("!!Meldung der Browser-Engine:")) + LineBreak +
           (lines.isEmpty() ? child.ExitStatus().Text() : lines);
}

// Whether the chosen runtime holds what the engine cannot start without.
bool EngineInstalled() {
    return QFileInfo(TEdgeHelper::EngineProcessPath()).isExecutable() &&
           QFileInfo::exists(TEdgeHelper::EngineResourcesPath() + QStringLiteral("/qtwebengine_resources.pak"));
}

}  // namespace

void TEdgeHelper::ChooseRendering() {
    TEdgeState& state = State();
    if (!qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")) {
        state.Rendering = qEnvironmentVariable("QT_QUICK_BACKEND") + QStringLiteral(" (QT_QUICK_BACKEND)");
        return;
    }
    if (Platform::HasGpuRenderNode())
        return;
    qputenv("QT_QUICK_BACKEND", "software");
    if (qEnvironmentVariableIsEmpty("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    state.Rendering = QStringLiteral("software (no GPU render node)");
}

void TEdgeHelper::TryGetLocation() {
    TEdgeState& state = State();
    if (!state.EdgeRuntimePath.isEmpty())
        return;
    state.Located = true;
    AddToLog(QStringLiteral("TEdgeHelper.TryGetLocation: rendering -> ") + state.Rendering);
    const QString installed = InstalledRuntimeFolder();
    state.EdgeRuntimePath = installed;
    const QString programFolder = Platform::ExecutableFolder();
    const QString fixedFolder = programFolder + QStringLiteral("/Edge");
    if ((state.EdgeRuntimePath.isEmpty() || !QFileInfo(state.EdgeRuntimePath).isDir()) && QFileInfo(fixedFolder).isDir()) {
        bool network = false;
        (void)Platform::IsOnNetworkFileSystem(programFolder, network);
        if (network) {
            const QString copy = UseRuntimeCopy(fixedFolder, GetUserAppFolder() + QStringLiteral("/EdgeRT"));
            if (!copy.isEmpty())
                state.EdgeRuntimePath = copy;
        } else {
            state.EdgeRuntimePath = fixedFolder;
        }
    }
    // Without this the launcher's own engine looked only for the installed one and aborted, while
    // the engine test, pointed at the chosen runtime, had passed.
    if (!state.EdgeRuntimePath.isEmpty() && state.EdgeRuntimePath != installed)
        AddToLog(QStringLiteral("TEdgeHelper.TryGetLocation: ") + PointEngineAt(state.EdgeRuntimePath).join(u' '));
    AddToLog(QStringLiteral("TEdgeHelper.TryGetLocation: Pfad zu Edge runtime -> \"%1\"").arg(state.EdgeRuntimePath));
}

QString TEdgeHelper::EdgeRuntimePath() {
    return State().EdgeRuntimePath;
}

QStringList TEdgeHelper::PointEngineAt(const QString& Folder) {
    const std::pair<const char*, const char*> parts[] = {{"QTWEBENGINEPROCESS_PATH", EngineProcessName},
                                                          {"QTWEBENGINE_RESOURCES_PATH", "resources"},
                                                          {"QTWEBENGINE_LOCALES_PATH", "qtwebengine_locales"}};
    QStringList set;
    for (const auto& [variable, name] : parts) {
        const QString path = Folder + u'/' + QLatin1String(name);
        // What the runtime does not ship comes from where the engine looks by itself.
        if (set.isEmpty() || QFileInfo(path).isDir()) {
            Platform::SetEnvironmentPath(variable, path);
            set.append(QLatin1String(variable) + u'=' + path);
        }
    }
    return set;
}

QString TEdgeHelper::UseRuntimeCopy(const QString& Source, const QString& CopyFolder) {
    TEdgeState& state = State();
    const QString current = QFileInfo(CopyFolder).canonicalFilePath();
    if (!current.isEmpty() && IsCompleteCopy(current) && !EdgeVersionChanged(Source, current)) {
        // Marked before it is checked again: a refresh of another instance may just have removed it.
        if (state.RuntimeCopyMark.Share(current) && IsCompleteCopy(current)) {
            RemoveUnusedRuntimeCopies(CopyFolder, current);
            return current;
        }
    }
    const std::unique_ptr<QWidget> notice = ShowNoticeWindow(
        Translate(QFileInfo::exists(CopyFolder) ? QStringLiteral("!!Edge runtime wird aktualisiert")
                                                : QStringLiteral("!!Vorbereitung für die erste Nutzung")));
    // A folder of its own, marked while it is filled: other instances neither use nor remove it. The
    // mark moves here from a copy marked above.
    const QString fresh = CopyFolder + u'.' + QUuid::createUuid().toString(QUuid::Id128).left(12);
    if (const Platform::TResult marked = state.RuntimeCopyMark.Share(fresh); !marked) {
        AddToLog(QStringLiteral("TEdgeHelper.TryGetLocation: ") + marked.ErrorText);
        return {};
    }
    QFile complete(fresh + u'/' + QLatin1String(CopyCompleteName));
    if (!CopyTree(Source, fresh) || !complete.open(QIODevice::WriteOnly)) {
        AddToLog(QStringLiteral("TEdgeHelper.TryGetLocation: copy to \"%1\" failed").arg(fresh));
        state.RuntimeCopyMark.RemoveAndRelease();
        return {};
    }
    complete.close();
    if (const Platform::TResult pointed = Platform::PointLinkAt(CopyFolder, QFileInfo(fresh).fileName()); !pointed)
        AddToLog(QStringLiteral("TEdgeHelper.TryGetLocation: ") + pointed.ErrorText);
    RemoveUnusedRuntimeCopies(CopyFolder, fresh);
    return fresh;
}

QString TEdgeHelper::GetUserAppFolder() {
    const QString name = Platform::ExecutableBaseName();
    const QString roaming = Platform::RoamingAppDataFolder() + QStringLiteral("/Orvanta/");
    // Service accounts have their home in the system folder. Linux paths differ by case, so the
    // comparison keeps it.
    if (roaming.startsWith(Platform::WindowsFolder() + u'/'))
        return Platform::ProgramDataFolder() + QStringLiteral("/OrvantaService/") + name;
    return roaming + name;
}

QString TEdgeHelper::GetCacheDir() {
    TEdgeState& state = State();
    if (state.EdgeCacheDir.isEmpty()) {
        state.EdgeCacheDir = GetUserAppFolder() + QStringLiteral("/Edge/") + QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
        if (const Platform::TResult made = state.CacheMark.Create(state.EdgeCacheDir); !made)
            AddToLog(QStringLiteral("TEdgeHelper.GetCacheDir: ") + made.ErrorText);
    }
    return state.EdgeCacheDir;
}

void TEdgeHelper::ClearCache() {
    State().CacheMark.Empty();
}

QString TEdgeHelper::RuntimeVersionText(const QString& Folder) {
    static const QRegularExpression library(QStringLiteral("^libQt6WebEngineCore\\.so\\.(\\d+(?:\\.\\d+)*)$"));
    for (const QString& folder : {Folder, Folder + QStringLiteral("/lib")}) {
        QString best;
        for (const QString& name : QDir(folder).entryList({QStringLiteral("libQt6WebEngineCore.so.*")}, QDir::Files)) {
            const QRegularExpressionMatch match = library.match(name);
            // The longest version text is the full one (6.4.2 beside the link named 6).
            if (match.hasMatch() && match.captured(1).size() > best.size())
                best = match.captured(1);
        }
        if (!best.isEmpty())
            return best;
    }
    return {};
}

bool TEdgeHelper::EdgeVersionChanged(const QString& Source, const QString& Dest) {
    const QString sourceVersion = RuntimeVersionText(Source);
    const QString destVersion = RuntimeVersionText(Dest);
    AddToLog(QStringLiteral("TEdgeHelper.TryGetLocation: source version: %1, destination version: %2").arg(sourceVersion, destVersion));
    return CompareVersions(sourceVersion, destVersion) > 0;
}

int TEdgeHelper::CompareVersions(const QString& Version1, const QString& Version2) {
    const auto comparePart = [](const QString& A, const QString& B) {
        bool numberA = false;
        bool numberB = false;
        const qlonglong a = A.trimmed().toLongLong(&numberA);
        const qlonglong b = B.trimmed().toLongLong(&numberB);
        if (numberA && numberB)
            return a < b ? -1 : (a > b ? 1 : 0);
        const int order = QString::compare(A, B, Qt::CaseSensitive);
        return order < 0 ? -1 : (order > 0 ? 1 : 0);
    };
    const auto nextPart = [](QString& Rest) {
        const qsizetype dot = Rest.indexOf(u'.');
        const QString part = dot < 0 ? Rest : Rest.left(dot);
        Rest = dot < 0 ? QString() : Rest.mid(dot + 1);
        return part;
    };
    QString rest1 = QString(Version1).replace(u',', u'.');
    QString rest2 = QString(Version2).replace(u',', u'.');
    while (rest1.contains(u'.') && rest2.contains(u'.')) {
        const QString part1 = nextPart(rest1);
        if (const int order = comparePart(part1, nextPart(rest2)); order != 0)
            return order;
    }
    // One ran out of dots: its last part against the other's next part decides.
    const QString part1 = nextPart(rest1);
    return comparePart(part1, nextPart(rest2));
}

bool TEdgeHelper::CanUseEdge(bool ForceCheck, std::chrono::milliseconds Limit) {
    TEdgeState& state = State();
    if (state.EdgeTestResult != 0 && !ForceCheck)
        return state.EdgeTestResult == 1;
    AddToLog(QStringLiteral("TEdgeHelper.CanUseEdge: enter"));
    if (state.EdgeTestRunning) {
        AddToLog(QStringLiteral("TEdgeHelper.CanUseEdge: exit, Edge-Test läuft bereits"));
        return state.EdgeTestResult == 1;
    }
    state.EdgeTestRunning = true;
    const auto running = qScopeGuard([&state] { state.EdgeTestRunning = false; });
    if (!state.Located)
        TryGetLocation();
    state.EdgeCreateResult = 1;
    QString version;
    const QString cause = RunEngineCheck(Limit, version);
    state.EngineFailure = TEngineFailure::efNone;
    state.EngineFailureCause.clear();
    if (state.EdgeCreateResult != EngineCheckOk) {
        state.EdgeTestResult = 2;
        // A folder or variable at fault is named even when the engine is missing too: it comes first.
        if (state.EdgeCreateResult == EngineCheckProgramMissing || EngineInstalled()) {
            state.EngineFailure = TEngineFailure::efFailedToStart;
            state.EngineFailureCause = cause;
        } else {
            state.EngineFailure = TEngineFailure::efNotInstalled;
        }
    } else {
        state.EdgeTestResult = 1;
        AddToLog(QStringLiteral("Edge Runtime %1 gefunden").arg(version));
    }
    AddToLog(QStringLiteral("TOfflineViewerEdge.CanUseEdge: exit -> ") +
             (state.EdgeTestResult == 1 ? QStringLiteral("True") : QStringLiteral("False")));
    // A creation error rather than a time-out.
    if (state.EdgeTestResult != 1 && state.EdgeCreateResult != 1)
        AddToLog(QStringLiteral("TOfflineViewerEdge.CanUseEdge: ResultCode = %1").arg(state.EdgeCreateResult));
    return state.EdgeTestResult == 1;
}

qint32 TEdgeHelper::EdgeCreateResult() {
    return State().EdgeCreateResult;
}

TEngineFailure TEdgeHelper::EngineFailure() {
    return State().EngineFailure;
}

QString TEdgeHelper::EngineFailureCause() {
    return State().EngineFailureCause;
}

QString TEdgeHelper::EngineProcessPath() {
    const QString fromEnvironment = qEnvironmentVariable("QTWEBENGINEPROCESS_PATH");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QString runtime = State().EdgeRuntimePath;
    return runtime.isEmpty() ? QString() : runtime + u'/' + QLatin1String(EngineProcessName);
}

QString TEdgeHelper::EngineResourcesPath() {
    const QString fromEnvironment = qEnvironmentVariable("QTWEBENGINE_RESOURCES_PATH");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QLibraryInfo::path(QLibraryInfo::DataPath) + QStringLiteral("/resources");
}

QString TEdgeHelper::EngineCheckProgram() {
    const QString& configured = State().CheckProgram;
    return configured.isEmpty() ? Platform::ExecutableFolder() + u'/' + QLatin1String(CheckProgramName) : configured;
}

void TEdgeHelper::SetEngineCheckProgram(const QString& FileName) {
    State().CheckProgram = FileName;
}

QString TEdgeHelper::InstallURL() {
    for (const auto root : {Platform::TRegRootKey::rkCurrentUser, Platform::TRegRootKey::rkLocalMachine}) {
        Platform::TRegistry registry(root);
        if (!registry.OpenKeyReadOnly(QLatin1Char('\\') + Platform::ViewerRegistryKey()))
            continue;
        const std::optional<QString> value = registry.ReadString(QStringLiteral("EngineInstallURL"));
        if (value && !value->trimmed().isEmpty())
            return value->trimmed();
    }
    return QString::fromLatin1(DefaultInstallURL);
}

void TEdgeHelper::AskAndStartInstall(const QString& Text, bool WaitUntilInstalled) {
    bool checked = false;
    const QString link =
        Translate(QStringLiteral("!!Installationsanleitung für Linux öffnen")) + u'\n' +
        Translate(QStringLiteral("!!Die Seite zum Paket der Browser-Engine wird geladen und angezeigt"));
    if (ChooseCommand(Text, {link}, {}, checked) != 0)
        return;
    // A private folder: the shared temporary folder would let another user plant or swap the file.
    Platform::TPrivateTempFolder folder(TBLFileLogger::TempFolder());
    if (folder.Path().isEmpty())
        return;
    const QString url = InstallURL();
    const QString target = folder.Path() + u'/' + InstallerFileName(url);
    AddToLog(QStringLiteral("TEdgeHelper.AskAndStartInstall: %1 -> \"%2\"").arg(url, target));
    if (!TKVTFileDownloader::ExecuteSync(url, target))
        return;
    if (WaitUntilInstalled) {
        // What was downloaded is not marked executable, so a page goes to the desktop; a program
        // would run and be waited for.
        Platform::TChildProcess child;
        Platform::TChildProcessOptions options;
        options.Hidden = false;
        if (child.Start(target, {}, QStringLiteral("."), options)) {
            while (!child.WaitForExit(std::chrono::milliseconds(100)))
                QCoreApplication::processEvents();
        } else if (const Platform::TResult opened = Platform::OpenWithDesktop(target); !opened) {
            AddToLog(QStringLiteral("TEdgeHelper.AskAndStartInstall: ") + opened.ErrorText);
        }
        return;
    }
    if (const Platform::TResult opened = Platform::OpenWithDesktop(target); !opened) {
        AddToLog(QStringLiteral("TEdgeHelper.AskAndStartInstall: ") + opened.ErrorText);
        ShowError(Translate(QStringLiteral("!!Fehler beim Ausführen des Installers")));
        QFile::remove(target);
        return;
    }
    // The opened page is read after we return, maybe after this program has ended.
    folder.Keep();
}

std::unique_ptr<QWidget> TEdgeHelper::ShowNoticeWindow(const QString& Text) {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return {};
    auto window = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    window->setEnabled(false);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double scale = screen ? screen->logicalDotsPerInch() / 96.0 : 1.0;
    window->setFixedSize(qRound(300 * scale), qRound(50 * scale));
    auto* layout = new QHBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(Text, window.get());
    label->setAlignment(Qt::AlignCenter);
    label->setFrameShape(QFrame::NoFrame);
    QFont font(QStringLiteral("Segoe UI"));
    font.setBold(true);
    label->setFont(font);
    // The window takes no input, but its text must not look greyed out as disabled text does.
    QPalette palette = label->palette();
    palette.setColor(QPalette::Disabled, QPalette::WindowText, palette.color(QPalette::Active, QPalette::WindowText));
    label->setPalette(palette);
    layout->addWidget(label);
    if (screen)
        window->move(screen->geometry().center() - window->rect().center());
    window->show();
    // Painted at once: the copy that follows blocks the event loop.
    window->repaint();
    QCoreApplication::processEvents();
    return window;
}

void ClearEdgeDataFolders() {
    const QString name = Platform::ExecutableBaseName();
    const QString edge = TEdgeHelper::GetUserAppFolder() + QStringLiteral("/Edge");
    Platform::RemoveUnusedSubfolders(edge);
    Platform::RemoveUnusedSubfolders(Platform::RoamingAppDataFolder() + QStringLiteral("/Brenlow/") + name + QStringLiteral("/Edge"));
    // Earlier versions left the engine's profile of every run in the engine's default place,
    // "KVTEdge-" and the name of the run's data folder; only live runs still have that folder.
    const QDir engineDefault(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/QtWebEngine"));
    const QLatin1String prefix("KVTEdge-");
    for (const QString& profile : engineDefault.entryList({prefix + u'*'}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString runFolder = edge + u'/' + profile.mid(prefix.size());
        if (!QFileInfo(runFolder).isDir()) {
            QFileInfo entry(engineDefault.filePath(profile));
            if (entry.isSymLink())
                QFile::remove(entry.filePath());  // a link is removed, never followed
            else
                QDir(entry.filePath()).removeRecursively();
        }
    }
}
