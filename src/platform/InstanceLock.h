// InstanceLock.h: where the processes of one user's session meet for single-instance handling: the
// per-user runtime folder, the names of the instance lock file and socket in it, and the identity of
// the process at the other end of a local socket. The lock itself is a TLockFile (FileLock.h) taken
// with a zero timeout, so it never waits; the kernel drops it when its holder dies.
// Any thread; nothing here raises: results carry the reason.
#pragma once
#include <QString>
#include <QtGlobal>

#include "platform/Result.h"

namespace Platform {

// The user's runtime folder: $XDG_RUNTIME_DIR when it is an absolute path to a folder of ours that
// nobody else can enter, else "bl-<uid>" in /tmp, created 0700 or, when found already existing, used
// only under the same rule. A folder whose path leaves no room for a socket name (sockaddr_un holds
// 107 bytes) counts as unusable. An error when no folder qualifies (another user planted the
// fallback): single-instance handling is then off.
TResult UserRuntimeFolder(QString& Folder);
// The same choice with its inputs given: RuntimeDir stands for $XDG_RUNTIME_DIR (empty: unset) and
// FallbackParent for /tmp.
TResult ChooseRuntimeFolder(const QString& RuntimeDir, const QString& FallbackParent, QString& Folder);

// The display of the session: $WAYLAND_DISPLAY, else $DISPLAY, else empty.
QString SessionDisplay();

// The file names of the single-instance objects called Name in the user's runtime folder: a fixed
// length hash of the user, the display and Name, so any text (slashes, thousands of characters) gives
// a short plain file name, and two logins of the same user on different displays never meet.
struct TInstanceFileNames {
    QString LockFileName;  // held with flock by the running instance
    QString SocketName;    // where the running instance listens
    QString FallbackFolder;  // the "bl-<uid>" folder the names are in; empty in $XDG_RUNTIME_DIR
};
TResult InstanceFileNames(const QString& LockName, const QString& SocketName, TInstanceFileNames& Names);
// The last instance leaves no fallback folder behind: it goes when it is empty (its lock file and
// socket removed). A folder in which another instance has meanwhile put its files stays, and one that
// an instance starting at this moment still needs is made again by its InstanceFileNames.
void RemoveFallbackFolderIfEmpty(const TInstanceFileNames& Names);

// Whether the process at the other end of a connected local socket runs as our effective user
// (SO_PEERCRED); false when that cannot be told.
bool IsPeerOfSameUser(qintptr SocketDescriptor);

}  // namespace Platform
