// Engine profiles that earlier versions left in the engine's default place (one per start) go with
// the clean-up of ended runs; the profile of a live run stays.
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {

const QString EdgeUser = QStringLiteral(BL_HELPERS_DIR "/browserrt_edgeuser");

}  // namespace

TEST(ClearEdgeDataFolders, RemovesEngineProfilesOfEndedRuns) {
    TTempEnvironment env;
    QProcess live;
    live.start(EdgeUser, {QStringLiteral("hold"), env.FilePath(QStringLiteral("live.path"))});
    ASSERT_TRUE(WaitFor([&] { return QFileInfo(env.FilePath(QStringLiteral("live.path"))).size() > 0; }));
    const QString liveRun = QFileInfo(QString::fromUtf8(ReadBytes(env.FilePath(QStringLiteral("live.path"))))).fileName();
    // The helper's data folder: $XDG_DATA_HOME and its program name.
    const QString engineDefault = env.FilePath(QStringLiteral("data/browserrt_edgeuser/QtWebEngine"));
    struct Row { const char* Name; QString Folder; bool Kept; };
    const Row rows[] = {
        {"a run that ended", QStringLiteral("KVTEdge-{0F0F0F0F-0000-0000-0000-000000000001}"), false},
        {"the live run", QStringLiteral("KVTEdge-") + liveRun, true},
        {"not an engine profile of ours", QStringLiteral("Default"), true},
    };
    for (const Row& row : rows)
        WriteBytes(engineDefault + u'/' + row.Folder + QStringLiteral("/user_prefs.json"), "{}");

    QProcess clear;
    clear.start(EdgeUser, {QStringLiteral("clear")});
    ASSERT_TRUE(clear.waitForFinished(10000));
    ASSERT_EQ(clear.exitCode(), 0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(QFileInfo::exists(engineDefault + u'/' + row.Folder), row.Kept);
    }
    live.closeWriteChannel();
    EXPECT_TRUE(live.waitForFinished(10000));
}
