// Tests of the in-use mark of folders and the clean-up that respects it. Processes side by side are
// tested with the launcher's data folders (tests/browserrt); a second open file description in this
// process conflicts with the mark exactly as another process's would.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <memory>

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

// A runtime several launchers run from at once: each holds a shared mark, and the folder stays until
// the last of them has ended.
TEST(FolderInUse, SharedMarksCoexistAndKeepTheFolderUntilTheLastIsReleased) {
    TTempEnvironment env;
    const QString folder = env.FilePath(QStringLiteral("EdgeRT.1"));
    WriteBytes(folder + QStringLiteral("/QtWebEngineProcess"), "helper");
    auto first = std::make_unique<Platform::TFolderInUseMark>();
    auto second = std::make_unique<Platform::TFolderInUseMark>();
    ASSERT_TRUE(first->Share(folder));
    ASSERT_TRUE(second->Share(folder));
    EXPECT_EQ(ReadBytes(folder + QStringLiteral("/QtWebEngineProcess")), QByteArray("helper"));
    EXPECT_EQ(Platform::RemoveFolderUnlessInUse(folder).Status, Platform::TStatus::stLocked);
    first.reset();
    EXPECT_EQ(Platform::RemoveFolderUnlessInUse(folder).Status, Platform::TStatus::stLocked);
    second.reset();
    EXPECT_TRUE(Platform::RemoveFolderUnlessInUse(folder));
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST(FolderInUse, PointLinkAtReplacesALinkOrAnUnusedFolderButNoFolderInUse) {
    TTempEnvironment env;
    const QString link = env.FilePath(QStringLiteral("EdgeRT"));
    struct TRow {
        const char* Name;
        bool FolderInPlace;  // else a link to an older copy
        bool InUse;
        bool Pointed;
    };
    const TRow rows[] = {
        {"link to an older copy", false, false, true},
        {"folder nobody uses", true, false, true},
        {"folder in use", true, true, false},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        QFile::remove(link);
        QDir(link).removeRecursively();
        if (row.FolderInPlace)
            WriteBytes(link + QStringLiteral("/old"), "old");
        else
            ASSERT_TRUE(QFile::link(QStringLiteral("EdgeRT.old"), link));
        Platform::TFolderInUseMark mark;
        if (row.InUse) {
            ASSERT_TRUE(mark.Share(link));
        }
        EXPECT_EQ(bool(Platform::PointLinkAt(link, QStringLiteral("EdgeRT.new"))), row.Pointed);
        EXPECT_EQ(QFileInfo(link).symLinkTarget(), row.Pointed ? env.FilePath(QStringLiteral("EdgeRT.new")) : QString());
        EXPECT_EQ(QFile::exists(link + QStringLiteral("/old")), row.FolderInPlace && !row.Pointed);
        // No temporary link is left beside it.
        EXPECT_EQ(QDir(env.Root()).entryList({QStringLiteral("EdgeRT.link-*")}, QDir::AllEntries | QDir::System), QStringList());
    }
}
