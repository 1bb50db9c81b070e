/*
 * Tests TPrivateTempFolder and CheckOwnPrivateFolder. A TPrivateTempFolder is built on a parent
 * path, and Status() tells whether it made a new 0700 folder below it. Files are created in it
 * only through CreateNewFile, and destruction removes the folder and its contents without
 * following links out of it. A helper process checks the per-process folder. CheckOwnPrivateFolder
 * is run on folders whose owner, type or mode should make it refuse them.
 */
#include "platform/PrivateTemp.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "TestSupport.h"

namespace {

using Platform::TStatus;

// Permission bits including setuid, setgid and sticky, read with lstat so a link reports its own
// mode; 0 when lstat fails.
mode_t ModeOf(const QString& Path) {
    struct stat info {};
    if (lstat(QFile::encodeName(Path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

TEST(TPrivateTempFolder, IsANewFolderOnlyItsOwnerCanEnter) {
    TTempEnvironment env;
    const QString parent = env.FilePath(QStringLiteral("tmp"));
    // Two objects on one parent must get two distinct folders directly below it.
    Platform::TPrivateTempFolder first(parent);
    Platform::TPrivateTempFolder second(parent);
    ASSERT_TRUE(first.Status()) << first.Status().ErrorText.toStdString();
    ASSERT_TRUE(second.Status());
    EXPECT_EQ(QFileInfo(first.Path()).path(), parent);
    EXPECT_NE(first.Path(), second.Path());
    EXPECT_EQ(ModeOf(first.Path()), 0700u);
    EXPECT_TRUE(Platform::CheckOwnPrivateFolder(first.Path()));
}

TEST(TPrivateTempFolder, RemovesEverythingInsideButNothingBehindALink) {
    TTempEnvironment env;
    const QString outside = env.FilePath(QStringLiteral("outside/keep.txt"));
    WriteBytes(outside, "keep");
    QString path;
    {
        // The scope ends before the checks, so the destructor has run when the folder is looked
        // for.
        Platform::TPrivateTempFolder folder(env.FilePath(QStringLiteral("tmp")));
        ASSERT_TRUE(folder.Status());
        path = folder.Path();
        WriteBytes(path + QStringLiteral("/sub/deeper/file.tmp"), "x");
        // One link leads to the folder holding the outside file, one to the file itself; removal
        // must delete the links and leave what they lead to.
        ASSERT_TRUE(QFile::link(QFileInfo(outside).path(), path + QStringLiteral("/link-to-folder")));
        ASSERT_TRUE(QFile::link(outside, path + QStringLiteral("/sub/link-to-file")));
    }
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(ReadBytes(outside), "keep");
}

TEST(TPrivateTempFolder, CreatesOnlyNewFilesAndNeverFollowsAPlantedLink) {
    TTempEnvironment env;
    const QString victim = env.FilePath(QStringLiteral("victim.txt"));
    WriteBytes(victim, "victim");
    Platform::TPrivateTempFolder folder(env.FilePath(QStringLiteral("tmp")));
    ASSERT_TRUE(folder.Status());

    QFile created;
    // A new file must open writable at once and end up with mode 0600.
    ASSERT_TRUE(folder.CreateNewFile(QStringLiteral("a.tmp"), created));
    EXPECT_EQ(created.write("data"), 4);
    created.close();
    EXPECT_EQ(ReadBytes(folder.Path() + QStringLiteral("/a.tmp")), "data");
    EXPECT_EQ(ModeOf(folder.Path() + QStringLiteral("/a.tmp")), 0600u);

    // One link leads to an existing file outside, the other to a name that does not exist yet;
    // both are names CreateNewFile is asked for below.
    ASSERT_TRUE(QFile::link(victim, folder.Path() + QStringLiteral("/planted.tmp")));
    ASSERT_TRUE(QFile::link(env.FilePath(QStringLiteral("missing.txt")), folder.Path() + QStringLiteral("/dangling.tmp")));
    struct Row {
        const char* Name;
        QString FileName;
        TStatus Status;
    };
    // Any name already present, links included, gives stFailed. A name that is empty, holds a
    // folder part or is .. gives stInvalid. The QFile must stay closed in every case.
    const Row rows[] = {
        {"existing file", "a.tmp", TStatus::stFailed},
        {"planted link to a file", "planted.tmp", TStatus::stFailed},
        // O_CREAT alone would create the link's target outside the folder.
        {"planted link to nothing", "dangling.tmp", TStatus::stFailed},
        {"empty name", "", TStatus::stInvalid},
        {"name with a folder", "sub/b.tmp", TStatus::stInvalid},
        {"parent folder", "..", TStatus::stInvalid},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        QFile file;
        const Platform::TResult result = folder.CreateNewFile(row.FileName, file);
        EXPECT_EQ(result.Status, row.Status) << result.ErrorText.toStdString();
        EXPECT_FALSE(file.isOpen());
    }
    // The victim is unchanged, nothing was made through the dangling link, and a.tmp still holds
    // its data, so no row truncated it.
    EXPECT_EQ(ReadBytes(victim), "victim");
    EXPECT_FALSE(QFileInfo::exists(env.FilePath(QStringLiteral("missing.txt"))));
    EXPECT_EQ(ReadBytes(folder.Path() + QStringLiteral("/a.tmp")), "data");
}

TEST(TPrivateTempFolder, FailsWithoutAUsableParent) {
    TTempEnvironment env;
    // A missing parent gives stNotFound and an empty Path, after which CreateNewFile fails too.
    Platform::TPrivateTempFolder folder(env.FilePath(QStringLiteral("no-such-folder")));
    EXPECT_EQ(folder.Status().Status, TStatus::stNotFound);
    EXPECT_TRUE(folder.Path().isEmpty());
    QFile file;
    EXPECT_FALSE(folder.CreateNewFile(QStringLiteral("a.tmp"), file));
}

// Each run of the helper must exit 0 and print two lines: the folder as key=value, and same=1.
// After exit the folder must be gone, and the two runs must have used different folders below
// env's tmp.
TEST(TPrivateTempFolder, ProcessFolderIsOneFolderPerProcessAndGoneAtExit) {
    TTempEnvironment env;
    const QString helper = QStringLiteral(BL_HELPERS_DIR "/platform_private_temp");
    QStringList folders;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        QProcess process;
        process.start(helper, {});
        ASSERT_TRUE(process.waitForFinished(30000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 2);
        EXPECT_EQ(lines[1], QStringLiteral("same=1")) << "created once per process";
        // Everything after the first '=' of the first line is the folder path.
        const QString folder = lines[0].section(u'=', 1);
        EXPECT_EQ(QFileInfo(folder).path(), env.FilePath(QStringLiteral("tmp"))) << "below the user's temporary folder";
        EXPECT_FALSE(QFileInfo::exists(folder)) << "removed at exit with the file in it";
        folders.append(folder);
    }
    EXPECT_NE(folders[0], folders[1]);
}

// Refusals give stAccessDenied with an error text that starts with the folder path. A missing
// folder gives stNotFound, and a folder others may read but not write is still accepted.
TEST(CheckOwnPrivateFolder, RefusesFoldersOthersCouldHaveChanged) {
    TTempEnvironment env;
    const auto folderWithMode = [&](const char* Name, mode_t Mode) {
        const QString path = env.FilePath(QString::fromLatin1(Name));
        QDir().mkpath(path);
        chmod(QFile::encodeName(path).constData(), Mode);
        return path;
    };
    const QString own = folderWithMode("own", 0700);
    const QString foreign = folderWithMode("foreign", 0700);
    // Only root can hand the foreign folder to another uid; other users use /, which root owns,
    // for that row.
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
    }
    const QString link = env.FilePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(own, link));
    WriteBytes(env.FilePath(QStringLiteral("file")), "x");
    struct Row {
        const char* Name;
        QString Folder;
        TStatus Status;
    };
    // 01777 lets others create entries despite the sticky bit, so it is refused like the 0770 row.
    const Row rows[] = {
        {"own folder, mode 0700", own, TStatus::stOk},
        {"own folder, others may read", folderWithMode("readable", 0755), TStatus::stOk},
        {"missing", env.FilePath(QStringLiteral("missing")), TStatus::stNotFound},
        // Someone else may have made /tmp/bl-<uid> a link to a folder of their choice.
        {"link to an own folder", link, TStatus::stAccessDenied},
        {"group may write", folderWithMode("group", 0770), TStatus::stAccessDenied},
        {"world-writable with sticky bit", folderWithMode("world", 01777), TStatus::stAccessDenied},
        {"a file", env.FilePath(QStringLiteral("file")), TStatus::stAccessDenied},
        {"belongs to another user", root ? foreign : QStringLiteral("/"), TStatus::stAccessDenied},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        const Platform::TResult result = Platform::CheckOwnPrivateFolder(row.Folder);
        EXPECT_EQ(result.Status, row.Status) << result.ErrorText.toStdString();
        // A refusal's text must start with the path given, e.g. .../group for the 0770 row.
        if (!result) {
            EXPECT_TRUE(result.ErrorText.startsWith(row.Folder)) << result.ErrorText.toStdString();
        }
    }
}

}  // namespace
