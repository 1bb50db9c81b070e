// FolderInUse.h: folders a live process marks as its own, and clean-ups that leave marked folders
// alone. Windows refuses to delete files another process has open; Linux deletes them under the
// running process. So the owner holds an exclusive flock on a lock file inside its folder for its
// whole life, and a clean-up removes a folder only while it holds that lock itself. Removal never
// follows symbolic links: a link is removed, never its target.
// A TFolderInUseMark belongs to one thread at a time; the free functions run on any thread.
// Nothing throws: failures come back as a TResult.
#pragma once
#include <QString>

#include "platform/Result.h"

namespace Platform {

class TFolderInUseMark {
public:
    TFolderInUseMark() = default;
    // Releases the mark and leaves the folder as it is (RemoveAndRelease removes it).
    ~TFolderInUseMark();
    TFolderInUseMark(const TFolderInUseMark&) = delete;
    TFolderInUseMark& operator=(const TFolderInUseMark&) = delete;

    // Creates Folder (mode 0700; missing parents 0700) and marks it. A clean-up that removes the new
    // folder before the mark is taken is noticed, and the folder is created again.
    TResult Create(const QString& Folder);
    // The same for a folder several processes use at once (a runtime they all run from): each holds a
    // shared mark, and a clean-up removes the folder only once none of them holds one. An existing
    // folder keeps its content.
    TResult Share(const QString& Folder);
    bool IsHeld() const { return FLockFd >= 0; }
    QString Folder() const { return FFolder; }
    // Removes everything in the folder but the lock file; the mark stays.
    void Empty();
    // Removes the folder with everything in it, then releases the mark.
    void RemoveAndRelease();

    // The lock file's name inside a marked folder.
    static QString LockFileName();

private:
    TResult Mark(const QString& Folder, int LockOperation);
    void Release();
    QString FFolder;
    int FLockFd = -1;  // holds the flock: exclusive, or shared after Share
};

// Removes Folder with everything in it unless a live process marked it: then stLocked, and nothing
// is removed. A link in Folder's place is removed itself. stNotFound when Folder does not exist.
TResult RemoveFolderUnlessInUse(const QString& Folder);

// Makes Link a symbolic link to Target in one step: a new link is renamed over the old one, so other
// processes see the old target or the new one, never none. A folder in Link's place (not a link) is
// replaced only when no live process marked it; otherwise stLocked, and Link stays as it was.
TResult PointLinkAt(const QString& Link, const QString& Target);

// Removes every subfolder of Parent that no live process marked (and every other entry), then Parent
// itself when that left it empty. A link in Parent's place is removed itself. Returns the number of
// folders left alone because they are in use.
int RemoveUnusedSubfolders(const QString& Parent);

}  // namespace Platform
