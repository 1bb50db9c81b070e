/*
 * Tests how OpenFileWaitForLock words its errors and waits on locks, and checks that
 * TSystemSemaphore is exclusive across processes. Each test works in a TTempEnvironment folder,
 * and most start a "lockholder" helper process that prints "locked" once it holds the lock. Tests
 * wait for that line before acting, so the outcome does not depend on how fast the helper starts.
 */
#include "ConfigTestSupport.h"
#include "TestSupport.h"
#include "errors/EtkTypes.h"
#include "platform/FileLock.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Runs Action and returns the message of an EFOpenError it throws. Any other exception passes
// through. "<no error>" makes a failed expectation show that nothing was thrown.
QString MessageOf(const std::function<void()>& Action) {
    try {
        Action();
    } catch (const EFOpenError& e) {
        return e.Message();
    }
    return QStringLiteral("<no error>");
}

}  // namespace

TEST(OpenFileWaitForLock, RaisesTheFileNameWhenTheFolderIsMissing) {
    TTempEnvironment env;
    const QString file = env.FilePath("gone/Etk.blk");
    // For a folder that does not exist, the whole message is just the path.
    EXPECT_EQ(MessageOf([&] { OpenFileWaitForLock(file, TOpenFileMode::ofmRead, false); }), file);
}

TEST(OpenFileWaitForLock, RaisesTheLockedTextWhenAnotherProcessKeepsTheFile) {
    TTempEnvironment env;
    const QString file = env.FilePath("Etk.blk");
    WriteBytes(file, "<?xml?>");
    THelperProcess holder("lockholder", {file, "write"});
    // Without this assertion the rows below could pass or fail depending on whether the helper had
    // locked the file yet.
    ASSERT_TRUE(holder.WaitForLine("locked"));
    struct Row { const char* Name; int Mode; QString Expected; };
    const Row rows[] = {
        {"read", TOpenFileMode::ofmRead, "Datei " + file + " wird von anderer Anwendung gesperrt und kann nicht gelesen werden"},
        {"read-write", TOpenFileMode::ofmReadWrite, "Datei " + file + " wird von anderer Anwendung gesperrt und kann nicht geschrieben werden"},
        {"create", TOpenFileMode::ofmCreate, "Datei " + file + " wird von anderer Anwendung gesperrt und kann nicht geschrieben werden"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        // The 300 ms time-out keeps each row short. Read mode gets the read wording; read-write
        // and create share the write wording.
        EXPECT_EQ(MessageOf([&] { OpenFileWaitForLock(file, row.Mode, false, 300ms); }), row.Expected);
    }
    // Interactive without a time-out handler behaves as non-interactive.
    EXPECT_NE(MessageOf([&] { OpenFileWaitForLock(file, TOpenFileMode::ofmRead, true, 300ms); }).indexOf("gesperrt"), -1);
    // None of the failed attempts, including the create row, may have truncated or changed the
    // locked file.
    EXPECT_EQ(ReadBytes(file), QByteArray("<?xml?>"));
}

TEST(OpenFileWaitForLock, OpensOnceTheHolderIsKilled) {
    TTempEnvironment env;
    const QString file = env.FilePath("Etk.blk");
    WriteBytes(file, "content");
    THelperProcess holder("lockholder", {file, "write"});
    ASSERT_TRUE(holder.WaitForLine("locked"));
    int asked = 0;
    // "Continue" at once: the next period opens the file the killed holder left.
    class TContinueDialog : public TLockWaitDialog {
    public:
        TLockWaitAnswer Poll() override { return TLockWaitAnswer::lwaContinue; }
    };
    // The handler runs when the wait times out in interactive mode and returns the dialog to poll.
    // The previous handler is kept so it can be put back afterwards.
    const TOpenFileTimeoutHandler previous = SetOpenFileTimeoutHandler([&](const QString& Name, int Mode, bool Writable) {
        ++asked;
        EXPECT_EQ(Name, file);
        EXPECT_EQ(Mode, TOpenFileMode::ofmRead);
        EXPECT_TRUE(Writable);
        holder.Kill();  // the kernel drops the dead holder's lock
        return std::make_unique<TContinueDialog>();
    });
    // Sequence: the first 200 ms period times out, the handler kills the holder, the dialog
    // answers continue, and the next attempt succeeds.
    Platform::TLockedFile opened = OpenFileWaitForLock(file, TOpenFileMode::ofmRead, true, 200ms);
    // Restored before any check, so later tests see the handler they expect.
    SetOpenFileTimeoutHandler(previous);
    EXPECT_EQ(asked, 1);
    QByteArray bytes;
    ASSERT_TRUE(opened.ReadAll(bytes));
    EXPECT_EQ(bytes, QByteArray("content"));
}

TEST(OpenFileWaitForLock, RefusalsOtherThanLocksRaiseTheSystemText) {
    TTempEnvironment env;
    const QString folderInTheWay = env.FilePath("folder.blk");
    // A folder with the file's name makes opening for read-write fail for a reason other than a
    // lock.
    QDir().mkpath(folderInTheWay);
    struct Row { const char* Name; QString File; int Mode; };
    const Row rows[] = {
        {"a folder in the way", folderInTheWay, TOpenFileMode::ofmReadWrite},
        {"a missing file to read", env.FilePath("missing.blk"), TOpenFileMode::ofmRead},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        const QString message = MessageOf([&] { OpenFileWaitForLock(row.File, row.Mode, false); });
        // The expected form is the path, ": " and the system's text, without the locked wording.
        EXPECT_TRUE(message.startsWith(row.File + ": ")) << message.toStdString();
        EXPECT_EQ(message.indexOf("gesperrt"), -1);
    }
}

TEST(TSystemSemaphore, IsExclusiveAcrossProcessesAndFreedWhenTheHolderDies) {
    TTempEnvironment env;
    THelperProcess holder("lockholder", {"-", "semaphore"});
    ASSERT_TRUE(holder.WaitForLine("locked"));
    // While the helper holds the semaphore, a 100 ms attempt must fail.
    EXPECT_FALSE(Platform::TSystemSemaphore::Instance().Acquire(100ms));
    holder.Kill();
    // The generous 5 s allows for the time the system takes to free a dead holder's lock.
    ASSERT_TRUE(Platform::TSystemSemaphore::Instance().Acquire(5s));
    // Re-entrant on the holding thread: a read-modify-write nests reads and writes inside it.
    ASSERT_TRUE(Platform::TSystemSemaphore::Instance().Acquire(0ms));
    // Releases only the nested level; the outer hold remains, so the next helper must still be
    // kept out.
    Platform::TSystemSemaphore::Instance().Release();
    THelperProcess other("lockholder", {"-", "semaphore"});
    EXPECT_FALSE(other.WaitForLine("locked", 300));
    // Releasing the last level lets the waiting helper in.
    Platform::TSystemSemaphore::Instance().Release();
    EXPECT_TRUE(other.WaitForLine("locked"));
    // The lock file must be writable by others so processes of other users can take the semaphore
    // too.
    EXPECT_EQ(QFileInfo(Platform::TSystemSemaphore::LockFileName()).permissions() & QFile::WriteOther, QFile::WriteOther);
}
