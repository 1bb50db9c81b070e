#include "TestSupport.h"
#include "platform/AtomicFile.h"
#include "platform/FileLock.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace {

QString Helper() { return QStringLiteral(BL_HELPERS_DIR "/platform_replace_file"); }

// Starts the replace_file helper; as root it runs as nobody, so that folder permissions count.
void StartUnprivileged(QProcess& Process, const QStringList& Arguments) {
    if (::geteuid() == 0)
        Process.start("setpriv", QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", Helper()} + Arguments);
    else
        Process.start(Helper(), Arguments);
}

bool WaitForOutput(QProcess& Process, const QByteArray& Line, QByteArray& Output) {
    QDeadlineTimer deadline(30000);
    while (!Output.contains(Line)) {
        if (deadline.hasExpired() || Process.state() == QProcess::NotRunning)
            return false;
        Process.waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
        Output += Process.readAllStandardOutput();
    }
    return true;
}

QStringList EntriesOf(const QString& Folder) {
    return QDir(Folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

void SetMode(const QString& Path, mode_t Mode) { ASSERT_EQ(::chmod(QFile::encodeName(Path).constData(), Mode), 0); }

}  // namespace

TEST(ReplaceFileContent, KeepsPermissionsFollowsLinksAndLeavesNothingBehind) {
    TTempEnvironment env;
    const QString file = env.FilePath("data/Etk.blk");
    WriteBytes(file, "old");
    SetMode(file, 0640);
    const QString link = env.FilePath("link.blk");
    ASSERT_TRUE(QFile::link(file, link));

    const Platform::TResult result = Platform::ReplaceFileContent(link, "new content");
    ASSERT_TRUE(result) << result.ErrorText.toStdString();
    EXPECT_EQ(ReadBytes(file), "new content");
    EXPECT_TRUE(QFileInfo(link).isSymLink()) << "the link stays a link";
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(EntriesOf(env.FilePath("data")), QStringList({"Etk.blk"}));

    const Platform::TResult missing = Platform::ReplaceFileContent(env.FilePath("gone/Etk.blk"), "x");
    EXPECT_EQ(missing.Status, Platform::TStatus::stNotFound);
    EXPECT_FALSE(missing.ErrorText.isEmpty());
}

// Root passed access(W_OK) for every file, so a 0444 project file was overwritten as root. The rows
// run as whoever runs the tests; as root they are the regression rows.
TEST(ReplaceFileContent, AFileWithoutWriteBitsIsReadOnlyForEveryone) {
    TTempEnvironment env;
    struct Row { const char* Name; mode_t Mode; bool Writable; };
    const Row rows[] = {
        {"read-only for all", 0444, false},
        {"no permissions at all", 0000, false},
        {"owner may write", 0644, true},
        {"only others may write", 0446, ::geteuid() == 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        const QString file = env.FilePath(QStringLiteral("Etk%1.blk").arg(row.Mode, 0, 8));
        WriteBytes(file, "old");
        SetMode(file, row.Mode);
        EXPECT_EQ(Platform::IsFileWritable(file), row.Writable);
        const Platform::TResult result = Platform::ReplaceFileContent(file, "new");
        EXPECT_EQ(static_cast<bool>(result), row.Writable) << result.ErrorText.toStdString();
        if (!row.Writable) {
            EXPECT_EQ(result.Status, Platform::TStatus::stAccessDenied);
            SetMode(file, 0644);
            EXPECT_EQ(ReadBytes(file), "old");
        }
    }
}

// A writable file in a folder that refuses new files was truncated and rewritten in place: a crash
// in between left an empty project file. Now the write is refused and the file stays as it was.
TEST(ReplaceFileContent, RefusesAFolderThatAllowsNoSafeReplacement) {
    TTempEnvironment env;
    SetMode(env.Root(), 0755);
    const QString folder = env.FilePath("ro");
    const QString file = folder + "/Etk.blk";
    const QByteArray content(100000, 'o');
    WriteBytes(file, content);
    SetMode(file, 0666);
    SetMode(folder, 0555);
    QProcess writer;
    StartUnprivileged(writer, {file, "100000", "3"});
    ASSERT_TRUE(writer.waitForFinished(30000));
    const QString error = QString::fromLocal8Bit(writer.readAllStandardError());
    EXPECT_EQ(writer.exitCode(), 3) << error.toStdString();
    EXPECT_NE(error.indexOf("does not allow Etk.blk to be replaced safely"), -1) << error.toStdString();
    SetMode(folder, 0755);
    EXPECT_EQ(ReadBytes(file), content);
    EXPECT_EQ(EntriesOf(folder), QStringList({"Etk.blk"}));
}

// A writer killed in the middle left its full-size temporary file beside the target for good.
TEST(ReplaceFileContent, AWriterKilledAtAnyMomentLeavesOnlyAWholeFile) {
    TTempEnvironment env;
    const QString folder = env.FilePath("cat");
    const QString file = folder + "/Etk.blk";
    constexpr int Size = 4 * 1024 * 1024;
    constexpr int Kills = 20;
    WriteBytes(file, QByteArray(Size, 'a'));
    for (int round = 0; round < Kills; ++round) {
        SCOPED_TRACE(round);
        QProcess writer;
        writer.start(Helper(), {file, QString::number(Size), "1000"});
        // Killed right after a write ended, while the next one is under way: each round a little later.
        QByteArray output;
        ASSERT_TRUE(WaitForOutput(writer, QStringLiteral("wrote %1\n").arg(round % 5).toUtf8(), output));
        writer.kill();
        ASSERT_TRUE(writer.waitForFinished(10000));
        EXPECT_EQ(EntriesOf(folder), QStringList({"Etk.blk"}));
        const QByteArray bytes = ReadBytes(file);
        ASSERT_EQ(bytes.size(), Size);
        EXPECT_EQ(bytes.count(bytes.front()), Size) << "one write's content, whole";
    }
}

// Named temporary files (file systems without unnamed ones) of writers that died are removed by the
// next write; those of live writers (they hold an flock) and young ones are not, nor other names.
TEST(ReplaceFileContent, RemovesOnlyTheTemporaryFilesOfWritersThatDied) {
    TTempEnvironment env;
    const QString file = env.FilePath("Etk.blk");
    WriteBytes(file, "old");
    struct Row { const char* Name; QString File; bool Old; bool Locked; bool Kept; };
    const Row rows[] = {
        {"left by a dead writer", ".Etk.blk.Ab12Cd.tmp", true, false, false},
        {"a live writer's", ".Etk.blk.Ef34Gh.tmp", true, true, true},
        {"just created, not yet locked", ".Etk.blk.Ij56Kl.tmp", false, false, true},
        {"another file's", ".Other.blk.Mn78Op.tmp", true, false, true},
        {"a user's file of a similar name", ".Etk.blk.backup", true, false, true},
    };
    std::vector<int> held;
    for (const Row& row : rows) {
        const QString path = env.FilePath(row.File);
        WriteBytes(path, "partial");
        if (row.Old) {
            const utimbuf times{::time(nullptr) - 3600, ::time(nullptr) - 3600};
            ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
        }
        if (row.Locked) {
            // Another open file description stands in for another process.
            const int handle = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(handle, 0);
            ASSERT_EQ(::flock(handle, LOCK_EX), 0);
            held.push_back(handle);
        }
    }
    ASSERT_TRUE(Platform::ReplaceFileContent(file, "new"));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(QFileInfo::exists(env.FilePath(row.File)), row.Kept);
    }
    for (int handle : held)
        ::close(handle);
}
