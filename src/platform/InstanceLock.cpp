#include "platform/InstanceLock.h"

#include "platform/KnownFolders.h"
#include "platform/PrivateTemp.h"

#include <QCryptographicHash>
#include <QFile>

#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace Platform {

namespace {

// "rqsi-" + 32 hexadecimal digits + ".lock" or ".sock".
constexpr qsizetype HashDigits = 32;
constexpr qsizetype ObjectNameLength = 5 + HashDigits + 5;
// The longest socket path sockaddr_un takes, without its terminating zero.
constexpr qsizetype MaxSocketPath = sizeof(sockaddr_un::sun_path) - 1;

QString ObjectName(const QString& Name, const char* Suffix) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArray::number(::geteuid()));
    hash.addData(QByteArrayView("\0", 1));
    hash.addData(SessionDisplay().toUtf8());
    hash.addData(QByteArrayView("\0", 1));
    hash.addData(Name.toUtf8());
    return QStringLiteral("rqsi-") + QString::fromLatin1(hash.result().toHex().left(HashDigits)) +
           QLatin1String(Suffix);
}

// Ours, nobody else may write to it (CheckOwnPrivateFolder), nobody else may even enter it, and a
// socket name still fits behind it.
TResult CheckRuntimeFolder(const QString& Folder) {
    if (TResult own = CheckOwnPrivateFolder(Folder); !own)
        return own;
    struct stat info {};
    if (::stat(QFile::encodeName(Folder).constData(), &info) != 0)
        return TResult::FromErrno(errno, Folder);
    if (info.st_mode & 077)
        return TResult::Failure(TStatus::stAccessDenied,
                                Folder + QStringLiteral(": others can enter it (mode %1)")
                                             .arg(info.st_mode & 07777, 4, 8, QLatin1Char('0')));
    if (QFile::encodeName(Folder).size() + 1 + ObjectNameLength > MaxSocketPath)
        return TResult::Failure(TStatus::stInvalid, Folder + QStringLiteral(": too long for a socket path"));
    return TResult::Ok();
}

QString FallbackFolderName(const QString& FallbackParent) {
    return FallbackParent + QStringLiteral("/bl-%1").arg(::geteuid());
}

}  // namespace

TResult ChooseRuntimeFolder(const QString& RuntimeDir, const QString& FallbackParent, QString& Folder) {
    Folder.clear();
    if (RuntimeDir.startsWith(u'/') && CheckRuntimeFolder(RuntimeDir)) {
        Folder = RuntimeDir;
        return TResult::Ok();
    }
    const QString fallback = FallbackFolderName(FallbackParent);
    // mkdir never follows a link planted under the name; an existing entry is judged below.
    if (::mkdir(QFile::encodeName(fallback).constData(), 0700) != 0 && errno != EEXIST)
        return TResult::FromErrno(errno, QStringLiteral("mkdir ") + fallback);
    if (TResult usable = CheckRuntimeFolder(fallback); !usable)
        return usable;
    Folder = fallback;
    return TResult::Ok();
}

// Without a session runtime folder the fallback goes to the user's temporary folder, as TMPDIR asks.
TResult UserRuntimeFolder(QString& Folder) {
    return ChooseRuntimeFolder(qEnvironmentVariable("XDG_RUNTIME_DIR"), UserTempFolder(), Folder);
}

QString SessionDisplay() {
    const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
    return wayland.isEmpty() ? qEnvironmentVariable("DISPLAY") : wayland;
}

TResult InstanceFileNames(const QString& LockName, const QString& SocketName, TInstanceFileNames& Names) {
    QString folder;
    if (TResult found = UserRuntimeFolder(folder); !found)
        return found;
    Names.LockFileName = folder + u'/' + ObjectName(LockName, ".lock");
    Names.SocketName = folder + u'/' + ObjectName(SocketName, ".sock");
    Names.FallbackFolder = folder == FallbackFolderName(UserTempFolder()) ? folder : QString();
    return TResult::Ok();
}

void RemoveFallbackFolderIfEmpty(const TInstanceFileNames& Names) {
    // rmdir removes only an empty folder: one that holds another instance's files stays.
    if (!Names.FallbackFolder.isEmpty())
        ::rmdir(QFile::encodeName(Names.FallbackFolder).constData());
}

bool IsPeerOfSameUser(qintptr SocketDescriptor) {
    ucred peer {};
    socklen_t size = sizeof peer;
    if (::getsockopt(static_cast<int>(SocketDescriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
        size != sizeof peer)
        return false;
    return peer.uid == ::geteuid();
}

}  // namespace Platform
