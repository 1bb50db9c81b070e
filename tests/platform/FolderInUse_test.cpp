// Tests of the in-use mark of folders and the clean-up that respects it. Processes side by side are
// tested with the launcher's data folders (tests/browserrt); a second open file description in this
// process conflicts with the mark exactly as another process's would.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/FolderInUse.h"

TEST(FolderInUse, MarkedFoldersStayAndLinksAreRemovedNotFollowed) {
    TTempEnvironment env;
    const QString parent = env.FilePath(QStringLiteral("Edge"));
    Platform::TFolderInUseMark mark;
    ASSERT_TRUE(mark.Create(parent + QStringLiteral("/live")));
    WriteBytes(parent + QStringLiteral("/live/data"), "live");
    WriteBytes(parent + QStringLiteral("/stale/sub/data"), "stale");
    const QString outside = env.FilePath(QStringLiteral("outside"));
    WriteBytes(outside + QStringLiteral("/keep"), "keep");
    ASSERT_TRUE(QFile::link(outside, parent + QStringLiteral("/link")));
    // A link planted as the lock file of an unmarked folder must not lead the clean-up elsewhere.
    ASSERT_TRUE(QDir().mkpath(parent + QStringLiteral("/planted")));
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/keep"),
                            parent + QStringLiteral("/planted/") + Platform::TFolderInUseMark::LockFileName()));

    EXPECT_EQ(Platform::RemoveUnusedSubfolders(parent), 1);

    EXPECT_EQ(QDir(parent).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), QStringList{QStringLiteral("live")});
    EXPECT_EQ(ReadBytes(parent + QStringLiteral("/live/data")), QByteArray("live"));
    EXPECT_EQ(ReadBytes(outside + QStringLiteral("/keep")), QByteArray("keep"));

    mark.RemoveAndRelease();
    EXPECT_FALSE(QFileInfo::exists(parent + QStringLiteral("/live")));
    EXPECT_EQ(Platform::RemoveUnusedSubfolders(parent), 0);
    EXPECT_FALSE(QFileInfo::exists(parent));
}

TEST(FolderInUse, ALinkInPlaceOfTheParentIsRemovedItself) {
    TTempEnvironment env;
    const QString outside = env.FilePath(QStringLiteral("outside"));
    WriteBytes(outside + QStringLiteral("/sub/keep"), "keep");
    const QString parent = env.FilePath(QStringLiteral("Edge"));
    ASSERT_TRUE(QFile::link(outside, parent));
    EXPECT_EQ(Platform::RemoveUnusedSubfolders(parent), 0);
    EXPECT_FALSE(QFileInfo(parent).isSymLink());
    EXPECT_EQ(ReadBytes(outside + QStringLiteral("/sub/keep")), QByteArray("keep"));
}
