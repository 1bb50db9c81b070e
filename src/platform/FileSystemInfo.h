// FileSystemInfo.h: what kind of file system a path lies on. A program started from a network file
// system (NFS, CIFS/SMB, SSHFS and other FUSE mounts, AFS, Ceph, 9p...) should not run a browser
// engine from there: the engine maps its files and every page load would cross the network.
// Any thread; nothing throws.
#pragma once
#include <QString>
#include <QtGlobal>

#include "platform/Result.h"

namespace Platform {

// Whether a file system type number (statfs f_type) names a network file system. FUSE counts as
// one: its type number does not tell SSHFS from a local FUSE mount, and a needless copy is cheaper
// than running the engine over the network.
bool IsNetworkFileSystemType(qint64 Type);

// statfs on Path: Network tells whether Path lies on a network file system.
TResult IsOnNetworkFileSystem(const QString& Path, bool& Network);

}  // namespace Platform
