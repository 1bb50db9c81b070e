#include "TestSupport.h"
#include "platform/FileLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

TEST(TLockedFile, ReadersShareAndWritersExcludeAcrossOpenFiles) {
    TTempEnvironment env;
    const QString file = env.FilePath("shared.blk");
    WriteBytes(file, "x");
    using Platform::TShareMode;
    using Platform::TStatus;
    struct Row { const char* Name; TShareMode Held; TShareMode Wanted; TStatus Expected; };
    const Row rows[] = {
        {"two readers", TShareMode::smReadDenyWrite, TShareMode::smReadDenyWrite, TStatus::stOk},
        {"writer waits for a reader", TShareMode::smReadDenyWrite, TShareMode::smReadWriteExclusive, TStatus::stLocked},
        {"reader waits for a writer", TShareMode::smReadWriteExclusive, TShareMode::smReadDenyWrite, TStatus::stLocked},
        {"creator waits for a writer", TShareMode::smReadWriteExclusive, TShareMode::smCreateExclusive, TStatus::stLocked},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        Platform::TLockedFile held;
        ASSERT_TRUE(Platform::TLockedFile::TryOpen(file, row.Held, held));
        Platform::TLockedFile wanted;
        EXPECT_EQ(Platform::TLockedFile::TryOpen(file, row.Wanted, wanted).Status, row.Expected);
    }
    // A creator that had to wait must not have emptied the file it could not lock.
    EXPECT_EQ(ReadBytes(file), QByteArray("x"));
}

// The semaphore's lock file lived in the temporary folder, so writers with different TMPDIR (other
// users, sudo, services) did not exclude each other and lost each other's keys.
TEST(TSystemSemaphore, LockFileIsOneForTheMachineWhateverTheTemporaryFolder) {
    TTempEnvironment env;
    env.Set("TMPDIR", env.FilePath("a"));
    const QString first = Platform::TSystemSemaphore::LockFileName();
    env.Set("TMPDIR", env.FilePath("b"));
    EXPECT_EQ(Platform::TSystemSemaphore::LockFileName(), first);
    EXPECT_FALSE(first.startsWith(env.Root())) << first.toStdString();
    struct stat folder {};
    ASSERT_EQ(::lstat(QFile::encodeName(QFileInfo(first).path()).constData(), &folder), 0);
    EXPECT_TRUE(S_ISDIR(folder.st_mode));
    EXPECT_EQ(folder.st_mode & (S_ISVTX | S_IWOTH), unsigned(S_ISVTX | S_IWOTH)) << "every user may create it there";
}

TEST(TFileStamp, SeesARewriteWithinTheSameSecond) {
    TTempEnvironment env;
    const QString file = env.FilePath("Etk.blk");
    WriteBytes(file, "one");
    const Platform::TFileStamp before = Platform::GetFileStamp(file);
    ASSERT_TRUE(before.Exists);
    // Same size, written at once: only nanoseconds or the new inode of the rename tell it apart.
    ASSERT_TRUE(Platform::ReplaceFileContent(file, "two"));
    const Platform::TFileStamp after = Platform::GetFileStamp(file);
    EXPECT_EQ(after.Size, before.Size);
    EXPECT_NE(after, before);
    EXPECT_FALSE(Platform::GetFileStamp(env.FilePath("none")).Exists);

    Platform::TLockedFile opened;
    ASSERT_TRUE(Platform::TLockedFile::TryOpen(file, Platform::TShareMode::smReadDenyWrite, opened));
    EXPECT_EQ(opened.Stamp(), after);
}

// Launchers started together would all find the same port free before any of their servers binds
// it; the mark of the first keeps the others off until it goes. A mark nobody can take (something
// else in its place) must not keep anyone off the port for good.
TEST(TPortReservation, HeldMarkKeepsOthersOffUntilItGoes) {
    const int port = 65534;
    const auto removeMark = qScopeGuard([&] { QFile::remove(Platform::TPortReservation::MarkFileName(port)); });
    auto first = std::make_unique<Platform::TPortReservation>(port);
    EXPECT_TRUE(first->Available());
    EXPECT_FALSE(Platform::TPortReservation(port).Available());
    first.reset();
    EXPECT_TRUE(Platform::TPortReservation(port).Available());

    const QString planted = Platform::TPortReservation::MarkFileName(port + 1);
    ASSERT_TRUE(QDir().mkdir(planted));
    const auto removePlanted = qScopeGuard([&] { QDir().rmdir(planted); });
    EXPECT_TRUE(Platform::TPortReservation(port + 1).Available());
}

// The last holder removes its lock file on its way out. A process that had opened the file before it
// went and gets the lock afterwards must not hold a lock on a file nobody else can meet: the next
// process would create a new file, lock that as well, and two would think they are alone.
TEST(TLockFile, ALockFileRemovedByItsHolderIsNeverLockedTwice) {
    using namespace std::chrono_literals;
    TTempEnvironment env;
    const QString file = env.FilePath("instance.lock");
    Platform::TLockFile holder(file);
    ASSERT_TRUE(holder.Lock(true, 0ms));
    Platform::TLockFile early(file);  // has the old file open once it tried
    EXPECT_EQ(early.Lock(true, 0ms).Status, Platform::TStatus::stLocked);

    holder.RemoveAndRelease();
    EXPECT_FALSE(QFileInfo::exists(file)) << "the holder left its lock file";
    ASSERT_TRUE(early.Lock(true, 0ms));
    EXPECT_TRUE(QFileInfo::exists(file)) << "the lock is held on a file under the name";
    Platform::TLockFile late(file);
    EXPECT_EQ(late.Lock(true, 0ms).Status, Platform::TStatus::stLocked) << "two held the lock at once";

    early.RemoveAndRelease();
    EXPECT_TRUE(late.Lock(true, 0ms));
}
