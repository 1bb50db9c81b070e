#include "platform/FolderInUse.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace Platform {

namespace {

constexpr char LockName[] = ".inuse.lock";

int RemoveEntry(const char* Path, const struct stat*, int Kind, struct FTW*) {
    // Failures are ignored: the clean-up removes what it can, as the Windows walk did.
    if (Kind == FTW_DP)
        rmdir(Path);
    else
        unlink(Path);
    return 0;
}

// Removes Path and everything below it. FTW_PHYS: links are removed, never followed; FTW_MOUNT:
// nothing on another file system mounted below is touched.
void RemoveTree(const QByteArray& Path) {
    struct stat info {};
    if (lstat(Path.constData(), &info) != 0)
        return;
    if (!S_ISDIR(info.st_mode)) {
        unlink(Path.constData());
        return;
    }
    nftw(Path.constData(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS | FTW_MOUNT);
}

// Opens the folder itself (not a link in its place).
int OpenFolder(const QByteArray& Path) {
    return open(Path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Creates the missing folders of Path, each 0700.
TResult CreateFolders(const QString& Path) {
    const QString clean = QDir::cleanPath(Path);
    qsizetype from = 1;
    while (true) {
        const qsizetype slash = clean.indexOf(u'/', from);
        const QString part = slash < 0 ? clean : clean.left(slash);
        if (mkdir(QFile::encodeName(part).constData(), 0700) != 0 && errno != EEXIST)
            return TResult::FromErrno(errno, QStringLiteral("mkdir ") + part);
        if (slash < 0)
            return TResult::Ok();
        from = slash + 1;
    }
}

}  // namespace

TFolderInUseMark::~TFolderInUseMark() {
    Release();
}

QString TFolderInUseMark::LockFileName() {
    return QString::fromLatin1(LockName);
}

TResult TFolderInUseMark::Create(const QString& Folder) {
    return Mark(Folder, LOCK_EX);
}

TResult TFolderInUseMark::Share(const QString& Folder) {
    return Mark(Folder, LOCK_SH);
}

TResult TFolderInUseMark::Mark(const QString& Folder, int LockOperation) {
    using namespace std::chrono_literals;
    Release();
    const QByteArray path = QFile::encodeName(Folder);
    // A clean-up of another process may remove the folder between our mkdir and our lock; it holds
    // the lock while it removes, so it finishes within moments. Two seconds is far beyond that.
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    TResult last;
    while (std::chrono::steady_clock::now() < deadline) {
        if (TResult made = CreateFolders(Folder); !made)
            return made;
        const int folderFd = OpenFolder(path);
        if (folderFd < 0)
            return TResult::FromErrno(errno, QStringLiteral("open ") + Folder);
        struct stat folderInfo {};
        if (fstat(folderFd, &folderInfo) != 0 || folderInfo.st_uid != geteuid()) {
            close(folderFd);
            return TResult::Failure(TStatus::stAccessDenied, Folder + QStringLiteral(": not our own folder"));
        }
        fchmod(folderFd, 0700);
        const int lockFd = openat(folderFd, LockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        close(folderFd);
        if (lockFd < 0) {
            // ENOENT: the folder was removed after our mkdir; create it again.
            last = TResult::FromErrno(errno, QStringLiteral("open lock file in ") + Folder);
            if (errno == ENOENT)
                continue;
            return last;
        }
        if (flock(lockFd, LockOperation | LOCK_NB) != 0) {
            // A clean-up holds it while it removes the folder: wait until it is done.
            last = TResult::FromErrno(errno, QStringLiteral("flock ") + Folder);
            close(lockFd);
            std::this_thread::sleep_for(5ms);
            continue;
        }
        struct stat lockInfo {};
        if (fstat(lockFd, &lockInfo) != 0 || lockInfo.st_nlink == 0) {
            // We locked a file the clean-up had already removed with its folder.
            last = TResult::Failure(TStatus::stLocked, Folder + QStringLiteral(": removed while being created"));
            close(lockFd);
            continue;
        }
        FFolder = Folder;
        FLockFd = lockFd;
        return TResult::Ok();
    }
    return last;
}

void TFolderInUseMark::Empty() {
    if (FLockFd < 0)
        return;
    const QByteArray path = QFile::encodeName(FFolder);
    DIR* folder = opendir(path.constData());
    if (!folder)
        return;
    while (const dirent* entry = readdir(folder)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == ".." || name == LockName)
            continue;
        RemoveTree(path + '/' + name);
    }
    closedir(folder);
}

void TFolderInUseMark::RemoveAndRelease() {
    if (FLockFd < 0)
        return;
    // Removed while still held, so no clean-up and no new owner meets a half-removed folder.
    RemoveTree(QFile::encodeName(FFolder));
    Release();
}

void TFolderInUseMark::Release() {
    if (FLockFd >= 0)
        close(FLockFd);
    FLockFd = -1;
    FFolder.clear();
}

TResult RemoveFolderUnlessInUse(const QString& Folder) {
    const QByteArray path = QFile::encodeName(Folder);
    struct stat info {};
    if (lstat(path.constData(), &info) != 0)
        return TResult::FromErrno(errno, QStringLiteral("lstat ") + Folder);
    if (!S_ISDIR(info.st_mode)) {
        // A link or file where a folder should be: remove the entry itself, never what it points to.
        if (unlink(path.constData()) != 0)
            return TResult::FromErrno(errno, QStringLiteral("unlink ") + Folder);
        return TResult::Ok();
    }
    const int folderFd = OpenFolder(path);
    if (folderFd < 0)
        return TResult::FromErrno(errno, QStringLiteral("open ") + Folder);
    // Created when missing (a folder of an older version or of a process that died before marking
    // it), so that an owner creating its folder right now meets our lock and waits.
    const int lockFd = openat(folderFd, LockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    close(folderFd);
    if (lockFd < 0) {
        // ELOOP: a link planted as the lock file. The folder is not marked by anyone, remove it.
        if (errno != ELOOP)
            return TResult::FromErrno(errno, QStringLiteral("open lock file in ") + Folder);
        RemoveTree(path);
        return TResult::Ok();
    }
    if (flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        close(lockFd);
        return TResult::FromErrno(error, QStringLiteral("in use: ") + Folder);
    }
    RemoveTree(path);
    close(lockFd);
    return TResult::Ok();
}

TResult PointLinkAt(const QString& Link, const QString& Target) {
    const QByteArray link = QFile::encodeName(Link);
    const QByteArray fresh = link + ".link-" + QByteArray::number(getpid());
    unlink(fresh.constData());  // left by a process of ours with the same id that died here
    if (symlink(QFile::encodeName(Target).constData(), fresh.constData()) != 0)
        return TResult::FromErrno(errno, QStringLiteral("symlink ") + Link);
    struct stat info {};
    if (lstat(link.constData(), &info) == 0 && S_ISDIR(info.st_mode)) {
        // A folder cannot be renamed over; it goes first, unless a live process uses it.
        if (TResult removed = RemoveFolderUnlessInUse(Link); !removed) {
            unlink(fresh.constData());
            return removed;
        }
    }
    if (rename(fresh.constData(), link.constData()) != 0) {
        const int error = errno;
        unlink(fresh.constData());
        return TResult::FromErrno(error, QStringLiteral("rename ") + Link);
    }
    return TResult::Ok();
}

int RemoveUnusedSubfolders(const QString& Parent) {
    const QByteArray path = QFile::encodeName(Parent);
    struct stat info {};
    if (lstat(path.constData(), &info) != 0)
        return 0;
    if (!S_ISDIR(info.st_mode)) {
        unlink(path.constData());
        return 0;
    }
    QList<QByteArray> names;
    if (DIR* folder = opendir(path.constData())) {
        while (const dirent* entry = readdir(folder)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                names.append(name);
        }
        closedir(folder);
    }
    int inUse = 0;
    for (const QByteArray& name : names)
        if (RemoveFolderUnlessInUse(QFile::decodeName(path + '/' + name)).Status == TStatus::stLocked)
            ++inUse;
    if (inUse == 0)
        rmdir(path.constData());
    return inUse;
}

}  // namespace Platform
