// Tests of the runtime helper: the engine test in a child process, the per-process data folder and
// the start-up clean-up with other launcher processes running beside, the installation offer.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>

#include "TestSupport.h"
#include "browser/KVT.Edge.Helper.h"
#include "logging/BLLogging.h"
#include "platform/FolderInUse.h"
#include "platform/Registry.h"
#include "HttpServer.h"
#include "logging/LogTestSupport.h"

namespace {

using namespace std::chrono_literals;

const QString CheckProgram = QStringLiteral(BL_DEMO_CATALOG_DIR "/RQCatalogEngineCheck");
const QString EdgeUser = QStringLiteral(BL_HELPERS_DIR "/browserrt_edgeuser");

int ModeOf(const QString& Path) {
    struct stat info {};
    if (lstat(QFile::encodeName(Path).constData(), &info) != 0)
        return -1;
    return static_cast<int>(info.st_mode & 07777);
}

void WriteScript(const QString& Path, const QByteArray& Body) {
    WriteBytes(Path, "#!/bin/sh\n" + Body);
    QFile::setPermissions(Path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A launcher process that holds its data folder until Stop() closes its input.
class TFolderHolder {
public:
    TFolderHolder(const TTempEnvironment& Env, const QString& Name, const QString& AppName) {
        FPathFile = Env.FilePath(Name + QStringLiteral(".path"));
        FProcess.start(EdgeUser, {QStringLiteral("hold"), FPathFile, QStringLiteral("-AppName:") + AppName});
    }
    ~TFolderHolder() {
        FProcess.kill();
        FProcess.waitForFinished();
    }
    // Its data folder, once it has created it.
    QString Folder() {
        WaitFor([&] { return QFileInfo(FPathFile).size() > 0; });
        return QString::fromUtf8(ReadBytes(FPathFile));
    }
    bool Stop() {
        FProcess.closeWriteChannel();
        return FProcess.waitForFinished(10000) && FProcess.exitStatus() == QProcess::NormalExit && FProcess.exitCode() == 0;
    }
    void Kill() {
        FProcess.kill();
        FProcess.waitForFinished();
    }

private:
    QProcess FProcess;
    QString FPathFile;
};

int RunClear() {
    QProcess clear;
    clear.start(EdgeUser, {QStringLiteral("clear")});
    return clear.waitForFinished(10000) ? clear.exitCode() : -1;
}

}  // namespace

TEST(TEdgeHelper, CanUseEdgeTellsAWorkingEngineFromABrokenOneAndATimeOut) {
    TTempEnvironment env;
    TEdgeHelper::SetEngineCheckProgram(CheckProgram);
    const QString hanging = env.FilePath(QStringLiteral("hang"));
    // An engine helper that never answers: the engine waits for it for ever.
    WriteScript(hanging + QStringLiteral("/QtWebEngineProcess"), "exec sleep 60\n");
    struct TRow {
        const char* Name;
        QString EngineProcess;  // QTWEBENGINEPROCESS_PATH; empty: the installed engine
        std::chrono::milliseconds Limit;
        bool Usable;
        qint32 CreateResult;  // 1: timed out
        TEngineFailure Failure;
        QString Cause;  // part of the failure's cause
    };
    const TRow rows[] = {
        {"installed engine", {}, TEdgeHelper::CanUseEdgeLimit, true, EngineCheckOk, TEngineFailure::efNone, {}},
        {"missing helper executable", env.FilePath(QStringLiteral("none/QtWebEngineProcess")), TEdgeHelper::CanUseEdgeLimit,
         false, EngineCheckEngineAborted, TEngineFailure::efNotInstalled, {}},
        // Installing would not help a helper that is there: the failure is a start failure.
        {"helper that hangs", hanging + QStringLiteral("/QtWebEngineProcess"), 3s, false, 1, TEngineFailure::efFailedToStart,
         QStringLiteral("Die Browser-Engine hat nicht innerhalb von 3 Sekunden geantwortet.")},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        if (!row.EngineProcess.isEmpty())
            env.Set("QTWEBENGINEPROCESS_PATH", row.EngineProcess);
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(TEdgeHelper::CanUseEdge(true, row.Limit), row.Usable);
        EXPECT_EQ(TEdgeHelper::EdgeCreateResult(), row.CreateResult);
        EXPECT_EQ(TEdgeHelper::EngineFailure(), row.Failure);
        EXPECT_TRUE(TEdgeHelper::EngineFailureCause().contains(row.Cause)) << TEdgeHelper::EngineFailureCause().toStdString();
        // Within its limit, plus the time to end the check program.
        EXPECT_LT(timer.elapsed(), std::chrono::milliseconds(row.Limit).count() + 5000);
    }
}

// Support reads the log: it must say whether the engine failed with a code or never answered.
TEST(TEdgeHelper, CanUseEdgeLogTellsATimeOutFromAnErrorCode) {
    TTempEnvironment env;
    SetLogRegistry(ActiveLogSettings());
    const QString hanging = env.FilePath(QStringLiteral("hang"));
    WriteScript(hanging + QStringLiteral("/QtWebEngineProcess"), "exec sleep 60\n");
    struct TRow {
        const char* Name;
        QString EngineProcess;
        QStringList Expected;
        QString Absent;
    };
    const TRow rows[] = {
        {"missing helper executable", env.FilePath(QStringLiteral("none/QtWebEngineProcess")),
         {QStringLiteral("CreateWebViewCompleted $8000FFFF"), QStringLiteral("TOfflineViewerEdge.CanUseEdge: exit -> False"),
          QStringLiteral("TOfflineViewerEdge.CanUseEdge: ResultCode = -2147418113")},
         QStringLiteral("Timout")},
        {"helper that hangs", hanging + QStringLiteral("/QtWebEngineProcess"),
         {QStringLiteral("TOfflineViewerEdge.CanUseEdge: Timout for loading"),
          QStringLiteral("TOfflineViewerEdge.CanUseEdge: exit -> False")},
         QStringLiteral("ResultCode")},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        env.Set("QTWEBENGINEPROCESS_PATH", row.EngineProcess);
        const QString logs = env.FilePath(QStringLiteral("programdata/Orvanta/browserrt_edgeuser/Logs"));
        QDir(logs).removeRecursively();
        QProcess check;
        check.start(EdgeUser, {QStringLiteral("check"), CheckProgram, QStringLiteral("3000")});
        ASSERT_TRUE(check.waitForFinished(30000));
        EXPECT_EQ(check.exitCode(), 1);
        const QStringList files = FindLogFiles(logs);
        ASSERT_EQ(files.size(), 1);
        const QString text = ReadLogLines(files[0]).join(u'\n');
        for (const QString& expected : row.Expected)
            EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();
        EXPECT_FALSE(text.contains(row.Absent)) << text.toStdString();
    }
}

TEST(TEdgeHelper, CanUseEdgeKeepsItsAnswerUntilForced) {
    TTempEnvironment env;
    TEdgeHelper::SetEngineCheckProgram(CheckProgram);
    ASSERT_TRUE(TEdgeHelper::CanUseEdge(true));
    // Without ForceCheck no check program runs: a missing one would make the answer false.
    TEdgeHelper::SetEngineCheckProgram(env.FilePath(QStringLiteral("missing")));
    EXPECT_TRUE(TEdgeHelper::CanUseEdge(false));
    EXPECT_FALSE(TEdgeHelper::CanUseEdge(true));
    EXPECT_EQ(TEdgeHelper::EdgeCreateResult(), EngineCheckProgramMissing);
}

TEST(TEdgeHelper, DataFolderIsOwnerOnlyMarkedEmptiedAndRemovedAtExit) {
    TTempEnvironment env;
    TFolderHolder holder(env, QStringLiteral("a"), QStringLiteral("CatA"));
    const QString folder = holder.Folder();
    ASSERT_FALSE(folder.isEmpty());
    const QString edgeFolder = env.FilePath(QStringLiteral("config/Orvanta/browserrt_edgeuser/Edge"));
    EXPECT_EQ(QFileInfo(folder).absolutePath(), edgeFolder);
    EXPECT_TRUE(QFileInfo(folder).fileName().contains(QRegularExpression(QStringLiteral("^\\{[0-9A-F-]{36}\\}$"))));
    EXPECT_EQ(ModeOf(folder), 0700);
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/data.bin")));
    EXPECT_EQ(Platform::RemoveFolderUnlessInUse(folder).Status, Platform::TStatus::stLocked);
    ASSERT_TRUE(holder.Stop());
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST(TEdgeHelper, ClearCacheEmptiesTheFolderButKeepsItMarked) {
    TTempEnvironment env;
    const QString folder = TEdgeHelper::GetCacheDir();
    EXPECT_EQ(TEdgeHelper::GetCacheDir(), folder);
    WriteBytes(folder + QStringLiteral("/Default/Cache/x"), "cached");
    TEdgeHelper::ClearCache();
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{Platform::TFolderInUseMark::LockFileName()});
    EXPECT_EQ(Platform::RemoveFolderUnlessInUse(folder).Status, Platform::TStatus::stLocked);
}

// Two catalogues run side by side and a third one died: the clean-up at a start must remove only
// the dead one's data. Before the mend it removed the whole "Edge" folder, the live ones' included.
TEST(ClearEdgeDataFolders, KeepsTheFoldersOfLiveProcessesAndRemovesTheRest) {
    TTempEnvironment env;
    TFolderHolder first(env, QStringLiteral("first"), QStringLiteral("CatA"));
    TFolderHolder second(env, QStringLiteral("second"), QStringLiteral("CatB"));
    TFolderHolder dead(env, QStringLiteral("dead"), QStringLiteral("CatC"));
    const QString firstFolder = first.Folder();
    const QString secondFolder = second.Folder();
    const QString deadFolder = dead.Folder();
    ASSERT_FALSE(firstFolder.isEmpty() || secondFolder.isEmpty() || deadFolder.isEmpty());
    dead.Kill();
    const QString edgeFolder = QFileInfo(firstFolder).absolutePath();
    // Links planted in the data folders must be removed, never followed.
    const QString outside = env.FilePath(QStringLiteral("outside"));
    WriteBytes(outside + QStringLiteral("/keep.txt"), "not ours");
    ASSERT_TRUE(QFile::link(outside, edgeFolder + QStringLiteral("/{PLANTED}")));
    ASSERT_TRUE(QFile::link(outside, deadFolder + QStringLiteral("/linked")));
    // The older place of the data folders goes as well.
    const QString olderFolder = env.FilePath(QStringLiteral("config/Brenlow/browserrt_edgeuser/Edge/{OLD}"));
    WriteBytes(olderFolder + QStringLiteral("/data.bin"), "old");

    ASSERT_EQ(RunClear(), 0);

    EXPECT_TRUE(QFile::exists(firstFolder + QStringLiteral("/data.bin")));
    EXPECT_TRUE(QFile::exists(secondFolder + QStringLiteral("/data.bin")));
    EXPECT_FALSE(QFileInfo::exists(deadFolder));
    EXPECT_FALSE(QFileInfo(edgeFolder + QStringLiteral("/{PLANTED}")).isSymLink());
    EXPECT_EQ(ReadBytes(outside + QStringLiteral("/keep.txt")), QByteArray("not ours"));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(olderFolder).absolutePath()));

    // Once every process has ended normally, nothing is left to clean up.
    ASSERT_TRUE(first.Stop());
    ASSERT_TRUE(second.Stop());
    ASSERT_EQ(RunClear(), 0);
    EXPECT_FALSE(QFileInfo::exists(edgeFolder));
}

TEST(TEdgeHelper, CompareVersionsComparesNumbersAsNumbers) {
    struct TRow {
        const char* Name;
        const char* Version1;
        const char* Version2;
        int Order;
    };
    const TRow rows[] = {
        {"commas count as dots", "1,2,3", "1.2.3", 0},
        {"numeric parts", "1.2.9", "1.2.10", -1},
        {"numeric parts, other way", "1.2.10", "1.2.9", 1},
        {"a missing part ends the comparison", "1.2.3", "1.2", 0},
        {"text parts compare as text", "1.b", "1.a", 1},
        {"blanks around numbers", "1. 10", "1.9", 1},
        {"empty against a version", "", "6.4.2", -1},
        // The browser control's check of its engine against TargetCompatibleBrowserVersion.
        {"engine against no target", "118.0.5993.220", "", 1},
        {"engine against its major version", "118.0.5993.220", "118", 0},
        {"engine against its own version", "118.0.5993.220", "118.0.5993.220", 0},
        {"engine against a newer target", "118.0.5993.220", "119.0", -1},
        {"engine against an older target", "118.0.5993.220", "86.0.616.0", 1},
        {"engine against the built-in floor", "118.0.5993.220", "102.0.0.0", 1},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(TEdgeHelper::CompareVersions(QString::fromLatin1(row.Version1), QString::fromLatin1(row.Version2)), row.Order);
    }
}

TEST(TEdgeHelper, EdgeVersionChangedWhenTheProgramShipsANewerRuntime) {
    TTempEnvironment env;
    const auto runtime = [&](const QString& Name, const QString& Version) {
        const QString folder = env.FilePath(Name);
        WriteBytes(folder + QStringLiteral("/lib/libQt6WebEngineCore.so.") + Version, "");
        WriteBytes(folder + QStringLiteral("/lib/libQt6WebEngineCore.so.6"), "");
        return folder;
    };
    const QString shipped = runtime(QStringLiteral("Edge"), QStringLiteral("6.4.10"));
    const QString copy = runtime(QStringLiteral("EdgeRT"), QStringLiteral("6.4.9"));
    EXPECT_EQ(TEdgeHelper::RuntimeVersionText(shipped), QStringLiteral("6.4.10"));
    EXPECT_TRUE(TEdgeHelper::EdgeVersionChanged(shipped, copy));
    // A copy newer than what the program ships is kept.
    EXPECT_FALSE(TEdgeHelper::EdgeVersionChanged(copy, shipped));
}

namespace {

// A runtime folder as the program ships it, of the given version.
QString ShippedRuntime(const TTempEnvironment& Env, const QString& Version) {
    const QString folder = Env.FilePath(QStringLiteral("Edge"));
    QDir(folder).removeRecursively();
    WriteBytes(folder + QStringLiteral("/lib/libQt6WebEngineCore.so.") + Version, "");
    WriteBytes(folder + QStringLiteral("/QtWebEngineProcess"), Version.toLatin1());
    return folder;
}

QString Canonical(const QString& Path) {
    return QFileInfo(Path).canonicalFilePath();
}

}  // namespace

// Refreshing the per-user copy deleted it even while another instance ran from it. Now the new copy
// goes into a folder of its own and the link is switched; a copy in use stays until nobody uses it.
TEST(TEdgeHelper, RefreshOfTheRuntimeCopyKeepsCopiesInUse) {
    TTempEnvironment env;
    const QString copyFolder = env.FilePath(QStringLiteral("user/EdgeRT"));
    const QString first = Canonical(TEdgeHelper::UseRuntimeCopy(ShippedRuntime(env, QStringLiteral("6.4.9")), copyFolder));
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(Canonical(copyFolder), first);
    // Another instance runs from the first copy.
    auto other = std::make_unique<Platform::TFolderInUseMark>();
    ASSERT_TRUE(other->Share(first));

    const QString second = Canonical(TEdgeHelper::UseRuntimeCopy(ShippedRuntime(env, QStringLiteral("6.4.10")), copyFolder));
    ASSERT_FALSE(second.isEmpty());
    EXPECT_NE(second, first);
    EXPECT_EQ(Canonical(copyFolder), second);
    EXPECT_EQ(ReadBytes(second + QStringLiteral("/QtWebEngineProcess")), QByteArray("6.4.10"));
    EXPECT_EQ(ReadBytes(first + QStringLiteral("/QtWebEngineProcess")), QByteArray("6.4.9"));
    // The copy this process runs from is marked as well.
    EXPECT_EQ(Platform::RemoveFolderUnlessInUse(second).Status, Platform::TStatus::stLocked);

    // Once the other instance has ended, the next start uses the current copy and removes the old one.
    other.reset();
    EXPECT_EQ(Canonical(TEdgeHelper::UseRuntimeCopy(env.FilePath(QStringLiteral("Edge")), copyFolder)), second);
    EXPECT_FALSE(QFileInfo::exists(first));
    EXPECT_EQ(QDir(QFileInfo(copyFolder).path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden),
              (QStringList{QStringLiteral("EdgeRT"), QFileInfo(second).fileName()}));
}

// A copy interrupted half way was used at the next start when its version looked right: the old
// refresh copied into the folder in place. A copy without its completion mark is now made again.
TEST(TEdgeHelper, InterruptedRuntimeCopyIsNeitherUsedNorKept) {
    TTempEnvironment env;
    const QString shipped = ShippedRuntime(env, QStringLiteral("6.4.10"));
    const QString copyFolder = env.FilePath(QStringLiteral("user/EdgeRT"));
    struct TRow {
        const char* Name;
        QString HalfCopy;
        bool Linked;  // the link points at it
    };
    const TRow rows[] = {
        // The library, which gives the version, came first; the helper was never copied.
        {"in place, as the old refresh left it", copyFolder, false},
        {"in a folder of its own, from a run that died", copyFolder + QStringLiteral(".0123456789ab"), true},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        QDir(QFileInfo(copyFolder).path()).removeRecursively();
        WriteBytes(row.HalfCopy + QStringLiteral("/lib/libQt6WebEngineCore.so.6.4.10"), "");
        if (row.Linked) {
            ASSERT_TRUE(QFile::link(QFileInfo(row.HalfCopy).fileName(), copyFolder));
        }
        const QString half = Canonical(row.HalfCopy);
        const QString copy = Canonical(TEdgeHelper::UseRuntimeCopy(shipped, copyFolder));
        ASSERT_FALSE(copy.isEmpty());
        EXPECT_NE(copy, half);
        EXPECT_EQ(ReadBytes(copy + QStringLiteral("/QtWebEngineProcess")), QByteArray("6.4.10"));
        EXPECT_EQ(Canonical(copyFolder), copy);
        if (row.Linked) {
            EXPECT_FALSE(QFileInfo::exists(row.HalfCopy));
        }
    }
}

TEST(TEdgeHelper, AskAndStartInstallDownloadsIntoAPrivateFolderAndOpensIt) {
    TTempEnvironment env;
    TRecordingPresenter presenter;
    THttpServer server(env.FilePath(QStringLiteral("requests.log")));
    ASSERT_TRUE(server.Start());
    Platform::TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(QStringLiteral("\\SOFTWARE\\Brenlow\\Viewer"), true));
    ASSERT_TRUE(registry.WriteString(QStringLiteral("EngineInstallURL"), server.Url(QStringLiteral("/file/3000"))));
    // The desktop's opener, replaced by one that records what it was given.
    const QString bin = env.FilePath(QStringLiteral("bin"));
    const QString record = env.FilePath(QStringLiteral("opened"));
    WriteScript(bin + QStringLiteral("/xdg-open"), "echo \"$1\" > '" + QFile::encodeName(record) + "'\n");
    env.Set("PATH", bin + u':' + qEnvironmentVariable("PATH"));

    // Cancelled: nothing is fetched.
    presenter.ScriptAnswer(TPresenterAnswer::Cancel);
    TEdgeHelper::AskAndStartInstall(QStringLiteral("Fehler beim Start"), false);
    EXPECT_TRUE(server.Requests().isEmpty());
    EXPECT_FALSE(QFile::exists(record));

    presenter.ScriptAnswer(100);  // the command link
    TEdgeHelper::AskAndStartInstall(QStringLiteral("Fehler beim Start"), false);
    ASSERT_EQ(presenter.Messages().size(), 2u);
    EXPECT_EQ(presenter.Messages().back().Text, QStringLiteral("Fehler beim Start"));
    EXPECT_TRUE(presenter.Messages().back().CommandLinks);
    ASSERT_TRUE(WaitFor([&] { return QFileInfo(record).size() > 0; }));
    const QString opened = QString::fromUtf8(ReadBytes(record)).trimmed();
    EXPECT_EQ(QFileInfo(opened).size(), 3000);
    // Never a guessable name in the shared temporary folder: a new owner-only folder inside it.
    const QString folder = QFileInfo(opened).absolutePath();
    EXPECT_EQ(QFileInfo(folder).absolutePath(), QFileInfo(TBLFileLogger::TempFolder()).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(folder).fileName().startsWith(QStringLiteral("bl-tmp-")));
    EXPECT_EQ(ModeOf(folder), 0700);
    EXPECT_EQ(server.Requests(), (QStringList{QStringLiteral("HEAD /file/3000 HTTP/1.1"), QStringLiteral("GET /file/3000 HTTP/1.1")}));
}

TEST(TEdgeHelper, NoticeWindowScreenshot) {
    const std::unique_ptr<QWidget> notice = TEdgeHelper::ShowNoticeWindow(QStringLiteral("Vorbereitung für die erste Nutzung"));
    ASSERT_TRUE(notice);
    EXPECT_FALSE(notice->isEnabled());
    EXPECT_TRUE(notice->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QDir().mkpath(QStringLiteral(BL_SCREENSHOTS_DIR));
    EXPECT_TRUE(notice->grab().save(QStringLiteral(BL_SCREENSHOTS_DIR "/EdgeNoticeWindow.png")));
}
