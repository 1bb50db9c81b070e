#include "platform/FileLock.h"

#include "platform/PosixIo_p.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace Platform {
namespace {


// Polling steps for LOCK_NB waits: short at first so an uncontended hand-over is quick, capped so
// that a long wait does not spin.
std::chrono::milliseconds NextPollDelay(std::chrono::milliseconds Current) {
    return std::min(Current * 2, std::chrono::milliseconds(16));
}


// The folder of the system semaphore's lock file: see TSystemSemaphore. A folder another user could
// have made (or replaced by a link) is not taken.
QString SharedLockFolder() {
    for (const char* folder : {"/dev/shm", "/tmp"}) {
        struct stat info {};
        if (::lstat(folder, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == 0 &&
            (info.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH))
            return QString::fromLatin1(folder);
    }
    return QStringLiteral("/tmp");
}

}  // namespace

// ---- TLockedFile ----

TLockedFile::~TLockedFile() { Close(); }

TLockedFile::TLockedFile(TLockedFile&& Other) noexcept
    : FHandle(std::exchange(Other.FHandle, -1)), FFileName(std::move(Other.FFileName)) {}

TLockedFile& TLockedFile::operator=(TLockedFile&& Other) noexcept {
    if (this != &Other) {
        Close();
        FHandle = std::exchange(Other.FHandle, -1);
        FFileName = std::move(Other.FFileName);
    }
    return *this;
}

TResult TLockedFile::TryOpen(const QString& FileName, TShareMode Mode, TLockedFile& Out) {
    Out.Close();
    int flags = 0;
    int lock = LOCK_EX;
    switch (Mode) {
    case TShareMode::smReadDenyWrite:
        flags = O_RDONLY;
        lock = LOCK_SH;
        break;
    case TShareMode::smReadWriteExclusive:
        flags = O_RDWR | O_CREAT;
        break;
    case TShareMode::smCreateExclusive:
        // Truncation waits until the lock is ours, so a holder never sees its file emptied.
        flags = O_RDWR | O_CREAT;
        break;
    }
    const int handle = PosixIo::Open(PosixIo::Native(FileName), flags, 0666);
    if (handle < 0)
        return TResult::FromErrno(errno);
    if (!PosixIo::Flock(handle, lock | LOCK_NB)) {
        const int error = errno;
        ::close(handle);
        return TResult::FromErrno(error);
    }
    if (Mode == TShareMode::smCreateExclusive && ::ftruncate(handle, 0) != 0) {
        const int error = errno;
        ::close(handle);
        return TResult::FromErrno(error);
    }
    Out.FHandle = handle;
    Out.FFileName = FileName;
    return TResult::Ok();
}

TResult TLockedFile::ReadAll(QByteArray& Bytes) {
    Bytes.clear();
    struct stat info {};
    if (::fstat(FHandle, &info) == 0 && info.st_size > 0)
        Bytes.reserve(static_cast<qsizetype>(info.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(FHandle, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return TResult::FromErrno(errno);
        }
        if (n == 0)
            return TResult::Ok();
        Bytes.append(buffer, static_cast<qsizetype>(n));
    }
}

TResult TLockedFile::Write(const QByteArray& Bytes) { return PosixIo::WriteAll(FHandle, Bytes); }

TResult TLockedFile::Truncate() {
    if (::ftruncate(FHandle, 0) == 0 && ::lseek(FHandle, 0, SEEK_SET) == 0)
        return TResult::Ok();
    return TResult::FromErrno(errno);
}

TResult TLockedFile::Sync() {
    if (::fsync(FHandle) == 0)
        return TResult::Ok();
    return TResult::FromErrno(errno);
}

namespace {
TFileStamp StampOf(const struct stat& Info) {
    TFileStamp stamp;
    stamp.Exists = true;
    stamp.MTimeNs = static_cast<std::int64_t>(Info.st_mtim.tv_sec) * 1000000000 + Info.st_mtim.tv_nsec;
    stamp.Size = Info.st_size;
    stamp.Inode = Info.st_ino;
    stamp.Device = Info.st_dev;
    return stamp;
}
}  // namespace

TFileStamp TLockedFile::Stamp() const {
    struct stat info {};
    if (FHandle < 0 || ::fstat(FHandle, &info) != 0)
        return {};
    return StampOf(info);
}

void TLockedFile::Close() {
    if (FHandle >= 0) {
        ::close(FHandle);  // releases the flock of this open file description
        FHandle = -1;
    }
}

// ---- TLockFile ----

TLockFile::TLockFile(const QString& FileName) : FFileName(FileName) {}

TLockFile::~TLockFile() {
    Unlock();
    if (FHandle >= 0)
        ::close(FHandle);
}

TResult TLockFile::OpenHandle() {
    if (FHandle >= 0)
        return TResult::Ok();
    const QByteArray path = PosixIo::Native(FFileName);
    FHandle = PosixIo::Open(path, O_RDWR | O_CREAT | O_NOFOLLOW, 0666);
    if (FHandle >= 0) {
        // The umask may have taken write rights away; other users must be able to open it too.
        struct stat info {};
        if (::fstat(FHandle, &info) == 0 && info.st_uid == ::geteuid() && (info.st_mode & 0777) != 0666)
            ::fchmod(FHandle, 0666);
        return TResult::Ok();
    }
    // Someone else's lock file without write rights for us (or one that a sticky folder does not let
    // us open with O_CREAT): flock works on a read-only descriptor.
    FHandle = PosixIo::Open(path, O_RDONLY | O_NOFOLLOW, 0);
    if (FHandle < 0)
        return TResult::FromErrno(errno, FFileName);
    return TResult::Ok();
}

TResult TLockFile::Lock(bool Exclusive, std::chrono::milliseconds Timeout) {
    if (FLocked)
        return TResult::Ok();
    if (TResult opened = OpenHandle(); !opened)
        return opened;
    const auto deadline = std::chrono::steady_clock::now() + Timeout;
    auto delay = std::chrono::milliseconds(1);
    for (;;) {
        if (PosixIo::Flock(FHandle, (Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB)) {
            if (StillNamed()) {
                FLocked = true;
                return TResult::Ok();
            }
            // The holder before us removed the file on its way out (RemoveAndRelease): a lock on it
            // would meet nobody, so the file now under the name is taken instead.
            ::close(FHandle);
            FHandle = -1;
            if (TResult opened = OpenHandle(); !opened)
                return opened;
            continue;
        }
        if (errno != EWOULDBLOCK)
            return TResult::FromErrno(errno, FFileName);
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return TResult::FromErrno(EWOULDBLOCK, FFileName);
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(delay, deadline - now));
        delay = NextPollDelay(delay);
    }
}

void TLockFile::Unlock() {
    if (FLocked && FHandle >= 0)
        PosixIo::Flock(FHandle, LOCK_UN);
    FLocked = false;
}

bool TLockFile::StillNamed() const {
    struct stat opened {};
    struct stat named {};
    return ::fstat(FHandle, &opened) == 0 && ::lstat(PosixIo::Native(FFileName).constData(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

void TLockFile::RemoveAndRelease() {
    // Removed while still held, so whoever opened the file before it went finds, once the lock is
    // theirs, that it is no longer named (StillNamed) and takes the new one.
    if (FLocked && FHandle >= 0 && StillNamed())
        ::unlink(PosixIo::Native(FFileName).constData());
    Unlock();
    if (FHandle >= 0)
        ::close(FHandle);
    FHandle = -1;
}

// ---- TSystemSemaphore ----

struct TSystemSemaphore::TImpl {
    std::recursive_timed_mutex ThreadLock;  // one thread of this process at a time
    std::mutex StateLock;                   // protects Depth and File
    int Depth = 0;                          // nesting depth of the owning thread
    std::unique_ptr<TLockFile> File;
};

TSystemSemaphore& TSystemSemaphore::Instance() {
    static TSystemSemaphore semaphore;
    return semaphore;
}

TSystemSemaphore::TImpl& TSystemSemaphore::Impl() {
    static TImpl impl;
    return impl;
}

QString TSystemSemaphore::LockFileName() {
    return SharedLockFolder() + QStringLiteral("/BL-{56DBBD4B-709A-4650-A606-389E09055605}.lock");
}

TResult TSystemSemaphore::Acquire(std::chrono::milliseconds Timeout) {
    TImpl& impl = Impl();
    const auto deadline = std::chrono::steady_clock::now() + Timeout;
    if (!impl.ThreadLock.try_lock_until(deadline))
        return TResult::FromErrno(EWOULDBLOCK, QStringLiteral("another thread holds the system semaphore"));
    std::lock_guard state(impl.StateLock);
    if (impl.Depth == 0) {
        // Opened afresh each time: a lock file removed in between (a clean-up of the shared folder)
        // must not leave this process locking a file nobody else can find.
        impl.File = std::make_unique<TLockFile>(LockFileName());
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (TResult locked = impl.File->Lock(true, std::max(left, std::chrono::milliseconds(0))); !locked) {
            impl.File.reset();
            impl.ThreadLock.unlock();
            return locked;
        }
    }
    ++impl.Depth;
    return TResult::Ok();
}

void TSystemSemaphore::Release() {
    TImpl& impl = Impl();
    {
        std::lock_guard state(impl.StateLock);
        if (impl.Depth <= 0)
            return;
        if (--impl.Depth == 0 && impl.File) {
            impl.File->Unlock();
            impl.File.reset();
        }
    }
    impl.ThreadLock.unlock();
}

// ---- TPortReservation ----

TPortReservation::TPortReservation(int Port) : FFile(MarkFileName(Port)) {
    const TResult locked = FFile.Lock(true, std::chrono::milliseconds(0));
    FAvailable = locked.Status != TStatus::stLocked;
}

QString TPortReservation::MarkFileName(int Port) {
    return SharedLockFolder() + QStringLiteral("/RQCatalog-port-%1.lock").arg(Port);
}

// ---- shared append ----

TResult AppendToSharedFile(const TSharedAppendFile& File, const QByteArray& Bytes,
                           std::chrono::milliseconds LockTimeout) {
    TLockFile lock(File.LockFileName);
    if (TResult locked = lock.Lock(true, LockTimeout); !locked)
        return locked;
    const QByteArray path = PosixIo::Native(File.FileName);
    struct stat info {};
    if (File.RotateAbove >= 0 && ::stat(path.constData(), &info) == 0 && info.st_size > File.RotateAbove) {
        // rename replaces an older rotated file in one step.
        if (::rename(path.constData(), PosixIo::Native(File.RotatedName).constData()) != 0)
            return TResult::FromErrno(errno, QStringLiteral("rename ") + File.FileName);
    }
    const int handle = PosixIo::Open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW, 0666);
    if (handle < 0)
        return TResult::FromErrno(errno, QStringLiteral("open ") + File.FileName);
    QByteArray data = Bytes;
    if (::fstat(handle, &info) == 0 && info.st_size == 0)
        data.prepend(File.NewFileHead);
    TResult result = PosixIo::WriteAll(handle, data);
    if (!result)
        result = TResult::FromErrno(result.ErrorCode, QStringLiteral("write ") + File.FileName);
    ::close(handle);
    return result;
}

// ---- stamps and files ----

TFileStamp GetFileStamp(const QString& FileName) {
    struct stat info {};
    if (::stat(PosixIo::Native(FileName).constData(), &info) != 0)
        return {};
    return StampOf(info);
}

bool FileExists(const QString& FileName) {
    struct stat info {};
    return ::stat(PosixIo::Native(FileName).constData(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool FolderExists(const QString& Folder) {
    struct stat info {};
    return ::stat(PosixIo::Native(Folder).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsFileWritable(const QString& FileName) {
    const QByteArray path = PosixIo::Native(FileName);
    struct stat info {};
    return ::stat(path.constData(), &info) == 0 && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0 &&
           ::access(path.constData(), W_OK) == 0;
}

bool IsFolderWritable(const QString& Folder) {
    return FolderExists(Folder) && ::access(PosixIo::Native(Folder).constData(), W_OK | X_OK) == 0;
}

bool ForceFolders(const QString& Folder) { return FolderExists(Folder) || QDir().mkpath(Folder); }

}  // namespace Platform
