// FileLock.h: cross-process locks and file sharing with flock(2): files opened with a sharing mode
// (readers share, writers exclude), the system-wide semaphore that brackets every configuration file
// access and file stamps for change detection; the content of a file is replaced with AtomicFile.h's
// writer. A lock held by a process that dies is released by the kernel. flock belongs to the open file
// description, so every TLockedFile has its own descriptor and the semaphore adds an in-process
// mutex. Any thread; nothing here raises: results carry the OS error text.
#pragma once
#include <QByteArray>
#include <QString>
#include <chrono>
#include <cstdint>
#include "platform/AtomicFile.h"  // the writer every user of these locks replaces files with
#include "platform/Result.h"

namespace Platform {

// How a file is opened. Values match the sharing modes callers pass as numbers.
enum class TShareMode : int {
    smReadDenyWrite = 0,   // read only; other readers share, writers wait
    smReadWriteExclusive = 1,  // read and write, created when missing; nobody else
    smCreateExclusive = 2,     // created or truncated; nobody else
};

// What identifies one version of a file: nanosecond modification time, size and inode. A rename over
// the file changes the inode, so a rewrite within the same second is seen as well.
struct TFileStamp {
    bool Exists = false;
    std::int64_t MTimeNs = 0;
    std::int64_t Size = 0;
    std::uint64_t Inode = 0;
    std::uint64_t Device = 0;
    bool operator==(const TFileStamp&) const = default;
};
TFileStamp GetFileStamp(const QString& FileName);

// An open file holding a flock that matches its sharing mode; closed (and unlocked) on destruction.
class TLockedFile {
public:
    TLockedFile() = default;
    ~TLockedFile();
    TLockedFile(TLockedFile&& Other) noexcept;
    TLockedFile& operator=(TLockedFile&& Other) noexcept;
    TLockedFile(const TLockedFile&) = delete;
    TLockedFile& operator=(const TLockedFile&) = delete;

    // One attempt, never waiting: stLocked when another open file description holds a conflicting lock.
    static TResult TryOpen(const QString& FileName, TShareMode Mode, TLockedFile& Out);

    bool IsOpen() const { return FHandle >= 0; }
    const QString& FileName() const { return FFileName; }
    // Reads from the current position to the end.
    TResult ReadAll(QByteArray& Bytes);
    // Writes all bytes at the current position.
    TResult Write(const QByteArray& Bytes);
    // Empties the file and moves to its start.
    TResult Truncate();
    TResult Sync();
    // The stamp of the open file (what was read), not of whatever the name points at now.
    TFileStamp Stamp() const;
    void Close();

private:
    int FHandle = -1;
    QString FFileName;
};

// A lock file held with flock; created 0666 so that every user of the machine can take it. A symbolic
// link in its place is refused.
class TLockFile {
public:
    explicit TLockFile(const QString& FileName);
    ~TLockFile();
    TLockFile(const TLockFile&) = delete;
    TLockFile& operator=(const TLockFile&) = delete;

    // Polls with LOCK_NB until Timeout has passed (stLocked then); a zero timeout tries once.
    // A lock is only taken on the file that still stands under the name (see RemoveAndRelease).
    TResult Lock(bool Exclusive, std::chrono::milliseconds Timeout);
    void Unlock();
    // Removes the file while the lock is held, then lets the lock and the file go; a later Lock
    // creates the file anew. Only for an exclusive lock.
    void RemoveAndRelease();
    bool IsLocked() const { return FLocked; }

private:
    TResult OpenHandle();
    bool StillNamed() const;
    QString FFileName;
    int FHandle = -1;
    bool FLocked = false;
};

// The one system-wide semaphore (count 1) of the configuration stores. Every process of the machine
// must meet at the same lock file whatever its environment (TMPDIR differs between users, sudo and
// services), so it lives in a fixed folder every user may create files in: /dev/shm, which private
// /tmp namespaces of services do not separate, else /tmp; either only when it is a real folder owned
// by root, sticky and writable for all. Re-entrant within a thread, so a read-modify-write can hold
// it across nested reads and writes; other threads of the process wait on the in-process mutex first.
class TSystemSemaphore {
public:
    static TSystemSemaphore& Instance();
    // stLocked when Timeout passed without the semaphore; the caller may go on without it.
    TResult Acquire(std::chrono::milliseconds Timeout);
    void Release();
    static QString LockFileName();

private:
    TSystemSemaphore() = default;
    struct TImpl;
    TImpl& Impl();
};

// Holds the system semaphore for its lifetime (when the wait succeeded).
class TSemaphoreGuard {
public:
    explicit TSemaphoreGuard(std::chrono::milliseconds Timeout)
        : FAcquired(static_cast<bool>(TSystemSemaphore::Instance().Acquire(Timeout))) {}
    ~TSemaphoreGuard() {
        if (FAcquired)
            TSystemSemaphore::Instance().Release();
    }
    TSemaphoreGuard(const TSemaphoreGuard&) = delete;
    TSemaphoreGuard& operator=(const TSemaphoreGuard&) = delete;
    bool Acquired() const { return FAcquired; }

private:
    bool FAcquired = false;
};

// Marks a local TCP port as chosen by a process whose server has not bound it yet: launchers started at
// the same moment would otherwise all find the same port free and hand it to their servers. The mark
// is an flock on a file per port in the semaphore's machine-wide folder, held for the object's
// lifetime and released by the kernel when the process dies. Only a mark that another live process
// holds keeps a port from us; a mark file we cannot open (made unreadable by someone) does not.
class TPortReservation {
public:
    explicit TPortReservation(int Port);
    // False when another process holds this port's mark.
    bool Available() const { return FAvailable; }
    static QString MarkFileName(int Port);

private:
    TLockFile FFile;
    bool FAvailable = false;
};

// A file several processes append to (the failure log). Every appender holds an exclusive flock of
// LockFileName for the whole append, so a rotation never moves a file under another's write and a
// new file gets its head exactly once; the bytes go out with O_APPEND.
struct TSharedAppendFile {
    QString FileName;
    QString LockFileName;
    QString RotatedName;     // a file larger than RotateAbove bytes is first moved here (replacing it)
    qint64 RotateAbove = -1;  // negative: never rotated
    QByteArray NewFileHead;  // written before the bytes when the file is new or empty
};
// Waits up to LockTimeout for the lock (stLocked then); creates the file 0666 less the umask.
TResult AppendToSharedFile(const TSharedAppendFile& File, const QByteArray& Bytes,
                           std::chrono::milliseconds LockTimeout);

bool FileExists(const QString& FileName);
bool FolderExists(const QString& Folder);
// The existing file has a write permission bit and the current user may write it. Root passes
// access(W_OK) for any file, but a file without write bits is read-only for everyone, as a file with
// the Windows read-only attribute is.
bool IsFileWritable(const QString& FileName);
// The folder exists and the current user may create files in it.
bool IsFolderWritable(const QString& Folder);
// Creates Folder and all missing parents.
bool ForceFolders(const QString& Folder);

}  // namespace Platform
