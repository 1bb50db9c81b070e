#include "platform/FileSystemInfo.h"

#include <QFile>

#include <array>
#include <cerrno>
#include <sys/vfs.h>

namespace Platform {

namespace {

// Type numbers from the kernel's magic.h and the file systems' own sources.
constexpr std::array<qint64, 13> NetworkTypes{
    0x6969,      // NFS
    0x517B,      // SMB
    0xFF534D42,  // CIFS
    0xFE534D42,  // SMB2
    0x65735546,  // FUSE (SSHFS, GlusterFS, rclone...)
    0x5346414F,  // AFS (OpenAFS)
    0x6B414653,  // AFS (kernel kAFS)
    0x00C36400,  // Ceph
    0x01021997,  // 9p
    0x73757245,  // Coda
    0x0000564C,  // NCP
    0x0BD00BD0,  // Lustre
    0x47504653,  // GPFS
};

}  // namespace

bool IsNetworkFileSystemType(qint64 Type) {
    for (const qint64 network : NetworkTypes)
        if (Type == network)
            return true;
    return false;
}

TResult IsOnNetworkFileSystem(const QString& Path, bool& Network) {
    Network = false;
    struct statfs info {};
    if (statfs(QFile::encodeName(Path).constData(), &info) != 0)
        return TResult::FromErrno(errno, QStringLiteral("statfs ") + Path);
    // f_type is a signed word on some targets: CIFS's 0xFF534D42 must not arrive sign-extended.
    Network = IsNetworkFileSystemType(static_cast<qint64>(static_cast<quint32>(info.f_type)));
    return TResult::Ok();
}

}  // namespace Platform
