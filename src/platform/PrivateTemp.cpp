/*
 * Checks existing folders for private use and makes new private temporary folders.
 * TPrivateTempFolder creates its folder with mkdtemp and keeps a descriptor to it. It creates
 * every file through openat on that descriptor, so names resolve inside the folder it created.
 * ProcessTempFolder holds one such folder for the whole process.
 */
#include "platform/PrivateTemp.h"

#include "platform/KnownFolders.h"

#include <QDir>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

TResult CheckOwnPrivateFolder(const QString& Folder) {
    struct stat info {};
    // lstat, not stat, so a link is reported as a link and not as the folder it points to; that is
    // why the link check comes before the folder check.
    if (lstat(QFile::encodeName(Folder).constData(), &info) != 0)
        return TResult::FromErrno(errno, Folder);
    const auto refused = [&](const QString& Reason) {
        return TResult::Failure(TStatus::stAccessDenied, Folder + QStringLiteral(": ") + Reason);
    };
    if (S_ISLNK(info.st_mode))
        return refused(QStringLiteral("is a symbolic link"));
    if (!S_ISDIR(info.st_mode))
        return refused(QStringLiteral("is not a folder"));
    if (info.st_uid != geteuid())
        return refused(QStringLiteral("belongs to user %1").arg(info.st_uid));
    if (info.st_mode & (S_IWGRP | S_IWOTH))
        return refused(QStringLiteral("others can write to it (mode %1)").arg(info.st_mode & 07777, 4, 8, QLatin1Char('0')));
    return TResult::Ok();
}

TPrivateTempFolder::TPrivateTempFolder(const QString& Parent) {
    QByteArray name = QFile::encodeName(Parent + QStringLiteral("/bl-tmp-XXXXXX"));
    // mkdtemp replaces the XXXXXX in name in place, so afterwards name holds the real path.
    if (!mkdtemp(name.data())) {
        FStatus = TResult::FromErrno(errno, QStringLiteral("mkdtemp ") + Parent);
        return;
    }
    FFolderFd = open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (FFolderFd < 0) {
        FStatus = TResult::FromErrno(errno, QStringLiteral("open ") + QFile::decodeName(name));
        // A folder that cannot be held open is removed again. FPath stays empty, so the destructor
        // removes nothing.
        rmdir(name.constData());
        return;
    }
    FPath = QFile::decodeName(name);
}

TPrivateTempFolder::~TPrivateTempFolder() {
    if (FFolderFd >= 0)
        close(FFolderFd);
    if (!FPath.isEmpty() && !FKeep)
        QDir(FPath).removeRecursively();
}

TResult TPrivateTempFolder::CreateNewFile(const QString& Name, QFile& File) const {
    if (FFolderFd < 0)
        return FStatus;
    // Only a single plain name keeps openat inside the folder.
    if (Name.isEmpty() || Name.contains(u'/') || Name == u"." || Name == u"..")
        return TResult::Failure(TStatus::stInvalid, QStringLiteral("not a plain file name: \"%1\"").arg(Name));
    const int fd = openat(FFolderFd, QFile::encodeName(Name).constData(),
                          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return TResult::FromErrno(errno, QStringLiteral("create ") + FPath + u'/' + Name);
    // The descriptor is closed here only when QFile did not take it over.
    if (!File.open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
        close(fd);
        return TResult::Failure(TStatus::stFailed, File.errorString());
    }
    return TResult::Ok();
}

const TPrivateTempFolder& ProcessTempFolder() {
    // A function-local static: created once, thread-safe, and destroyed (the folder removed) at exit.
    static const TPrivateTempFolder folder(UserTempFolder());
    return folder;
}

}  // namespace Platform
