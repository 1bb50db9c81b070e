#include "platform/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "platform/FileLock.h"
#include "platform/PosixIo_p.h"

namespace Platform {
namespace {

// Named temporary files are "." + name + "." + six letters + ".tmp": the suffix keeps the clean-up
// away from files of users that merely look like mkostemp's names.
constexpr int RandomLength = 6;
constexpr char TemporarySuffix[] = ".tmp";
constexpr int TemporarySuffixLength = sizeof TemporarySuffix - 1;
constexpr int NameAttempts = 100;
// A named temporary file younger than this may belong to a writer that created it and has not yet
// locked it; an older one that nobody has locked was left by a writer that died.
constexpr auto StaleAge = std::chrono::minutes(1);
constexpr mode_t DefaultCreationMask = 022;

// The umask, read once from /proc instead of being set and reset: umask(2) acts on every thread, and
// a file another thread created in between would get the wrong permissions.
mode_t CreationMask() {
    static const mode_t mask = [] {
        const int handle = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
        if (handle < 0)
            return DefaultCreationMask;
        QByteArray status;
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(handle, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0)
                status.append(buffer, n);
        ::close(handle);
        for (const QByteArray& line : status.split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint value = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return static_cast<mode_t>(value & 0777);
            }
        }
        return DefaultCreationMask;
    }();
    return mask;
}

QByteArray RandomName(const QByteArray& Prefix) {
    static constexpr char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray name = Prefix;
    for (int i = 0; i < RandomLength; ++i)
        name.append(Letters[QRandomGenerator::global()->bounded(static_cast<int>(sizeof Letters - 1))]);
    return name + TemporarySuffix;
}

bool IsTemporaryName(QByteArrayView Name, QByteArrayView Prefix) {
    if (Name.size() != Prefix.size() + RandomLength + TemporarySuffixLength || !Name.startsWith(Prefix) ||
        !Name.endsWith(TemporarySuffix))
        return false;
    for (char c : Name.sliced(Prefix.size(), RandomLength))
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

// Removes the named temporary files of writers that died (an unnamed file needs no clean-up): a
// live writer holds an flock on its file, and one too young may not have taken it yet.
void RemoveStaleTemporaries(const QByteArray& Folder, const QByteArray& NamePrefix) {
    DIR* dir = ::opendir(Folder.constData());
    if (!dir)
        return;
    const int folderHandle = ::dirfd(dir);
    const auto now = std::chrono::system_clock::now();
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsTemporaryName(entry->d_name, NamePrefix))
            continue;
        const int handle = ::openat(folderHandle, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (handle < 0)
            continue;
        struct stat info {};
        if (::fstat(handle, &info) == 0 && S_ISREG(info.st_mode) &&
            now - std::chrono::system_clock::from_time_t(info.st_mtim.tv_sec) >= StaleAge &&
            PosixIo::Flock(handle, LOCK_EX | LOCK_NB)) {
            // Removed while our flock keeps the name's file ours: only this very file goes.
            struct stat named {};
            if (::fstatat(folderHandle, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                named.st_ino == info.st_ino && named.st_dev == info.st_dev)
                ::unlinkat(folderHandle, entry->d_name, 0);
        }
        ::close(handle);
    }
    ::closedir(dir);
}

// The new content while it is written: an unnamed file where the file system has them, else a named
// one under its writer's flock. Whatever is left when the object dies is removed.
class TTemporaryFile {
public:
    explicit TTemporaryFile(QByteArray Prefix) : FPrefix(std::move(Prefix)) {}
    ~TTemporaryFile() {
        Close();
        if (!FPath.isEmpty())
            ::unlink(FPath.constData());
    }
    TTemporaryFile(const TTemporaryFile&) = delete;
    TTemporaryFile& operator=(const TTemporaryFile&) = delete;

    TResult Create(const QByteArray& Folder) {
        FHandle = ::open(Folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (FHandle >= 0)
            return TResult::Ok();
        // Older kernels answer EISDIR, file systems without unnamed files EOPNOTSUPP.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return TResult::FromErrno(errno);
        QByteArray pattern = FPrefix + QByteArray(RandomLength, 'X') + TemporarySuffix;
        FHandle = ::mkostemps(pattern.data(), TemporarySuffixLength, O_CLOEXEC);
        if (FHandle < 0)
            return TResult::FromErrno(errno);
        FPath = pattern;
        FCreatedNamed = true;
        // Marks the file as alive for the clean-up of other writers.
        if (!PosixIo::Flock(FHandle, LOCK_EX | LOCK_NB))
            return TResult::FromErrno(errno);
        return TResult::Ok();
    }

    int Handle() const { return FHandle; }
    bool CreatedNamed() const { return FCreatedNamed; }

    // Gives the complete file a name beside the target; the flock taken first marks it as alive.
    TResult GiveName() {
        if (!FPath.isEmpty())
            return TResult::Ok();
        if (!PosixIo::Flock(FHandle, LOCK_EX | LOCK_NB))
            return TResult::FromErrno(errno);
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(FHandle);
        for (int attempt = 0; attempt < NameAttempts; ++attempt) {
            const QByteArray path = RandomName(FPrefix);
            int rc = ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, path.constData(), AT_SYMLINK_FOLLOW);
            if (rc != 0 && errno == ENOENT)  // no /proc: the direct way needs CAP_DAC_READ_SEARCH
                rc = ::linkat(FHandle, "", AT_FDCWD, path.constData(), AT_EMPTY_PATH);
            if (rc == 0) {
                FPath = path;
                return TResult::Ok();
            }
            if (errno != EEXIST)
                return TResult::FromErrno(errno);
        }
        return TResult::FromErrno(EEXIST);
    }

    // Renames the named file over Target; afterwards nothing is left to remove.
    TResult RenameOver(const QByteArray& Target) {
        Close();
        if (::rename(FPath.constData(), Target.constData()) != 0)
            return TResult::FromErrno(errno);
        FPath.clear();
        return TResult::Ok();
    }

private:
    void Close() {
        if (FHandle >= 0)
            ::close(FHandle);
        FHandle = -1;
    }

    QByteArray FPrefix;  // folder + "/." + name + "."
    QByteArray FPath;    // the name while the file has one and is not yet the target
    int FHandle = -1;
    bool FCreatedNamed = false;
};

TResult WithStep(TResult Result, const QString& Step) {
    if (!Result)
        Result.ErrorText = Step + QStringLiteral(": ") + Result.ErrorText;
    return Result;
}

}  // namespace

TResult ReplaceFileContent(const QString& FileName, const QByteArray& Bytes, bool Durable) {
    QString target = FileName;
    const QFileInfo info(FileName);
    if (info.isSymLink()) {
        const QString resolved = info.canonicalFilePath();
        if (!resolved.isEmpty())
            target = resolved;
    }
    const QFileInfo targetInfo(target);
    const QString folder = targetInfo.absolutePath();
    const QByteArray nativeTarget = PosixIo::Native(target);
    const QByteArray nativeFolder = PosixIo::Native(folder);
    const QByteArray namePrefix = PosixIo::Native(QLatin1Char('.') + targetInfo.fileName() + QLatin1Char('.'));

    struct stat old {};
    const bool hadFile = ::stat(nativeTarget.constData(), &old) == 0;
    if (hadFile && !IsFileWritable(target))
        return TResult::Failure(TStatus::stAccessDenied, QStringLiteral("%1 is read-only").arg(target));

    TTemporaryFile temp(nativeFolder + '/' + namePrefix);
    if (TResult created = temp.Create(nativeFolder); !created) {
        // Rewriting in place would leave an empty or half file behind a crash, and readers that take
        // no lock (the Java application) could see half a file: refuse instead.
        if (created.Status == TStatus::stAccessDenied && hadFile)
            created.ErrorText = QStringLiteral("The folder %1 does not allow %2 to be replaced safely (no new file can be "
                                               "created there): %3")
                                    .arg(folder, targetInfo.fileName(), created.ErrorText);
        else
            created.ErrorText = QStringLiteral("Cannot create a file in %1: %2").arg(folder, created.ErrorText);
        return created;
    }
    const int handle = temp.Handle();
    if (const TResult written = PosixIo::WriteAll(handle, Bytes); !written)
        return TResult::FromErrno(written.ErrorCode, QStringLiteral("Cannot write %1").arg(target));
    // An unnamed file was created 0666 less the umask (and default ACLs) already; a named one 0600.
    if (hadFile || temp.CreatedNamed()) {
        const mode_t mode = hadFile ? (old.st_mode & 07777) : (0666 & ~CreationMask());
        if (::fchmod(handle, mode) != 0)
            return TResult::FromErrno(errno, QStringLiteral("Cannot set the permissions of %1").arg(target));
    }
    if (hadFile && (old.st_uid != ::geteuid() || old.st_gid != ::getegid()))
        if (::fchown(handle, old.st_uid, old.st_gid) != 0) {
            // Only root succeeds; others keep their own ids.
        }
    if (Durable && ::fsync(handle) != 0)
        return TResult::FromErrno(errno, QStringLiteral("Cannot flush %1").arg(target));
    if (TResult named = temp.GiveName(); !named)
        return WithStep(named, QStringLiteral("Cannot name the new content of %1").arg(target));
    if (TResult renamed = temp.RenameOver(nativeTarget); !renamed)
        return WithStep(renamed, QStringLiteral("Cannot replace %1").arg(target));
    // The rename itself must reach the disk, or a power loss could bring the old name back.
    if (Durable) {
        const int folderHandle = ::open(nativeFolder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folderHandle >= 0) {
            ::fsync(folderHandle);
            ::close(folderHandle);
        }
    }
    RemoveStaleTemporaries(nativeFolder, namePrefix);
    return TResult::Ok();
}

}  // namespace Platform
